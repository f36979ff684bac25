#include "core/storages/chats_local_storage.h"

#include "core/cryptocontainer/schema_migration.h"
#include "core/storages/chats_local_storage_blobs.h"
#include "core/utils/corethread.h"

#include <QSqlQuery>
#include <QVariant>

const char *const ChatsLocalStorage::kChatsTable = "Chats";
const char *const ChatsLocalStorage::kMembersTable = "ChatUsers";

namespace {

const char kSavepoint[] = "chats_storage";

// The messages storage owns this table; only its chatId and dateTime (ms since the epoch, UTC)
// are read here.
const char kMessagesTable[] = "Messages";

const QString kChatsColumns = QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                             "idOnServer INTEGER DEFAULT 0, "
                                             "chatName TEXT DEFAULT '', "
                                             "chatAvatar BLOB, "
                                             "chatBigAvatar BLOB, "
                                             "unreadMessagesCount INTEGER DEFAULT 0, "
                                             "unreadMentionsCount INTEGER DEFAULT 0, "
                                             "unreadMentionMessageIds BLOB, "
                                             "missedCallsCount INTEGER DEFAULT 0, "
                                             "senderDisplayName TEXT DEFAULT '', "
                                             "type INTEGER DEFAULT 0, "
                                             "properties INTEGER DEFAULT 0, "
                                             "draft TEXT DEFAULT '', "
                                             "draftType INTEGER DEFAULT 0, "
                                             "draftReplyId INTEGER DEFAULT 0, "
                                             "draftTextEntities BLOB, "
                                             "options INTEGER DEFAULT 0, "
                                             "parentUrl TEXT DEFAULT '', "
                                             "referrer TEXT DEFAULT '', "
                                             "hidden INTEGER DEFAULT 0, "
                                             "temporary INTEGER DEFAULT 0, "
                                             "lastReadServerMessageId INTEGER DEFAULT 0, "
                                             "firstMessageId INTEGER DEFAULT 0, "
                                             "firstServiceMessage TEXT DEFAULT '', "
                                             "knownCertificates BLOB, "
                                             "modifiedTimestamp INTEGER, "
                                             "lastServiceMessageId TEXT DEFAULT ''");

_Chat chatFromRow(const QSqlQuery &query)
{
    _Chat chat;
    chat.id = query.value(QStringLiteral("id")).toLongLong();
    chat.idOnServer = query.value(QStringLiteral("idOnServer")).toLongLong();
    chat.chatName = query.value(QStringLiteral("chatName")).toString();
    chat.chatAvatar = query.value(QStringLiteral("chatAvatar")).toByteArray();
    chat.chatBigAvatar = query.value(QStringLiteral("chatBigAvatar")).toByteArray();
    chat.unreadMessagesCount = query.value(QStringLiteral("unreadMessagesCount")).toInt();
    chat.unreadMentionsCount = query.value(QStringLiteral("unreadMentionsCount")).toInt();
    chatsblobs::decodeMessageIds(query.value(QStringLiteral("unreadMentionMessageIds")).toByteArray(),
                                 chat.unreadMentionMessageIds);
    chat.missedCallsCount = query.value(QStringLiteral("missedCallsCount")).toInt();
    chat.senderDisplayName = query.value(QStringLiteral("senderDisplayName")).toString();
    chat.type = static_cast<CoreApi::ChatType>(query.value(QStringLiteral("type")).toInt());
    unpackChatPropertiesFromBits(chat.properties, query.value(QStringLiteral("properties")).toLongLong());
    const QVariant earliestMessage = query.value(QStringLiteral("earliestMessage"));
    if (!earliestMessage.isNull())
        chat.creationDate = QDateTime::fromMSecsSinceEpoch(earliestMessage.toLongLong(), Qt::UTC);
    chat.draft.text = query.value(QStringLiteral("draft")).toString();
    chat.draft.type = query.value(QStringLiteral("draftType")).toInt();
    chat.draft.messageId = query.value(QStringLiteral("draftReplyId")).toLongLong();
    chat.draft.textEntities = query.value(QStringLiteral("draftTextEntities")).toByteArray();
    chat.muted = (query.value(QStringLiteral("options")).toLongLong() & ChatsLocalStorage::kMutedOption) != 0;
    chat.parentUrl = query.value(QStringLiteral("parentUrl")).toString();
    chat.referrer = query.value(QStringLiteral("referrer")).toString();
    chat.hidden = query.value(QStringLiteral("hidden")).toBool();
    chat.temporary = query.value(QStringLiteral("temporary")).toBool();
    chat.lastReadServerMessageId = query.value(QStringLiteral("lastReadServerMessageId")).toLongLong();
    return chat;
}

} // namespace

