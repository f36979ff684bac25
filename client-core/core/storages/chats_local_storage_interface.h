#pragma once

#include "core/types/chat_first_messages_info.h"
#include "core/types/chat_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The chats storage: one row per chat the account has, with its members. Every operation that
// answers bool answers true when its statements succeeded; a write that finds no row to change
// has succeeded. The implementation is a QObject and emits
// callbackChatFirstMessagesUpdatedViaImport(QList<ChatFirstMessagesInfo>) after
// updateChatsFirstMessages has moved horizons.
// Storage's thread, except beginTransaction and commitTransaction (any thread).
class ChatsLocalStorageInterface
{
public:
    // A chat row as the chats model creates it.
    struct ChatInfo
    {
        CoreApi::ChatType type = CoreApi::Group;
        qint64 idOnServer = 0;
        QString chatName;
        QByteArray chatAvatar;
        CoreApi::ChatTypeProperties properties;
        QString parentUrl;
        QString referrer;
        bool hidden = false;
        bool temporary = false;
    };

    struct MemberInfo
    {
        qint64 contactId = 0;
        CoreApi::ChatMemberRole role = CoreApi::ChatMemberRole::User;
        QString description;
    };

    virtual ~ChatsLocalStorageInterface() = default;

    // With purge, temporary chats and chats that are neither hidden nor have a member are deleted
    // first. Appends every chat with its members, oldest id first; a chat whose members cannot be
    // read is left out. firstMessages is not filled: the model reads it per chat.
    virtual bool getChatsList(QList<_Chat> &chats, bool purge) = 0;

    // The chat's horizon, under the chat's server id; an empty record when there is no such chat.
    virtual ChatFirstMessagesInfo getChatFirstMessages(qint64 chatId) = 0;
    virtual bool setChatFirstMessages(qint64 chatId, qint64 firstMessageId, const QString &firstServiceMessageId) = 0;
    // Every chat's horizon under its server id, in local id order.
    virtual QList<ChatFirstMessagesInfo> getChatsFirstMessages() = 0;
    // Imported horizons, matched by server id: an entry moves a chat's horizon only to an earlier
    // message. Entries of chats not stored here, and of server id 0, change nothing.
    virtual bool updateChatsFirstMessages(const QList<ChatFirstMessagesInfo> &list) = 0;

    // Appends the ids of the chats that have messages, the chat with the newest message first.
    virtual bool getChatsIdsOrdered(QList<qint64> &ids) = 0;
    // Takes the next local chat id for a chat to be inserted later with that id: no chat inserted
    // without an id gets it afterwards.
    virtual bool reserveNextChatId(qint64 &chatId) = 0;

    virtual bool addNewGroupChat(const ChatInfo &info, qint64 *id) = 0;
    virtual bool addNewGroupChatWithId(CoreApi::ChatType type, qint64 idOnServer, const QString &chatName,
                                       const QByteArray &chatAvatar, const CoreApi::ChatTypeProperties &properties,
                                       qint64 chatId)
        = 0;
    // Both add the chat and its one member (role User) together or not at all.
    virtual bool addNewSingleChat(qint64 contactId, qint64 &chatId) = 0;
    virtual bool addNewSingleChatWithId(qint64 chatId, qint64 idOnServer, qint64 contactId,
                                        const CoreApi::ChatTypeProperties &properties)
        = 0;
    // The chat's members go with it.
    virtual bool deleteChat(qint64 chatId) = 0;

    // All members or none; a contact already in the chat fails the whole call.
    virtual bool addMembersToChat(qint64 chatId, const QList<MemberInfo> &members) = 0;
    virtual bool removeMembersFromChat(qint64 chatId, const QList<qint64> &contactIds) = 0;
    virtual bool removeAllMembersFromChat(qint64 chatId) = 0;
    virtual bool removeNotAdminMembersFromChat(qint64 chatId) = 0;
    virtual bool updateMemberRole(qint64 chatId, qint64 contactId, CoreApi::ChatMemberRole role) = 0;
    virtual bool updateMemberDescription(qint64 chatId, qint64 contactId, const QString &description) = 0;

    virtual bool updateChatMuted(qint64 chatId, bool muted) = 0;
    // A single chat made here on a received message learns its server id when it is opened.
    virtual bool updateChatIdOnServer(qint64 chatId, qint64 idOnServer) = 0;
    virtual bool updateChatName(qint64 chatId, const QString &name) = 0;
    virtual bool updateChatSmallAvatar(qint64 chatId, const QByteArray &avatar) = 0;
    virtual bool updateChatBigAvatar(qint64 chatId, const QByteArray &avatar) = 0;
    virtual bool updateChatTemporary(qint64 chatId, bool temporary) = 0;
    virtual bool updateUnreadMessagesCount(qint64 chatId, int count) = 0;
    virtual bool updateUnreadMentionsCount(qint64 chatId, int count, QList<qint64> messageIds) = 0;
    virtual bool updateMissedCallsCount(qint64 chatId, int count) = 0;
    virtual bool updateSenderDisplayName(qint64 chatId, const QString &name) = 0;
    virtual bool updateChatDraftV2(qint64 chatId, const CoreApi::ChatDraftV2 &draft) = 0;
    virtual bool setChatLastReadMessage(qint64 chatId, qint64 serverMessageId) = 0;

    // The certificates the chat's messages were last encrypted for, each with the number the caller
    // paired it with; an empty list when none are stored.
    virtual bool getChatCachedCertificates(qint64 chatId, QList<QPair<quint32, QByteArray>> &certificates) = 0;
    virtual bool updateChatCachedCertificates(qint64 chatId, const QList<QPair<quint32, QByteArray>> &certificates) = 0;

    virtual bool setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp) = 0;
    // The latest over all chats, in UTC; the epoch when no chat has one.
    virtual QDateTime getMaxChatsModifiedTimestamp() = 0;

    virtual bool setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId) = 0;
    // Empty when the chat has none or does not exist.
    virtual QString getChatLastServiceMessageId(qint64 chatId) = 0;

    virtual bool beginTransaction() = 0;
    virtual bool commitTransaction() = 0;
};
