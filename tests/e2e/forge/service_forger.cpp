#include "service_forger.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/core.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/utils/async_utils.h"

#include <QDataStream>
#include <QDateTime>
#include <QJsonArray>

namespace zorbel::test {

namespace {

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

template<typename T> std::shared_ptr<T> memberOf(const CoreApi::Core &core, const char *name)
{
    return std::dynamic_pointer_cast<T>(core.member(QLatin1String(name)));
}

// How the server knows a login.
QByteArray loginHash(const QJsonValue &login)
{
    return zorbel::vcard::credentialHash(login.toString());
}

// A service payload as peers write it: each item of the list in order, in a stream of the form
// service payloads are read in. Items: ["hash", LOGIN] that login's hash, ["i64", N], ["utf8", T]
// and ["vcard", NAME] a card of that name, each but "i64" as a byte array.
bool writePayload(const QJsonArray &items, QByteArray &payload)
{
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    for (const QJsonValue &value : items) {
        const QJsonArray item = value.toArray();
        const QString kind = item.at(0).toString();
        if (kind == QLatin1String("hash")) {
            stream << loginHash(item.at(1));
        } else if (kind == QLatin1String("i64")) {
            stream << qint64(item.at(1).toDouble());
        } else if (kind == QLatin1String("utf8")) {
            stream << item.at(1).toString().toUtf8();
        } else if (kind == QLatin1String("vcard")) {
            zorbel::vcard::VCard card;
            card.name = item.at(1).toString();
            stream << zorbel::vcard::pack(card);
        } else {
            return false;
        }
    }
    return true;
}

class Forger
{
public:
    explicit Forger(const CoreApi::Core &core)
        : chats_(memberOf<ChatsModel>(core, "chatsModel_"))
        , contacts_(memberOf<ContactsModel>(core, "contactsModel_"))
        , sendReceive_(memberOf<CoreApi::ApiV2::MessageSendReceiverApiInterface>(core, "messageSendReceiverHttpApi_"))
    { }

    QJsonObject run(const QString &op, const QJsonObject &command)
    {
        if (op == QLatin1String("sync_groups")) {
            if (!chats_)
                return failure(QStringLiteral("no chats model"));
            postCall(chats_.get(), [chats = chats_] { chats->requestGetGroupChatsList(); });
            return {{QStringLiteral("result"), 0}};
        }
        if (op == QLatin1String("post_service"))
            return postService(command);
        return {};
    }

private:
    QJsonObject postService(const QJsonObject &command)
    {
        if (!sendReceive_ || !contacts_)
            return failure(QStringLiteral("no send and receive service"));
        CoreApi::ApiV2::MessageUploadAttributes attributes;
        attributes.mimeType = command.value(QStringLiteral("mime_type")).toString().toUtf8();
        if (!writePayload(command.value(QStringLiteral("payload")).toArray(), attributes.content))
            return failure(QStringLiteral("unknown payload item"));
        attributes.chatId = qint64(command.value(QStringLiteral("server_chat")).toDouble());
        // A service message of its own numbering, far from the messages the models number.
        if (nextServiceMessageId_ == 0)
            nextServiceMessageId_ = QDateTime::currentMSecsSinceEpoch() * 1000;
        attributes.senderMessageId = ++nextServiceMessageId_;
        CoreApi::ApiV2::MessageDestinationInfo destination;
        for (const QJsonValue &login : command.value(QStringLiteral("receivers")).toArray())
            destination.receivers.append(loginHash(login));
        attributes.isGroupChat = destination.receivers.isEmpty();
        // What the body claims; the service says who really sent it.
        if (command.contains(QStringLiteral("sender")))
            destination.senderHash = loginHash(command.value(QStringLiteral("sender")));
        else
            postSyncCall(contacts_.get(), [&] { destination.senderHash = contacts_->getMyHash(); });
        postCall(sendReceive_.get(), [api = sendReceive_, attributes, destination] {
            api->requestSendMessage(attributes, destination, false);
        });
        return {{QStringLiteral("sender_message_id"), attributes.senderMessageId}};
    }

    std::shared_ptr<ChatsModel> chats_;
    std::shared_ptr<ContactsModel> contacts_;
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> sendReceive_;
    qint64 nextServiceMessageId_ = 0;
};

} // namespace

std::function<QJsonObject(const QString &op, const QJsonObject &command)>
forgingCommands(std::shared_ptr<CoreApi::ApiGeneratedInterface> api)
{
    const auto core = std::dynamic_pointer_cast<CoreApi::Core>(api);
    if (!core)
        return {};
    auto forger = std::make_shared<Forger>(*core);
    return [forger](const QString &op, const QJsonObject &command) { return forger->run(op, command); };
}

} // namespace zorbel::test
