/*
 * Follows one call at a time and turns the repository's state changes into signals for the user
 * interface. A start request only asks the repository; the chat becomes current when the first
 * state for it arrives, and from then on states of other chats are ignored. Accepting, rejecting,
 * hanging up and muting work for the current chat alone. Calling a contact first opens a chat,
 * guarded by a timer and a serial number. An ended call keeps its chat until clearCall, and new
 * calls are refused until then.
 */
#include "presenters/call_presenter.h"

#include "base/gui_affinity.h"
#include "core/utils/make_shared_delete_later.h"
#include "interfaces/i_call_repository.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_core_service.h"
#include "models/call_list_callbacks.h"
#include "models/group_call_contact_model.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QVector>

namespace {

Q_LOGGING_CATEGORY(lcCallPresenter, "com.zorbel.models.CallPresenter")

const char *const kStateNames[] = {"NoConnection",
                                   "Outgoing",
                                   "Incoming",
                                   "Established",
                                   "OnHold",
                                   "Reconnecting",
                                   "IncomingAfterReconnect",
                                   "OutgoingAfterReconnect",
                                   "Establishing"};
// Taken from the array itself, so the bounds test in stateName stays right when a name is added.
constexpr int kStateCount = int(sizeof(kStateNames) / sizeof(kStateNames[0]));

// The tables below are built outside the class, so this free function names the translation
// context that the class's own texts use.
QString tr(const char *text)
{
    return QCoreApplication::translate("CallPresenter", text);
}

// Indexed by the numeric call state, so the order must match the enum. The texts are translated
// once, on the first call; a translator installed later does not change them.
const QVector<QString> &stateTexts()
{
    static const QVector<QString> texts {
        tr("Call ended"),
        tr("Outgoing call"),
        tr("Incoming call"),
        tr("Call in progress"),
        QString(),
        tr("Restore connection"),
        tr("Call in progress"),
        tr("Call in progress"),
        tr("Establishing connection"),
    };
    return texts;
}

// Indexed by the numeric return code: 1 gives "Busy" and 6 gives "No answer". Code 0 has no text,
// so the signals that carry it bring an empty error.
const QVector<QString> &resultTexts()
{
    static const QVector<QString> texts {
        QString(),           tr("Busy"),      tr("Unknown error"), tr("Rejected"),      tr("No internet"),
        tr("Unknown error"), tr("No answer"), tr("Unknown error"), tr("Unknown error"),
    };
    return texts;
}

// For log lines only. A number outside the table gets a fixed text instead of reading past the
// array.
QString stateName(int state)
{
    if (state >= 0 && state < kStateCount)
        return QString::fromLatin1(kStateNames[state]);
    return QStringLiteral("::CoreApi::CallState(<Invalid>)");
}

ICallRepository *callRepository()
{
    return Registry::object<ICallRepository>();
}

} // namespace

CallPresenter::CallPresenter(QObject *parent) : QObject(parent), contactModel_(new GroupCallContactModel(this))
{
    GUI_THREAD_ONLY();
    setObjectName(QStringLiteral("CallPresenter"));
    setTimer(std::make_unique<QtDelayTimer>());
    makeConnections();
}

CallPresenter::~CallPresenter() = default;

// Replacing the timer destroys the previous one and its connection with it, so one timeout handler
// remains. The timer must not be null, because startCallByContactId uses it unchecked.
void CallPresenter::setTimer(std::unique_ptr<IDelayTimer> timer)
{
    waitTimer_ = std::move(timer);
    connect(waitTimer_.get(), &IDelayTimer::timeout, this, &CallPresenter::onCallByContactIdTimeout);
}

// Both repositories are looked up before the first connect, so the presenter is either fully
// connected or not at all. They have to be registered before it is constructed, as nothing here
// tries again.
void CallPresenter::makeConnections()
{
    ICallRepository *calls = callRepository();
    if (calls == nullptr) {
        qCWarning(lcCallPresenter) << "Call presenter make connections failed! Call repository not accessible";
        return;
    }
    ChatRepository *chats = Registry::object<ChatRepository>();
    if (chats == nullptr) {
        qCWarning(lcCallPresenter) << "Call presenter make connections failed! Chat repository not accessible";
        return;
    }
    connect(calls, &ICallRepository::groupCallStarted, this, &CallPresenter::onGroupCallStarted);
    connect(calls, &ICallRepository::groupCallEnded, this, &CallPresenter::onGroupCallEnded);
    connect(calls, &ICallRepository::groupCallMemberConnected, this, &CallPresenter::onGroupCallMemberConnected);
    connect(calls, &ICallRepository::groupCallMemberDisconnected, this, &CallPresenter::onGroupCallMemberDisconnected);
    connect(calls, &ICallRepository::callStateChanged, this, &CallPresenter::onCallStateChanged);
    connect(calls, &ICallRepository::groupCallMembers, this, &CallPresenter::onGroupCallMembers);
    connect(chats, &ChatRepository::chatDataLoaded, this, &CallPresenter::onChatDataLoaded);
    connect(chats, &ChatRepository::chatNameChanged, this, &CallPresenter::onChatNameChanged);
    connect(chats, &ChatRepository::chatAvatarUrlChanged, this, &CallPresenter::onChatAvatarUrlChanged);
}

