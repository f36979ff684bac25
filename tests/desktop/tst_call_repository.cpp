/*
 * Drives a CallRepository against a fake core whose calls run on a worker thread, and checks both
 * directions of traffic: requests going out to the calls area, and events and answers coming back
 * to the GUI thread. A typical test builds the kit, then the repository, then the logs that listen
 * to it, makes its requests, drains both threads and only then compares. The fake area records
 * each operation with its arguments, RelayLog turns signals into text lines, and LookupAnswers
 * collects continuation results. Where timing matters, a gate holds the worker while requests
 * queue up and the test removes something they depend on.
 */
#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/call_repository.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace call_repository_test {

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallRecordEntity;
using CoreApi::CallState;
using Record = utility::optional<CallRecordEntity>;

// Compared whole with the captured warnings, so it has to equal the logged text character for
// character.
const QString kNoCallsArea = QStringLiteral("Failed to acquired call manager!");

// With times 6 it gives six equal lines, one for each request that should warn; with 0 it gives an
// empty list.
QStringList repeatedLines(const QString &line, int times)
{
    QStringList lines;
    for (int i = 0; i < times; ++i)
        lines << line;
    return lines;
}

// A root of its own on the kit's worker, with or without the kit's calls area, released as the
// core releases its own: its object goes later on its thread, after what was posted to it.
std::shared_ptr<FakeApiRoot> callRoot(FakeCoreKit &kit, bool withCalls)
{
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    auto *made = new FakeApiRoot;
    if (withCalls)
        made->setCallsManager(kit.callsManager());
    // A thread can only push an object away, not pull it in, so this runs on the creating thread.
    // Afterwards the object's events, its deferred deletion included, are handled on the kit's
    // thread.
    made->moveToThread(kit.thread());
    // The last reference may be dropped on the GUI thread, where a plain delete would destroy the
    // object away from its own thread. deleteLater only posts the deletion, so the shared pointer
    // is empty before the object itself is gone.
    return std::shared_ptr<FakeApiRoot>(made, [](QObject *doomed) { doomed->deleteLater(); });
}

// A call-history list as the core hands it out; the repository only passes it on.
class StandInViewModel : public CoreApi::RecordListDataViewModel
{
public:
    // The tests compare this model by pointer and read none of its contents, so it is an empty
    // calls list: counts of 0, lookups without a value, and no reaction to changes.
    CoreApi::RecordListDataVMType type() const override { return CoreApi::RecordListDataVMType::Calls; }
    void setListener(std::shared_ptr<CoreApi::RecordListDataListener>) override { }
    qint64 getItemCount() const override { return 0; }
    qint64 getSectionCount() const override { return 0; }
    utility::optional<CoreApi::ListRecordIndexPath> getRecordArrayIndexById(qint64) const override { return {}; }
    utility::optional<qint64> getRecordIdByAbsoluteIndex(qint64) const override { return {}; }
    utility::optional<QString> getSectionNameBySectionIdx(qint64) const override { return {}; }
    utility::optional<QString> getSectionNameByRecordPath(CoreApi::ListRecordIndexPath) const override { return {}; }
    QList<qint64> toRecordIdsArray() const override { return {}; }
    void invalidate(qint64) override { }
    void dropModel() override { }
};

// Its answer is ignored. The tests need a listener whose pointer can be recognised among the
// arguments the fake recorded.
class StandInListListener : public CoreApi::GetRecordListDataViewModelListener
{
public:
    void then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &) override { }
};

class StandInRecordListener : public CoreApi::GetCallRecordListener
{
public:
    void then(const CallRecordEntity &, const std::shared_ptr<CoreApi::CancellationToken> &) override { }
};

