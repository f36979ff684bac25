/*
 * Reads a schema's stored version, then carries the schema forward by running the steps above it
 * in turn. migrate() decides which steps run; runStep() wraps one of them in a Savepoint that also
 * covers the foreign-key check and the new version row, so a step's changes and its version number
 * appear together or not at all. Errors travel out through a QSqlError reference into the Outcome.
 * Cleanup rests on destructors: the savepoint must be gone before ForeignKeysOff turns enforcement
 * on again.
 */
#include "schema_migration.h"

#include "core/utils/dcheck.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace schemamigration {

const char kVersionsTable[] = "storageMigrationVersionsTable";
// The primary key is what lets INSERT OR REPLACE in runStep() overwrite a schema's row instead of
// adding a second one.
const char kCreateVersionsTable[] = "CREATE TABLE IF NOT EXISTS storageMigrationVersionsTable (key TEXT NOT NULL "
                                    "PRIMARY KEY, value INTEGER NOT NULL)";

namespace {

const char kSavepointName[] = "schema_migration";

bool execMigration(QSqlDatabase &database, const QString &statement, QSqlError *error)
{
    QSqlQuery query(database);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError();
    return false;
}

// -1 when the setting cannot be read.
int foreignKeysEnforced(QSqlDatabase &database)
{
    QSqlQuery query(database);
    return query.exec(QStringLiteral("PRAGMA foreign_keys")) && query.next() ? query.value(0).toInt() : -1;
}

// hasRow tells a stored version 0 from no row at all. Both leave version at 0, yet a step of
// version 0 is skipped with a row and runs without one.
struct StoredVersion
{
    bool hasRow = false;
    int version = 0;
};

// Only reads: a schema newer than the code, or a read that fails, leaves the file as it was.
Status readVersion(QSqlDatabase &database, const QString &key, StoredVersion &stored, QSqlError &error)
{
    // UpToDate here means only that the read went well; migrate() compares the versions
    // afterwards. A missing table or row is no error and leaves hasRow false.
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(QLatin1String(kVersionsTable));
    if (!query.exec() || !query.next()) {
        error = query.lastError();
        return Status::ReadFailed;
    }
    if (query.value(0).toInt() == 0)
        return Status::UpToDate;
    query.finish();
    query.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(QLatin1String(kVersionsTable)));
    query.addBindValue(key);
    if (!query.exec()) {
        error = query.lastError();
        return Status::ReadFailed;
    }
    if (!query.next())
        return Status::UpToDate;
    bool isNumber = false;
    stored.version = query.value(0).toInt(&isNumber);
    if (!isNumber)
        return Status::NotANumber;
    stored.hasRow = true;
    return Status::UpToDate;
}

Status checkForeignKeys(QSqlDatabase &database, QSqlError &error)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA foreign_key_check"))) {
        error = query.lastError();
        return Status::ForeignKeyViolation;
    }
    if (!query.next())
        return Status::Migrated;
    error = QSqlError(QStringLiteral("foreign key violation"),
                      QStringLiteral("row %1 of %2 refers to a missing row of %3")
                          .arg(query.value(1).toString(), query.value(0).toString(), query.value(2).toString()),
                      QSqlError::StatementError);
    return Status::ForeignKeyViolation;
}

Status runStep(QSqlDatabase &database, const QString &key, const Step &step, int storedVersion, QSqlError &error)
{
    Savepoint savepoint(database, QLatin1String(kSavepointName));
    if (!savepoint.isActive()) {
        error = savepoint.lastError();
        return Status::WriteFailed;
    }
    // Created inside the savepoint, so if the very first step fails the new table goes away with
    // it.
    if (!execMigration(database, QLatin1String(kCreateVersionsTable), &error))
        return Status::WriteFailed;
    if (!step.run(database, storedVersion))
        return Status::StepFailed;
    const Status checked = checkForeignKeys(database, error);
    if (checked != Status::Migrated)
        return checked;
    QSqlQuery record(database);
    record.prepare(
        QStringLiteral("INSERT OR REPLACE INTO %1(key, value) VALUES(?, ?)").arg(QLatin1String(kVersionsTable)));
    record.addBindValue(key);
    record.addBindValue(step.version);
    if (!record.exec()) {
        error = record.lastError();
        return Status::WriteFailed;
    }
    // SQLite refuses to commit while a write statement is in progress, so this one is reset before
    // the release.
    record.finish();
    if (!savepoint.release()) {
        error = savepoint.lastError();
        return Status::WriteFailed;
    }
    return Status::Migrated;
}

