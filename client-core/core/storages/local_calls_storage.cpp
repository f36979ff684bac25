#include "local_calls_storage.h"

#include "core/cryptocontainer/schema_migration.h"
#include "core/utils/builtin_values.h"
#include "core/utils/corethread.h"

#include <QSqlQuery>
#include <QStringList>

const char *const LocalCallsStorage::kTableName = "Calls";

namespace {

QString callsTable()
{
    return QLatin1String(LocalCallsStorage::kTableName);
}

// The columns selectOne reads, in the order it reads them.
const char kRecordColumns[] = "id, chatId, messageId, dateTime, duration, isIncoming, callResult, callId";

CacheCallInfo recordFrom(const QSqlQuery &query)
{
    CacheCallInfo info;
    info.id = query.value(0).toLongLong();
    info.chatId = query.value(1).toLongLong();
    info.messageId = query.value(2).toLongLong();
    const QVariant dateTime = query.value(3);
    if (!dateTime.isNull())
        info.dateTime = QDateTime::fromMSecsSinceEpoch(dateTime.toLongLong());
    info.duration = query.value(4).toInt();
    info.isIncoming = query.value(5).toBool();
    info.callResult = static_cast<CoreApi::CallResult>(query.value(6).toInt());
    info.callId = query.value(7).toString();
    return info;
}

} // namespace

LocalCallsStorage::LocalCallsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : LocalCallsStorageInterface(std::move(database), QStringLiteral("LocalCallsStorage"))
{
    if (thread)
        moveToThread(thread.get());
}

LocalCallsStorage::~LocalCallsStorage() = default;

bool LocalCallsStorage::createTables()
{
    // The history is listed newest first and paged by id.
    return run("createTables",
               QStringLiteral("CREATE TABLE IF NOT EXISTS ") + callsTable()
                   + QStringLiteral(" (id INTEGER PRIMARY KEY AUTOINCREMENT, chatId INTEGER, messageId INTEGER,"
                                    " dateTime INTEGER, duration INTEGER, isIncoming INTEGER, callResult INTEGER,"
                                    " callId TEXT)"))
        && run("createTables",
               QStringLiteral("CREATE INDEX IF NOT EXISTS CallsDateTimeIndex ON ") + callsTable()
                   + QStringLiteral(" (dateTime DESC, id DESC)"))
        && migrateIfNeeded();
}

int LocalCallsStorage::version() const
{
    return builtin_values::local_calls_storage::version;
}

bool LocalCallsStorage::insertCall(CacheCallInfo &info)
{
    if (info.callId.isEmpty()) {
        qCDebug(lcLocalStorage) << objectName() << "insertCall"
                                << "a call without a call id is not stored";
        return false;
    }
    QSqlQuery query(database_);
    if (!run(query, "insertCall",
             QStringLiteral("INSERT INTO ") + callsTable()
                 + QStringLiteral(" (chatId, dateTime, duration, callResult, isIncoming, callId, messageId)"
                                  " VALUES(:chatId, :dateTime, :duration, :callResult, :isIncoming, :callId,"
                                  " :messageId)"),
             {{QStringLiteral(":chatId"), info.chatId},
              {QStringLiteral(":dateTime"),
               info.dateTime.isValid() ? QVariant(info.dateTime.toMSecsSinceEpoch()) : QVariant()},
              {QStringLiteral(":duration"), info.duration},
              {QStringLiteral(":callResult"), int(info.callResult)},
              {QStringLiteral(":isIncoming"), info.isIncoming},
              {QStringLiteral(":callId"), info.callId},
              {QStringLiteral(":messageId"), info.messageId}}))
        return false;
    info.id = query.lastInsertId().toLongLong();
    return true;
}

bool LocalCallsStorage::deleteRows(const char *operation, const QString &where, const Bindings &values)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("LocalCallsStorageDelete"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalStorage) << objectName() << operation << lastError().text();
        return false;
    }
    QList<qint64> ids;
    {
        QSqlQuery select(database_);
        select.setForwardOnly(true);
        if (!run(select, operation, QStringLiteral("SELECT id FROM ") + callsTable() + where, values))
            return false;
        while (select.next())
            ids.append(select.value(0).toLongLong());
    }
    QSqlQuery remove(database_);
    if (!run(remove, operation, QStringLiteral("DELETE FROM ") + callsTable() + where, values))
        return false;
    remove.finish();
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalStorage) << objectName() << operation << lastError().text();
        return false;
    }
    for (qint64 id : qAsConst(ids))
        emit callbackCallHistoryRecordDeleted(id);
    return true;
}

