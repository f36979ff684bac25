#pragma once

#include <QObject>

// What the screens' objects ask of the core's lifecycle. GUI thread.
class ICoreService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Wipes the core's local files, the container among them, and starts the core again.
    virtual void deleteContainer() = 0;
};
