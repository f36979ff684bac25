#pragma once

#include "core/types/service_info_types.h"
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
    // Whether the account is connected to the server now; offline without a core.
    virtual CoreApi::OnlineStatus getAccountOnlineStatus() const { return CoreApi::OnlineStatus::Offline; }
    // After the account was signed out from another device: clears that mark and starts the core
    // again. Nothing when the account was not signed out.
    virtual void acceptAccountDestruction() { }

signals:
    void callbackOnlineStatusChanged(::CoreApi::OnlineStatus status);
    // The core's first stage has run: its areas can be asked for now.
    void coreStarted();
};