// Switches enforcement off for a step that rebuilds tables, and back on when it is done.
class ForeignKeysOff
{
public:
    explicit ForeignKeysOff(QSqlDatabase &database) : database_(database)
    {
        // Enforcement that was already off is left off afterwards, as restore_ stays false. A
        // setting that cannot be read (-1) counts as not off.
        if (foreignKeysEnforced(database_) == 0) {
            off_ = true;
            return;
        }
        execMigration(database_, QStringLiteral("PRAGMA foreign_keys=OFF"), nullptr);
        // The pragma does nothing inside a transaction: then the setting still reads as on.
        off_ = foreignKeysEnforced(database_) == 0;
        restore_ = off_;
    }
    ~ForeignKeysOff()
    {
        if (restore_)
            execMigration(database_, QStringLiteral("PRAGMA foreign_keys=ON"), nullptr);
    }
    bool isOff() const { return off_; }

private:
    QSqlDatabase &database_;
    bool off_ = false;
    bool restore_ = false;
};

} // namespace

Outcome migrate(QSqlDatabase &database, const Schema &schema)
{
    Outcome outcome;
    StoredVersion stored;
    outcome.status = readVersion(database, schema.key, stored, outcome.error);
    if (outcome.status != Status::UpToDate)
        return outcome;
    outcome.version = stored.hasRow ? stored.version : -1;
    if (stored.hasRow && stored.version == schema.currentVersion)
        return outcome;
    if (stored.version > schema.currentVersion) {
        DCHECK(false) << "Wrong migration version, previous is greater than current";
        outcome.status = Status::Newer;
        return outcome;
    }
    // With 3 stored and steps 2, 3, 4 and 5, steps 4 and 5 run, and both are given 3 as the stored
    // version. If 5 fails, outcome.version stays 4, matching the row that step 4 left.
    for (const Step &step : schema.steps) {
        if (stored.hasRow && step.version <= stored.version)
            continue;
        if (schema.beforeStep)
            schema.beforeStep(step.version);
        Status status = Status::StepFailed;
        {
            std::optional<ForeignKeysOff> foreignKeysOff;
            if (step.rebuildsTables)
                foreignKeysOff.emplace(database);
            if (foreignKeysOff && !foreignKeysOff->isOff()) {
                outcome.error = QSqlError(QStringLiteral("foreign keys cannot be switched off"),
                                          QStringLiteral("a step that rebuilds tables cannot run inside a transaction"),
                                          QSqlError::TransactionError);
            } else {
                status = runStep(database, schema.key, step, stored.version, outcome.error);
            }
        }
        if (status != Status::Migrated) {
            outcome.status = status;
            return outcome;
        }
        outcome.version = step.version;
    }
    outcome.status = Status::Migrated;
    return outcome;
}

// Only builds the statements; the caller runs them in this order. For a table items they create
// new_items, fill it, drop items and rename new_items to items. The two-argument arg() fills both
// places in one pass, so a %1 inside copySelect stays as written.
QStringList tableRebuild(const QString &table, const QString &createTemplate, const QString &copySelect)
{
    const QString rebuilt = QStringLiteral("new_") + table;
    return {
        createTemplate.arg(rebuilt),
        QStringLiteral("INSERT INTO %1 %2").arg(rebuilt, copySelect),
        QStringLiteral("DROP TABLE %1").arg(table),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, table),
    };
}

Savepoint::Savepoint(QSqlDatabase database, QString name) : database_(std::move(database)), name_(std::move(name))
{
    active_ = run(QStringLiteral("SAVEPOINT %1").arg(name_));
}

Savepoint::~Savepoint()
{
    rollback();
}

bool Savepoint::release()
{
    if (!active_)
        return false;
    if (run(QStringLiteral("RELEASE %1").arg(name_))) {
        active_ = false;
        return true;
    }
    rollback();
    return false;
}

void Savepoint::rollback()
{
    if (!active_)
        return;
    // Cleared first, so the destructor does not roll back a second time. ROLLBACK TO undoes the
    // work but keeps the savepoint open, so a RELEASE has to follow to end it.
    active_ = false;
    run(QStringLiteral("ROLLBACK TO %1").arg(name_));
    // Only the outermost release can fail here: it is a commit, and the file is still held by
    // another connection. Nothing of a caller's can be lost then, since there is no caller's
    // transaction around it.
    if (!run(QStringLiteral("RELEASE %1").arg(name_)))
        run(QStringLiteral("ROLLBACK"));
}

bool Savepoint::run(const QString &statement)
{
    QSqlQuery query(database_);
    if (query.exec(statement))
        return true;
    // Keeps the first error: when a release fails, the statements of the rollback after it cannot
    // hide the cause.
    if (!lastError_.isValid())
        lastError_ = query.lastError();
    return false;
}

} // namespace schemamigration
