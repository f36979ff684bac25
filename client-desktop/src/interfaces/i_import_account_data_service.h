#pragma once

#include "core/controllers/api/import_account_data_generated_interface.h"
#include "core/utils/delegate.h"

#include <QObject>

// The import of the account's contacts and messages onto this device while it is offered: its
// state and progress, relayed from the core, and the start, retry and abort of it. The application
// root registers the one service under this type when a signed-in account is offered an import;
// the import screen's presenter takes it from the registry and unregisters (deletes) it when done.
// GUI thread, where the signals arrive.
class IImportAccountDataService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual CoreApi::ImportAccountDataState getCurrentState() = 0;
    // The core counts in percent: both totals are 100.
    virtual qint64 getTotalContactsCount() = 0;
    virtual qint64 getTotalMessagesCount() = 0;

public slots:
    // Each delegate is answered once, by its own rule.
    virtual void requestCurrentContactsCount(Delegate<qint64> delegate) = 0;
    virtual void requestCurrentMessagesCount(Delegate<qint64> delegate) = 0;
    virtual void requestStart() = 0;
    virtual void requestRetry() = 0;
    virtual void requestAbort() = 0;

signals:
    void callbackStateChanged(::CoreApi::ImportAccountDataState currentState);
    void callbackCurrentContactsCountChanged(qlonglong count);
    void callbackCurrentMessagesCountChanged(qlonglong count);
};
