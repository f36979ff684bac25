#pragma once

#include "core/types/chat_types.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The chats model as the messages model sees it: what a chat is, its ids on this device and on
// the server, and its counters, pointers and horizon. Not a QObject: the chats model is one and
// implements this beside its own interface. Every operation runs on the chats model's thread (the
// core execution thread), called directly; unknown chats answer false, 0 or an empty value.
class ChatInfoInterface
{
public:
    using ChatFirstMessagesInfoInt = ::ChatFirstMessagesInfoInt;

    virtual ~ChatInfoInterface() = default;

    virtual bool isChatPrivate(qint64 chatId) = 0;
    virtual bool isChatSingle(qint64 chatId) = 0;
    virtual bool isChatHidden(qint64 chatId) = 0;
    virtual bool isChatUnencrypted(qint64 chatId) = 0;
    virtual bool isUnencryptedChannelFreeToJoin(qint64 chatId) = 0;
    virtual bool isChatLocal(qint64 chatId)
    {
        Q_UNUSED(chatId)
        return false;
    }
    virtual qint64 getGroupChatId(qint64 chatIdOnServer) = 0;
    virtual qint64 getChatIdOnServer(qint64 chatId) = 0;
    // Opens a single chat with that user when there is none, and says so in created.
    virtual qint64 getSingleChatId(const QByteArray &loginHash, bool &created) = 0;
    virtual qint64 getSingleChatIdIfExists(const QByteArray &loginHash) = 0;
    virtual QList<QByteArray> getMembersHashes(qint64 chatId) = 0;
    virtual QString getSenderDisplayName(qint64 chatId) = 0;
    virtual QString getChatName(qint64 chatId) = 0;
    virtual QList<QPair<quint32, QByteArray>> getKnownCertificates(qint64 chatId) = 0;
    virtual void updateKnownCertificates(qint64 chatId, const QList<QPair<quint32, QByteArray>> &certificates) = 0;
    virtual void setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp) = 0;
    virtual void setChatFirstMessages(const ChatFirstMessagesInfoInt &info) = 0;
    virtual ChatFirstMessagesInfoInt getChatFirstMessages(qint64 chatId) = 0;
    virtual void setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId) = 0;
    virtual QString getChatLastServiceMessageId(qint64 chatId) = 0;
    virtual QDateTime getMaxChatsModifiedTimestamp() = 0;
    // Moves forward only: true when the chat is known and the id is above the stored one.
    virtual bool setChatLastReadMessage(qint64 chatId, qint64 serverMessageId) = 0;
    virtual qint64 getChatLastReadMessage(qint64 chatId) = 0;
    virtual bool setChatUnreadMessages(qint64 chatId, int unread, int mentions, QList<qint64> mentionIds) = 0;
    virtual bool changeChatUnreadMessages(qint64 chatId, int deltaUnread, int deltaMentions) = 0;
    virtual bool changeChatUnreadMentions(qint64 chatId, int delta) = 0;
    virtual qint64 getChatFirstUnreadMentionServerMessageId(qint64 chatId) = 0;
    virtual bool addMentionedMessageToUnreadList(qint64 chatId, qint64 serverMessageId) = 0;
    virtual bool removeMentionedMessageFromUnreadList(qint64 chatId, qint64 serverMessageId) = 0;
    // The role the member with that login hash holds in the chat as stored; nothing when the chat
    // or the member is unknown. Looks only: no contact is made for an unknown hash.
    virtual utility::optional<CoreApi::ChatMemberRole> getMemberRole(qint64 chatId, const QByteArray &loginHash) = 0;
};
