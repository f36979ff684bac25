#include "headless_client.h"

#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/models/accounts/accounts_model.h"
#include "core/models/chats/chatsmodel.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/network/frontend_connection.h"
#include "core/utils/async_utils.h"
#include "core/utils/delegate.h"
#include "core/utils/text/text_entity.h"
#include "core/utils/text/text_entity_utils.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QtEndian>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kTextMessage = QStringLiteral("com.zorbel.textmessage");

// More than any test chat holds, so a listing is the whole chat.
constexpr int kListLimit = 1000000;

template<typename T> std::shared_ptr<T> memberOf(const CoreApi::Core &core, const char *name)
{
    return std::dynamic_pointer_cast<T>(core.member(QLatin1String(name)));
}

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// The device as the platform names it: its hash the first bytes of the identifier's SHA-256, never
// negative.
CoreApi::DeviceIdent deviceIdent(const QString &uniqueIdentifier, const QString &login)
{
    const QByteArray unique = uniqueIdentifier.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(unique, QCryptographicHash::Sha256);
    const qint64 hash = qFromBigEndian<qint64>(digest.constData()) & 0x7FFFFFFFFFFFFFFFLL;
    return CoreApi::DeviceIdent {hash, QStringLiteral("headless ") + login, unique};
}

} // namespace

HeadlessClient::HeadlessClient(std::shared_ptr<CoreApi::Core> core, const QString &deviceIdentifier, QObject *parent)
    : QObject(parent)
    , core_(std::move(core))
    , deviceIdentifier_(deviceIdentifier)
    , accounts_(memberOf<AccountsModel>(*core_, "accountsModel_"))
    , contacts_(memberOf<ContactsModel>(*core_, "contactsModel_"))
    , chats_(memberOf<ChatsModel>(*core_, "chatsModel_"))
    , messages_(memberOf<UserMessagesModel>(*core_, "chatsMessagesModel_"))
    , container_(memberOf<CoreApi::CryptoContainer>(*core_, "cryptoContainer_"))
    , sendReceive_(memberOf<CoreApi::ApiV2::MessageSendReceiverApiInterface>(*core_, "messageSendReceiverHttpApi_"))
{ }

HeadlessClient::~HeadlessClient() = default;

void HeadlessClient::print(const QJsonObject &line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool HeadlessClient::start()
{
    if (!accounts_ || !contacts_ || !chats_ || !messages_ || !container_)
        return false;
    connectModels();
    connectTransfers();
    connectChats();
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &HeadlessClient::readInput);
    QJsonObject ready = accountState();
    ready.insert(QStringLiteral("event"), QStringLiteral("ready"));
    print(ready);
    return true;
}

void HeadlessClient::connectModels()
{
    connect(accounts_.get(), &AccountsModel::callbackCurrentAccountStateChanged, this,
            [](CoreApi::AccountStateResult state) {
                print({{QStringLiteral("event"), QStringLiteral("account_state")},
                       {QStringLiteral("state"), int(state)}});
            });
    connect(accounts_.get(), &AccountsModel::callbackSignInResult, this, [this](CoreApi::SignInResult result) {
        print({{QStringLiteral("event"), QStringLiteral("signed_in")}, {QStringLiteral("result"), int(result)}});
        if (signUpId_ < 0)
            return;
        print({{QStringLiteral("event"), QStringLiteral("done")},
               {QStringLiteral("id"), signUpId_},
               {QStringLiteral("result"), int(result)}});
        signUpId_ = -1;
    });
    connect(accounts_.get(), &AccountsModel::callbackNewAccountWithLoginWithoutCaptchaResult, this,
            [this](CoreApi::NewAccountResult result) {
                if (result == CoreApi::NewAccountResult::Ok || signUpId_ < 0)
                    return;
                QJsonObject refused = failure(QStringLiteral("sign-up refused: %1").arg(int(result)));
                refused.insert(QStringLiteral("id"), signUpId_);
                print(refused);
                signUpId_ = -1;
            });
    connect(accounts_.get(), &AccountsModel::callbackRenewKeyPairsResult, this,
            [this](CoreApi::RenewKeyPairsResult result) {
                print({{QStringLiteral("event"), QStringLiteral("renewed")}, {QStringLiteral("result"), int(result)}});
                if (renewId_ < 0)
                    return;
                print({{QStringLiteral("event"), QStringLiteral("done")},
                       {QStringLiteral("id"), renewId_},
                       {QStringLiteral("result"), int(result)}});
                renewId_ = -1;
            });
    connect(messages_.get(), &UserMessagesModel::callbackMessageAdded, this,
            [this](qlonglong chatId, qlonglong messageId) { announce({false, chatId, messageId, QString(), -1}); });
    connect(messages_.get(), &UserMessagesModel::callbackMessageDeliveryStatusChanged, this,
            [this](qlonglong chatId, qlonglong messageId) { announce({true, chatId, messageId, QString(), -1}); });
}

