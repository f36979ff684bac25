#include "external_storage_manager.h"

#include "core/utils/corethread.h"

#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcExternalStorageManager, "c.other.st")

ExternalStorageManager::ExternalStorageManager(const std::shared_ptr<CoreThread> &thread, const QString &databasePath)
    : CoreComponent(true)
{
    // The connection is named by its file, so a second manager of the same file shares it.
    database_ = QSqlDatabase::contains(databasePath)
        ? QSqlDatabase::database(databasePath, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), databasePath);
    database_.setDatabaseName(databasePath);
    if (thread)
        moveToThread(thread.get());
}

ExternalStorageManager::~ExternalStorageManager() = default;

bool ExternalStorageManager::doInitialize()
{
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