QString CallPresenter::stateText(int state)
{
    // An unknown state gives an empty text, as does state 4, whose entry in the table is empty.
    return state >= 0 && state < stateTexts().size() ? stateTexts().at(state) : QString();
}

QString CallPresenter::resultText(int code)
{
    return code >= 0 && code < resultTexts().size() ? resultTexts().at(code) : QString();
}

Int64 CallPresenter::chatId() const
{
    return chat_ ? chat_->getId() : 0;
}

int CallPresenter::chatType() const
{
    // -1 stands for no chat, which keeps it apart from a real type.
    return chat_ ? int(chat_->getType()) : -1;
}

QString CallPresenter::state() const
{
    return stateText(call_.state);
}

QString CallPresenter::chatName() const
{
    return chat_ ? chat_->getName() : QString();
}

QAbstractItemModel *CallPresenter::contactModel() const
{
    return contactModel_;
}

QUrl CallPresenter::chatAvatarUrl() const
{
    return chat_ ? chat_->getAvatarUrl() : QUrl();
}

// Adopts a chat as the one this presenter shows, and returns whether a record for it was found.
// The microphone flag starts afresh, while call_.state is left alone because onCallStateChanged
// has already set it.
bool CallPresenter::makeChatCurrent(qint64 chatId)
{
    ChatRepository *chats = Registry::object<ChatRepository>();
    if (chats == nullptr) {
        qCWarning(lcCallPresenter) << "Chat repository is not available!";
        return false;
    }
    // Remembered before the pointer is replaced: losing a chat changes the displayed values just
    // as gaining one does, but going from none to none changes nothing and emits nothing.
    const bool had = !chat_.isNull();
    chat_ = chats->getChatById(chatId);
    if (chat_)
        chats->load(chat_);
    call_.muted = false;
    if (had || chat_) {
        emit chatTypeChanged();
        emit chatNameChanged();
        emit chatAvatarUrlChanged();
    }
    // No record (chat 0) is no call to show: a window for it could not be answered.
    return !chat_.isNull();
}

bool CallPresenter::isOtherCall(qint64 chatId) const
{
    // False while there is no chat, so an idle presenter lets the first state of a new call
    // through. isCurrentChat differs here and refuses without a chat.
    return chat_ && chat_->getId() != chatId;
}

void CallPresenter::onCallStateChanged(qlonglong chatId, CoreApi::CallState, CoreApi::CallState newState,
                                       CoreApi::CalledPartyReturnCode code)
{
    if (isOtherCall(chatId)) {
        qCDebug(lcCallPresenter) << "State of another call ignored, chat" << chatId << stateName(int(newState));
        return;
    }
    // Taken before the switch, where makeChatCurrent may set chat_. True means the event belongs
    // to the chat already shown, which then need not be looked up again.
    const bool current = !chat_.isNull();
    call_.state = int(newState);
    // Emitted for each accepted state, also for one without a case below, so the state property is
    // up to date before the more specific signal goes out.
    emit stateChanged();
    const QString error = resultText(int(code));
    switch (newState) {
    case CoreApi::CallState::NoConnection:
        emit callEnded(chatId, error);
        // talked_ is tested first for a reason: a slot of callEnded may run clearCall, which
        // resets it along with chat_, and the null chat is then not touched. A call that was never
        // established, such as one that was rejected, has no duration to ask for.
        if (talked_ && current && chat_->getId() == chatId)
            requestEndedCallDuration(chatId);
        talked_ = false;
        break;
    case CoreApi::CallState::Outgoing:
        // With no chat record the signal is held back, because the window it opens would have
        // nothing to act on.
        if (current || makeChatCurrent(chatId))
            emit outgoingCall(chatId, error);
        break;
    case CoreApi::CallState::Incoming:
        if (current || makeChatCurrent(chatId))
            emit incomingCall(chatId, error);
        break;
    case CoreApi::CallState::Established:
        // The member list is asked for only now, and the answer comes back through
        // onGroupCallMembers. Until then the contact model holds just those who were reported as
        // connected.
        if (chat_ && chat_->getType() == Chat::GroupChat) {
            if (ICallRepository *calls = callRepository())
                calls->requestGroupCallMembers(chatId);
            else
                qCWarning(lcCallPresenter) << "Call repository not accessible";
        }
        // Marks that there was a conversation, so the end of the call asks for its duration.
        // Without a current chat there is nothing to match the record against.
        talked_ = !chat_.isNull();
        emit callEstablished(chatId, error);
        break;
    case CoreApi::CallState::Reconnecting:
        emit reconnectingCall(chatId, error);
        break;
    case CoreApi::CallState::IncomingAfterReconnect:
    case CoreApi::CallState::OutgoingAfterReconnect:
        emit continueCall(chatId, error);
        break;
    case CoreApi::CallState::Establishing:
        if (current || makeChatCurrent(chatId))
            emit establishingCall(chatId, error);
        break;
    default:
        qCWarning(lcCallPresenter) << "Call state isn't processing yet!" << stateName(int(newState));
        break;
    }
}

