#include "repositories/call_repository.h"

#include "base/gui_affinity.h"

#include "core/utils/async_utils.h"

#include <QLoggingCategory>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcCallRepository, "com.zorbel.models.CallRepository")

using Record = utility::optional<CoreApi::CallRecordEntity>;
using RecordContinuation = Delegate<const Record &>;

void warnNoCallsArea()
{
    qCWarning(lcCallRepository) << "Failed to acquired call manager!";
}

// The core's thread: the root's calls area, null with the warning when it has none.
std::shared_ptr<CoreApi::CallsGeneratedInterface> callsAreaOf(CoreApi::ApiGeneratedInterface &root)
{
    std::shared_ptr<CoreApi::CallsGeneratedInterface> calls = root.createCallsManager();
    if (!calls)
        warnNoCallsArea();
    return calls;
}

// A record lookup's continuation, answered exactly once: with the core's answer, or with no record
// when the lookup that carries it goes without running (the core's stop cancels what was posted to
// it). Made on the GUI thread, answered on whichever thread gets there first.
class OnceAnswered
{
public:
    explicit OnceAnswered(RecordContinuation continuation) : continuation_(std::move(continuation)) { }
    ~OnceAnswered() { answer(Record()); }

    OnceAnswered(const OnceAnswered &) = delete;
    OnceAnswered &operator=(const OnceAnswered &) = delete;

    void answer(const Record &record)
    {
        if (!answered_.exchange(true))
            continuation_(record);
    }

private:
    const RecordContinuation continuation_;
    std::atomic<bool> answered_ {false};
};

} // namespace

CallRepository::CallRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : ICallRepository(parent), coreApi_(coreApi), core_(coreApi, lifetime_.share(), this, "CallRepository")
{
    coreApi.reset();
    setObjectName(QStringLiteral("CallRepository"));
    makeConnections();
}

// The group members' answer is posted here from the core's thread while this object is deleted on
// the GUI thread: a post in progress finishes first, none follows.
CallRepository::~CallRepository()
{
    lifetime_.end();
}

void CallRepository::makeConnections()
{
    const std::shared_ptr<Root> root = coreApi_.lock();
    if (!root)
        return;
    const std::shared_ptr<Calls> calls = root->createCallsManager();
    if (!calls) {
        warnNoCallsArea();
        return;
    }
    using R = CallRepository;
    connect(calls.get(), &Calls::callbackIncomingCall, this, &R::onIncomingCall, Qt::QueuedConnection);
    connect(calls.get(), &Calls::callbackGroupCallStarted, this, &R::onGroupCallStarted, Qt::QueuedConnection);
    connect(calls.get(), &Calls::callbackGroupCallEnded, this, &R::onGroupCallEnded, Qt::QueuedConnection);
    connect(calls.get(), &Calls::callbackGroupCallMemberConnected, this, &R::onGroupCallMemberConnected,
            Qt::QueuedConnection);
    connect(calls.get(), &Calls::callbackGroupCallMemberDisconnected, this, &R::onGroupCallMemberDisconnected,
            Qt::QueuedConnection);
    connect(calls.get(), &Calls::callbackStateVoiceChanged, this, &R::onCallStateChanged, Qt::QueuedConnection);
}

template<typename Work> bool CallRepository::postToRoot(const std::string &label, Work work) const
{
    const std::shared_ptr<Root> root = coreApi_.lock();
    if (!root)
        return false;
    postCall(
        root.get(),
        [weakRoot = coreApi_, work = std::move(work)]() mutable {
            const std::shared_ptr<Root> locked = weakRoot.lock();
            work(locked.get());
        },
        label);
    return true;
}

template<typename Work> void CallRepository::control(Work work) const
{
    postToRoot(objectName().toStdString(), [work = std::move(work)](Root *root) {
        if (root == nullptr)
            return;
        if (const std::shared_ptr<Calls> calls = callsAreaOf(*root))
            work(*calls);
    });
}

template<typename Work> void CallRepository::historyRequest(const char *operation, Work work) const
{
    const bool posted = postToRoot({}, [work = std::move(work)](Root *root) {
        if (root == nullptr) {
            qCWarning(lcCallRepository) << "Core not available!";
            return;
        }
        if (const std::shared_ptr<Calls> calls = callsAreaOf(*root))
            work(*calls);
    });
    if (!posted)
        qCWarning(lcCallRepository) << operation << "Core not available!";
}

void CallRepository::requestStartCall(long long chatId)
{
    GUI_THREAD_ONLY();
    // The start's own answer is not waited for: the call's states tell how it goes.
    control([chatId](Calls &calls) { calls.startNewVoiceCall(chatId, Calls::StartNewCallDelegate()); });
}

