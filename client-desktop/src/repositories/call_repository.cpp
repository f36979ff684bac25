#include "repositories/call_repository.h"

#include "base/core_post.h"
#include "base/gui_affinity.h"

#include <QLoggingCategory>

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

// Any thread: the root, found again where a post runs; gone quietly or with the warning.
CorePost::Finder<CoreApi::ApiGeneratedInterface> rootOf(std::weak_ptr<CoreApi::ApiGeneratedInterface> root,
                                                        bool warnWhenGone = false)
{
    return [root = std::move(root), warnWhenGone] {
        std::shared_ptr<CoreApi::ApiGeneratedInterface> locked = root.lock();
        if (!locked && warnWhenGone)
            qCWarning(lcCallRepository) << "Core not available!";
        return locked;
    };
}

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

template<typename Work> void CallRepository::control(Work work) const
{
    CorePost::toArea(
        rootOf(coreApi_),
        [work = std::move(work)](Root &root) {
            if (const std::shared_ptr<Calls> calls = callsAreaOf(root))
                work(*calls);
        },
        objectName().toStdString());
}

template<typename Work> void CallRepository::historyRequest(const char *operation, Work work) const
{
    const std::shared_ptr<Root> root = coreApi_.lock();
    if (!root) {
        qCWarning(lcCallRepository) << operation << "Core not available!";
        return;
    }
    CorePost::post(root.get(), rootOf(coreApi_, true), [work = std::move(work)](Root &locked) {
        if (const std::shared_ptr<Calls> calls = callsAreaOf(locked))
            work(*calls);
    });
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
    // Answered with no record when the lookup goes unrun.
    CorePost::post(
        root.get(), rootOf(coreApi_),
        [data](Root &locked, const auto &answer) {
            const std::shared_ptr<Calls> calls = callsAreaOf(locked);
            // Only read: a lookup never makes a record.
            answer(calls ? calls->getCallRecordByServiceMessageData(data) : Record());
        },
        OnceAnswer<RecordContinuation>(std::move(continuation), Record()), objectName().toStdString());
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
