/*
 * Turns JSON commands read line by line from standard input into calls on the core's controllers,
 * and prints events and answers as JSON lines on standard output. A command is answered at once,
 * or later from a delegate or a controller's signal, and the "id" it came with ties the answer to
 * it. Controllers run on a thread of their own: waitForCore blocks for a result there, while
 * postCall leaves the call to finish later. Signals come back through queued connections, so the
 * lists of pending sign-ups, searches and announcements are used on the client's own thread. A
 * wait also runs that thread's events, so a slot may start in the middle of a command.
 */
#include "headless_client.h"
#include "wait_for_core.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/accounts_generated_interface.h"
#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/controllers/api/devices_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"
#include "core/controllers/api/service_info_generated_interface.h"
#include "core/controllers/api/states_generated_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/delegate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// More than any test chat holds, so a listing is the whole chat.
constexpr int kListLimit = 1000000;

QJsonObject failure(const QString &message)
{
    // The "event" key set here is what keeps answer() from marking the line "done".
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// The text's links as the chats area finds them, with the mention of that contact where "@login"
// stands; the chats area keeps the mention and puts the links around it.
QByteArray entitiesWithMention(CoreApi::ChatsGeneratedInterface &chats, const QString &text, const QString &login,
                               qint64 contactId)
{
    // With login "bob" and text "hi @bob", marked is "@bob", begin is 3 and end is 3 + 4 = 7, so
    // end is the position just past the mention. The search is case-sensitive and takes the first
    // match.
    const QString marked = QLatin1Char('@') + login;
    const int begin = text.indexOf(marked);
    // Without the marker, or with contact id 0, there is nothing to mention, and the text gets
    // just the links the chats area finds.
    if (begin < 0 || contactId == 0)
        return chats.findTextEntities(text);
    const QJsonObject mention {{QStringLiteral("type"), QStringLiteral("Mention")},
                               {QStringLiteral("mention"), QJsonObject {{QStringLiteral("contactId"), contactId}}},
                               {QStringLiteral("begin"), begin},
                               {QStringLiteral("end"), begin + marked.size()}};
    // The mention travels as a versioned JSON document, the form in which findTextEntitiesV2 takes
    // entities that are already known.
    const QJsonObject own {{QStringLiteral("version"), 1}, {QStringLiteral("entities"), QJsonArray {mention}}};
    return chats.findTextEntitiesV2(text, QJsonDocument(own).toJson(QJsonDocument::Compact));
}

} // namespace

// api_ has to be declared before the controllers in the class, since their initialisers call
// through it. None of the pointers is checked here: start() does that and refuses to run when one
// is missing.
HeadlessClient::HeadlessClient(std::shared_ptr<CoreApi::ApiGeneratedInterface> api, ExtraCommands extra,
                               QObject *parent)
    : QObject(parent)
    , api_(std::move(api))
    , extra_(std::move(extra))
    , accounts_(api_->createAccountManager())
    , contacts_(api_->createContactsManager())
    , chats_(api_->createChatsManager())
    , files_(api_->createFilesManager())
    , devices_(api_->createDeviceManager())
    , states_(api_->getStateDispatcherManager())
    , serviceInfo_(api_->serviceInfo())
    , calls_(api_->createCallsManager())
    , voice_(api_->audioRecorderAndPlayer())
{ }

// Defined here, where the controllers' full interfaces are included, and not in the header.
HeadlessClient::~HeadlessClient() = default;

// One compact line per object: compact JSON holds no raw newline, so the reader can split on '\n'.
void HeadlessClient::print(const QJsonObject &line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    // Standard output is buffered when it goes to a pipe; without the flush a driver could wait
    // for a line that is still in this process.
    std::fflush(stdout);
}

// Finishes a command. A reply that names no event becomes "done", while one from failure() stays
// "error".
void HeadlessClient::answer(qint64 id, QJsonObject line)
{
    if (!line.contains(QStringLiteral("event")))
        line.insert(QStringLiteral("event"), QStringLiteral("done"));
    // insert() replaces an "id" the reply already has, so a message's own id must travel under
    // another key, as send() does with "message".
    line.insert(QStringLiteral("id"), id);
    print(line);
}