void HeadlessClient::announce(const Announcement &announcement)
{
    announcements_.append(announcement);
    // Reading a message waits for the models' thread and runs this thread's events meanwhile: a
    // signal that comes in then is printed after the one being read, in the order they came.
    if (announcing_)
        return;
    announcing_ = true;
    while (!announcements_.isEmpty()) {
        const Announcement next = announcements_.takeFirst();
        if (!next.transfer.isEmpty()) {
            print(describeTransfer(next));
            continue;
        }
        if (!next.status) {
            QJsonObject line = describeMessage(next.messageId);
            line.insert(QStringLiteral("event"), QStringLiteral("message"));
            print(line);
            continue;
        }
        CoreApi::MessageDeliveryStatus status = CoreApi::MessageDeliveryStatus::Error;
        postSyncCall(messages_.get(), [&] { messages_->getMessageDeliveryStatus(next.messageId, status); });
        print({{QStringLiteral("event"), QStringLiteral("status")},
               {QStringLiteral("chat"), next.chatId},
               {QStringLiteral("id"), next.messageId},
               {QStringLiteral("status"), int(status)}});
    }
    announcing_ = false;
}

void HeadlessClient::readInput()
{
    char buffer[65536];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // The driver closed our input: the same as quit.
        input_->setEnabled(false);
        emit quitRequested();
        return;
    }
    partial_.append(buffer, int(count));
    int end = 0;
    while ((end = partial_.indexOf('\n')) >= 0) {
        const QByteArray line = partial_.left(end).trimmed();
        partial_.remove(0, end + 1);
        if (!line.isEmpty())
            runLine(line);
    }
}

void HeadlessClient::runLine(const QByteArray &line)
{
    const QJsonObject command = QJsonDocument::fromJson(line).object();
    const QString op = command.value(QStringLiteral("op")).toString();
    const qint64 id = qint64(command.value(QStringLiteral("id")).toDouble());
    QJsonObject answer;
    if (op == QLatin1String("sign_up"))
        answer = signUp(command, id);
    else if (op == QLatin1String("add_contact"))
        answer = addContact(command);
    else if (op == QLatin1String("open_chat"))
        answer = openChat(command, id);
    else if (op == QLatin1String("send"))
        answer = send(command);
    else if (op == QLatin1String("list"))
        answer = list(command);
    else if (op == QLatin1String("mark_read"))
        answer = markRead(command);
    else if (op == QLatin1String("renew_keys"))
        answer = renewKeys(id);
    else if (op == QLatin1String("state"))
        answer = accountState();
    else if (op == QLatin1String("export_keys"))
        answer = exportKeys(command);
    else if (op == QLatin1String("quit")) {
        print({{QStringLiteral("event"), QStringLiteral("done")}, {QStringLiteral("id"), id}});
        emit quitRequested();
        return;
    } else if (isChatCommand(op))
        answer = runChatCommand(op, command, id);
    else
        answer = runFileCommand(op, command);
    // An empty answer comes later, with the model's callback.
    if (answer.isEmpty())
        return;
    if (!answer.contains(QStringLiteral("event")))
        answer.insert(QStringLiteral("event"), QStringLiteral("done"));
    answer.insert(QStringLiteral("id"), id);
    print(answer);
}

