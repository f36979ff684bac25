#pragma once

#include "core/storages/abstract_local_storage.h"
#include "core/storages/chats_local_storage_interface.h"

#include <memory>

class CoreThread;
class QSqlQuery;

namespace schemamigration {
class Savepoint;
}

// The chats storage in the container's database: table Chats, one row per chat, and table
// ChatUsers, one row per chat and member, which goes with its chat. It reads the messages table
// (chatId, dateTime) for creation dates and the chat order, and answers as if no chat had
// messages while that table does not exist yet.
// Storage's thread (CoreExecutionThread), except beginTransaction and commitTransaction (any thread).
class ChatsLocalStorage : public AbstractLocalStorage, public ChatsLocalStorageInterface
{
    Q_OBJECT
public:
    static const char *const kChatsTable;
    static const char *const kMembersTable;
    // Bit 0 of the options column.
    static constexpr qint64 kMutedOption = 1;

    ChatsLocalStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~ChatsLocalStorage() override;

    bool getChatsList(QList<_Chat> &chats, bool purge) override;

    ChatFirstMessagesInfo getChatFirstMessages(qint64 chatId) override;
    bool setChatFirstMessages(qint64 chatId, qint64 firstMessageId, const QString &firstServiceMessageId) override;
    QList<ChatFirstMessagesInfo> getChatsFirstMessages() override;
    bool updateChatsFirstMessages(const QList<ChatFirstMessagesInfo> &list) override;

    bool getChatsIdsOrdered(QList<qint64> &ids) override;
    bool reserveNextChatId(qint64 &chatId) override;

    bool addNewGroupChat(const ChatInfo &info, qint64 *id) override;
    bool addNewGroupChatWithId(CoreApi::ChatType type, qint64 idOnServer, const QString &chatName,
                               const QByteArray &chatAvatar, const CoreApi::ChatTypeProperties &properties,
                               qint64 chatId) override;
    bool addNewSingleChat(qint64 contactId, qint64 &chatId) override;
    bool addNewSingleChatWithId(qint64 chatId, qint64 idOnServer, qint64 contactId,
                                const CoreApi::ChatTypeProperties &properties) override;
    bool deleteChat(qint64 chatId) override;

    bool addMembersToChat(qint64 chatId, const QList<MemberInfo> &members) override;
    bool removeMembersFromChat(qint64 chatId, const QList<qint64> &contactIds) override;
    bool removeAllMembersFromChat(qint64 chatId) override;
    bool removeNotAdminMembersFromChat(qint64 chatId) override;
    bool updateMemberRole(qint64 chatId, qint64 contactId, CoreApi::ChatMemberRole role) override;
    bool updateMemberDescription(qint64 chatId, qint64 contactId, const QString &description) override;

    bool updateChatMuted(qint64 chatId, bool muted) override;
    bool updateChatIdOnServer(qint64 chatId, qint64 idOnServer) override;
    bool updateChatName(qint64 chatId, const QString &name) override;
    bool updateChatSmallAvatar(qint64 chatId, const QByteArray &avatar) override;
    bool updateChatBigAvatar(qint64 chatId, const QByteArray &avatar) override;
    bool updateChatTemporary(qint64 chatId, bool temporary) override;
    bool updateUnreadMessagesCount(qint64 chatId, int count) override;
    bool updateUnreadMentionsCount(qint64 chatId, int count, QList<qint64> messageIds) override;
    bool updateMissedCallsCount(qint64 chatId, int count) override;
    bool updateSenderDisplayName(qint64 chatId, const QString &name) override;
    bool updateChatDraftV2(qint64 chatId, const CoreApi::ChatDraftV2 &draft) override;
    bool setChatLastReadMessage(qint64 chatId, qint64 serverMessageId) override;

    bool getChatCachedCertificates(qint64 chatId, QList<QPair<quint32, QByteArray>> &certificates) override;
    bool updateChatCachedCertificates(qint64 chatId, const QList<QPair<quint32, QByteArray>> &certificates) override;

    bool setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp) override;
    QDateTime getMaxChatsModifiedTimestamp() override;

    bool setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId) override;
    QString getChatLastServiceMessageId(qint64 chatId) override;

    bool beginTransaction() override { return AbstractLocalStorage::beginTransaction(); }
    bool commitTransaction() override { return AbstractLocalStorage::commitTransaction(); }

signals:
    // The horizons updateChatsFirstMessages moved, each under the chat's server id; emitted only
    // when it moved one.
    void callbackChatFirstMessagesUpdatedViaImport(QList<ChatFirstMessagesInfo> info);

protected:
    bool createTables() override;
    // The chats' failures are warnings: a lost write leaves the list the user sees behind.
    void logFailedStatement(const char *operation) override;

private:
    bool purgeChats();
    bool messagesTableExists(bool &exists);
    bool readMembers(QSqlQuery &query, qint64 chatId, QHash<qint64, CoreApi::ChatMemberInfo> &members);
    bool insertSingleChat(const QString &insertChat, const QVariantMap &chatValues, qint64 contactId, qint64 &chatId);
    bool insertMember(qint64 chatId, const MemberInfo &member);
    // Sets one column of one chat row; `column` is one of this storage's own names, never input.
    bool updateChatColumn(qint64 chatId, const char *column, const QVariant &value, const char *operation);
    // Each records and logs the savepoint's error when it could not begin or be released.
    bool opened(const schemamigration::Savepoint &savepoint, const char *operation);
    bool released(schemamigration::Savepoint &savepoint, const char *operation);
};
