#include "external_storage_manager.h"

#include "core/utils/corethread.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

Q_LOGGING_CATEGORY(lcExternalStorageManager, "c.other.st")

namespace {

// Named by its file, so a second manager of the same file on the same thread shares it. Qt hands a
// connection out only on the thread that made it: a name held by another thread's connection (an
// earlier core's, whose thread may be gone) gives the next free suffix instead. Calling thread.
QSqlDatabase connectionFor(const QString &databasePath)
{
    QString name = databasePath;
    for (int suffix = 2; QSqlDatabase::contains(name); ++suffix) {
        const QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (existing.isValid())
            return existing;
        name = databasePath + QLatin1Char('#') + QString::number(suffix);
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(databasePath);
    return database;
}

} // namespace

ExternalStorageManager::ExternalStorageManager(const std::shared_ptr<CoreThread> &thread, const QString &databasePath)
    : CoreComponent(true)
{
    if (thread)
        moveToThread(thread.get());
    // A connection may be used only on the thread that made it, and the storages that share this
    // one run on this component's thread: it is made there.
    if (QThread::currentThread() == this->thread())
        database_ = connectionFor(databasePath);
    else if (!invokeBlockedQueuedConnectionWithoutDeadlock(
                 this, [&databasePath] { return connectionFor(databasePath); }, &database_))
        qCCritical(lcExternalStorageManager) << "the connection to the unencrypted database could not be made";
}

ExternalStorageManager::~ExternalStorageManager() = default;

bool ExternalStorageManager::doInitialize()
{
    if (!database_.isValid()) {
        qCCritical(lcExternalStorageManager) << objectName() << "doInitialize"
                                             << "no connection";
        return false;
    }
    if (!database_.isOpen() && !database_.open()) {
        qCCritical(lcExternalStorageManager) << objectName() << "doInitialize" << database_.lastError().text();
        return false;
    }
    // SQLite leaves foreign keys off unless each connection asks; the schemas' cascades need them.
    QSqlQuery pragma(database_);
    if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"))) {
        qCCritical(lcExternalStorageManager) << objectName() << "doInitialize" << pragma.lastError().text();
        database_.close();
        return false;
    }
    return CoreComponent::doInitialize();
}

void ExternalStorageManager::doDeinitialize()
{
    database_.close();
    CoreComponent::doDeinitialize();
}