// Returns false before anything is connected or printed when a controller is missing. Otherwise
// the order matters: signals are connected first, then "ready" is printed, and input is watched
// last, so no command runs before the driver has seen "ready".
bool HeadlessClient::start()
{
    if (!accounts_ || !contacts_ || !chats_ || !files_ || !devices_ || !states_ || !serviceInfo_ || !calls_ || !voice_)
        return false;
    connectAccounts();
    connectCalls();
    connectMessages();
    connectTransfers();
    connectChats();
    connectContacts();
    // The ready line carries the same fields as the answer to "state", so a driver knows at once
    // whether the profile is already signed in.
    QJsonObject ready = accountState();
    ready.insert(QStringLiteral("event"), QStringLiteral("ready"));
    print(ready);
    // The notifier is a child of this object and is deleted with it; the pointer is kept so that
    // readInput() can switch it off at the end of input.
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &HeadlessClient::readInput);
    return true;
}

// Publish and search results carry no command id, so they are matched to the waiting commands by
// order: the first result goes to the oldest entry in publishes_ or searches_.
void HeadlessClient::connectAccounts()
{
    connect(
        accounts_.get(), &CoreApi::AccountsGeneratedInterface::callbackCurrentAccountStateChanged, this,
        [](CoreApi::AccountStateResult state) {
            print({{QStringLiteral("event"), QStringLiteral("account_state")}, {QStringLiteral("state"), int(state)}});
        },
        Qt::QueuedConnection);
    // The service refused this device's login: another device of the account removed it.
    connect(
        serviceInfo_.get(), &CoreApi::ServiceInfoGeneratedInterface::callbackDeviceDeletedByUser, this,
        [] {
            print({{QStringLiteral("event"), QStringLiteral("device_deleted")}});
        },
        Qt::QueuedConnection);
    connect(
        contacts_.get(), &CoreApi::ContactsGeneratedInterface::callbackPublishContactResult, this,
        [this](CoreApi::PublishContactResult result) {
            // Pending is not a final result, so the entry stays for the one that follows. With no
            // sign-up waiting, the card was published for some other reason and nobody is to be
            // answered.
            if (result == CoreApi::PublishContactResult::Pending || publishes_.isEmpty())
                return;
            print({{QStringLiteral("event"), QStringLiteral("published")}, {QStringLiteral("result"), int(result)}});
            // The sign-in went through; a card that did not go out is its own failure.
            const qint64 id = publishes_.takeFirst();
            // The reply holds the sign-in's result, not the publishing one, so a driver reads the
            // same "result" after sign_up as after sign_in.
            if (result == CoreApi::PublishContactResult::Ok)
                answer(id, {{QStringLiteral("result"), int(CoreApi::SignInResult::Ok)}});
            else
                answer(id, failure(QStringLiteral("own card not published: %1").arg(int(result))));
        },
        Qt::QueuedConnection);
    connect(
        contacts_.get(), &CoreApi::ContactsGeneratedInterface::callbackContactSearchResult, this,
        [this](qlonglong contactId, CoreApi::SearchContactResult result) {
            // A search for the same user already in flight answers with that one.
            if (result == CoreApi::SearchContactResult::Pending || searches_.isEmpty())
                return;
            // Taken out before the wait below: that wait runs this thread's events, and another
            // search result arriving then must find the next entry, not this one.
            const auto [id, add] = searches_.takeFirst();
            // Exist and Found both give a usable contact id; any other final result ends the
            // command as an error.
            if (result != CoreApi::SearchContactResult::Exist && result != CoreApi::SearchContactResult::Found) {
                answer(id, failure(QStringLiteral("contact not found: %1").arg(int(result))));
                return;
            }
            // Stays false when the command asked not to add, and also when addFoundContact()
            // itself reports false. The search still counts as successful, so the driver has to
            // look at "added".
            bool added = false;
            if (add)
                zorbel::e2e::waitForCore(contacts_.get(), [&] { added = contacts_->addFoundContact(contactId); });
            answer(id,
                   {{QStringLiteral("contact"), contactId},
                    {QStringLiteral("result"), int(result)},
                    {QStringLiteral("added"), added}});
        },
        Qt::QueuedConnection);
}

