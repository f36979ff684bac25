#pragma once

#include "core/components/corecomponent.h"

#include <QLoggingCategory>
#include <QSqlDatabase>

class CoreThread;

Q_DECLARE_LOGGING_CATEGORY(lcExternalStorageManager)

// Owns the connection to the unencrypted database, which the storages that must work before the
// container is open share. The connection is made on the component's thread, the only thread that
// may use it, and opened when the component is initialized.
class ExternalStorageManager : public CoreComponent
{
    Q_OBJECT
public:
    // Any thread; blocks until the component's thread has made the connection.
    ExternalStorageManager(const std::shared_ptr<CoreThread> &thread, const QString &databasePath);
    ~ExternalStorageManager() override;

    // Any thread, for handing it to the storages; used only on the component's thread. Open once
    // the component is initialized.
    QSqlDatabase getSqlDatabase() const { return database_; }

protected:
    // Component's thread.
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    QSqlDatabase database_;
};
