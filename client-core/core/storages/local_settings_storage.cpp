/*
 * Stores settings as encoded variants in one SQLite table, a row for each pair of section and key.
 * getValue, setValue and increment share the private read and write, while the two clearing
 * methods delete rows directly. Each write stamps its row from clock_, and clearSectionOlderThan
 * later compares that stamp for temporary rows. The table must have been made by createTables
 * before the other methods can work.
 */
#include "core/storages/local_settings_storage.h"

#include "core/cryptocontainer/schema_migration.h"
#include "core/storages/stored_variant.h"
#include "core/utils/corethread.h"
#include "core/utils/dcheck.h"

#include <QSqlQuery>

#include <limits>

// Joined into the SQL text of each statement here, because SQLite cannot bind a table name as a
// parameter.
const char *const LocalSettingsStorage::kTableName = "settings";

LocalSettingsStorage::LocalSettingsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : LocalSettingsStorageInterface(std::move(database), QStringLiteral("LocalSettingsStorage"))
    , clock_([] { return QDateTime::currentDateTime(); })
{
    if (thread)
        moveToThread(thread.get());
}

LocalSettingsStorage::~LocalSettingsStorage() = default;

bool LocalSettingsStorage::createTables()
{
    // An existing table is left as it is, old columns included, so changing this text alone does
    // not alter stored databases. The primary key is what lets write replace a value instead of
    // adding a second row.
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QLatin1String(kTableName)
              + QStringLiteral("(section TEXT NOT NULL, key TEXT NOT NULL, value BLOB, date INTEGER, "
                               "isTemp INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(section, key))"))) {
        qCCritical(lcLocalStorage) << objectName() << "LocalSettingsStorage::createTables" << lastError().text();
        return false;
    }
    return migrateIfNeeded();
}

// The value is reset first, so after Failed the caller holds an invalid variant. A stored invalid
// variant counts as Missing, which lets increment start it from 0.
LocalSettingsStorage::Read LocalSettingsStorage::read(const QString &section, const QString &key, QVariant *value)
{
    *value = QVariant();
    QSqlQuery query(database_);
    if (!run(query, "LocalSettingsStorage::getValue",
             QStringLiteral("SELECT value FROM ") + QLatin1String(kTableName)
                 + QStringLiteral(" WHERE section = :section AND key = :key"),
             {{QStringLiteral(":section"), section}, {QStringLiteral(":key"), key}}))
        return Read::Failed;
    if (!query.next()) {
        // A step that fails is not the end of the rows.
        if (query.lastError().isValid()) {
            recordError(query.lastError());
            qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::getValue" << lastError().text();
            return Read::Failed;
        }
        return Read::Missing;
    }
    bool complete = false;
    *value = storedvariant::decode(query.value(0).toByteArray(), &complete);
    if (!complete)
        qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::getValue"
                                << "the stored value is not a streamed variant:" << section << key;
    return value->isValid() ? Read::Found : Read::Missing;
}

// The whole row is replaced, so the date and the temporary flag follow the latest write: a
// permanent value written again with isTemp becomes one that clearSectionOlderThan may delete.
bool LocalSettingsStorage::write(const QString &section, const QString &key, const QVariant &value, bool isTemp)
{
    QSqlQuery query(database_);
    return run(
        query, "LocalSettingsStorage::setValue",
        QStringLiteral("INSERT OR REPLACE INTO ") + QLatin1String(kTableName)
            + QStringLiteral("(section, key, value, date, isTemp) VALUES(:section, :key, :value, :date, :isTemp)"),
        {{QStringLiteral(":section"), section},
         {QStringLiteral(":key"), key},
         {QStringLiteral(":value"), storedvariant::encode(value)},
         {QStringLiteral(":date"), clock_().toMSecsSinceEpoch()},
         {QStringLiteral(":isTemp"), isTemp ? 1 : 0}});
}

QVariant LocalSettingsStorage::getValue(const QString &section, const QString &key)
{
    DCHECK(database_.isOpen()) << "LocalSettingsStorage::getValue database is not open";
    if (!database_.isOpen())
        return {};
    QVariant value;
    read(section, key, &value);
    return value;
}

bool LocalSettingsStorage::setValue(const QString &section, const QString &key, const QVariant &value, bool isTemp)
{
    if (!database_.isOpen()) {
        qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::setValue database is not open";
        return false;
    }
    return write(section, key, value, isTemp);
}

bool LocalSettingsStorage::clearSection(const QString &section)
{
    QSqlQuery query(database_);
    return run(query, "LocalSettingsStorage::clearSection",
               QStringLiteral("DELETE FROM ") + QLatin1String(kTableName) + QStringLiteral(" WHERE section = :section"),
               {{QStringLiteral(":section"), section}});
}

// With nothing stored this writes 1, and a stored 41 becomes 42. The caller's value is assigned
// last, after the savepoint is released, so each failure leaves it untouched.
bool LocalSettingsStorage::increment(const QString &section, const QString &key, qint64 &value)
{
    if (!database_.isOpen()) {
        qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::increment database is not open";
        return false;
    }
    // The read and the write are one unit, also inside a caller's transaction.
    schemamigration::Savepoint savepoint(database_, QStringLiteral("settings_increment"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::increment" << lastError().text();
        return false;
    }
    QVariant stored;
    // Failed must stay apart from Missing: taken for an absent value, a read error would restart
    // an existing counter at 1.
    if (read(section, key, &stored) == Read::Failed)
        return false;
    qint64 current = 0;
    if (stored.isValid()) {
        bool isInteger = false;
        // The conversion decides what counts as an integer: the text "41" is accepted and goes on
        // as 42, the text "abc" is refused.
        current = stored.toLongLong(&isInteger);
        // The largest integer has no successor: refused like a value that is no integer.
        if (!isInteger || current == std::numeric_limits<qint64>::max()) {
            qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::increment"
                                    << "the stored value is not an integer:" << section << key;
            return false;
        }
    }
    const qint64 next = current + 1;
    // Stored as permanent even if the old value was temporary, so clearSectionOlderThan does not
    // reset the counter.
    if (!write(section, key, QVariant(next), false))
        return false;
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::increment" << lastError().text();
        return false;
    }
    value = next;
    return true;
}

// The bound is exclusive: with a time of 1000 ms, a temporary value stamped 999 is deleted and one
// stamped 1000 stays.
bool LocalSettingsStorage::clearSectionOlderThan(const QString &section, const QDateTime &time)
{
    // An invalid time has no meaningful milliseconds to compare with, so it is refused before the
    // delete is built.
    if (!time.isValid()) {
        qCDebug(lcLocalStorage) << objectName() << "LocalSettingsStorage::clearSectionOlderThan"
                                << "no valid time given";
        return false;
    }
    QSqlQuery query(database_);
    return run(query, "LocalSettingsStorage::clearSectionOlderThan",
               QStringLiteral("DELETE FROM ") + QLatin1String(kTableName)
                   + QStringLiteral(" WHERE section = :section AND isTemp <> 0 AND date < :date"),
               {{QStringLiteral(":section"), section}, {QStringLiteral(":date"), time.toMSecsSinceEpoch()}});
}

#include "moc_local_settings_storage.cpp"
