#include "headless_client.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/utils/async_utils.h"

#include <QDataStream>
#include <QDateTime>
#include <QJsonArray>

// Group chats, the chat list, a contact's card, and service messages of the test's own making:
// what a test needs to show that a forged event changes nothing.

namespace {

const QStringList kChatCommands {QStringLiteral("create_group"), QStringLiteral("remove_member"),
                                 QStringLiteral("sync_groups"), QStringLiteral("chats"),
                                 QStringLiteral("contact"), QStringLiteral("post_service")};

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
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

} // namespace

bool HeadlessClient::isChatCommand(const QString &op)
{
    return kChatCommands.contains(op);
}

QJsonObject HeadlessClient::runChatCommand(const QString &op, const QJsonObject &command, qint64 id)
{
    if (op == QLatin1String("create_group"))
        return createGroup(command, id);
    if (op == QLatin1String("remove_member"))
        return removeMember(command, id);
    if (op == QLatin1String("sync_groups")) {
        postCall(chats_.get(), [chats = chats_] { chats->requestGetGroupChatsList(); });
        return {{QStringLiteral("result"), 0}};
    }
    if (op == QLatin1String("chats"))
        return chatList();
    if (op == QLatin1String("contact"))
        return describeContact(command);
    return postService(command);
}

void HeadlessClient::connectChats()
{
    connect(chats_.get(), &ChatsModel::callbackCreateGroupChatV3Result, this,
            [this](qint64 chatId, CoreApi::NewChatResult result) {
                const auto waiting = groupCreations_.find(chatId);
                if (waiting == groupCreations_.end())
                    return;
                const qint64 id = waiting.value();
                groupCreations_.erase(waiting);
                if (result != CoreApi::NewChatResult::Ok) {
                    QJsonObject refused = failure(QStringLiteral("group not created: %1").arg(int(result)));
                    refused.insert(QStringLiteral("id"), id);
                    print(refused);
                    return;
                }
                qint64 idOnServer = 0;
                postSyncCall(chats_.get(), [&] { chats_->getChatIdOnServer(chatId, idOnServer); });
                print({{QStringLiteral("event"), QStringLiteral("done")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("chat"), chatId},
                       {QStringLiteral("server_id"), idOnServer}});
            });
    connect(chats_.get(), &ChatsModel::callbackRemoveMemberFromChatResult, this,
            [this](qint64 chatId, CoreApi::UpdateChatResult result) {
                if (!memberRemovals_.contains(chatId))
                    return;
                print({{QStringLiteral("event"), QStringLiteral("done")},
                       {QStringLiteral("id"), memberRemovals_.take(chatId)},
                       {QStringLiteral("result"), int(result)}});
            });
}

qint64 HeadlessClient::contactOf(const QString &login)
{
    qint64 contactId = 0;
    postSyncCall(contacts_.get(), [&] {
        contacts_->addNewContact({{CoreApi::CredentialType::Username, login.toLower()}}, true, contactId);
    });
    return contactId;
}

QJsonObject HeadlessClient::createGroup(const QJsonObject &command, qint64 id)
{
    QList<CoreApi::ContactIdWithDescription> members;
    for (const QJsonValue &login : command.value(QStringLiteral("members")).toArray()) {
        const qint64 contactId = contactOf(login.toString());
        if (contactId == 0)
            return failure(QStringLiteral("no contact %1").arg(login.toString()));
        members.append({contactId, QString()});
    }
    const QString name = command.value(QStringLiteral("name")).toString();
    // The answer may come while the request is still being made: the id waits for it first.
    qint64 chatId = 0;
    postSyncCall(chats_.get(), [&] {
        chatId = chats_->requestCreateGroupChatV4(members, name, QByteArray(), QByteArray(),
                                                  CoreApi::ChatTypeProperties());
        groupCreations_.insert(chatId, id);
    });
    if (chatId == 0)
        return failure(QStringLiteral("no group made"));
    return {};
}

QJsonObject HeadlessClient::removeMember(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = qint64(command.value(QStringLiteral("chat")).toDouble());
    const qint64 contactId = contactOf(command.value(QStringLiteral("login")).toString());
    if (contactId == 0)
        return failure(QStringLiteral("no such contact"));
    memberRemovals_.insert(chatId, id);
    postCall(chats_.get(), [chats = chats_, chatId, contactId] { chats->requestRemoveMemberFromChat(chatId, contactId); });
    return {};
}

QJsonObject HeadlessClient::chatList()
{
    QJsonArray chats;
    postSyncCall(chats_.get(), [&] {
        QList<qint64> ids;
        chats_->getChatsListOrdered(ids);
        for (const qint64 chatId : qAsConst(ids)) {
            QString name;
            qint64 idOnServer = 0;
            CoreApi::ChatType type = CoreApi::Single;
            CoreApi::ChatTypeProperties properties;
            chats_->getChatName(chatId, name);
            chats_->getChatIdOnServer(chatId, idOnServer);
            chats_->getChatType(chatId, type, properties);
            chats.append(QJsonObject {{QStringLiteral("id"), chatId},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("server_id"), idOnServer},
                                      {QStringLiteral("type"), int(type)}});
        }
    });
    return {{QStringLiteral("chats"), chats}};
}

QJsonObject HeadlessClient::describeContact(const QJsonObject &command)
{
    const QString login = command.value(QStringLiteral("login")).toString().toLower();
    QJsonObject line;
    postSyncCall(contacts_.get(), [&] {
        qint64 contactId = 0;
        contacts_->addNewContact({{CoreApi::CredentialType::Username, login}}, true, contactId);
        QString name;
        bool hidden = false;
        contacts_->getContactDisplayName(contactId, name);
        contacts_->isContactHidden(contactId, hidden);
        line = {
            {QStringLiteral("contact"), contactId}, {QStringLiteral("name"), name}, {QStringLiteral("hidden"), hidden}};
    });
    return line;
}

QJsonObject HeadlessClient::postService(const QJsonObject &command)
{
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
    if (!sendReceive_)
        return failure(QStringLiteral("no send and receive service"));
    postCall(sendReceive_.get(), [api = sendReceive_, attributes, destination] {
        api->requestSendMessage(attributes, destination, false);
    });
    return {{QStringLiteral("sender_message_id"), attributes.senderMessageId}};
}
