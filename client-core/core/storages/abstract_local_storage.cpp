#include "abstract_local_storage.h"

#include "core/utils/dcheck.h"

#include <QSqlQuery>
#include <QVariant>

Q_LOGGING_CATEGORY(lcLocalStorage, "c.other.st")

const char *const AbstractLocalStorage::kMigrationVersionsTable = "storageMigrationVersionsTable";

namespace {

// One savepoint per migration step: unlike BEGIN it nests inside a transaction of the caller.
class MigrationSavepoint
{
public:
    explicit MigrationSavepoint(QSqlDatabase &database) : database_(database)
    {
        active_ = QSqlQuery(database_).exec(QStringLiteral("SAVEPOINT storage_migration"));
    }
    ~MigrationSavepoint()
    {
        if (active_) {
            QSqlQuery(database_).exec(QStringLiteral("ROLLBACK TO storage_migration"));
            QSqlQuery(database_).exec(QStringLiteral("RELEASE storage_migration"));
        }
    }
    bool isActive() const { return active_; }
    bool release()
    {
        active_ = !QSqlQuery(database_).exec(QStringLiteral("RELEASE storage_migration"));
        return !active_;
    }

private:
    QSqlDatabase &database_;
    bool active_ = false;
};

} // namespace

AbstractLocalStorage::AbstractLocalStorage(QSqlDatabase database, QString storageName)
    : database_(std::move(database)), storageName_(std::move(storageName))
{ }

AbstractLocalStorage::~AbstractLocalStorage() = default;

bool AbstractLocalStorage::doInitialize()
{
    if (!database_.isOpen()) {
        qCDebug(lcLocalStorage) << objectName() << "doInitialize" << storageName_ << ": database is not open.";
        return false;
    }
    if (!createTables())
        return false;
    return SqlQueryHelper::doInitialize();
}

bool AbstractLocalStorage::exec(const QString &statement)
{
    DCHECK(database_.isOpen()) << "Must be opened";
    QSqlQuery query(database_);
    return prepareQuery(query, statement) && execQuery(query);
}

bool AbstractLocalStorage::migrate(int)
{
    return true;
}

bool AbstractLocalStorage::migrateIfNeeded()
{
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)")
                  .arg(QLatin1String(kMigrationVersionsTable)))) {
        qCCritical(lcLocalStorage) << objectName() << "migrateIfNeeded" << lastError().text();
        return false;
    }

    QSqlQuery select(database_);
    select.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = :key").arg(QLatin1String(kMigrationVersionsTable)));
    select.bindValue(QStringLiteral(":key"), storageName_);
    if (!execQuery(select)) {
        qCCritical(lcLocalStorage) << objectName() << "migrateIfNeeded" << lastError().text();
        return false;
    }
    const bool hasRow = select.next();
    const int stored = hasRow ? select.value(0).toInt() : 0;
    select.finish();

    if (hasRow && stored == version())
        return true;
    if (stored > version()) {
        DCHECK(false) << "Wrong migration version, previous is greater than current";
        return false;
    }

    MigrationSavepoint savepoint(database_);
    if (!savepoint.isActive()) {
        qCCritical(lcLocalStorage) << objectName() << "migrateIfNeeded" << database_.lastError().text();
        return false;
    }
    if (!migrate(stored) || !recordVersion(hasRow))
        return false;
    return savepoint.release();
}

bool AbstractLocalStorage::recordVersion(bool replace)
{
    QSqlQuery query(database_);
    query.prepare(QStringLiteral("%1 INTO %2(key, value) VALUES(:key, :value)")
                      .arg(replace ? QStringLiteral("INSERT OR REPLACE") : QStringLiteral("INSERT"),
                           QLatin1String(kMigrationVersionsTable)));
    query.bindValue(QStringLiteral(":key"), storageName_);
    query.bindValue(QStringLiteral(":value"), version());
    return execQuery(query);
}
