/*
 * Reads call records from the call model and hands them out as lists or single entities, and ties
 * each record to its chat message. Lists are gathered on the calling thread, then built and
 * changed on the UI interchange thread, where they follow the controller's history signals. A
 * single record is looked up on the controller's thread and delivered on the other, with a token
 * that can stop it on the way. An outgoing call writes a service message holding the initiator's
 * call id, and the reading side uses that id to find or make its own record.
 */
#include "core/controllers/call_service_message_data.h"
#include "core/controllers/callcontroller.h"

#include "core/datamodels/calls_record_view_model.h"
#include "core/models/calls/call_model_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/models/messages/usermessagesmodel_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/dcheck.h"
#include "core/utils/make_shared_delete_later.h"

#include <QPointer>

#include <algorithm>

// The call history: lists of calls, single records, deletion, and the call service messages that
// link a chat message to a call's record.
namespace CoreApi {

namespace {

// Copies the fields the public entity has. The initiator's textual callId stays behind, so callers
// identify the record by its local id.
CallRecordEntity publicPartOf(const CacheCallInfo &info)
{
    CallRecordEntity record;
    record.id = info.id;
    record.chatId = info.chatId;
    record.messageId = info.messageId;
    record.dateTime = info.dateTime;
    record.duration = info.duration;
    record.isIncoming = info.isIncoming;
    record.callResult = info.callResult;
    return record;
}

// The other party's record of a call, seen from this side.
CallResult receivedResult(CallResult result)
{
    // The message states the caller's result, so the receiver's record has to turn it round:
    // OutgoingBusy and OutgoingNotAnswered both become IncomingMissed. Results not listed here
    // keep their value.
    switch (result) {
    case CallResult::OutgoingAnswered:
        return CallResult::IncomingAnswered;
    case CallResult::OutgoingBusy:
    case CallResult::OutgoingNotAnswered:
        return CallResult::IncomingMissed;
    default:
        return result;
    }
}

// Callers rely on this before they cast statically to CallsRecordViewModel, as that cast checks
// nothing itself. Null gives false.
bool isCallsList(const std::shared_ptr<RecordListDataViewModel> &viewModel)
{
    return viewModel && viewModel->type() == RecordListDataVMType::Calls;
}

} // namespace

void CallController::deliverCallsList(CallSelectType selectType, const QList<qint64> &callIds,
                                      const std::shared_ptr<GetRecordListDataViewModelListener> &listener)
{
    if (!uiInterchangeThread_ || !listener)
        return;
    QPointer<CallController> controller(this);
    postCallInThread(
        uiInterchangeThread_.get(),
        [controller, selectType, callIds, listener] {
            // Made here, so it lives on this thread; the connections hold it weakly and end with it.
            const auto viewModel = make_shared_delete_later<CallsRecordViewModel>(selectType, callIds);
            // A shared pointer captured in the connections would keep the list alive for as long
            // as they exist, and they end only with the list or the controller.
            const std::weak_ptr<CallsRecordViewModel> weak = viewModel;
            if (controller) {
                // The list is the receiver and lives on this thread, so signals emitted on the
                // controller's thread are queued to it and change it only here.
                connect(controller.data(), &CallController::callbackNewCallHistoryItem, viewModel.get(),
                        [weak](qlonglong callId, bool isIncoming, CallResult result) {
                            if (const auto alive = weak.lock())
                                alive->onCallAdded(callId, isIncoming, result);
                        });
                connect(controller.data(), &CallController::callbackCallHistoryRecordInvalidated, viewModel.get(),
                        [weak](qlonglong callId) {
                            if (const auto alive = weak.lock())
                                alive->onRecordRemoved(callId);
                        });
            }
            // Handed over after connecting, so the listener receives a list that already follows
            // the history.
            listener->then(viewModel);
        },
        "CallController::deliverCallsList");
}

void CallController::requestCallsDataVM(CallSelectType selectType, int count,
                                        std::shared_ptr<GetRecordListDataViewModelListener> listener)
{
    // Without that thread nothing could be delivered, so the call model is not asked and the
    // listener is not called.
    if (!uiInterchangeThread_)
        return;
    deliverCallsList(selectType, callModel_->getLocalCallIds(selectType, count), listener);
}

void CallController::requestCallsDataVMFiltered(QString filter, CallSelectType selectType, int count,
                                                std::shared_ptr<GetRecordListDataViewModelListener> listener)
{
    QList<qint64> kept;
    // The count limits the calls examined, not the matches: with a count of 20 of which 3 match,
    // the list holds 3.
    for (const qint64 callId : callModel_->getLocalCallIds(selectType, count)) {
        const utility::optional<CacheCallInfo> info = callModel_->getCallInfoByLocalID(callId);
        if (!info)
            continue;
        QString name;
        const qint64 chatId = info->chatId;
        // Single and private chats are matched by the other member's display name, other chats by
        // the chat's own name. Without chatInfo_ the chat name is used for all.
        if (chatInfo_ && (chatInfo_->isChatSingle(chatId) || chatInfo_->isChatPrivate(chatId))) {
            qint64 memberId = 0;
            // A call whose name cannot be found is left out, since there is nothing to compare
            // with the filter.
            if (chatsModel_->getSingleChatMemberId(chatId, memberId) != ChatsModelResult::Ok
                || contactsModel_->getContactDisplayName(memberId, name) != ContactsModelInterface::LookupResult::Found)
                continue;
        } else if (chatsModel_->getChatName(chatId, name) != ChatsModelResult::Ok) {
            continue;
        }
        if (name.contains(filter, Qt::CaseInsensitive))
            kept.append(callId);
    }
    deliverCallsList(selectType, kept, listener);
}

void CallController::requestMore(int count, std::shared_ptr<RecordListDataViewModel> viewModel)
{
    if (!isCallsList(viewModel)) {
        DCHECK(false) << "";
        return;
    }
    const auto calls = std::static_pointer_cast<CallsRecordViewModel>(viewModel);
    const CallSelectType selectType = calls->selectType();
    const utility::optional<qint64> last = calls->getLastCallId();
    // The last call in the list marks where the next page begins. An empty list has none and gets
    // the first page instead.
    const QList<qint64> callIds = last ? callModel_->getMoreLocalCallIds(*last, selectType, count)
                                       : callModel_->getLocalCallIds(selectType, count);
    if (!uiInterchangeThread_)
        return;
    postCallInThread(
        uiInterchangeThread_.get(), [calls, callIds] { calls->addMoreCalls(callIds); }, "CallController::requestMore");
}

// May be called on any thread: the lookup is posted to the controller, and the disposer returned
// at once lets the caller cancel before the answer. The list keeps only a weak reference, so the
// caller's copy decides how long the disposer lives.
std::shared_ptr<Disposer> CallController::requestCallRecordData(qint64 callId,
                                                                std::shared_ptr<GetCallRecordListener> listener)
{
    const auto disposer = std::make_shared<DisposerImpl>();
    {
        std::lock_guard<std::mutex> guard(callRecordRequestsMutex_);
        // Requests already answered or let go leave nothing to cancel.
        callRecordRequests_.erase(std::remove_if(callRecordRequests_.begin(), callRecordRequests_.end(),
                                                 [](const std::weak_ptr<Disposer> &entry) { return entry.expired(); }),
                                  callRecordRequests_.end());
        callRecordRequests_.push_back(disposer);
    }
    // The posted steps hold the token and not the disposer, so they do not keep the disposer alive
    // and its entry can expire.
    const std::shared_ptr<CancellationToken> token = disposer->cancelToken();
    postCall(
        this,
        [this, callId, listener, token] {
            const utility::optional<CacheCallInfo> info = callModel_->getCallInfoByLocalID(callId);
            if (!info) {
                // A missing record is reported to all listeners of the signal, so that open lists
                // drop it too. This comes before the token is looked at, and the listener itself
                // gets no answer.
                emit callbackCallHistoryRecordInvalidated(callId);
                return;
            }
            if (token->isCancelled() || !uiInterchangeThread_ || !listener)
                return;
            const CallRecordEntity record = publicPartOf(*info);
            postCallInThread(uiInterchangeThread_.get(), [listener, token, record] {
                // Tested again because the request may be cancelled while the delivery waits in
                // the other thread's queue.
                if (!token->isCancelled())
                    listener->then(record, token);
            });
        },
        "CallController::requestCallRecordData(qint64, std::shared_ptr<GetCallRecordListener>)");
    return disposer;
}

int CallController::keptCallRecordRequests()
{
    std::lock_guard<std::mutex> guard(callRecordRequestsMutex_);
    return int(callRecordRequests_.size());
}

void CallController::cancelAllCallsRequests()
{
    // The requests are taken out under the lock and disposed of after it, so dispose may lead to a
    // new request without deadlock. Such a request lands in the emptied list and is not cancelled
    // by this pass.
    std::vector<std::weak_ptr<Disposer>> requests;
    {
        std::lock_guard<std::mutex> guard(callRecordRequestsMutex_);
        requests.swap(callRecordRequests_);
    }
    // Runs from the newest request to the oldest. Those whose disposer is already gone are
    // skipped.
    for (auto request = requests.rbegin(); request != requests.rend(); ++request) {
        if (const auto disposer = request->lock())
            disposer->dispose();
    }
}

void CallController::deleteCallHistoryRecord(qint64 callId)
{
    // Read before the deletion, since the chat and message ids needed below come from the record
    // itself.
    const utility::optional<CacheCallInfo> info = callModel_->getCallInfoByLocalID(callId);
    callModel_->deleteCallHistoryRecord(callId);
    // A message id of 0 means that no chat message is linked to the call, so there is none to
    // remove.
    if (info && info->messageId != 0)
        userMessagesModel_->markMessagesRemoved(info->chatId, {info->messageId});
}

void CallController::deleteAllHistoryRecords(std::shared_ptr<RecordListDataViewModel> viewModel)
{
    if (!isCallsList(viewModel)) {
        DCHECK(false) << "";
        return;
    }
    callModel_->deleteAllCallHistoryRecords();
    // The type was tested above, which makes the static cast valid. The reload is posted after the
    // deletion, so the list reads the history as it is then.
    const auto calls = std::static_pointer_cast<CallsRecordViewModel>(viewModel);
    if (uiInterchangeThread_)
        postCallInThread(
            uiInterchangeThread_.get(), [calls] { calls->onNeedReloadAllData(); },
            "CallController::deleteAllHistoryRecords");
}

void CallController::onNewOutgoingCallHistoryItem(const CacheCallInfo &info)
{
    // The message is matched to its record by this id alone. Without it findCallRecord could never
    // lead back from the text to the call.
    if (info.callId.isEmpty())
        return;
    const QString data
        = zorbel::calls::writeCallServiceMessageData(info.callId, info.dateTime, info.duration, info.callResult);
    qint64 messageId = 0;
    // The flag is true for every result except OutgoingAnswered. The outcome is judged by
    // messageId, which stays 0 if no message was made, and the record then keeps no link.
    chatsModel_->sendChatCallService(info.chatId, data, info.callResult != CallResult::OutgoingAnswered, messageId);
    if (messageId != 0)
        callModel_->updateCallMessageId(info.id, messageId);
}

utility::optional<CallRecordEntity> CallController::findCallRecord(const QString &data)
{
    // The lookup uses the id the initiator generated, which both sides share, and not the local
    // record id. A text without a readable id gives no record.
    const QString callId = zorbel::calls::readCallServiceMessageData(data).callId;
    if (callId.isEmpty())
        return utility::optional<CallRecordEntity>();
    const utility::optional<CacheCallInfo> info = callModel_->getCallInfoByInitiatoGeneratedId(callId);
    if (!info)
        return utility::optional<CallRecordEntity>();
    return publicPartOf(*info);
}

utility::optional<CallRecordEntity> CallController::getCallRecordByServiceMessageData(QString data)
{
    return findCallRecord(data);
}

// Looks for the record first and tries to make it only if that fails. The message's chat is needed
// for this, as onChatCallServiceImpl refuses any chat that is not single.
CallRecordEntity CallController::getOrCreateCallRecordByServiceMessageData(QString data, qint64 messageId)
{
    if (const auto found = findCallRecord(data))
        return *found;
    qint64 chatId = 0;
    if (userMessagesModel_->getMessageChatId(messageId, chatId) == UserMessagesModelInterface::Done) {
        // The message is treated as incoming, so a text with OutgoingNotAnswered produces an
        // IncomingMissed record. The record is then read again by findCallRecord, which returns it
        // as stored.
        onChatCallServiceImpl(chatId, data, QDateTime(), MessageType::Incoming, messageId);
        if (const auto made = findCallRecord(data))
            return *made;
    }
    // The return type has no empty value, so a message whose record can be neither found nor made
    // is shown as a failed incoming call. This placeholder is not stored.
    CallRecordEntity placeholder;
    placeholder.isIncoming = true;
    placeholder.callResult = CallResult::Failed;
    return placeholder;
}

utility::optional<CacheCallInfo> CallController::onChatCallServiceImpl(qint64 chatId, const QString &text,
                                                                       const QDateTime &date, MessageType type,
                                                                       qint64 messageId)
{
    Q_UNUSED(date)
    // Other clients write these texts: only a single chat's message makes or links a record, the
    // only place the writer sends one, and never another chat's record.
    ChatType chatType = Group;
    ChatTypeProperties properties;
    // Both variables are only filled by the lookup. If it fails the chat is refused, whatever type
    // it may have.
    if (chatsModel_->getChatType(chatId, chatType, properties) != ChatsModelResult::Ok || chatType != Single)
        return utility::optional<CacheCallInfo>();
    const zorbel::calls::CallServiceMessageData read = zorbel::calls::readCallServiceMessageData(text);
    if (read.callId.isEmpty())
        return utility::optional<CacheCallInfo>();

    // A known call is linked, not stored a second time, so a repeated message makes no duplicate.
    // Its stored result and duration stay as they are, and the values in the text are ignored.
    if (const utility::optional<CacheCallInfo> existing = callModel_->getCallInfoByInitiatoGeneratedId(read.callId)) {
        if (existing->chatId != chatId)
            return utility::optional<CacheCallInfo>();
        callModel_->updateCallMessageId(existing->id, messageId);
        CacheCallInfo linked = *existing;
        // The model was updated through its own call, so the local copy gets the new message id as
        // well before it is returned.
        linked.messageId = messageId;
        return linked;
    }
    // A text that has an id but no values can link an existing record, as above, but lacks the
    // start, duration and result needed to make one.
    if (!read.values)
        return utility::optional<CacheCallInfo>();

    CacheCallInfo info;
    switch (type) {
    case MessageType::Incoming:
        info.isIncoming = true;
        info.callResult = receivedResult(read.values->result);
        break;
    // Sent by this user from another device, so the result already has this side's view:
    // OutgoingBusy stays OutgoingBusy.
    case MessageType::SentFromOtherDevice:
        info.isIncoming = false;
        info.callResult = read.values->result;
        break;
    // Other message types make no record, though by this point one of them may have linked an
    // existing call.
    default:
        return utility::optional<CacheCallInfo>();
    }
    info.chatId = chatId;
    info.messageId = messageId;
    info.dateTime = read.values->start;
    info.duration = read.values->duration;
    info.callId = read.callId;
    // If storing fails nothing is returned, so the caller has no record to link a message to.
    if (!callModel_->storeCallInHistory(info))
        return utility::optional<CacheCallInfo>();
    return info;
}

void CallController::onChatCallService(qint64 chatId, const QString &data, const QDateTime &date, MessageType type,
                                       const std::function<void(std::function<void(qint64)>)> &addMessage)
{
    // The message has no id yet, so 0 is passed, and the real one follows through the callback
    // below.
    const utility::optional<CacheCallInfo> record = onChatCallServiceImpl(chatId, data, date, type, 0);
    if (!addMessage)
        return;
    // addMessage is called even without a record, so the message can still be added and only the
    // linking is skipped. The guard covers an id that arrives after the controller is gone.
    addMessage([guard = QPointer<CallController>(this), record](qint64 messageId) {
        if (guard && record)
            guard->callModel_->updateCallMessageId(record->id, messageId);
    });
}

} // namespace CoreApi
