#include "local_cached_requests_storage.h"

#include "core/utils/builtin_values.h"
#include "core/utils/corethread.h"

#include <QRandomGenerator>
#include <QSqlQuery>

const char *const LocalCachedRequestsStorage::kTableName = "CachedRequests";

namespace {

QString requestsTable()
{
    return QLatin1String(LocalCachedRequestsStorage::kTableName);
}

} // namespace

LocalCachedRequestsStorage::LocalCachedRequestsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : LocalCachedRequestsStorageInterface(std::move(database), QStringLiteral("LocalCachedRequestsStorage"))
{
    if (thread)
        moveToThread(thread.get());
}

LocalCachedRequestsStorage::~LocalCachedRequestsStorage() = default;

bool LocalCachedRequestsStorage::createTables()
{
    return run("createTables",
               QStringLiteral("CREATE TABLE IF NOT EXISTS ") + requestsTable()
                   + QStringLiteral(" (id INTEGER PRIMARY KEY AUTOINCREMENT, tag INTEGER, request BLOB)"))
        && run("createTables",
               QStringLiteral("CREATE INDEX IF NOT EXISTS CachedRequestsTagIndex ON ") + requestsTable()
                   + QStringLiteral(" (tag, id)"))
        && genInitialSequence() && migrateIfNeeded();
}

int LocalCachedRequestsStorage::version() const
{
    return builtin_values::local_cached_requests_storage::version;
}

bool LocalCachedRequestsStorage::migrate(int storedVersion)
{
    using namespace builtin_values::local_cached_requests_storage;
    // Tag 0 rows of a store older than version 1 have a payload this code no longer reads; losing
    // them only means those uploads are not resumed, so the outcome of the removal does not matter.
    if (migrateRemovesTagZeroRequests(storedVersion))
        removeRequestsByTag(static_cast<CachedRequestTags>(migrateRemovedTag));
    return true;
}

bool LocalCachedRequestsStorage::genInitialSequence()
{
    // AUTOINCREMENT continues after the table's row in sqlite_sequence; a table that has one
    // already (it has held rows) keeps counting from there.
    QSqlQuery query(database_);
    if (!run(query, "genInitialSequence", QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name = :name"),
             {{QStringLiteral(":name"), requestsTable()}})
        || !query.next())
        return false;
    if (query.value(0).toLongLong() > 0)
        return true;

    const qint64 r = QRandomGenerator::system()->bounded(quint32(1), quint32(1u << 31));
    QSqlQuery insert(database_);
    // The stored value is the last id handed out; the next insert takes the one after it.
    return run(insert, "genInitialSequence",
               QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES(:name, :seq)"),
               {{QStringLiteral(":name"), requestsTable()}, {QStringLiteral(":seq"), (r << 32) - 1}});
}

qint64 LocalCachedRequestsStorage::addNewRequest(CachedRequestTags tag, const QByteArray &request)
{
    QSqlQuery query(database_);
    if (run(query, "addNewRequest",
            QStringLiteral("INSERT INTO ") + requestsTable() + QStringLiteral(" (tag, request) VALUES(:tag, :request)"),
            {{QStringLiteral(":tag"), int(tag)}, {QStringLiteral(":request"), request}}))
        return query.lastInsertId().toLongLong();
    qCDebug(lcLocalStorage) << "addNewRequest" << 0 << lastError().text() << "code:" << lastError().nativeErrorCode();
    return 0;
}

bool LocalCachedRequestsStorage::removeRequestById(qint64 id)
{
    QSqlQuery query(database_);
    return run(query, "removeRequestById",
               QStringLiteral("DELETE FROM ") + requestsTable() + QStringLiteral(" WHERE id = :id"),
               {{QStringLiteral(":id"), id}});
}

QList<CachedRequest> LocalCachedRequestsStorage::getRequestsByTag(CachedRequestTags tag)
{
    QList<CachedRequest> requests;
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!run(query, "getRequestsByTag",
             QStringLiteral("SELECT id, request FROM ") + requestsTable()
                 + QStringLiteral(" WHERE tag = :tag order by id asc"),
             {{QStringLiteral(":tag"), int(tag)}}))
        return requests;
    while (query.next())
        requests.append({query.value(0).toLongLong(), query.value(1).toByteArray()});
    return requests;
}

bool LocalCachedRequestsStorage::isRequestExist(qint64 id)
{
    QSqlQuery query(database_);
    return run(query, "isRequestExist",
               QStringLiteral("SELECT 1 FROM ") + requestsTable() + QStringLiteral(" WHERE id = :id"),
               {{QStringLiteral(":id"), id}})
        && query.next();
}

std::optional<QSet<qint64>> LocalCachedRequestsStorage::existingRequests(const QList<qint64> &ids)
{
    // A pack's rows are asked at once: one statement in place of one per row, each of which would
    // take and check the database's read lock again. Bounded below SQLite's count of parameters.
    constexpr int kIdsPerStatement = 500;
    QSet<qint64> existing;
    for (int first = 0; first < ids.size(); first += kIdsPerStatement) {
        const QList<qint64> chunk = ids.mid(first, kIdsPerStatement);
        QStringList placeholders;
        Bindings bindings;
        for (int i = 0; i < chunk.size(); ++i) {
            const QString name = QStringLiteral(":id") + QString::number(i);
            placeholders.append(name);
            bindings.insert(name, chunk.at(i));
        }
        QSqlQuery query(database_);
        if (!run(query, "existingRequests",
                 QStringLiteral("SELECT id FROM ") + requestsTable() + QStringLiteral(" WHERE id IN (")
                     + placeholders.join(QLatin1Char(',')) + QLatin1Char(')'),
                 bindings))
            return std::nullopt;
        while (query.next())
            existing.insert(query.value(0).toLongLong());
    }
    return existing;
}

bool LocalCachedRequestsStorage::removeRequestsByTag(CachedRequestTags tag)
{
    QSqlQuery query(database_);
    return run(query, "removeRequestsByTag",
               QStringLiteral("DELETE FROM ") + requestsTable() + QStringLiteral(" WHERE tag = :tag"),
               {{QStringLiteral(":tag"), int(tag)}});
}

#include "moc_local_cached_requests_storage.cpp"
