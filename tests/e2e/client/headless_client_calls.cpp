/*
 * Turns JSON call commands into requests on the calls API and prints what the API reports as JSON
 * lines. runCallCommand either returns the answer itself or returns an empty object, in which case
 * answer() sends the result under the command's id, often from a later callback. The signals
 * joined up in connectCalls are independent of that path: they carry no command id, so a reader
 * matches them by chat. The history is the longest path, since it hops between the core's thread
 * and the client's once for the list and once more for each record.
 */
#include "headless_client.h"
#include "wait_for_core.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/calls_generated_interface.h"
#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/controllers/api/settings_unencrypted_generated_interface.h"
#include "core/controllers/api/states_generated_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/async_utils.h"

#include <QPointer>

// Calls as a person places and takes them through the calls API: one-to-one and group calls by
// chat, their control code, the members of a group call and the call history, and every signal of
// the API as an event line.

namespace {

using Calls = CoreApi::CallsGeneratedInterface;

// A name added here needs its own branch in runCallCommand. The last else there takes what is left
// over, which is now "hangup" and "leave", so a name without a branch would hang up the chat's
// call.
const QStringList kCallCommands {
    QStringLiteral("call"),    QStringLiteral("group_call"),   QStringLiteral("answer"),
    QStringLiteral("reject"),  QStringLiteral("hangup"),       QStringLiteral("leave"),
    QStringLiteral("mute"),    QStringLiteral("control_code"), QStringLiteral("group_members"),
    QStringLiteral("history"), QStringLiteral("ringing_time"), QStringLiteral("call_active")};
// The unencrypted setting of how long a one-to-one call rings before it ends unanswered.
const QString kRingingTimeSetting = QStringLiteral("call_ringing_timeout");
// More calls than any test makes, so the list is the whole history.
constexpr int kHistoryLimit = 1000;

// Has the same shape whether it is returned at once or passed to answer() from a callback, so a
// failed command looks alike in both cases.
QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53: 9007199254740993
// would come out as 9007199254740992. A missing key, or a value that is not a number, gives 0.
qint64 int64Of(const QJsonObject &command, const char *key)
{
    return qint64(command.value(QLatin1String(key)).toDouble());
}

// The chat a call command names: "call" (the calls API names a call by its chat) or "chat".
qint64 chatOf(const QJsonObject &command)
{
    // "call" wins when both keys are there. With neither, the result is 0.
    return command.contains(QStringLiteral("call")) ? int64Of(command, "call") : int64Of(command, "chat");
}

// Runs the function on the client's thread while the client exists: the listeners are called on
// the core's UI interchange thread.
template<typename Function> void onClientThread(const QPointer<HeadlessClient> &client, Function function)
{
    // The client is looked at again inside the queued function, because it may be destroyed
    // between the posting and the run. Functions passed in may therefore use the client without a
    // check of their own.
    zorbel::invokeMethod(
        client.data(),
        [client, function] {
            if (client)
                function();
        },
        Qt::QueuedConnection);
}

// Lets a lambda serve as the core's listener for the list of call ids. It runs on the thread the
// core calls it on, so the lambda has to move to the client's thread by itself.
class HistoryListListener : public CoreApi::GetRecordListDataViewModelListener
{
public:
    using Then = std::function<void(QList<qint64>)>;
    explicit HistoryListListener(Then then) : then_(std::move(then)) { }
    void then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &model) override
    {
        // A null model counts as an empty history, so the command still gets its answer, with no
        // calls in it.
        then_(model ? model->toRecordIdsArray() : QList<qint64>());
    }

private:
    Then then_;
};

// The same bridge for a single call record. The function takes the record by value, so the copy
// can travel on to another thread after the core's reference has ended; the cancellation token is
// not used.
class HistoryRecordListener : public CoreApi::GetCallRecordListener
{
public:
    using Then = std::function<void(CoreApi::CallRecordEntity)>;
    explicit HistoryRecordListener(Then then) : then_(std::move(then)) { }
    void then(const CoreApi::CallRecordEntity &record, const std::shared_ptr<CoreApi::CancellationToken> &) override
    {
        then_(record);
    }

private:
    Then then_;
};

} // namespace

bool HeadlessClient::isCallCommand(const QString &op)
{
    return kCallCommands.contains(op);
}