// The repository's relayed signals in arrival order, a line each, and the threads they came on.
struct RelayLog
{
    // Connections are made here, so signals emitted before the log exists are missed; a test
    // creates it before the requests or events it wants to see.
    explicit RelayLog(ICallRepository &repository)
    {
        // Builds one slot per signal name. The lambda keeps the bare name pointer, which stays
        // valid because string literals are passed in; "incoming" with chat 8 logs "incoming 8".
        const auto chatLine = [this](const char *name) {
            return
                [this, name](qlonglong chatId) { add(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(chatId)); };
        };
        const auto memberLine = [this](const char *name) {
            return [this, name](qlonglong chatId, qlonglong contactId) {
                add(QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(chatId).arg(contactId));
            };
        };
        QObject::connect(&repository, &ICallRepository::incomingCall, &context_, chatLine("incoming"));
        QObject::connect(&repository, &ICallRepository::groupCallStarted, &context_, chatLine("started"));
        QObject::connect(&repository, &ICallRepository::groupCallEnded, &context_, chatLine("ended"));
        QObject::connect(&repository, &ICallRepository::groupCallMemberConnected, &context_, memberLine("connected"));
        QObject::connect(&repository, &ICallRepository::groupCallMemberDisconnected, &context_,
                         memberLine("disconnected"));
        QObject::connect(&repository, &ICallRepository::groupCallMembers, &context_,
                         [this](qlonglong chatId, const QList<qint64> &ids) {
                             // Ids keep the order they came in: chat 9 with 31 and 32 logs
                             // "members 9 [31,32]", and an empty list would log "members 9 []".
                             QStringList shown;
                             for (const qint64 id : ids)
                                 shown << QString::number(id);
                             add(QStringLiteral("members %1 [%2]").arg(chatId).arg(shown.join(u',')));
                         });
        QObject::connect(
            &repository, &ICallRepository::callStateChanged, &context_,
            [this](qlonglong chatId, CallState prev, CallState next, CalledPartyReturnCode code) {
                // Enum values are logged as their integers, so the expected lines depend on the
                // numbering in the core's enums.
                add(QStringLiteral("state %1 %2 %3 %4").arg(chatId).arg(int(prev)).arg(int(next)).arg(int(code)));
            });
    }

    void add(const QString &line)
    {
        // Both lists grow together, so the same index in lines and threads describes the same
        // signal.
        lines << line;
        threads << QThread::currentThread();
    }

    QStringList lines;
    QList<QThread *> threads;

private:
    // Receiver of every connection above, so destroying the log cuts them all. Being the last
    // member it is destroyed first, while the lists the slots write to still exist.
    QObject context_;
};

// Every answer a record lookup's continuation got, on the GUI thread.
struct LookupAnswers
{
    // The returned delegate refers to this object through both the receiver and the captured
    // pointer, so the LookupAnswers has to stay in place until the last answer has arrived.
    Delegate<const Record &> continuation()
    {
        return {&receiver, [this](const Record &record) {
                    records << record;
                    // Accumulates over the answers: one on another thread makes it false for good.
                    // It is also true when nothing was answered, so it means something only next
                    // to a check of the record count.
                    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
                }};
    }

    QObject receiver;
    QList<Record> records;
    bool onGuiThread = true;
};

// Runs the events until every post from the worker has arrived: the worker has run what was posted
// to it, and its answers, posted to this thread, have been delivered.
void drainCalls(FakeCoreKit &kit)
{
    // The worker is settled first, since the answers it posts have to be in this thread's queue
    // before the events are processed.
    kit.settle();
    QCoreApplication::processEvents();
    // The second pass gives a turn to events posted while the first was running.
    QCoreApplication::processEvents();
}

// Muting and unmuting are two controls here but one repository request, told apart by its flag.
enum CallControl { StartCall, AcceptCall, RejectCall, HangupCall, MuteCall, UnmuteCall };
// The ways differ in what is missing and when: already at the request, or only once the posted
// lookup runs on the worker.
enum CallLookupWay {
    RecordFound,
    NoSuchCall,
    RootGoneBefore,
    NoCallsAtTheCall,
    RootGoneAtRun,
    NoCallsAtRun,
    PostCancelled
};
enum CallRootWay { RootGoneFirst, RootGoneLater };

} // namespace call_repository_test

// Lets the enums travel through QVariant, which addColumn and QFETCH need. The macro specialises a
// Qt template, so it stands outside the namespace and takes the qualified name.
Q_DECLARE_METATYPE(call_repository_test::CallControl)
Q_DECLARE_METATYPE(call_repository_test::CallLookupWay)
Q_DECLARE_METATYPE(call_repository_test::CallRootWay)

using namespace call_repository_test;