void CallRepository::requestAcceptCall(long long chatId)
{
    GUI_THREAD_ONLY();
    control([chatId](Calls &calls) { calls.acceptVoiceCall(chatId); });
}

void CallRepository::requestRejectCall(long long chatId)
{
    GUI_THREAD_ONLY();
    control([chatId](Calls &calls) { calls.rejectVoiceCall(chatId); });
}

void CallRepository::requestHangupCall(long long chatId)
{
    GUI_THREAD_ONLY();
    control([chatId](Calls &calls) { calls.hangup(chatId); });
}

void CallRepository::requestSetMicrophoneMute(long long chatId, bool mute)
{
    GUI_THREAD_ONLY();
    control([chatId, mute](Calls &calls) { calls.setMicrophoneMuteForCall(chatId, mute); });
}

void CallRepository::requestGroupCallMembers(long long chatId)
{
    GUI_THREAD_ONLY();
    // Answered on the core's thread and carried here only while this object lives.
    const auto listed = Calls::GroupCallMembersDelegate::direct([core = core_, chatId](const QList<qint64> &ids) {
        core.post([chatId, ids](CallRepository &repository) { emit repository.groupCallMembers(chatId, ids); });
    });
    control([chatId, listed](Calls &calls) { calls.getGroupCallMembers(chatId, listed); });
}

void CallRepository::requestCallRecordByServiceMessageData(const QString &data, RecordContinuation continuation)
{
    GUI_THREAD_ONLY();
    const std::shared_ptr<Root> root = coreApi_.lock();
    if (!root) {
        continuation(Record());
        return;
    }
    if (!root->createCallsManager()) {
        warnNoCallsArea();
        continuation(Record());
        return;
    }
    auto answer = std::make_shared<OnceAnswered>(std::move(continuation));
    postToRoot(objectName().toStdString(), [data, answer](Root *locked) {
        const std::shared_ptr<Calls> calls = locked != nullptr ? callsAreaOf(*locked) : nullptr;
        // Only read: a lookup never makes a record.
        answer->answer(calls ? calls->getCallRecordByServiceMessageData(data) : Record());
    });
}

void CallRepository::requestCallList(const QString &filter, int count,
                                     const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel,
                                     const std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> &listener)
{
    GUI_THREAD_ONLY();
    historyRequest("requestCallList", [filter, count, viewModel, listener](Calls &calls) {
        // A filter always starts a new list; without one a shown list grows, or a new one starts.
        if (!filter.isEmpty())
            calls.requestCallsDataVMFiltered(filter, CoreApi::CallSelectType::All, count, listener);
        else if (viewModel)
            calls.requestMore(count, viewModel);
        else
            calls.requestCallsDataVM(CoreApi::CallSelectType::All, count, listener);
    });
}

void CallRepository::requestCallData(long long recordId,
                                     const std::shared_ptr<CoreApi::GetCallRecordListener> &listener)
{
    GUI_THREAD_ONLY();
    // The read is never cancelled here: the handle that could is let go at once.
    historyRequest("requestCallData",
                   [recordId, listener](Calls &calls) { calls.requestCallRecordData(recordId, listener); });
}

void CallRepository::requestDeleteCallRecord(long long recordId)
{
    GUI_THREAD_ONLY();
    historyRequest("requestDeleteCallRecord", [recordId](Calls &calls) { calls.deleteCallHistoryRecord(recordId); });
}

void CallRepository::requestDeleteCallHistory(const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel)
{
    GUI_THREAD_ONLY();
    historyRequest("requestDeleteCallHistory", [viewModel](Calls &calls) { calls.deleteAllHistoryRecords(viewModel); });
}

void CallRepository::onIncomingCall(qlonglong chatId)
{
    emit incomingCall(chatId);
}

void CallRepository::onGroupCallStarted(qlonglong chatId)
{
    emit groupCallStarted(chatId);
}

void CallRepository::onGroupCallEnded(qlonglong chatId)
{
    emit groupCallEnded(chatId);
}

void CallRepository::onGroupCallMemberConnected(qlonglong chatId, qlonglong contactId)
{
    emit groupCallMemberConnected(chatId, contactId);
}

void CallRepository::onGroupCallMemberDisconnected(qlonglong chatId, qlonglong contactId)
{
    emit groupCallMemberDisconnected(chatId, contactId);
}

void CallRepository::onCallStateChanged(qlonglong chatId, CoreApi::CallState prevState, CoreApi::CallState newState,
                                        CoreApi::CalledPartyReturnCode code)
{
    emit callStateChanged(chatId, prevState, newState, code);
}

#include "moc_call_repository.cpp"