bool LocalCallsStorage::deleteCall(qint64 id)
{
    return deleteRows("deleteCall", QStringLiteral(" WHERE id = :id"), {{QStringLiteral(":id"), id}});
}

bool LocalCallsStorage::deleteChatCalls(qint64 chatId)
{
    return deleteRows("deleteChatCalls", QStringLiteral(" WHERE chatId = :chatId"),
                      {{QStringLiteral(":chatId"), chatId}});
}

bool LocalCallsStorage::deleteAllCalls()
{
    return deleteRows("deleteAllCalls", QString(), {});
}

bool LocalCallsStorage::updateCallMessageId(qint64 id, qint64 messageId)
{
    QSqlQuery query(database_);
    return run(query, "updateCallMessageId",
               QStringLiteral("UPDATE ") + callsTable() + QStringLiteral(" SET messageId = :messageId WHERE id = :id"),
               {{QStringLiteral(":messageId"), messageId}, {QStringLiteral(":id"), id}})
        && query.numRowsAffected() > 0;
}

QList<qint64> LocalCallsStorage::getLocalCallIds(CoreApi::CallSelectType selection, int count)
{
    return selectIds("getLocalCallIds", {}, selection, count);
}

QList<qint64> LocalCallsStorage::getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count)
{
    return selectIds("getMoreLocalCallIds", sinceId, selection, count);
}

QList<qint64> LocalCallsStorage::selectIds(const char *operation, utility::optional<qint64> belowId,
                                           CoreApi::CallSelectType selection, int count)
{
    QList<qint64> ids;
    if (count <= 0)
        return ids;
    QStringList conditions;
    switch (selection) {
    case CoreApi::CallSelectType::All:
        break;
    case CoreApi::CallSelectType::Incoming:
        conditions.append(QStringLiteral("isIncoming = 1"));
        break;
    case CoreApi::CallSelectType::Outgoing:
        conditions.append(QStringLiteral("isIncoming = 0"));
        break;
    case CoreApi::CallSelectType::Missed:
        conditions.append(QStringLiteral("callResult = :missed"));
        break;
    default:
        qCDebug(lcLocalStorage) << objectName() << operation << "unknown selection" << int(selection);
        return ids;
    }
    if (belowId)
        conditions.append(QStringLiteral("id < :sinceId"));
    const QString where
        = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));

    Bindings bindings {{QStringLiteral(":count"), count}};
    if (selection == CoreApi::CallSelectType::Missed)
        bindings.insert(QStringLiteral(":missed"), int(CoreApi::CallResult::IncomingMissed));
    if (belowId)
        bindings.insert(QStringLiteral(":sinceId"), *belowId);
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!run(query, operation,
             QStringLiteral("SELECT id FROM ") + callsTable() + where
                 + QStringLiteral(" ORDER BY dateTime DESC, id DESC LIMIT :count"),
             bindings))
        return ids;
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

utility::optional<CacheCallInfo> LocalCallsStorage::selectOne(const char *operation, const QString &where,
                                                              const Bindings &values)
{
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!run(query, operation,
             QStringLiteral("SELECT ") + QLatin1String(kRecordColumns) + QStringLiteral(" FROM ") + callsTable() + where
                 + QStringLiteral(" ORDER BY id ASC LIMIT 1"),
             values)
        || !query.next())
        return {};
    return recordFrom(query);
}

utility::optional<CacheCallInfo> LocalCallsStorage::getCallInfoByLocalID(qint64 id)
{
    return selectOne("getCallInfoByLocalID", QStringLiteral(" WHERE id = :id"), {{QStringLiteral(":id"), id}});
}

utility::optional<CacheCallInfo> LocalCallsStorage::getCallInfoByInitiatoGeneratedId(const QString &callId)
{
    return selectOne("getCallInfoByInitiatoGeneratedId", QStringLiteral(" WHERE callId = :callId"),
                     {{QStringLiteral(":callId"), callId}});
}

#include "moc_local_calls_storage.cpp"
