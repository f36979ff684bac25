#include "external_storage_manager.h"

#include "core/utils/corethread.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

Q_LOGGING_CATEGORY(lcExternalStorageManager, "c.other.st")

namespace {

// A second manager of the same file on the same thread shares the connection this thread made for
// it. Qt hands a connection out only on the thread that made it, and asking for another thread's
// (an earlier core's, whose thread may be gone) warns on every call: so each thread keeps the
// names it made, and every name is new to the process. Calling thread.
QSqlDatabase connectionFor(const QString &databasePath)
{
    thread_local QHash<QString, QString> madeHere;
    static std::atomic<int> made {0};
    if (const auto known = madeHere.constFind(databasePath); known != madeHere.constEnd()) {
        const QSqlDatabase existing = QSqlDatabase::database(*known, false);
        if (existing.isValid())
            return existing;
    }
    QString name;
    do
        name = databasePath + QLatin1Char('#') + QString::number(++made);
    while (QSqlDatabase::contains(name));
    madeHere.insert(databasePath, name);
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

#include "moc_external_storage_manager.cpp"
