/*
 * Checks a dispatcher that keeps the core's state as one word of bits and broadcasts a snapshot
 * with the previous and the new word when a call changes it. The tests change bits through named
 * setters, setState() or setNewValue(), then read the result from getCurrentState() or from the
 * snapshots. Some named setters also clear related bits, while setState() touches just the bit it
 * is given. Snapshots are gathered over a direct connection behind a lock, or over a queued one
 * when the crossing between threads is itself the subject.
 */
#include "core/state_dispatcher.h"
#include "core/utils/corethread.h"
#include "test_registry.h"

#include <QtTest>

#include <thread>
#include <vector>

using CoreApi::State;
using CoreApi::StateDispatcher;

namespace {

using StatePointer = std::shared_ptr<CoreApi::CoreStateGeneratedInterface>;

// The cast is unchecked and relies on the dispatcher handing out State objects behind the
// interface. The reference borrows from the shared pointer, so it must not be kept longer than the
// pointer lives.
const State &asState(const StatePointer &pointer)
{
    return *static_cast<const State *>(pointer.get());
}

constexpr quint32 bit(int number)
{
    // The unsigned 1 keeps a shift by 31 well defined; number must lie in 0 to 31. For example,
    // bit(3) is 8.
    return 1u << number;
}

// Collects every broadcast snapshot, from whichever thread emitted it.
class SnapshotCollector : public QObject
{
public:
    explicit SnapshotCollector(StateDispatcher &dispatcher)
    {
        // A direct connection runs the lambda in the emitting thread, inside the setter call. The
        // snapshot is thus already in the list when the setter returns, and no event loop is
        // needed.
        connect(
            &dispatcher, &StateDispatcher::callbackStateChanged, this,
            [this](const StatePointer &state) {
                QMutexLocker locker(&lock_);
                snapshots_.append(state);
            },
            Qt::DirectConnection);
    }

    QList<StatePointer> snapshots()
    {
        // The copy is made under the lock, so the caller can walk it while other threads go on
        // appending.
        QMutexLocker locker(&lock_);
        return snapshots_;
    }

private:
    QMutex lock_;
    QList<StatePointer> snapshots_;
};

} // namespace

class TstStateDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void newDispatcherIsStopped()
    {
        StateDispatcher dispatcher(nullptr);
        const auto current = dispatcher.getCurrentState();
        QVERIFY(current->isCoreStoppedState());
        QCOMPARE(asState(current).current(), bit(State::CoreStopped));
        QCOMPARE(asState(current).toString(), QString());
        // Runs over the whole 32-bit word. Where nothing changed, hasChanged() returns false and
        // must leave the caller's string as it was.
        for (int number = 0; number < 32; ++number) {
            QString untouched = QStringLiteral("untouched");
            QVERIFY(!asState(current).hasChanged(number, untouched));
            QCOMPARE(untouched, QStringLiteral("untouched"));
        }
    }

    void changesAndTheirSnapshots_data()
    {
        QTest::addColumn<quint32>("start");
        // The case number in the switch of the test below; a new row needs a case there.
        QTest::addColumn<int>("call");
        QTest::addColumn<quint32>("expected");
        QTest::addColumn<QString>("text");
        const quint32 stopped = bit(State::CoreStopped);
        QTest::newRow("ringing on") << stopped << 0 << (stopped | bit(State::Ringing))
                                    << QStringLiteral("#CORE_STATE_CHANGED Ringing true");
        // Three bits change at once: Ringing (2) and RingPushRecieved (22) are cleared and
        // CallInProcess (5) is set. The text names one change only, and in each of these rows it
        // is the lowest changed bit, here Ringing.
        QTest::newRow("call in process while ringing")
            << (stopped | bit(State::Ringing) | bit(State::RingPushRecieved)) << 1
            << (stopped | bit(State::CallInProcess)) << QStringLiteral("#CORE_STATE_CHANGED Ringing false");
        // Going online clears ConnectingToFrontend, but going offline, in the next row, leaves it
        // set.
        QTest::newRow("online while connecting")
            << (stopped | bit(State::ConnectingToFrontend)) << 2 << (stopped | bit(State::Online))
            << QStringLiteral("#CORE_STATE_CHANGED ConnectingToFrontend false");
        QTest::newRow("offline keeps connecting")
            << (stopped | bit(State::Online) | bit(State::ConnectingToFrontend)) << 3
            << (stopped | bit(State::ConnectingToFrontend)) << QStringLiteral("#CORE_STATE_CHANGED Online false");
        QTest::newRow("locked by pin closes the container")
            << (stopped | bit(State::ContainerOpen)) << 4 << (stopped | bit(State::ContainerLockedByPin))
            << QStringLiteral("#CORE_STATE_CHANGED ContainerOpen false");
        // setCoreStoppedState() adds its bit without clearing CoreIsStarting, so both remain.
        // setCoreIsStartingState(), in the next row, does clear CoreStopped.
        QTest::newRow("stopped out of turn leaves two lifecycle bits")
            << bit(State::CoreIsStarting) << 5 << (bit(State::CoreIsStarting) | stopped)
            << QStringLiteral("#CORE_STATE_CHANGED CoreStopped true");
        QTest::newRow("whole lifecycle step")
            << stopped << 6 << bit(State::CoreIsStarting) << QStringLiteral("#CORE_STATE_CHANGED CoreIsStarting true");
        QTest::newRow("importing, the last bit") << stopped << 7 << (stopped | bit(State::ImportingAccountData))
                                                 << QStringLiteral("#CORE_STATE_CHANGED ImportingAccountData true");
        QTest::newRow("ring push, printed as spelled") << stopped << 8 << (stopped | bit(State::RingPushRecieved))
                                                       << QStringLiteral("#CORE_STATE_CHANGED RingPushRecieved true");
    }

    void changesAndTheirSnapshots()
    {
        QFETCH(quint32, start);
        QFETCH(int, call);
        QFETCH(quint32, expected);
        QFETCH(QString, text);
        StateDispatcher dispatcher(nullptr);
        // The first argument holds the bits to set and the second those to clear. Passing the
        // complement makes the word exactly start, whatever it held before.
        dispatcher.setNewValue(start, ~start);
        // Connected after the preparation, so that only the change made by the call under test is
        // collected.
        SnapshotCollector collector(dispatcher);
        switch (call) {
        case 0:
            dispatcher.setRingingState(true);
            break;
        case 1:
            dispatcher.setCallInProcessState(true);
            break;
        case 2:
            dispatcher.setOnlineState(true);
            break;
        case 3:
            dispatcher.setOnlineState(false);
            break;
        case 4:
            dispatcher.setContainerLockedByPinState();
            break;
        case 5:
            dispatcher.setCoreStoppedState();
            break;
        case 6:
            dispatcher.setCoreIsStartingState();
            break;
        case 7:
            dispatcher.setImportingAccountData(true);
            break;
        case 8:
            dispatcher.setRingPushRecievedState(true);
            break;
        }
        const auto snapshots = collector.snapshots();
        // One call gives one broadcast however many bits it changes. The check also returns before
        // first() could be called on an empty list.
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(asState(snapshots.first()).previous(), start);
        QCOMPARE(asState(snapshots.first()).current(), expected);
        QCOMPARE(asState(snapshots.first()).toString(), text);
        QCOMPARE(asState(dispatcher.getCurrentState()).current(), expected);
    }

    void queriesFollowTheirBits()
    {
        using Query = bool (CoreApi::CoreStateGeneratedInterface::*)() const;
        // The position in this table is the bit number the query must answer to, so a new bit
        // needs its query at the same place. An entry left out at the end would be a null member
        // pointer, which the loop below would call.
        const Query queries[State::BitCount] = {
            &CoreApi::CoreStateGeneratedInterface::isConnectingToFrontendState,
            &CoreApi::CoreStateGeneratedInterface::isOnlineState,
            &CoreApi::CoreStateGeneratedInterface::isRingingState,
            &CoreApi::CoreStateGeneratedInterface::isStartingNewCallState,
            &CoreApi::CoreStateGeneratedInterface::isStartingNewGroupCallState,
            &CoreApi::CoreStateGeneratedInterface::isCallInProcessState,
            &CoreApi::CoreStateGeneratedInterface::isSendingMessagesState,
            &CoreApi::CoreStateGeneratedInterface::isSendingFilesState,
            &CoreApi::CoreStateGeneratedInterface::isReceivingMessagesState,
            &CoreApi::CoreStateGeneratedInterface::isReceivingFilesState,
            &CoreApi::CoreStateGeneratedInterface::isPlayingAudioMsgState,
            &CoreApi::CoreStateGeneratedInterface::isRecordingAudioMsgState,
            &CoreApi::CoreStateGeneratedInterface::isContainerOpenState,
            &CoreApi::CoreStateGeneratedInterface::isContainerLockedByPinState,
            &CoreApi::CoreStateGeneratedInterface::isCoreIsStartingState,
            &CoreApi::CoreStateGeneratedInterface::isCoreStartedState,
            &CoreApi::CoreStateGeneratedInterface::isCoreIsStoppingState,
            &CoreApi::CoreStateGeneratedInterface::isCoreStoppedState,
            &CoreApi::CoreStateGeneratedInterface::isFetchingContactDataState,
            &CoreApi::CoreStateGeneratedInterface::isFetchingGroupsDataState,
            &CoreApi::CoreStateGeneratedInterface::isWritingContainerFile,
            &CoreApi::CoreStateGeneratedInterface::isToneIsPlayingState,
            &CoreApi::CoreStateGeneratedInterface::isRingPushReceivedState,
            &CoreApi::CoreStateGeneratedInterface::isApplicationInBackgroundState,
            &CoreApi::CoreStateGeneratedInterface::isImportingAccountData,
        };
        for (int number = 0; number < State::BitCount; ++number) {
            // Only this bit is set and the previous word is 0, so exactly one change is seen. With
            // number 2, just queries[2] may answer true; a query wired to a wrong bit fails in two
            // rounds.
            const State state(bit(number), 0);
            for (int query = 0; query < State::BitCount; ++query)
                QCOMPARE((state.*queries[query])(), query == number);
            QString value;
            QVERIFY(state.hasChanged(number, value));
            QCOMPARE(value, QStringLiteral("true"));
            QCOMPARE(state.toString(), QStringLiteral("#CORE_STATE_CHANGED %1 true").arg(State::bitName(number)));
        }
    }

    void nothingIsBroadcastWithoutAChange()
    {
        StateDispatcher dispatcher(nullptr);
        SnapshotCollector collector(dispatcher);
        // Only this call changes the word. The second finds Ringing set already, Online is already
        // clear, CoreStopped is set from the start, and two zero masks touch nothing, which leaves
        // one snapshot.
        dispatcher.setRingingState(true);
        dispatcher.setRingingState(true);
        dispatcher.setOnlineState(false);
        dispatcher.setCoreStoppedState();
        dispatcher.setNewValue(0, 0);
        QCOMPARE(collector.snapshots().size(), 1);
    }

    void settersLogTheChangeLine()
    {
        StateDispatcher dispatcher(nullptr);
        dispatcher.setObjectName(QStringLiteral("stateDispatcher"));
        // The line is logged at debug level, so its category is switched on for this test.
        QLoggingCategory::setFilterRules(QStringLiteral("c.state.*=true"));
        // Has to be announced before the setter runs; the test fails if the message does not come.
        // The inner quotes appear because QDebug prints a QString quoted.
        QTest::ignoreMessage(QtDebugMsg, "\"stateDispatcher\" \"#CORE_STATE_CHANGED Ringing true\"");
        dispatcher.setRingingState(true);
        QLoggingCategory::setFilterRules(QString());
    }

    void concurrentSettersLoseNoChange()
    {
        constexpr int kThreads = 8;
        // Must be even: step 0 sets the bit, step 1 clears it, and step 1999 clears it for the
        // last time, so each thread leaves its bit as it found it.
        constexpr int kToggles = 2000;
        StateDispatcher dispatcher(nullptr);
        SnapshotCollector collector(dispatcher);
        std::vector<std::thread> threads;
        // Each thread owns one bit and toggles it an even number of times.
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&dispatcher, t] {
                // The bits are distinct but share one word, so an unguarded read, change and write
                // in one thread could undo the change of another. The count below also needs
                // setState() to leave other bits alone, although the range takes in ContainerOpen
                // and ContainerLockedByPin, which the pin setter ties together.
                for (int i = 0; i < kToggles; ++i)
                    dispatcher.setState(State::SendingMessages + t, i % 2 == 0);
            });
        }
        for (auto &thread : threads)
            thread.join();
        // Every toggle is a real change, so 8 * 2000 = 16000 snapshots are due. A lost update
        // would leave a bit set or turn a later toggle into a silent no-op.
        QCOMPARE(collector.snapshots().size(), kThreads * kToggles);
        QCOMPARE(asState(dispatcher.getCurrentState()).current(), bit(State::CoreStopped));
        for (const auto &snapshot : collector.snapshots()) {
            // The exclusive or leaves the bits that differ; zero would mean a broadcast without a
            // change.
            const quint32 changed = asState(snapshot).current() ^ asState(snapshot).previous();
            QVERIFY(changed != 0);
        }
    }

    void snapshotsCrossThreads()
    {
        CoreThreadPool pool;
        auto thread = pool.thread(CoreThreadPool::CoreExecutionThread);
        StateDispatcher dispatcher(thread);
        // The dispatcher lives in the thread it was given, not in the one that built it.
        QCOMPARE(dispatcher.thread(), static_cast<QThread *>(thread.get()));
        QList<StatePointer> received;
        // With a queued connection the lambda runs in the test's thread once its events are
        // processed, which QTRY_COMPARE does while it waits. That is why the list needs no lock
        // here.
        connect(
            &dispatcher, &StateDispatcher::callbackStateChanged, this,
            [&received](const StatePointer &state) { received.append(state); }, Qt::QueuedConnection);
        dispatcher.setSendingFilesState(true);
        QTRY_COMPARE(received.size(), 1);
        QVERIFY(received.first()->isSendingFilesState());
        // Queued arguments are copied by Qt's meta type system, so the type has to be registered,
        // and under this spelling without the namespace.
        QVERIFY(QMetaType::type("std::shared_ptr<CoreStateGeneratedInterface>") != QMetaType::UnknownType);
        // Gives up the test's own reference to the thread before the locals go, the dispatcher
        // ahead of the pool.
        thread.reset();
    }

    void operationDescriptionIsKept()
    {
        StateDispatcher dispatcher(nullptr);
        // QString treats null and empty as equal in a comparison, so either passes as no
        // description yet.
        QCOMPARE(dispatcher.getOperationDescription(), QString());
        dispatcher.setOperationDescription(QStringLiteral("importing"));
        QCOMPARE(dispatcher.getOperationDescription(), QStringLiteral("importing"));
    }
};

ZORBEL_TEST(TstStateDispatcher)
#include "tst_state_dispatcher.moc"