QJsonObject HeadlessClient::signUp(const QJsonObject &command, qint64 id)
{
    if (signUpId_ >= 0)
        return failure(QStringLiteral("a sign-up is running"));
    const QString login = command.value(QStringLiteral("login")).toString();
    const QString password = command.value(QStringLiteral("password")).toString();
    const CoreApi::DeviceIdent device = deviceIdent(deviceIdentifier_, login);
    // The account is the contact of its own login, as the application makes it before it asks.
    qint64 selfId = 0;
    postSyncCall(contacts_.get(),
                 [&] { contacts_->addNewContact({{CoreApi::CredentialType::Username, login.toLower()}}, true, selfId); });
    if (selfId == 0)
        return failure(QStringLiteral("no contact for the own login"));
    signUpId_ = id;
    postCall(accounts_.get(), [accounts = accounts_, selfId, login, password, device] {
        accounts->requestNewAccountWithLoginWithoutCaptcha(selfId, login, password, device);
    });
    return {};
}

QJsonObject HeadlessClient::addContact(const QJsonObject &command)
{
    const CoreApi::Credential credential {CoreApi::CredentialType::Username,
                                          command.value(QStringLiteral("login")).toString().toLower()};
    qint64 contactId = 0;
    int result = -1;
    postSyncCall(contacts_.get(), [&] { result = contacts_->addNewContact({credential}, true, contactId); });
    if (contactId == 0)
        return failure(QStringLiteral("contact not added: %1").arg(result));
    return {{QStringLiteral("contact"), contactId}, {QStringLiteral("result"), result}};
}

QJsonObject HeadlessClient::openChat(const QJsonObject &command, qint64 id)
{
    const CoreApi::Credential credential {CoreApi::CredentialType::Username,
                                          command.value(QStringLiteral("login")).toString().toLower()};
    qint64 contactId = 0;
    postSyncCall(contacts_.get(), [&] { contacts_->addNewContact({credential}, true, contactId); });
    if (contactId == 0)
        return failure(QStringLiteral("no contact %1").arg(credential.value));
    // The chat is made by the server first: only then can it carry messages.
    const Delegate<CoreApi::OpenSingleChatResult, qint64> opened(
        this, [id, contactId](CoreApi::OpenSingleChatResult result, qint64 chatId) {
            if (result != CoreApi::OpenSingleChatResult::Ok) {
                QJsonObject refused = failure(QStringLiteral("single chat not opened: %1").arg(int(result)));
                refused.insert(QStringLiteral("id"), id);
                print(refused);
                return;
            }
            print({{QStringLiteral("event"), QStringLiteral("done")},
                   {QStringLiteral("id"), id},
                   {QStringLiteral("chat"), chatId},
                   {QStringLiteral("contact"), contactId}});
        });
    postCall(chats_.get(), [chats = chats_, contactId, opened] { chats->requestOpenSingleChatV2(contactId, opened); });
    return {};
}

QJsonObject HeadlessClient::send(const QJsonObject &command)
{
    const qint64 chatId = qint64(command.value(QStringLiteral("chat")).toDouble());
    const QString text = command.value(QStringLiteral("text")).toString();
    const QString mention = command.value(QStringLiteral("mention")).toString();
    qint64 messageId = 0;
    int result = -1;
    postSyncCall(messages_.get(), [&] {
        CoreApi::SendOptions options;
        if (!mention.isEmpty()) {
            const QString marked = QLatin1Char('@') + mention;
            const int begin = text.indexOf(marked);
            qint64 contactId = 0;
            contacts_->addNewContact({{CoreApi::CredentialType::Username, mention.toLower()}}, true, contactId);
            QList<TextEntity> entities = TextEntityUtils::detectEntities(text, {});
            if (begin >= 0 && contactId != 0)
                entities.append(TextEntity::createContactMention(begin, begin + marked.size(), contactId));
            TextEntity::sort(&entities);
            options.textEntities = TextEntity::listToJson(entities, TextEntity::Compact);
        }
        result = messages_->sendChatMessage(chatId, text, kTextMessage, options, &messageId);
    });
    if (result != 0)
        return failure(QStringLiteral("not sent: %1").arg(result));
    return {{QStringLiteral("message"), messageId}};
}