// The connections are queued with the client as context, so the lambdas print on the client's
// thread and the connections end with the client. Queued arguments are copied, so the type of a
// new signal's argument must be known to Qt's meta-type system. Enums go out as their numbers.
void HeadlessClient::connectCalls()
{
    connect(
        calls_.get(), &Calls::callbackStateVoiceChanged, this,
        [](qlonglong chatId, CoreApi::CallState prev, CoreApi::CallState state, CoreApi::CalledPartyReturnCode code) {
            print({{QStringLiteral("event"), QStringLiteral("call_callbackStateVoiceChanged")},
                   {QStringLiteral("chat"), chatId},
                   {QStringLiteral("prev"), int(prev)},
                   {QStringLiteral("state"), int(state)},
                   {QStringLiteral("code"), int(code)}});
        },
        Qt::QueuedConnection);
    // Printed beside the event above, not in place of it: this one has its own state type and adds
    // the direction and the error, so the "state" numbers of the two events must not be compared
    // with each other.
    connect(
        calls_.get(), &Calls::callbackStateVoiceChanged2, this,
        [](CoreApi::CallDirection direction, CoreApi::CallState2 prev, CoreApi::CallState2 state,
           CoreApi::CallError error, qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("call_callbackStateVoiceChanged2")},
                   {QStringLiteral("direction"), int(direction)},
                   {QStringLiteral("prev"), int(prev)},
                   {QStringLiteral("state"), int(state)},
                   {QStringLiteral("error"), int(error)},
                   {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    // Serves the signals whose whole content is a chat id. The name is copied into a QString that
    // the inner lambda owns, because that lambda lives on long after this function has returned.
    const auto chatEvent = [this](auto signal, const char *name) {
        const QString event = QLatin1String(name);
        connect(
            calls_.get(), signal, this,
            [event](qlonglong chatId) {
                print({{QStringLiteral("event"), event}, {QStringLiteral("chat"), chatId}});
            },
            Qt::QueuedConnection);
    };
    chatEvent(&Calls::callbackIncomingCall, "call_callbackIncomingCall");
    chatEvent(&Calls::callbackIncomingCallViaPush, "call_callbackIncomingCallViaPush");
    chatEvent(&Calls::callbackGroupCallStarted, "call_callbackGroupCallStarted");
    chatEvent(&Calls::callbackGroupCallEnded, "call_callbackGroupCallEnded");
    // The same for signals that name a chat and one of its members.
    const auto memberEvent = [this](auto signal, const char *name) {
        const QString event = QLatin1String(name);
        connect(
            calls_.get(), signal, this,
            [event](qlonglong chatId, qlonglong contactId) {
                print({{QStringLiteral("event"), event},
                       {QStringLiteral("chat"), chatId},
                       {QStringLiteral("contact"), contactId}});
            },
            Qt::QueuedConnection);
    };
    memberEvent(&Calls::callbackGroupCallMemberConnected, "call_callbackGroupCallMemberConnected");
    memberEvent(&Calls::callbackGroupCallMemberDisconnected, "call_callbackGroupCallMemberDisconnected");
    // Here "call" is a text id and there is no chat, unlike the "call" key of the commands, which
    // is a chat's number.
    connect(
        calls_.get(), &Calls::callbackIncomingCallViaPushDropped, this,
        [](const QString &callId) {
            print({{QStringLiteral("event"), QStringLiteral("call_callbackIncomingCallViaPushDropped")},
                   {QStringLiteral("call"), callId}});
        },
        Qt::QueuedConnection);
    connect(
        calls_.get(), &Calls::callbackTotalMissedCallsCountChanged, this,
        [](int count) {
            print({{QStringLiteral("event"), QStringLiteral("call_callbackTotalMissedCallsCountChanged")},
                   {QStringLiteral("count"), count}});
        },
        Qt::QueuedConnection);
}

// The first four commands read their own arguments. The ones after them act on the chat that
// chatOf finds, and are answered by the returned object.
QJsonObject HeadlessClient::runCallCommand(const QString &op, const QJsonObject &command, qint64 id)
{
    if (op == QLatin1String("call") || op == QLatin1String("group_call"))
        return startCall(command, id);
    if (op == QLatin1String("group_members"))
        return groupMembers(command, id);
    if (op == QLatin1String("history"))
        return history(id);
    if (op == QLatin1String("ringing_time"))
        return setRingingTime(command, id);
    const qint64 chatId = chatOf(command);
    if (op == QLatin1String("call_active")) {
        // Whether the chat still has a call, and whether the core still rings or talks at all.
        bool exists = false;
        // The lambda writes to a local by reference, so this relies on waitForCore not returning
        // before the lambda has run.
        zorbel::e2e::waitForCore(calls_.get(), [&] { exists = calls_->checkCallStillExists(chatId); });
        // This state belongs to the core as a whole, not to the chat: "exists" may be false while
        // "in_call" is true because of a call in another chat. With no current state both flags
        // are false.
        const auto state = states_->getCurrentState();
        return {{QStringLiteral("exists"), exists},
                {QStringLiteral("ringing"), state && state->isRingingState()},
                {QStringLiteral("in_call"), state && state->isCallInProcessState()}};
    }
    if (op == QLatin1String("control_code")) {
        // No code becomes JSON null, so it can't be mistaken for a code of 0.
        const utility::optional<quint16> code = calls_->getCallControlCode(chatId);
        return {{QStringLiteral("code"), code ? QJsonValue(int(*code)) : QJsonValue()}};
    }
    // For these commands the answer says that the request was handed over, not that it worked; the
    // outcome shows in the state events. The lambdas hold their own copy of the API pointer, so
    // they don't reach through the client when they run.
    if (op == QLatin1String("answer"))
        postCall(calls_.get(), [calls = calls_, chatId] { calls->acceptVoiceCall(chatId); });
    else if (op == QLatin1String("reject"))
        postCall(calls_.get(), [calls = calls_, chatId] { calls->rejectVoiceCall(chatId); });
    else if (op == QLatin1String("mute")) {
        // A missing "on" reads as false.
        const bool on = command.value(QStringLiteral("on")).toBool();
        postCall(calls_.get(), [calls = calls_, chatId, on] { calls->setMicrophoneMuteForCall(chatId, on); });
    } else
        postCall(calls_.get(), [calls = calls_, chatId] { calls->hangup(chatId); });
    return {{QStringLiteral("chat"), chatId}};
}

// Takes both "call" and "group_call"; what differs is the chat, not the command. A "chat" key goes
// first, and "contact" is read when there is none.
QJsonObject HeadlessClient::startCall(const QJsonObject &command, qint64 id)
{
    if (command.contains(QStringLiteral("chat"))) {
        startCallInChat(int64Of(command, "chat"), id);
        return {};
    }
    // A contact by login: the single chat with it is opened first, as the desktop does.
    const QString login = command.value(QStringLiteral("contact")).toString();
    // contactOf gives 0 for a login it finds no contact for, and the command ends here before a
    // chat is opened.
    const qint64 contactId = contactOf(login);
    if (contactId == 0)
        return failure(QStringLiteral("no contact %1").arg(login));
    // The id travels in the delegate, so the command stays unanswered until the chat is open or
    // has failed to open. Success goes on to startCallInChat, which gives the answer, so each path
    // answers once.
    const CoreApi::ChatsGeneratedInterface::OpenSingleChatResultDelegate opened(
        this, [this, id](CoreApi::OpenSingleChatResult result, long long chatId) {
            if (result != CoreApi::OpenSingleChatResult::Ok) {
                answer(id, failure(QStringLiteral("single chat not opened: %1").arg(int(result))));
                return;
            }
            startCallInChat(chatId, id);
        });
    postCall(chats_.get(), [chats = chats_, contactId, opened] { chats->requestOpenSingleChatV2(contactId, opened); });
    return {};
}

// Both ways through startCall end here. It answers the id itself, so callers must not answer it
// again.
void HeadlessClient::startCallInChat(qint64 chatId, qint64 id)
{
    // The start's answer comes once the service has the callee's answer (or none), which may take
    // the whole ringing: the command is answered at once, the start's result comes as an event.
    const Calls::StartNewCallDelegate started(this, [](qint64 startedChat, CoreApi::StartNewCallResult result) {
        // Holds no command id, since that id has been answered by then; the chat ties this event
        // to its command.
        print({{QStringLiteral("event"), QStringLiteral("call_started")},
               {QStringLiteral("chat"), startedChat},
               {QStringLiteral("result"), int(result)}});
    });
    postCall(calls_.get(), [calls = calls_, chatId, started] { calls->startNewVoiceCall(chatId, started); });
    answer(id, {{QStringLiteral("chat"), chatId}});
}

QJsonObject HeadlessClient::groupMembers(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = chatOf(command);
    // Contact ids, not logins, in the order the core lists them. The command is answered from
    // here.
    const Calls::GroupCallMembersDelegate listed(this, [id](const QList<qint64> &members) {
        QJsonArray ids;
        for (const qint64 member : members)
            ids.append(member);
        answer(id, {{QStringLiteral("members"), ids}});
    });
    postCall(calls_.get(), [calls = calls_, chatId, listed] { calls->getGroupCallMembers(chatId, listed); });
    return {};
}

// {"op": "ringing_time", "ms": N}: calls that nobody answers end after N ms from now on ->
// {"stored": bool}.
QJsonObject HeadlessClient::setRingingTime(const QJsonObject &command, qint64 id)
{
    const auto settings = api_->createSettingsUnencryptedManager();
    if (!settings)
        return failure(QStringLiteral("no settings"));
    // The setting is stored as text: 5000 becomes "5000", and a missing "ms" becomes "0".
    const QString value = QString::number(int64Of(command, "ms"));
    const CoreApi::SettingsUnencryptedGeneratedInterface::SettingsUnencryptedSetValueDelegate stored(
        this, [id](bool ok) {
            answer(id, {{QStringLiteral("stored"), ok}});
        });
    // The settings object was made for this command alone, so the lambda holds it to keep it alive
    // until set() has been called.
    postCall(settings.get(), [settings, value, stored] { settings->set(kRingingTimeSetting, value, stored); });
    return {};
}

// Asks for the ids first; collectHistory then fetches the records. The listener may be called
// after the client has gone, hence the guarded pointer in place of a plain this.
QJsonObject HeadlessClient::history(qint64 id)
{
    const QPointer<HeadlessClient> client(this);
    const auto listener = std::make_shared<HistoryListListener>([client, id](QList<qint64> callIds) {
        onClientThread(client, [client, id, callIds] { client->collectHistory(id, callIds, QJsonArray()); });
    });
    postCall(calls_.get(), [calls = calls_, listener] {
        calls->requestCallsDataVM(CoreApi::CallSelectType::All, kHistoryLimit, listener);
    });
    return {};
}

// Fetches one record per round, and the size of "calls" doubles as the position. With ids 7 and 9:
// size 0 asks for 7, size 1 asks for 9, size 2 equals the number of ids and answers. The order of
// the ids is kept, and an empty list answers in the first round.
void HeadlessClient::collectHistory(qint64 id, const QList<qint64> &callIds, QJsonArray calls)
{
    if (calls.size() == callIds.size()) {
        answer(id, {{QStringLiteral("calls"), calls}});
        return;
    }
    const QPointer<HeadlessClient> client(this);
    const auto listener
        = std::make_shared<HistoryRecordListener>([client, id, callIds, calls](CoreApi::CallRecordEntity record) {
              // describeCallRecord waits for the core, so it is run on the client's thread and not
              // on the one the listener is called on. The list is captured by value and copied
              // before the record is added, as the lambda's captures are const.
              onClientThread(client, [client, id, callIds, calls, record] {
                  QJsonArray collected = calls;
                  collected.append(client->describeCallRecord({{QStringLiteral("id"), record.id},
                                                               {QStringLiteral("chat"), record.chatId},
                                                               {QStringLiteral("message"), record.messageId},
                                                               {QStringLiteral("incoming"), record.isIncoming},
                                                               {QStringLiteral("result"), int(record.callResult)},
                                                               {QStringLiteral("duration"), record.duration}}));
                  client->collectHistory(id, callIds, collected);
              });
          });
    // In range because the check above has ended the rounds once the size reaches the number of
    // ids, and each round adds exactly one record.
    calls_->requestCallRecordData(callIds.at(calls.size()), listener);
}

// Adds two facts to the record: the type of the service message that stands for the call in the
// chat, and the id of the record found by going back from that message's text.
QJsonObject HeadlessClient::describeCallRecord(const QJsonObject &record)
{
    QJsonObject described = record;
    const qint64 messageId = int64Of(record, "message");
    CoreApi::ServiceMessageTypeResult service;
    QString data;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        // A record without a message has id 0 here. Its text then stays empty, the search below is
        // skipped and "linked" is 0.
        if (messageId == 0)
            return;
        if (chats_->getMessageMimeTypeEnum(messageId).mimeType == CoreApi::MessageMimeType::ServiceMessage)
            service = chats_->getServiceMessageTypeEnum(messageId);
        data = chats_->getMessageText(messageId).value;
    });
    // When message and record belong together, "linked" equals the record's own "id"; 0 means that
    // nothing was found.
    qint64 linked = 0;
    if (!data.isEmpty()) {
        zorbel::e2e::waitForCore(calls_.get(), [&] {
            if (const utility::optional<CoreApi::CallRecordEntity> found
                = calls_->getCallRecordByServiceMessageData(data))
                linked = found->id;
        });
    }
    // -1 stands for no service type read, which keeps it apart from a type numbered 0.
    described.insert(QStringLiteral("service_type"), service.result == CoreApi::APIResult::Ok ? int(service.type) : -1);
    described.insert(QStringLiteral("linked"), linked);
    return described;
}