// A missing core service counts as offline, so a start request then ends in offlineCall.
bool CallPresenter::isOnline() const
{
    ICoreService *core = ClientRoot::coreService();
    return core != nullptr && core->getAccountOnlineStatus() == CoreApi::OnlineStatus::Online;
}

// Asks for a call in a chat. When online, chat_ stays unset here: the repository's Outgoing state
// makes the chat current in onCallStateChanged.
void CallPresenter::startCall(Int64 chatId)
{
    if (chat_) {
        emit showWarning(tr("Another call in progress!"));
        return;
    }
    if (isOnline()) {
        if (ICallRepository *calls = callRepository())
            calls->requestStartCall(chatId);
        else
            qCWarning(lcCallPresenter) << "Call presenter make connections failed!";
        return;
    }
    // Offline there will be no state change to adopt the chat, so it is done here to give the
    // window a name and avatar. It then blocks further calls until clearCall.
    makeChatCurrent(chatId);
    emit offlineCall(chatId, resultText(int(CoreApi::CalledPartyReturnCode::NetworkError)));
}

void CallPresenter::startCallByContactId(Int64 contactId)
{
    if (chat_) {
        emit showWarning(tr("Another call in progress!"));
        return;
    }
    if (!isOnline()) {
        // The contact's chat can't be looked up while offline, so the call is reported with chat
        // 0.
        makeChatCurrent(0);
        emit offlineCall(0, resultText(int(CoreApi::CalledPartyReturnCode::NetworkError)));
        return;
    }
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCWarning(lcCallPresenter) << "Chat service is not available!";
        emit showWarning(tr("Can't make call. Try again later."));
        return;
    }
    // chat_ is still null while the answer is awaited, so a second attempt can begin meanwhile. If
    // attempt 1 is still open when attempt 2 raises the serial to 2, the late answer carrying 1 no
    // longer matches and is dropped, though a call is pending.
    const quint64 serial = ++contactCallSerial_;
    contactCallPending_ = true;
    waitTimer_->start(kContactCallWaitMs);
    QPointer<CallPresenter> self(this);
    service->requestOpenSingleChat(
        contactId, Delegate<OpenChatResult, long long>(this, [self, serial](OpenChatResult result, long long chatId) {
            // An answer after the wait gave up, or for an older attempt,
            // must not start a call the user was told failed.
            if (self && self->contactCallPending_ && serial == self->contactCallSerial_)
                self->onOpenChatWithContact(result, chatId);
        }));
}

void CallPresenter::onOpenChatWithContact(OpenChatResult result, long long chatId)
{
    // The wait is closed before startCall runs, so the timeout can't also report a failure.
    // startCall checks chat_ and the online status again, since an incoming call may have arrived
    // in the meantime.
    waitTimer_->stop();
    contactCallPending_ = false;
    if (result == OpenChatResult::Opened)
        startCall(chatId);
    else
        emit showWarning(tr("Can't make call. Try again later."));
}

void CallPresenter::onCallByContactIdTimeout()
{
    // Clearing the flag is what makes an answer that still arrives go unheard; the serial alone
    // would match it.
    contactCallPending_ = false;
    emit showWarning(tr("Can't make call. Server hasn't responded."));
}

bool CallPresenter::isCurrentChat(qint64 chatId, const char *operation) const
{
    if (chat_ && chat_->getId() == chatId)
        return true;
    qCWarning(lcCallPresenter) << operation << "Chat ID not match! Current:" << (chat_ ? chat_->getId() : 0)
                               << "requested:" << chatId;
    return false;
}

// Shared path of accept, reject and hang up: the request is a member pointer, and it is called
// only when the given chat is the current one. A stale button in a window for another chat
// therefore ends in a warning in the log.
void CallPresenter::requestForCurrentCall(qint64 chatId, const char *operation,
                                          void (ICallRepository::*request)(long long))
{
    if (!isCurrentChat(chatId, operation))
        return;
    if (ICallRepository *calls = callRepository())
        (calls->*request)(chatId);
    else
        qCWarning(lcCallPresenter) << "Call presenter make connections failed!";
}