// The call repository over the fake calls area: the controls as the core's operations on the core's
// thread, the six relayed events on the GUI thread, the group members' answer, the history requests
// passed through, and the record lookup answered exactly once whatever goes missing.
class TstCallRepository : public QObject
{
    Q_OBJECT

private slots:
    void controls_data()
    {
        // Row values must have exactly the column's type, hence the LL suffixes in the rows: a
        // plain 7 is an int and does not fit a qlonglong column.
        QTest::addColumn<CallControl>("control");
        QTest::addColumn<qlonglong>("chatId");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantList>("arguments");
        // A start hands the core a continuation that delivers nothing.
        QTest::newRow("start") << StartCall << 7LL << "startNewVoiceCall"_s << QVariantList {7LL, false};
        QTest::newRow("accept") << AcceptCall << 7LL << "acceptVoiceCall"_s << QVariantList {7LL};
        // Negative and zero ids are expected to reach the core unchanged, so a range check added
        // to the repository would fail these two rows.
        QTest::newRow("reject a negative id") << RejectCall << -3LL << "rejectVoiceCall"_s << QVariantList {-3LL};
        QTest::newRow("hang up chat 0") << HangupCall << 0LL << "hangup"_s << QVariantList {0LL};
        QTest::newRow("mute") << MuteCall << 7LL << "setMicrophoneMuteForCall"_s << QVariantList {7LL, true};
        QTest::newRow("unmute") << UnmuteCall << 7LL << "setMicrophoneMuteForCall"_s << QVariantList {7LL, false};
    }

