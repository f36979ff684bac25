#pragma once

// Service messages played through the messages model against the fake chats model: a group chat
// 7 (server id 700) with the user and the peer as members, service messages from the peer through
// it, and a helper of the test's own over the same model for the flags the model never passes.
//
//   ServiceMessagesFixture f;
//   f.model->processServiceMessage(f.message(kType, WireBytes()...), false, true);
//   f.events()                   the chats model's signals and the stored lines, in order
//   f.helper().processServiceMessage(message, &handled, addToChat, announce, emitSignals)

#include "fake_account_model.h"
#include "messages_model_fixture.h"
#include "wire_bytes.h"

#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include <initializer_list>
#include <memory>

class ServiceMessagesFixture : public MessagesModelFixture
{
public:
    static constexpr qint64 kChatId = 7;
    static constexpr qint64 kServerChatId = 700;
    // Microseconds, as the service gives the send time of a service message.
    static constexpr qint64 kSentMicroseconds = 1700000000123456;

    ServiceMessagesFixture()
    {
        FakeChatInfo::Chat &chat = chats->addChat(kChatId, kServerChatId);
        chat.members = {myHash(), peerHash()};
        chat.roles = {{myHash(), CoreApi::ChatMemberRole::User}, {peerHash(), CoreApi::ChatMemberRole::User}};
        peerId = contacts->getId(peerHash());
        myId = contacts->getMyId();
    }

    // A service message of that type and payload from `sender` through server chat
    // `serverChatId`, numbered 77 by its sender and 901 on the server.
    CoreApi::ApiV2::DownloadedMessage message(const QByteArray &mimeType, const QByteArray &payload,
                                              qint64 serverChatId = kServerChatId, QByteArray sender = {},
                                              const QString &serviceMessageId = QStringLiteral("svc-1")) const
    {
        CoreApi::ApiV2::DownloadedMessage message;
        message.mimeType = mimeType;
        message.content = payload;
        message.senderHash = sender.isNull() ? peerHash() : sender;
        message.metaSenderMessageId = 77;
        message.serverMessageIdOnServer = 901;
        message.metaChatId = serverChatId;
        message.downloadId = kSentMicroseconds;
        message.serviceMessageId = serviceMessageId;
        return message;
    }

    UserMessagesModelServiceMessageHelper &helper()
    {
        if (!helper_) {
            const std::shared_ptr<FakeChatInfo> chatInfo = chats;
            helper_ = std::make_unique<UserMessagesModelServiceMessageHelper>(
                LazyPtr<ChatInfoInterface>(
                    [chatInfo] { return std::static_pointer_cast<ChatInfoInterface>(chatInfo); }),
                contacts, api, *model);
        }
        return *helper_;
    }
    void dropHelper() { helper_.reset(); }

    FakeChatInfo::Chat &group() { return *chats->chat(kChatId); }
    QStringList events() const { return chats->events.callNames(); }
    QVariantList event(const char *name) const { return chats->events.lastCall(QString::fromLatin1(name)); }
    static QStringList names(std::initializer_list<const char *> list)
    {
        QStringList names;
        for (const char *name : list)
            names.append(QString::fromLatin1(name));
        return names;
    }
    static QDateTime sent() { return QDateTime::fromMSecsSinceEpoch(kSentMicroseconds / 1000); }

    qint64 peerId = 0;
    qint64 myId = 0;

private:
    std::unique_ptr<UserMessagesModelServiceMessageHelper> helper_;
};