QJsonObject HeadlessClient::list(const QJsonObject &command)
{
    const qint64 chatId = qint64(command.value(QStringLiteral("chat")).toDouble());
    QList<qint64> ids;
    postSyncCall(messages_.get(), [&] { ids = messages_->getChatMessages(chatId, 0, kListLimit); });
    QJsonArray messages;
    for (const qint64 id : qAsConst(ids))
        messages.append(describeMessage(id));
    return {{QStringLiteral("messages"), messages}};
}

QJsonObject HeadlessClient::markRead(const QJsonObject &command)
{
    const qint64 messageId = qint64(command.value(QStringLiteral("message")).toDouble());
    int result = -1;
    postSyncCall(messages_.get(), [&] { result = messages_->setMessageReadStatus(messageId, true); });
    return {{QStringLiteral("result"), result}};
}

QJsonObject HeadlessClient::renewKeys(qint64 id)
{
    if (renewId_ >= 0)
        return failure(QStringLiteral("a renewal is running"));
    renewId_ = id;
    postCall(accounts_.get(), [accounts = accounts_] { accounts->requestRenewKeyPairs(); });
    return {};
}

QJsonObject HeadlessClient::exportKeys(const QJsonObject &command)
{
    const QString password = command.value(QStringLiteral("password")).toString();
    QByteArray blob;
    postSyncCall(accounts_.get(), [&] { blob = accounts_->exportKeysAndChatsHorizonsIntoEncryptedData(password); });
    if (blob.isEmpty())
        return failure(QStringLiteral("nothing exported"));
    return {{QStringLiteral("blob"), QString::fromLatin1(blob.toHex())}};
}

QJsonObject HeadlessClient::accountState()
{
    int state = -1;
    postSyncCall(accounts_.get(), [&] { state = int(accounts_->getAccountState()); });
    const auto connection = core_->frontendConnection();
    return {{QStringLiteral("account_state"), state},
            {QStringLiteral("online"), connection
                 && connection->getClientState() == FrontendConnectionInterface::StateOnline}};
}

QJsonObject HeadlessClient::describeMessage(qint64 messageId)
{
    QJsonObject line {{QStringLiteral("id"), messageId}};
    postSyncCall(messages_.get(), [&] {
        QString text;
        QByteArray entities;
        qint64 chatId = 0;
        qint64 serverId = 0;
        qint64 senderMessageId = 0;
        CoreApi::MessageType type = CoreApi::MessageType::Incoming;
        CoreApi::MessageDeliveryStatus status = CoreApi::MessageDeliveryStatus::Error;
        messages_->getMessageText(messageId, text);
        messages_->getMessageTextEntities(messageId, entities);
        messages_->getMessageChatId(messageId, chatId);
        messages_->getMessageServerId(messageId, serverId);
        messages_->getMessageSenderId(messageId, senderMessageId);
        messages_->getMessageType(messageId, type);
        messages_->getMessageDeliveryStatus(messageId, status);
        line.insert(QStringLiteral("chat"), chatId);
        line.insert(QStringLiteral("text"), text);
        line.insert(QStringLiteral("entities"), QString::fromUtf8(entities));
        line.insert(QStringLiteral("incoming"), type == CoreApi::MessageType::Incoming);
        line.insert(QStringLiteral("status"), int(status));
        line.insert(QStringLiteral("server_id"), serverId);
        line.insert(QStringLiteral("sender_message_id"), senderMessageId);
    });
    return line;
}