    // Each control reaches the core as its operation, with the arguments as given, on the core's
    // thread; nothing is answered here.
    void controls()
    {
        QFETCH(CallControl, control);
        QFETCH(qlonglong, chatId);
        QFETCH(QString, operation);
        QFETCH(QVariantList, arguments);
        FakeCoreKit kit;
        CallRepository repository(kit.apiRoot());
        RelayLog relays(repository);
        QThread *ranOn = nullptr;
        // The hook runs inside the fake's operation and so captures the thread the core is called
        // on. It is set before the request, and ranOn is read only after the drain, when the
        // worker has finished writing it.
        kit.callsManager()->runInside(operation, [&ranOn] { ranOn = QThread::currentThread(); });
        switch (control) {
        case StartCall:
            repository.requestStartCall(chatId);
            break;
        case AcceptCall:
            repository.requestAcceptCall(chatId);
            break;
        case RejectCall:
            repository.requestRejectCall(chatId);
            break;
        case HangupCall:
            repository.requestHangupCall(chatId);
            break;
        case MuteCall:
        case UnmuteCall:
            // One request serves both rows: the comparison gives true for MuteCall and false for
            // UnmuteCall.
            repository.requestSetMicrophoneMute(chatId, control == MuteCall);
            break;
        }
        // The requests return before the worker has run them, so the recorded calls are complete
        // only after this.
        drainCalls(kit);
        const QList<FakeCoreObject::Call> calls = kit.callsManager()->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().name, operation);
        QCOMPARE(calls.first().arguments, arguments);
        QCOMPARE(ranOn, kit.thread());
        QCOMPARE(relays.lines, QStringList());
    }

    // Controls and history requests go to one thread: the core sees them in the order they were made.
    void requestsKeepTheirOrder()
    {
        FakeCoreKit kit;
        CallRepository repository(kit.apiRoot());
        {
            // Holds the worker until the scope ends, so all five requests are waiting together
            // before the first one runs.
            WorkerGate gate(kit);
            repository.requestStartCall(5);
            repository.requestDeleteCallRecord(40);
            repository.requestSetMicrophoneMute(5, true);
            // An empty filter and no view model choose requestCallsDataVM, the fourth name
            // expected below. History requests alternate with controls so that a separate queue
            // for either kind could show as a changed order.
            repository.requestCallList(QString(), 10, nullptr, std::make_shared<StandInListListener>());
            repository.requestHangupCall(5);
        }
        drainCalls(kit);
        QStringList order;
        for (const FakeCoreObject::Call &call : kit.callsManager()->calls())
            order << call.name;
        QCOMPARE(order,
                 (QStringList {"startNewVoiceCall"_s, "deleteCallHistoryRecord"_s, "setMicrophoneMuteForCall"_s,
                               "requestCallsDataVM"_s, "hangup"_s}));
    }

    // The six events come as the repository's signals with the core's values in the core's order,
    // on the GUI thread; the calls area's other events are not relayed.
    void relaysCarryTheValuesInOrder()
    {
        FakeCoreKit kit;
        CallRepository repository(kit.apiRoot());
        RelayLog relays(repository);
        const auto calls = kit.callsManager();
        QVERIFY(calls->emitCallback("callbackStateVoiceChanged",
                                    {7LL, QVariant::fromValue(CallState::Outgoing),
                                     QVariant::fromValue(CallState::Incoming),
                                     QVariant::fromValue(CalledPartyReturnCode::NoError)}));
        QVERIFY(calls->emitCallback("callbackIncomingCall", {8LL}));
        // Must leave no line. It carries the same chat as the event before it, so relaying it as
        // an incoming call would show as a second "incoming 8".
        QVERIFY(calls->emitCallback("callbackIncomingCallViaPush", {8LL}));
        QVERIFY(calls->emitCallback("callbackGroupCallStarted", {9LL}));
        QVERIFY(calls->emitCallback("callbackGroupCallMemberConnected", {9LL, 31LL}));
        QVERIFY(calls->emitCallback("callbackTotalMissedCallsCountChanged", {2}));
        QVERIFY(calls->emitCallback("callbackGroupCallMemberDisconnected", {9LL, 32LL}));
        QVERIFY(calls->emitCallback("callbackGroupCallEnded", {9LL}));
        QVERIFY(calls->emitCallback("callbackStateVoiceChanged",
                                    {7LL, QVariant::fromValue(CallState::Established),
                                     QVariant::fromValue(CallState::NoConnection),
                                     QVariant::fromValue(CalledPartyReturnCode::Rejected)}));
        // Nine events were emitted and seven lines are expected, the push and missed-count events
        // being left out. The first line reads: chat 7, Outgoing as 1, Incoming as 2, NoError as
        // 0.
        const QStringList expected {"state 7 1 2 0"_s,     "incoming 8"_s, "started 9"_s,    "connected 9 31"_s,
                                    "disconnected 9 32"_s, "ended 9"_s,    "state 7 3 0 3"_s};
        QTRY_COMPARE(relays.lines.size(), expected.size());
        // The wait above ends as soon as seven lines are there; draining afterwards lets a surplus
        // line arrive and fail the full comparison.
        drainCalls(kit);
        QCOMPARE(relays.lines, expected);
        for (QThread *thread : qAsConst(relays.threads))
            QCOMPARE(thread, qApp->thread());
    }

    // Made while the core offers no calls area, the repository warns once and never relays, also
    // once the area is there; every control warns on the core's thread and does nothing else.
    void withoutACallsAreaNothingIsRelayed()
    {
        FakeCoreKit kit;
        const std::shared_ptr<FakeApiRoot> root = callRoot(kit, false);
        // Installed before the repository is made, because the warning under test comes from its
        // constructor. The rule switches debug messages off, so they cannot add lines to the
        // comparison.
        LogCapture log("*.debug=false"_s);
        CallRepository repository(root);
        QCOMPARE(log.lines, QStringList {kNoCallsArea});
        RelayLog relays(repository);
        // The area appears only after construction, and the events emitted from it below must
        // still find nobody listening.
        root->setCallsManager(kit.callsManager());
        QVERIFY(kit.callsManager()->emitCallback("callbackIncomingCall", {8LL}));
        QVERIFY(kit.callsManager()->emitCallback("callbackGroupCallStarted", {9LL}));
        drainCalls(kit);
        QCOMPARE(relays.lines, QStringList());

        // Takes the area away again so that the requests find none when they run. The log is
        // cleared next, leaving only their warnings to be counted.
        root->setCallsManager(nullptr);
        log.lines.clear();
        repository.requestStartCall(8);
        repository.requestAcceptCall(8);
        repository.requestRejectCall(8);
        repository.requestHangupCall(8);
        repository.requestSetMicrophoneMute(8, true);
        repository.requestGroupCallMembers(8);
        drainCalls(kit);
        // Five controls and the group members request make six, with one warning each.
        QCOMPARE(log.lines, repeatedLines(kNoCallsArea, 6));
        // The kit still holds the area although the root no longer offers it, so its record can be
        // read to show that no call got through.
        QCOMPARE(kit.callsManager()->calls().size(), 0);
        QCOMPARE(relays.lines, QStringList());
    }

    // The members come as groupCallMembers with the chat asked for, on the GUI thread; an answer
    // that comes after the repository is deleted goes nowhere.
    void groupMembersAnswerWhileTheRepositoryLives()
    {
        FakeCoreKit kit;
        {
            CallRepository repository(kit.apiRoot());
            RelayLog relays(repository);
            // The answer is prepared before the request, as the fake gives it as soon as the
            // operation runs.
            kit.callsManager()->tell("getGroupCallMembers"_s, {QVariant::fromValue(QList<qint64> {31, 32})});
            repository.requestGroupCallMembers(9);
            QTRY_COMPARE(relays.lines, QStringList {"members 9 [31,32]"_s});
            QCOMPARE(relays.threads.first(), qApp->thread());
            QCOMPARE(kit.callsManager()->calls("getGroupCallMembers"_s).first().arguments, QVariantList {9LL});
        }
        auto repository = std::make_unique<CallRepository>(kit.apiRoot());
        RelayLog relays(*repository);
        // From here the fake keeps the answer back, which leaves time to delete the repository
        // between question and answer.
        kit.callsManager()->hold("getGroupCallMembers"_s);
        repository->requestGroupCallMembers(9);
        // Waits for 2 because the kit's record still holds the call from the block above. The
        // repository may go only after the question has reached the core; otherwise no answer
        // would be under way.
        QTRY_COMPARE(kit.callsManager()->callCount("getGroupCallMembers"_s), 2);
        repository.reset();
        // The returned 1 proves that an answer really was released, so the empty log below is not
        // just due to nothing having been sent.
        QCOMPARE(kit.callsManager()->releaseHeld("getGroupCallMembers"_s, {QVariant::fromValue(QList<qint64> {31})}),
                 1);
        drainCalls(kit);
        QCOMPARE(relays.lines, QStringList());
    }

    void callListChoice_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("withViewModel");
        QTest::addColumn<QString>("operation");
        // The filter decides first: with "ann" the filtered operation is chosen even though a view
        // model is given. Only with an empty filter does the view model decide between a new list
        // and more of the old one.
        QTest::newRow("a filter starts a new list, the view model left alone")
            << "ann"_s << 20 << true << "requestCallsDataVMFiltered"_s;
        QTest::newRow("no filter, no view model: the latest calls")
            << QString() << 20 << false << "requestCallsDataVM"_s;
        QTest::newRow("no filter, a view model: more of it") << QString() << 20 << true << "requestMore"_s;
        QTest::newRow("count 0 passed on") << QString() << 0 << false << "requestCallsDataVM"_s;
        QTest::newRow("a negative count passed on") << QString() << -5 << true << "requestMore"_s;
    }

    // The one list operation the filter and the view model choose, with every call selected and
    // the caller's listener or view model handed to the core.
    void callListChoice()
    {
        QFETCH(QString, filter);
        QFETCH(int, count);
        QFETCH(bool, withViewModel);
        QFETCH(QString, operation);
        FakeCoreKit kit;
        CallRepository repository(kit.apiRoot());
        const auto viewModel = withViewModel ? std::make_shared<StandInViewModel>() : nullptr;
        const auto listener = std::make_shared<StandInListListener>();
        repository.requestCallList(filter, count, viewModel, listener);
        drainCalls(kit);
        const QList<FakeCoreObject::Call> calls = kit.callsManager()->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().name, operation);
        const QVariantList arguments = calls.first().arguments;
        // For requestMore the last argument is a view model, so this conversion yields a null
        // pointer; that branch does not look at it.
        const std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> passedListener
            = arguments.last().value<std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>>();
        if (operation == "requestCallsDataVMFiltered"_s) {
            // Only the plain values are compared as a list, here "ann", All and 20. The listener
            // is compared by its typed pointer instead.
            QCOMPARE(arguments.mid(0, 3), (QVariantList {filter, int(CoreApi::CallSelectType::All), count}));
            QCOMPARE(passedListener, listener);
        } else if (operation == "requestCallsDataVM"_s) {
            QCOMPARE(arguments.mid(0, 2), (QVariantList {int(CoreApi::CallSelectType::All), count}));
            QCOMPARE(passedListener, listener);
        } else {
            QCOMPARE(arguments.first(), QVariant(count));
            QCOMPARE(arguments.last().value<std::shared_ptr<CoreApi::RecordListDataViewModel>>(),
                     std::static_pointer_cast<CoreApi::RecordListDataViewModel>(viewModel));
        }
    }

    // A record's data, one record's and the whole history's deletes go to the core as they are.
    void recordAndDeleteRequestsPassThrough()
    {
        FakeCoreKit kit;
        CallRepository repository(kit.apiRoot());
        const auto listener = std::make_shared<StandInRecordListener>();
        const auto viewModel = std::make_shared<StandInViewModel>();
        repository.requestCallData(40, listener);
        repository.requestDeleteCallRecord(41);
        repository.requestDeleteCallRecord(-1);
        repository.requestDeleteCallHistory(viewModel);
        drainCalls(kit);
        const QList<FakeCoreObject::Call> calls = kit.callsManager()->calls();
        // The requests share one thread and keep their order, which is why the checks below can go
        // by index.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.at(0).name, "requestCallRecordData"_s);
        QCOMPARE(calls.at(0).arguments.first(), QVariant(40LL));
        QCOMPARE(calls.at(0).arguments.last().value<std::shared_ptr<CoreApi::GetCallRecordListener>>(),
                 std::static_pointer_cast<CoreApi::GetCallRecordListener>(listener));
        QCOMPARE(calls.at(1).arguments, QVariantList {41LL});
        QCOMPARE(calls.at(2).arguments, QVariantList {-1LL});
        QCOMPARE(calls.at(3).name, "deleteAllHistoryRecords"_s);
        QCOMPARE(calls.at(3).arguments.first().value<std::shared_ptr<CoreApi::RecordListDataViewModel>>(),
                 std::static_pointer_cast<CoreApi::RecordListDataViewModel>(viewModel));
    }

    void withoutTheRoot_data()
    {
        QTest::addColumn<CallRootWay>("way");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("gone before the request")
            << RootGoneFirst
            << QStringList {"requestCallList Core not available!"_s, "requestCallData Core not available!"_s,
                            "requestDeleteCallRecord Core not available!"_s,
                            "requestDeleteCallHistory Core not available!"_s};
        // Seven requests are made but four lines expected, one for each history request. The text
        // found at run time is the same for all of them.
        QTest::newRow("gone when the work runs") << RootGoneLater << repeatedLines("Core not available!"_s, 4);
    }

    // Without the root the history requests warn, naming the operation when it is found gone here;
    // the controls and the group members say nothing; no core operation runs.
    void withoutTheRoot()
    {
        QFETCH(CallRootWay, way);
        QFETCH(QStringList, expected);
        FakeCoreKit kit;
        std::shared_ptr<FakeApiRoot> root = callRoot(kit, true);
        CallRepository repository(root);
        RelayLog relays(repository);
        LogCapture log("*.debug=false"_s);
        {
            WorkerGate gate(kit);
            // Dropping the test's reference is enough to make the root unavailable, which holds
            // only while the repository keeps no owning reference itself.
            if (way == RootGoneFirst)
                root.reset();
            repository.requestStartCall(5);
            repository.requestSetMicrophoneMute(5, true);
            repository.requestGroupCallMembers(5);
            repository.requestCallList("ann"_s, 10, nullptr, std::make_shared<StandInListListener>());
            repository.requestCallData(40, std::make_shared<StandInRecordListener>());
            repository.requestDeleteCallRecord(40);
            repository.requestDeleteCallHistory(std::make_shared<StandInViewModel>());
            // Still under the gate, so the queued work starts only after the reference is gone.
            // When the root went first, this does nothing.
            root.reset();
        }
        drainCalls(kit);
        QCOMPARE(log.lines, expected);
        QCOMPARE(kit.callsManager()->calls().size(), 0);
        QCOMPARE(relays.lines, QStringList());
    }

    void recordLookupAnswersOnce_data()
    {
        QTest::addColumn<CallLookupWay>("way");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("asksTheCore");
        QTest::addColumn<QStringList>("warnings");
        const QString call = R"({"id":"7345"})"_s;
        QTest::newRow("found") << RecordFound << call << true << QStringList();
        QTest::newRow("no such call") << NoSuchCall << call << true << QStringList();
        // The repository does not check the text: malformed or unfitting data goes to the core as
        // it is, and the core's lack of a record becomes the answer.
        QTest::newRow("not JSON, passed on") << NoSuchCall << "{id: 7345"_s << true << QStringList();
        QTest::newRow("no id, passed on") << NoSuchCall << R"({"call":"7345"})"_s << true << QStringList();
        // 1 << 20 makes 1,048,576 characters, which must arrive neither cut nor refused.
        QTest::newRow("1 MB, passed on") << NoSuchCall << QString(1 << 20, u'7') << true << QStringList();
        QTest::newRow("root gone before") << RootGoneBefore << call << false << QStringList();
        QTest::newRow("no calls area at the call") << NoCallsAtTheCall << call << false << QStringList {kNoCallsArea};
        QTest::newRow("root gone when the work runs") << RootGoneAtRun << call << false << QStringList();
        QTest::newRow("no calls area when the work runs")
            << NoCallsAtRun << call << false << QStringList {kNoCallsArea};
        QTest::newRow("the posted lookup cancelled") << PostCancelled << call << false << QStringList();
    }

    // Whatever goes missing, the caller's continuation is answered exactly once, on its own thread:
    // with the core's record, or with none.
    void recordLookupAnswersOnce()
    {
        QFETCH(CallLookupWay, way);
        QFETCH(QString, data);
        QFETCH(bool, asksTheCore);
        QFETCH(QStringList, warnings);
        FakeCoreKit kit;
        std::shared_ptr<FakeApiRoot> root = callRoot(kit, way != NoCallsAtTheCall);
        CallRepository repository(root);
        CallRecordEntity known;
        known.id = 12;
        known.chatId = 7;
        known.messageId = 301;
        // In the other ways no answer is prepared, so where the core is asked at all, the fake
        // reports no record.
        if (way == RecordFound)
            kit.callsManager()->tell("getCallRecordByServiceMessageData"_s, {QVariant::fromValue(known)});
        LookupAnswers answers;
        // Starts after the repository was made, so the constructor's own warning about a missing
        // area is not captured. The single warning expected for that row therefore comes from the
        // lookup.
        LogCapture log("*.debug=false"_s);
        {
            WorkerGate gate(kit);
            if (way == RootGoneBefore)
                root.reset();
            // With the worker held, what precedes this line is missing at the request, and what
            // follows it goes missing while the lookup is queued.
            repository.requestCallRecordByServiceMessageData(data, answers.continuation());
            if (way == RootGoneAtRun)
                root.reset();
            // The root itself stays, so the lookup gets past that check and stops at the missing
            // area, which is why this row expects a warning and the one with the root gone does
            // not.
            if (way == NoCallsAtRun)
                root->setCallsManager(nullptr);
            // Cancels the lookup while it waits in the queue. The core must not be asked, yet the
            // caller still has to get its one empty answer.
            if (way == PostCancelled)
                markEventsVersionUp();
        }
        QTRY_COMPARE(answers.records.size(), 1);
        // The wait above stops at the first answer; after the drain the count is checked again, so
        // a second answer would be noticed.
        drainCalls(kit);
        QCOMPARE(answers.records.size(), 1);
        QVERIFY(answers.onGuiThread);
        // A failed QCOMPARE leaves the test function, so the record below is dereferenced only
        // when there is one.
        QCOMPARE(answers.records.first().has_value(), way == RecordFound);
        if (way == RecordFound) {
            QCOMPARE(answers.records.first()->id, known.id);
            QCOMPARE(answers.records.first()->messageId, known.messageId);
        }
        const QList<FakeCoreObject::Call> calls = kit.callsManager()->calls();
        QCOMPARE(calls.size(), asksTheCore ? 1 : 0);
        if (asksTheCore) {
            QCOMPARE(calls.first().name, "getCallRecordByServiceMessageData"_s);
            QCOMPARE(calls.first().arguments, QVariantList {data});
        }
        QCOMPARE(log.lines, warnings);
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a source file
// needs its generated code in that same file; without it the meta-object would be undefined at
// link time.
ZORBEL_TEST(TstCallRepository)
#include "tst_call_repository.moc"
