#pragma once

// The chats model as the messages model asks it: chats the test declares, each with its server id,
// kind flags, members, counters and horizon. Unknown chats answer false, 0 or empty, as the real
// one does. A single chat asked for by a login hash it does not know is opened on the spot.
//
//   auto chats = std::make_shared<FakeChatInfo>();
//   FakeChatInfo::Chat &chat = chats->addChat(5, 500);   // local id 5, server id 500
//   chat.single = true; chat.members = {peerHash};
//   LazyPtr<ChatInfoInterface>([chats] { return chats; })
//   chats->unreadChanges  every changeChatUnreadMessages call, as (chat, delta, mentions delta)
//   chat.roles[hash] = CoreApi::ChatMemberRole::Admin   what getMemberRole answers
// Listening to the messages model's service-message signals (listenTo), it records each in
// `events` under the signal's name with its arguments, and calls the onSuccess continuation at
// once unless the test clears callOnSuccess; every continuation is also kept in `onSuccesses`
// (the missed-call ones in `addMessageCallbacks`) for the test to call later.
// The test's thread only.

#include "call_log.h"
#include "core/models/chats/chat_info_interface.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <tuple>

class ChatsServiceMessagesInterface;

class FakeChatInfo : public ChatInfoInterface
{
public:
    struct Chat
    {
        qint64 id = 0;
        qint64 serverId = 0;
        bool single = false;
        bool isPrivate = false;
        bool hidden = false;
        bool unencrypted = false;
        bool freeToJoin = false;
        bool local = false;
        QList<QByteArray> members;
        QString name;
        QString senderDisplayName;
        int unread = 0;
        int unreadMentions = 0;
        QList<qint64> unreadMentionIds;
        qint64 lastReadMessageId = 0;
        qint64 firstUnreadMentionId = 0;
        ChatFirstMessagesInfoInt firstMessages;
        QString lastServiceMessageId;
        QDateTime modified;
        QList<QPair<quint32, QByteArray>> knownCertificates;
        QHash<QByteArray, CoreApi::ChatMemberRole> roles;
    };

    // A chat of the given ids; a single chat with one member is found by that member's hash.
    Chat &addChat(qint64 id, qint64 serverId);
    Chat *chat(qint64 id);

    QList<std::tuple<qint64, int, int>> unreadChanges;
    // The id a single chat opened by getSingleChatId gets; counts up.
    qint64 nextChatId = 1000;
    QDateTime maxModified;

    // The service-message signals of that object are recorded from now on.
    void listenTo(ChatsServiceMessagesInterface *serviceMessages);
    CallLog events;
    bool callOnSuccess = true;
    // Every setChatLastServiceMessageId, known chat or not, as (chat, id).
    QList<QPair<qint64, QString>> lastServiceMessageIdWrites;
    QList<std::function<void()>> onSuccesses;
    QList<std::function<void(std::function<void(qint64)>)>> addMessageCallbacks;

    bool isChatPrivate(qint64 chatId) override;
    bool isChatSingle(qint64 chatId) override;
    bool isChatHidden(qint64 chatId) override;
    bool isChatUnencrypted(qint64 chatId) override;
    bool isUnencryptedChannelFreeToJoin(qint64 chatId) override;
    bool isChatLocal(qint64 chatId) override;
    qint64 getGroupChatId(qint64 chatIdOnServer) override;
    qint64 getChatIdOnServer(qint64 chatId) override;
    qint64 getSingleChatId(const QByteArray &loginHash, bool &created) override;
    qint64 getSingleChatIdIfExists(const QByteArray &loginHash) override;
    QList<QByteArray> getMembersHashes(qint64 chatId) override;
    QString getSenderDisplayName(qint64 chatId) override;
    QString getChatName(qint64 chatId) override;
    QList<QPair<quint32, QByteArray>> getKnownCertificates(qint64 chatId) override;
    void updateKnownCertificates(qint64 chatId, const QList<QPair<quint32, QByteArray>> &certificates) override;
    void setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp) override;
    void setChatFirstMessages(const ChatFirstMessagesInfoInt &info) override;
    ChatFirstMessagesInfoInt getChatFirstMessages(qint64 chatId) override;
    void setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId) override;
    QString getChatLastServiceMessageId(qint64 chatId) override;
    QDateTime getMaxChatsModifiedTimestamp() override;
    bool setChatLastReadMessage(qint64 chatId, qint64 serverMessageId) override;
    qint64 getChatLastReadMessage(qint64 chatId) override;
    bool setChatUnreadMessages(qint64 chatId, int unread, int mentions, QList<qint64> mentionIds) override;
    bool changeChatUnreadMessages(qint64 chatId, int deltaUnread, int deltaMentions) override;
    bool changeChatUnreadMentions(qint64 chatId, int delta) override;
    qint64 getChatFirstUnreadMentionServerMessageId(qint64 chatId) override;
    bool addMentionedMessageToUnreadList(qint64 chatId, qint64 serverMessageId) override;
    bool removeMentionedMessageFromUnreadList(qint64 chatId, qint64 serverMessageId) override;
    utility::optional<CoreApi::ChatMemberRole> getMemberRole(qint64 chatId, const QByteArray &loginHash) override;

private:
    void continuation(const std::function<void()> &onSuccess);

    QMap<qint64, Chat> chats_;
};