// Messages, statuses, changes and deletions all go through announce(), which keeps them in order.
// The unread total needs no further read from the core and is printed directly, so it may appear
// ahead of announcements still in the queue.
void HeadlessClient::connectMessages()
{
    using Chats = CoreApi::ChatsGeneratedInterface;
    connect(
        chats_.get(), &Chats::callbackMessageAdded2, this,
        [this](qlonglong chatId, qlonglong messageId) {
            // The first field is the status flag: false leads announce() to describe the whole
            // message, true to read just its delivery status.
            announce({false, chatId, messageId, QString(), -1, false, {}});
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackMessageDeliveryStatusChanged2, this,
        [this](qlonglong chatId, qlonglong messageId) {
            announce({true, chatId, messageId, QString(), -1, false, {}});
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackMessageChanged, this,
        [this](qlonglong chatId, qlonglong messageId) {
            // Fields left unset keep their defaults, and announce() picks its branch by which of
            // them are filled.
            Announcement changed;
            changed.chatId = chatId;
            changed.messageId = messageId;
            changed.changed = true;
            announce(changed);
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackMessagesDeleted2, this,
        [this](qlonglong chatId, const QList<qint64> &messageIds) {
            Announcement deleted;
            deleted.chatId = chatId;
            deleted.deleted = messageIds;
            announce(deleted);
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackTotalUnreadMessagesCountChanged, this,
        [](int count) {
            print({{QStringLiteral("event"), QStringLiteral("total_unread")}, {QStringLiteral("count"), count}});
        },
        Qt::QueuedConnection);
}

// Queues an announcement and prints the queue until it is empty. Calls that arrive during a wait
// just append: if A is being read when B comes in, the nested call returns at once and the outer
// loop prints B after A.
void HeadlessClient::announce(const Announcement &announcement)
{
    announcements_.append(announcement);
    // Reading a message waits for the controllers' thread and runs this thread's events meanwhile:
    // a signal that comes in then is printed after the one being read, in the order they came.
    if (announcing_)
        return;
    announcing_ = true;
    while (!announcements_.isEmpty()) {
        // Taken as a copy and removed first, because the list may grow while this one is being
        // read.
        const Announcement next = announcements_.takeFirst();
        // The checks go from the most specific kind to the plainest. A transfer, deletion or
        // change leaves the status flag unset, so without these earlier branches it would be
        // printed as a new message.
        if (!next.transfer.isEmpty()) {
            print(describeTransfer(next));
            continue;
        }
        if (!next.deleted.isEmpty()) {
            QJsonArray ids;
            for (const qint64 messageId : next.deleted)
                ids.append(messageId);
            print({{QStringLiteral("event"), QStringLiteral("deleted")},
                   {QStringLiteral("chat"), next.chatId},
                   {QStringLiteral("ids"), ids}});
            continue;
        }
        if (next.changed) {
            // Uses the unfiltered description: a creation marker is not skipped here, and a
            // message that was removed is reported with "removed" set to true.
            QJsonObject line = describeMessage(next.messageId);
            line.insert(QStringLiteral("event"), QStringLiteral("changed"));
            print(line);
            continue;
        }
        if (!next.status) {
            // No value means the marker of a newly created single chat, which is not a message
            // anyone sent and is left out of the output.
            std::optional<QJsonObject> line = describeShownMessage(next.messageId);
            if (!line)
                continue;
            line->insert(QStringLiteral("event"), QStringLiteral("message"));
            print(*line);
            // Called after the print, so the driver has the "message" line before anything
            // answerSent() prints for it.
            answerSent(*line);
            continue;
        }
        // One wait for both reads: each wait wakes the core's thread and then this one.
        std::optional<CoreApi::MessageDeliveryStatusResult> status;
        zorbel::e2e::waitForCore(chats_.get(), [&] {
            if (!isCreationMarkerOnCore(next.messageId))
                status = chats_->getMessageDeliveryStatus(next.messageId);
        });
        // Still empty when the message is a creation marker: its status is left out just as its
        // "message" line is.
        if (!status)
            continue;
        // A status that could not be read is printed as Error, so the driver still gets a line for
        // the change.
        print(
            {{QStringLiteral("event"), QStringLiteral("status")},
             {QStringLiteral("chat"), next.chatId},
             {QStringLiteral("id"), next.messageId},
             {QStringLiteral("status"),
              int(status->result == CoreApi::APIResult::Ok ? status->value : CoreApi::MessageDeliveryStatus::Error)}});
    }
    // Cleared once the queue is empty; left set, it would make each later announcement wait in the
    // list unprinted.
    announcing_ = false;
}

// A read may end in the middle of a line or bring several at once. After {"op":"state"}, a newline
// and {"op" the first command runs and the remaining five characters wait in partial_ for the next
// read.
void HeadlessClient::readInput()
{
    char buffer[65536];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // The driver closed our input: the same as quit.
        input_->setEnabled(false);
        // Switched off before the signal, since a closed input stays readable and would activate
        // the notifier again and again.
        emit quitRequested();
        return;
    }
    partial_.append(buffer, int(count));
    int end = 0;
    while ((end = partial_.indexOf('\n')) >= 0) {
        const QByteArray line = partial_.left(end).trimmed();
        // The line leaves the buffer before it runs. A command may wait for the core and let this
        // slot start again, and a line still in the buffer would then run twice.
        partial_.remove(0, end + 1);
        if (!line.isEmpty())
            runLine(line);
    }
}

// Finds the handler by "op". A handler returns its reply, or an empty object when it has kept the
// id to answer later. A line that is not a JSON object gives an empty op and id 0.
void HeadlessClient::runLine(const QByteArray &line)
{
    const QJsonObject command = QJsonDocument::fromJson(line).object();
    const QString op = command.value(QStringLiteral("op")).toString();
    // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53; chat, message
    // and contact ids are read the same way.
    const qint64 id = qint64(command.value(QStringLiteral("id")).toDouble());
    QJsonObject reply;
    if (op == QLatin1String("sign_up"))
        reply = signUp(command, id);
    else if (op == QLatin1String("sign_in"))
        reply = signIn(command, id);
    else if (op == QLatin1String("add_contact"))
        reply = addContact(command, id);
    else if (op == QLatin1String("open_chat"))
        reply = openChat(command, id);
    else if (op == QLatin1String("send"))
        reply = send(command, id);
    else if (op == QLatin1String("list"))
        reply = list(command);
    else if (op == QLatin1String("mark_read"))
        reply = markRead(command);
    else if (op == QLatin1String("renew_keys"))
        reply = renewKeys(id);
    else if (op == QLatin1String("import_account_data"))
        reply = importAccountData(id);
    else if (op == QLatin1String("state"))
        reply = accountState();
    else if (op == QLatin1String("export_keys"))
        reply = exportKeys(command);
    else if (op == QLatin1String("quit")) {
        // Answered here and not at the end of the function, so that the driver has its "done"
        // before quitRequested is emitted.
        print({{QStringLiteral("event"), QStringLiteral("done")}, {QStringLiteral("id"), id}});
        emit quitRequested();
        return;
    } else if (isChatCommand(op))
        reply = runChatCommand(op, command, id);
    else if (isTextCommand(op))
        reply = runTextCommand(op, command, id);
    else if (isFileCommand(op))
        reply = runFileCommand(op, command, id);
    else if (isVoiceCommand(op))
        reply = runVoiceCommand(op, command, id);
    else if (isCallCommand(op))
        reply = runCallCommand(op, command, id);
    else if (isContactCommand(op))
        reply = runContactCommand(op, command, id);
    else {
        // Asked last, so an extra command cannot replace a built-in one. It has to answer at once:
        // an empty reply from it is taken to mean that the op is unknown.
        if (extra_)
            reply = extra_(op, command);
        if (reply.isEmpty())
            reply = failure(QStringLiteral("unknown op: ") + op);
    }
    // An empty answer comes later, through a delegate or a controller's signal.
    if (reply.isEmpty())
        return;
    answer(id, reply);
}

// Runs as a chain: the account is requested, made() then registers online() for the login,
// online() asks for the card to be published, and the publish result in connectAccounts() answers
// the command. A failure at any of these steps answers the id there and ends the chain.
QJsonObject HeadlessClient::signUp(const QJsonObject &command, qint64 id)
{
    const QString login = command.value(QStringLiteral("login")).toString();
    const QString password = command.value(QStringLiteral("password")).toString();
    // The answer: once the new account is online and has published its card, by which others
    // find it, the sign-in's result.
    const CoreApi::AccountsGeneratedInterface::SignInResultDelegate online(
        this, [this, id](CoreApi::SignInResult result) {
            print({{QStringLiteral("event"), QStringLiteral("signed_in")}, {QStringLiteral("result"), int(result)}});
            // A sign-in that fails is still answered as "done", with its result number; a refused
            // sign-up is an "error".
            if (result != CoreApi::SignInResult::Ok) {
                answer(id, {{QStringLiteral("result"), int(result)}});
                return;
            }
            // The id is queued before the request is posted, so the publish result finds it
            // waiting.
            publishes_.append(id);
            postCall(contacts_.get(), [contacts = contacts_] { contacts->requestPublishMyContactV2(); });
        });
    const CoreApi::AccountsGeneratedInterface::NewAccountWithLoginWithoutCaptchaResultDelegate made(
        this, [this, id, online](CoreApi::NewAccountResult result) {
            if (result != CoreApi::NewAccountResult::Ok) {
                answer(id, failure(QStringLiteral("sign-up refused: %1").arg(int(result))));
                return;
            }
            // The lambda holds its own copies of the controller pointer and the delegate, as it
            // runs later on another thread, after this function has returned.
            postCall(accounts_.get(), [accounts = accounts_, online] { accounts->setOnLoginedDelegate(online); });
        });
    postCall(accounts_.get(), [accounts = accounts_, login, password, made] {
        accounts->requestNewAccountWithLoginWithoutCaptcha(login, password, made);
    });
    return {};
}

// Unlike signUp(), nothing is published afterwards: the account's card is already out, so the
// sign-in result itself is the answer, whether it is Ok or not.
QJsonObject HeadlessClient::signIn(const QJsonObject &command, qint64 id)
{
    const QString login = command.value(QStringLiteral("login")).toString();
    const QString password = command.value(QStringLiteral("password")).toString();
    // A device of an account another device made: by password, then by the certificates it gets.
    const CoreApi::AccountsGeneratedInterface::SignInResultDelegate signedIn(this, [id](CoreApi::SignInResult result) {
        print({{QStringLiteral("event"), QStringLiteral("signed_in")}, {QStringLiteral("result"), int(result)}});
        answer(id, {{QStringLiteral("result"), int(result)}});
    });
    postCall(accounts_.get(),
             [accounts = accounts_, login, password, signedIn] { accounts->requestSignIn(login, password, signedIn); });
    return {};
}

// The first credential known for the user's own contact; empty when there is none or the lookup
// fails.
QString HeadlessClient::ownLogin()
{
    QString login;
    zorbel::e2e::waitForCore(contacts_.get(), [&] {
        const CoreApi::CredentialListResult own = contacts_->getContactKnownCredentials(contacts_->getMyContactId());
        if (own.result == CoreApi::APIResult::Ok && !own.value.isEmpty())
            login = own.value.first().value;
    });
    return login;
}

QJsonObject HeadlessClient::addContact(const QJsonObject &command, qint64 id)
{
    // Lower case on both sides of the comparison below, so "Bob" is recognised as the own login
    // "bob".
    const QString login = command.value(QStringLiteral("login")).toString().toLower();
    // The user's own contact is there from the sign-up; the server's search leaves it out.
    if (login == ownLogin().toLower()) {
        qint64 self = 0;
        zorbel::e2e::waitForCore(contacts_.get(), [&] { self = contacts_->getMyContactId(); });
        // Answered without a search, so there is no "added" field in this reply.
        return {{QStringLiteral("contact"), self}, {QStringLiteral("result"), 0}};
    }
    // "add" counts as true when the command leaves it out. The entry goes in before the request,
    // so that the result cannot arrive with nothing to match.
    searches_.append({id, command.value(QStringLiteral("add")).toBool(true)});
    postCall(contacts_.get(), [contacts = contacts_, login] { contacts->requestContactSearchV2(login, true); });
    return {};
}

// Adds the contact by its lower-case login and waits for the id; callers treat 0 as no contact.
qint64 HeadlessClient::contactOf(const QString &login)
{
    qint64 contactId = 0;
    const QList<CoreApi::Credential> credentials {{CoreApi::CredentialType::Username, login.toLower()}};
    zorbel::e2e::waitForCore(contacts_.get(), [&] { contactId = contacts_->addNewContact(credentials); });
    return contactId;
}

QJsonObject HeadlessClient::openChat(const QJsonObject &command, qint64 id)
{
    const QString login = command.value(QStringLiteral("login")).toString();
    // A contact id is taken as it is, as the desktop's "send a message" does: a user found by
    // search stays hidden. A login adds (or shows) the contact.
    const qint64 contactId = command.contains(QStringLiteral("contact"))
        ? qint64(command.value(QStringLiteral("contact")).toDouble())
        : contactOf(login);
    // Covers both ways in: a login that could not be added, and a "contact" given as 0 or as
    // something other than a number.
    if (contactId == 0)
        return failure(QStringLiteral("no contact %1").arg(login));
    // The chat is made by the server first: only then can it carry messages.
    const CoreApi::ChatsGeneratedInterface::OpenSingleChatResultDelegate opened(
        this, [id, contactId](CoreApi::OpenSingleChatResult result, long long chatId) {
            if (result != CoreApi::OpenSingleChatResult::Ok) {
                answer(id, failure(QStringLiteral("single chat not opened: %1").arg(int(result))));
                return;
            }
            // The contact id is returned too, because a caller that gave a login does not know it
            // yet.
            answer(id, {{QStringLiteral("chat"), chatId}, {QStringLiteral("contact"), contactId}});
        });
    postCall(chats_.get(), [chats = chats_, contactId, opened] { chats->requestOpenSingleChatV2(contactId, opened); });
    return {};
}

// Fields the command leaves out become neutral values: "reply" gives 0, "preview" false and
// "mention" an empty text.
QJsonObject HeadlessClient::send(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = qint64(command.value(QStringLiteral("chat")).toDouble());
    const QString text = command.value(QStringLiteral("text")).toString();
    const QString mention = command.value(QStringLiteral("mention")).toString();
    CoreApi::SendOptions options;
    options.replyToMessageId = qint64(command.value(QStringLiteral("reply")).toDouble());
    options.generatePreview = command.value(QStringLiteral("preview")).toBool();
    if (!mention.isEmpty()) {
        // Resolved before the wait on the chats controller, because contactOf() waits too and has
        // to be called from this thread, not from inside a call on the core's.
        const qint64 contactId = contactOf(mention);
        zorbel::e2e::waitForCore(
            chats_.get(), [&] { options.textEntities = entitiesWithMention(*chats_, text, mention, contactId); });
    }
    const CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate sent(
        this, [id](CoreApi::SendMessageResult result, long long messageId) {
            if (result != CoreApi::SendMessageResult::Ok) {
                QJsonObject refused = failure(QStringLiteral("not sent: %1").arg(int(result)));
                // The number goes in beside the message text, so a driver can check the exact
                // reason without parsing words.
                refused.insert(QStringLiteral("result"), int(result));
                answer(id, refused);
                return;
            }
            answer(id, {{QStringLiteral("message"), messageId}});
        });
    // Text and options are copied into the lambda, since the locals are gone by the time it runs.
    postCall(chats_.get(),
             [chats = chats_, chatId, text, options, sent] { chats->sendChatMessageV3(chatId, text, options, sent); });
    return {};
}

// Creation markers are left out, so a chat whose ids are one marker and two texts lists two
// messages. An empty chat still answers with an empty "messages" array, which runLine() does not
// mistake for a reply that comes later.
QJsonObject HeadlessClient::list(const QJsonObject &command)
{
    const qint64 chatId = qint64(command.value(QStringLiteral("chat")).toDouble());
    CoreApi::MessagesIdsResult page;
    zorbel::e2e::waitForCore(chats_.get(), [&] { page = chats_->getChatMessagesIds(chatId, 0, kListLimit); });
    if (page.result != CoreApi::APIResult::Ok)
        return failure(QStringLiteral("no chat %1").arg(chatId));
    QJsonArray messages;
    for (const qint64 id : qAsConst(page.messagesIds)) {
        if (const std::optional<QJsonObject> line = describeShownMessage(id))
            messages.append(*line);
    }
    return {{QStringLiteral("messages"), messages}};
}

QJsonObject HeadlessClient::markRead(const QJsonObject &command)
{
    const qint64 messageId = qint64(command.value(QStringLiteral("message")).toDouble());
    CoreApi::Int64Result chat;
    // The chat's id is not used; the lookup tells an unknown message, which gets an error, from
    // one that can be marked.
    zorbel::e2e::waitForCore(chats_.get(), [&] { chat = chats_->getMessageChatId(messageId); });
    if (chat.result != CoreApi::APIResult::Ok)
        return failure(QStringLiteral("no message %1").arg(messageId));
    // Waited for, so the next command sees the message read.
    zorbel::e2e::waitForCore(chats_.get(), [&] { chats_->setMessageReadStatus(messageId, true); });
    return {{QStringLiteral("result"), 0}};
}

// Prints a "renewed" event and then the answer, both with the same result number, once the renewal
// is over.
QJsonObject HeadlessClient::renewKeys(qint64 id)
{
    const CoreApi::AccountsGeneratedInterface::RenewKeyPairsDelegate renewed(
        this, [id](CoreApi::RenewKeyPairsResult result) {
            print({{QStringLiteral("event"), QStringLiteral("renewed")}, {QStringLiteral("result"), int(result)}});
            answer(id, {{QStringLiteral("result"), int(result)}});
        });
    postCall(accounts_.get(), [accounts = accounts_, renewed] { accounts->requestRenewKeyPairs(renewed); });
    return {};
}

QJsonObject HeadlessClient::exportKeys(const QJsonObject &command)
{
    const QString password = command.value(QStringLiteral("password")).toString();
    QByteArray blob;
    zorbel::e2e::waitForCore(accounts_.get(),
                             [&] { blob = accounts_->exportKeysAndChatsHorizonsIntoEncryptedData(password); });
    if (blob.isEmpty())
        return failure(QStringLiteral("nothing exported"));
    // The exported data is binary, so it travels as hex, two characters a byte: the bytes 01 and
    // ff become "01ff".
    return {{QStringLiteral("blob"), QString::fromLatin1(blob.toHex())}};
}

// Serves both the "state" command and the "ready" line. The account state is read on the core's
// thread.
QJsonObject HeadlessClient::accountState()
{
    int state = -1;
    zorbel::e2e::waitForCore(accounts_.get(), [&] { state = int(accounts_->getAccountState()); });
    const auto current = states_->getCurrentState();
    // There may be no current state object yet; that counts as offline.
    return {{QStringLiteral("account_state"), state}, {QStringLiteral("online"), current && current->isOnlineState()}};
}

// Must run on the core's thread, inside a waitForCore call, as it reads the controller directly.
// It tells the service message that opens a single chat from all others.
bool HeadlessClient::isCreationMarkerOnCore(qint64 messageId) const
{
    if (chats_->getMessageMimeTypeEnum(messageId).mimeType != CoreApi::MessageMimeType::ServiceMessage)
        return false;
    const CoreApi::ServiceMessageTypeResult service = chats_->getServiceMessageTypeEnum(messageId);
    // If the type cannot be read, the message is not taken for a marker and is shown.
    return service.result == CoreApi::APIResult::Ok && service.type == CoreApi::ServiceMessageType::SingleChatCreated;
}

// The check and the description share one wait, so the message cannot be described in a separate,
// later step than the one that judged it. Returns no value for a creation marker.
std::optional<QJsonObject> HeadlessClient::describeShownMessage(qint64 messageId)
{
    std::optional<QJsonObject> line;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        if (!isCreationMarkerOnCore(messageId))
            line = describeMessageOnCore(messageId);
    });
    return line;
}

// The same description for callers that already know they want the message, whatever its kind.
QJsonObject HeadlessClient::describeMessage(qint64 messageId)
{
    QJsonObject line;
    zorbel::e2e::waitForCore(chats_.get(), [&] { line = describeMessageOnCore(messageId); });
    return line;
}

// Reads straight from the controller, so it belongs inside a wait, as with
// isCreationMarkerOnCore(). Lines for new messages, changes and listings share this one shape.
QJsonObject HeadlessClient::describeMessageOnCore(qint64 messageId) const
{
    QJsonObject line {{QStringLiteral("id"), messageId}};
    const CoreApi::MessageTypeResult type = chats_->getMessageType(messageId);
    const CoreApi::MessageDeliveryStatusResult status = chats_->getMessageDeliveryStatus(messageId);
    line.insert(QStringLiteral("chat"), chats_->getMessageChatId(messageId).value);
    line.insert(QStringLiteral("text"), chats_->getMessageText(messageId).value);
    line.insert(QStringLiteral("entities"), QString::fromUtf8(chats_->getMessageTextEntities(messageId).value));
    // A message whose type cannot be read is reported as incoming.
    line.insert(QStringLiteral("incoming"),
                type.result != CoreApi::APIResult::Ok || type.value == CoreApi::MessageType::Incoming);
    line.insert(QStringLiteral("reply"), chats_->getMessageReplyId(messageId).value);
    line.insert(QStringLiteral("edited"), chats_->getMessageEditedFlag(messageId).value);
    const CoreApi::MessageMimeType mime = chats_->getMessageMimeTypeEnum(messageId).mimeType;
    line.insert(QStringLiteral("removed"), mime == CoreApi::MessageMimeType::RemovedMessage);
    line.insert(QStringLiteral("mime"), int(mime));
    // "service" is present for service messages alone, so a reader should test for the key first.
    if (mime == CoreApi::MessageMimeType::ServiceMessage)
        line.insert(QStringLiteral("service"), int(chats_->getServiceMessageTypeEnum(messageId).type));
    line.insert(QStringLiteral("status"),
                int(status.result == CoreApi::APIResult::Ok ? status.value : CoreApi::MessageDeliveryStatus::Error));
    // Milliseconds since 1970 in UTC, so clients in different time zones can be compared; a
    // present-day value has 13 digits and fits a double exactly.
    line.insert(QStringLiteral("time_ms"), double(chats_->getMessageDateTime(messageId).value.toMSecsSinceEpoch()));
    return line;
}

#include "moc_headless_client.cpp"
