#pragma once

#include "core/utils/delegate.h"

#include <QObject>
#include <QString>

// What the screens' objects ask of the core's lifecycle. GUI thread.
class ICoreService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Wipes the core's local files, the container among them, and starts the core again.
    virtual void deleteContainer() = 0;
    // The server's text mark, read on the core's side; an empty text without a core. The result
    // comes later, on the delegate's thread.
    virtual void getServerTextMark(Delegate<QString const &> result) const = 0;
};