ChatsLocalStorage::ChatsLocalStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : AbstractLocalStorage(std::move(database), QStringLiteral("ChatsLocalStorage"))
{
    qRegisterMetaType<QList<ChatFirstMessagesInfo>>();
    if (thread)
        moveToThread(thread.get());
}

ChatsLocalStorage::~ChatsLocalStorage() = default;

bool ChatsLocalStorage::createTables()
{
    const QString chats = QLatin1String(kChatsTable);
    const QString members = QLatin1String(kMembersTable);
    const bool made = exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + chats + QStringLiteral(" (") + kChatsColumns
                           + QStringLiteral(")"))
        && exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ChatsByIdOnServer ON ") + chats
                + QStringLiteral("(idOnServer)"))
        && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + members
                + QStringLiteral(" (chatId INTEGER NOT NULL REFERENCES ") + chats
                + QStringLiteral("(id) ON DELETE CASCADE, contactId INTEGER NOT NULL, role INTEGER DEFAULT 1, "
                                 "description TEXT DEFAULT '', UNIQUE(chatId, contactId))"));
    if (!made) {
        logFailedStatement("createTables");
        return false;
    }
    return migrateIfNeeded();
}

void ChatsLocalStorage::logFailedStatement(const char *operation)
{
    qCWarning(lcLocalStorage) << objectName() << "ChatsLocalStorage" << operation << lastError().text();
}

bool ChatsLocalStorage::opened(const schemamigration::Savepoint &savepoint, const char *operation)
{
    if (savepoint.isActive())
        return true;
    recordError(savepoint.lastError());
    logFailedStatement(operation);
    return false;
}

bool ChatsLocalStorage::released(schemamigration::Savepoint &savepoint, const char *operation)
{
    if (savepoint.release())
        return true;
    recordError(savepoint.lastError());
    logFailedStatement(operation);
    return false;
}

bool ChatsLocalStorage::messagesTableExists(bool &exists)
{
    QSqlQuery query(database_);
    if (!run(query, "messagesTableExists",
             QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :name COLLATE NOCASE"),
             {{QStringLiteral(":name"), QLatin1String(kMessagesTable)}})
        || !query.next())
        return false;
    exists = query.value(0).toLongLong() > 0;
    return true;
}

bool ChatsLocalStorage::purgeChats()
{
    // One statement, so the purge is whole or absent; the members of a deleted chat cascade.
    return run("purgeChats",
               QStringLiteral("DELETE FROM ") + QLatin1String(kChatsTable)
                   + QStringLiteral(" WHERE temporary <> 0 OR (hidden = 0 AND NOT EXISTS (SELECT 1 FROM ")
                   + QLatin1String(kMembersTable) + QStringLiteral(" WHERE chatId = ") + QLatin1String(kChatsTable)
                   + QStringLiteral(".id))"));
}

bool ChatsLocalStorage::getChatsList(QList<_Chat> &chats, bool purge)
{
    if (purge && !purgeChats())
        return false;
    bool withMessages = false;
    if (!messagesTableExists(withMessages))
        return false;
    const QString chatsTable = QLatin1String(kChatsTable);
    const QString earliestMessage = withMessages ? QStringLiteral("(SELECT MIN(dateTime) FROM ")
            + QLatin1String(kMessagesTable) + QStringLiteral(" WHERE chatId = ") + chatsTable + QStringLiteral(".id)")
                                                 : QStringLiteral("NULL");
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!run(query, "getChatsList",
             QStringLiteral("SELECT *, ") + earliestMessage + QStringLiteral(" AS earliestMessage FROM ") + chatsTable
                 + QStringLiteral(" ORDER BY id")))
        return false;
    QSqlQuery membersQuery(database_);
    while (query.next()) {
        _Chat chat = chatFromRow(query);
        if (!readMembers(membersQuery, chat.id, chat.members))
            continue;
        chats.append(std::move(chat));
    }
    return true;
}