void CallPresenter::acceptCall(Int64 chatId)
{
    requestForCurrentCall(chatId, "acceptCall", &ICallRepository::requestAcceptCall);
}

void CallPresenter::rejectCall(Int64 chatId)
{
    requestForCurrentCall(chatId, "rejectCall", &ICallRepository::requestRejectCall);
}

void CallPresenter::hangupCall(Int64 chatId)
{
    requestForCurrentCall(chatId, "hangupCall", &ICallRepository::requestHangupCall);
}

void CallPresenter::toggleMute(Int64 chatId)
{
    if (!isCurrentChat(chatId, "toggleMute"))
        return;
    // Flipped before the request, so the repository receives the wanted state and not the old one.
    call_.muted = !call_.muted;
    if (ICallRepository *calls = callRepository())
        calls->requestSetMicrophoneMute(chat_->getId(), call_.muted);
    else
        qCWarning(lcCallPresenter) << "Call presenter make connections failed!";
    emit mutedChanged();
}

// Finds the duration in two steps: a list of at most one record, then that record's data. Both
// answers arrive through callback objects, and an empty list, a vanished presenter or a missing
// repository ends the search without a signal.
void CallPresenter::requestEndedCallDuration(qint64 chatId)
{
    ICallRepository *calls = callRepository();
    if (calls == nullptr)
        return;
    const QPointer<CallPresenter> self(this);
    auto list = make_shared_delete_later<CallListCallback>();
    connect(list.get(), &CallListCallback::ready, this,
            [self, chatId](const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel) {
                // Looked up again, because the pointer from the outer call may be outdated when
                // the answer comes.
                ICallRepository *repository = callRepository();
                const QList<qint64> ids = viewModel ? viewModel->toRecordIdsArray() : QList<qint64>();
                if (!self || repository == nullptr || ids.isEmpty())
                    return;
                auto record = make_shared_delete_later<CallRecordCallback>();
                connect(record.get(), &CallRecordCallback::ready, self,
                        [self, chatId](const CoreApi::CallRecordEntity &entity) {
                            // The list is not limited to a chat, so its record may belong to
                            // another call. Comparing the chat keeps a foreign duration from being
                            // shown.
                            if (self && entity.chatId == chatId)
                                emit self->callDuration(chatId, entity.duration);
                        });
                repository->requestCallData(ids.first(), record);
            });
    calls->requestCallList(QString(), 1, nullptr, list);
}

// Returns the presenter to idle and lets startCall work again. It emits nothing, so a view that
// shows the old values isn't told here.
void CallPresenter::clearCall()
{
    talked_ = false;
    call_ = Call();
    chat_.reset();
    contactModel_->removeAllContacts();
}

void CallPresenter::onGroupCallStarted(qlonglong chatId)
{
    qCDebug(lcCallPresenter) << "Group call started, chat" << chatId;
}

void CallPresenter::onGroupCallEnded(qlonglong chatId)
{
    qCDebug(lcCallPresenter) << "Group call ended, chat" << chatId;
}

void CallPresenter::onGroupCallMemberConnected(qlonglong chatId, qlonglong contactId)
{
    // A member can be reported here and also appear in the requested list, so the row is looked up
    // first to avoid a second entry.
    if (chat_ && chat_->getId() == chatId && contactModel_->rowByContactId(contactId) < 0)
        contactModel_->addContact(contactId);
}

void CallPresenter::onGroupCallMemberDisconnected(qlonglong chatId, qlonglong contactId)
{
    if (chat_ && chat_->getId() == chatId)
        contactModel_->removeContact(contactId);
}

void CallPresenter::onGroupCallMembers(qlonglong chatId, const QList<qint64> &memberIds)
{
    if (!chat_ || chat_->getId() != chatId)
        return;
    // Adds those who are missing and removes nobody: with contact 5 in the model, the list 5, 7
    // adds only 7.
    for (qint64 contactId : memberIds) {
        if (contactModel_->rowByContactId(contactId) < 0)
            contactModel_->addContact(contactId);
    }
}

void CallPresenter::onChatDataLoaded(qlonglong chatId)
{
    if (!chat_ || chat_->getId() != chatId)
        return;
    // makeChatCurrent announces these values before loading is known to be complete, so they are
    // announced again once the data is there.
    emit chatTypeChanged();
    emit chatNameChanged();
    emit chatAvatarUrlChanged();
}

void CallPresenter::onChatNameChanged(qlonglong chatId)
{
    if (chat_ && chat_->getId() == chatId)
        emit chatNameChanged();
}

void CallPresenter::onChatAvatarUrlChanged(qlonglong chatId)
{
    if (chat_ && chat_->getId() == chatId)
        emit chatAvatarUrlChanged();
}

#include "moc_call_presenter.cpp"