bool ChatsLocalStorage::readMembers(QSqlQuery &query, qint64 chatId, QHash<qint64, CoreApi::ChatMemberInfo> &members)
{
    if (!run(query, "readMembers",
             QStringLiteral("SELECT contactId, role, description FROM ") + QLatin1String(kMembersTable)
                 + QStringLiteral(" WHERE chatId = :chatId"),
             {{QStringLiteral(":chatId"), chatId}}))
        return false;
    while (query.next()) {
        CoreApi::ChatMemberInfo member;
        member.role = static_cast<CoreApi::ChatMemberRole>(query.value(1).toInt());
        member.description = query.value(2).toString();
        members.insert(query.value(0).toLongLong(), member);
    }
    return true;
}

bool ChatsLocalStorage::getChatsIdsOrdered(QList<qint64> &ids)
{
    bool withMessages = false;
    if (!messagesTableExists(withMessages))
        return false;
    if (!withMessages)
        return true;
    // Each chat's newest time is one look into the messages' (chatId, dateTime) index, however many
    // messages it has, and the ids come from the chats' smallest index, not from their rows
    // (avatars and all, through the container's decryption). Chats without messages sort last,
    // where the reading stops. Equal newest times put the later chat first, so the order never
    // depends on the plan.
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!run(query, "getChatsIdsOrdered",
             QStringLiteral("SELECT id, (SELECT MAX(dateTime) FROM ") + QLatin1String(kMessagesTable)
                 + QStringLiteral(" WHERE chatId = chats.id) AS newest FROM ") + QLatin1String(kChatsTable)
                 + QStringLiteral(" AS chats ORDER BY newest DESC, id DESC")))
        return false;
    while (query.next() && !query.value(1).isNull())
        ids.append(query.value(0).toLongLong());
    return true;
}

bool ChatsLocalStorage::reserveNextChatId(qint64 &chatId)
{
    schemamigration::Savepoint savepoint(database_, QLatin1String(kSavepoint));
    if (!opened(savepoint, "reserveNextChatId"))
        return false;
    const QVariantMap table {{QStringLiteral(":name"), QLatin1String(kChatsTable)}};
    QSqlQuery query(database_);
    if (!run(query, "reserveNextChatId", QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :name"), table))
        return false;
    QString write = QStringLiteral("UPDATE sqlite_sequence SET seq = :seq WHERE name = :name");
    qint64 counter = 0;
    if (query.next()) {
        counter = query.value(0).toLongLong();
    } else {
        // SQLite makes the counter row only at the first insert, so a new database has none;
        // seeding it keeps the reserved id from being handed out by that first insert.
        if (!run(query, "reserveNextChatId",
                 QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM ") + QLatin1String(kChatsTable))
            || !query.next())
            return false;
        counter = query.value(0).toLongLong();
        write = QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES(:name, :seq)");
    }
    QVariantMap values = table;
    values.insert(QStringLiteral(":seq"), counter + 1);
    if (!run("reserveNextChatId", write, values))
        return false;
    if (!released(savepoint, "reserveNextChatId"))
        return false;
    chatId = counter + 1;
    return true;
}

bool ChatsLocalStorage::addNewGroupChat(const ChatInfo &info, qint64 *id)
{
    QSqlQuery query(database_);
    if (!run(query, "addNewGroupChat",
             QStringLiteral("INSERT INTO ") + QLatin1String(kChatsTable)
                 + QStringLiteral("(idOnServer, chatName, chatAvatar, type, properties, parentUrl, referrer, "
                                  "hidden, temporary) VALUES(:idOnServer, :chatName, :chatAvatar, :type, "
                                  ":properties, :parentUrl, :referrer, :hidden, :temporary)"),
             {{QStringLiteral(":idOnServer"), info.idOnServer},
              {QStringLiteral(":chatName"), info.chatName},
              {QStringLiteral(":chatAvatar"), info.chatAvatar},
              {QStringLiteral(":type"), static_cast<int>(info.type)},
              {QStringLiteral(":properties"), packChatPropertiesIntoBits(info.properties)},
              {QStringLiteral(":parentUrl"), info.parentUrl},
              {QStringLiteral(":referrer"), info.referrer},
              {QStringLiteral(":hidden"), info.hidden ? 1 : 0},
              {QStringLiteral(":temporary"), info.temporary ? 1 : 0}}))
        return false;
    if (id)
        *id = query.lastInsertId().toLongLong();
    return true;
}

bool ChatsLocalStorage::addNewGroupChatWithId(CoreApi::ChatType type, qint64 idOnServer, const QString &chatName,
                                              const QByteArray &chatAvatar,
                                              const CoreApi::ChatTypeProperties &properties, qint64 chatId)
{
    return run("addNewGroupChatWithId",
               QStringLiteral("INSERT INTO ") + QLatin1String(kChatsTable)
                   + QStringLiteral("(id, idOnServer, chatName, chatAvatar, type, properties) "
                                    "VALUES(:id, :idOnServer, :chatName, :chatAvatar, :type, :properties)"),
               {{QStringLiteral(":id"), chatId},
                {QStringLiteral(":idOnServer"), idOnServer},
                {QStringLiteral(":chatName"), chatName},
                {QStringLiteral(":chatAvatar"), chatAvatar},
                {QStringLiteral(":type"), static_cast<int>(type)},
                {QStringLiteral(":properties"), packChatPropertiesIntoBits(properties)}});
}

bool ChatsLocalStorage::addNewSingleChat(qint64 contactId, qint64 &chatId)
{
    return insertSingleChat(QStringLiteral("INSERT INTO ") + QLatin1String(kChatsTable)
                                + QStringLiteral("(type) VALUES(:type)"),
                            {{QStringLiteral(":type"), static_cast<int>(CoreApi::Single)}}, contactId, chatId);
}

bool ChatsLocalStorage::addNewSingleChatWithId(qint64 chatId, qint64 idOnServer, qint64 contactId,
                                               const CoreApi::ChatTypeProperties &properties)
{
    const CoreApi::ChatType type = properties.isPrivate ? CoreApi::Private : CoreApi::Single;
    qint64 insertedId = 0;
    return insertSingleChat(QStringLiteral("INSERT INTO ") + QLatin1String(kChatsTable)
                                + QStringLiteral("(id, idOnServer, type, properties) "
                                                 "VALUES(:id, :idOnServer, :type, :properties)"),
                            {{QStringLiteral(":id"), chatId},
                             {QStringLiteral(":idOnServer"), idOnServer},
                             {QStringLiteral(":type"), static_cast<int>(type)},
                             {QStringLiteral(":properties"), packChatPropertiesIntoBits(properties)}},
                            contactId, insertedId);
}

bool ChatsLocalStorage::insertSingleChat(const QString &insertChat, const QVariantMap &chatValues, qint64 contactId,
                                         qint64 &chatId)
{
    schemamigration::Savepoint savepoint(database_, QLatin1String(kSavepoint));
    if (!opened(savepoint, "insertSingleChat"))
        return false;
    QSqlQuery query(database_);
    if (!run(query, "insertSingleChat", insertChat, chatValues))
        return false;
    const qint64 insertedId = query.lastInsertId().toLongLong();
    if (!insertMember(insertedId, {contactId, CoreApi::ChatMemberRole::User, QString()}))
        return false;
    if (!released(savepoint, "insertSingleChat"))
        return false;
    chatId = insertedId;
    return true;
}

bool ChatsLocalStorage::insertMember(qint64 chatId, const MemberInfo &member)
{
    return run("insertMember",
               QStringLiteral("INSERT INTO ") + QLatin1String(kMembersTable)
                   + QStringLiteral("(chatId, contactId, role, description) "
                                    "VALUES(:chatId, :contactId, :role, :description)"),
               {{QStringLiteral(":chatId"), chatId},
                {QStringLiteral(":contactId"), member.contactId},
                {QStringLiteral(":role"), static_cast<int>(member.role)},
                {QStringLiteral(":description"), member.description}});
}

bool ChatsLocalStorage::deleteChat(qint64 chatId)
{
    return run("deleteChat",
               QStringLiteral("DELETE FROM ") + QLatin1String(kChatsTable) + QStringLiteral(" WHERE id = :id"),
               {{QStringLiteral(":id"), chatId}});
}

#include "moc_chats_local_storage.cpp"
