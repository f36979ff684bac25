#include "fake_core_kit.h"
#include "repositories/core_side.h"
#include "test_registry.h"
#include "worker_gate.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace core_side_test {

using Chats = CoreApi::ChatsGeneratedInterface;

// The smallest repository: its token, ended first in its destructor, and its CoreSide.
class Owner : public QObject
{
public:
    explicit Owner(std::shared_ptr<CoreApi::ApiGeneratedInterface> root)
        : core(std::move(root), lifetime.share(), this, "Owner")
    { }
    ~Owner() override { lifetime.end(); }

    LifetimeToken lifetime;
    const CoreSide<Owner> core;
};

// What the reads and applies saw. The reads write on the worker; the test looks after a settle.
struct Trace
{
    std::atomic<int> reads {0};
    std::atomic<QThread *> readThread {nullptr};
    std::atomic<Chats *> area {nullptr};
    QList<int> applied;
    QThread *applyThread = nullptr;

    // Answers the value, or nothing when it is 0.
    auto read(int answer)
    {
        return [this, answer](Chats *chats) {
            ++reads;
            readThread = QThread::currentThread();
            area = chats;
            return answer != 0 ? std::make_optional(answer) : std::nullopt;
        };
    }
    auto apply()
    {
        return [this](Owner &, int value) {
            applied << value;
            applyThread = QThread::currentThread();
        };
    }
};

// Until the kit's worker is idle and what it posted here has been delivered.
void settle(FakeCoreKit &kit)
{
    kit.settle();
    QCoreApplication::sendPostedEvents();
}

enum Way { Requested, ReadInAnEvent };

// A read and apply by a request from this thread, or by a slot of a core event on the worker.
void start(FakeCoreKit &kit, Owner &owner, Way way, Trace &trace, int answer)
{
    if (way == Requested) {
        QVERIFY(owner.core.request(CoreAreas::chats, trace.read(answer), trace.apply()));
        return;
    }
    const std::shared_ptr<FakeChatsManager> chats = kit.chatsManager();
    // The event's sender is its context, as for the repositories' direct slots: the guard alone
    // keeps the slot off the owner once it is gone.
    QObject::connect(chats.get(), &Chats::callbackChatMuteChanged, chats.get(),
                     owner.core.guard([&owner, &trace, answer](qlonglong) {
                         owner.core.readNow(CoreAreas::chats, trace.read(answer), trace.apply());
                     }),
                     Qt::DirectConnection);
    QVERIFY(chats->emitCallback("callbackChatMuteChanged", {qint64(5)}));
}

} // namespace core_side_test

Q_DECLARE_METATYPE(core_side_test::Way)

using namespace core_side_test;

// The one round trip of every repository, over the fake core: the read on the core's thread, the
// apply on the GUI thread while the repository lives, nothing at all without the root.
class TstCoreSide : public QObject
{
    Q_OBJECT

private slots:
    void readThereAppliedHere_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<bool>("withArea");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("applied");
        QTest::newRow("requested") << Requested << true << 7 << QList<int> {7};
        QTest::newRow("read in an event") << ReadInAnEvent << true << 7 << QList<int> {7};
        // The read answers for a root without the area, so that whoever waits hears.
        QTest::newRow("no area") << Requested << false << 8 << QList<int> {8};
        // An empty optional: nothing is posted back.
        QTest::newRow("nothing to answer") << Requested << true << 0 << QList<int> {};
    }

    void readThereAppliedHere()
    {
        QFETCH(Way, way);
        QFETCH(bool, withArea);
        QFETCH(int, answer);
        QFETCH(QList<int>, applied);
        FakeCoreKit kit;
        if (!withArea)
            kit.apiRoot()->setChatsManager(nullptr);
        Owner owner(kit.apiRoot());
        Trace trace;
        start(kit, owner, way, trace, answer);
        QTRY_COMPARE(trace.reads.load(), 1);
        settle(kit);
        QCOMPARE(trace.readThread.load(), kit.thread());
        QCOMPARE(trace.area.load(), withArea ? static_cast<Chats *>(kit.chatsManager().get()) : nullptr);
        QCOMPARE(trace.applied, applied);
        if (!applied.isEmpty())
            QCOMPARE(trace.applyThread, qApp->thread());
    }

    // The owner goes while the worker is busy. A request's read still runs (the core knows nothing
    // of the owner), but nothing is posted to the ended owner; an event's slot does not run at all.
    void noApplyAfterTheOwnersEnd_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("reads");
        QTest::newRow("requested") << Requested << 1;
        QTest::newRow("read in an event") << ReadInAnEvent << 0;
    }

    void noApplyAfterTheOwnersEnd()
    {
        QFETCH(Way, way);
        QFETCH(int, reads);
        FakeCoreKit kit;
        auto owner = std::make_unique<Owner>(kit.apiRoot());
        Trace trace;
        {
            WorkerGate gate(kit);
            start(kit, *owner, way, trace, 7);
            owner.reset();
        }
        settle(kit);
        QCOMPARE(trace.reads.load(), reads);
        QVERIFY(trace.applied.isEmpty());
    }

    void nothingRunsWithoutTheRoot_data()
    {
        QTest::addColumn<bool>("goneBeforeTheRequest");
        QTest::newRow("gone before the request") << true;
        QTest::newRow("gone while the request waits") << false;
    }

    void nothingRunsWithoutTheRoot()
    {
        QFETCH(bool, goneBeforeTheRequest);
        FakeCoreKit kit;
        // A root of its own on the kit's worker, released as the core releases its own: its object
        // goes later on its thread, after the request posted to it.
        auto *made = new FakeApiRoot;
        made->setChatsManager(kit.chatsManager());
        made->moveToThread(kit.thread());
        std::shared_ptr<FakeApiRoot> root(made, [](QObject *doomed) { doomed->deleteLater(); });
        Owner owner(root);
        Trace trace;
        {
            WorkerGate gate(kit);
            if (goneBeforeTheRequest)
                root.reset();
            QCOMPARE(owner.core.request(CoreAreas::chats, trace.read(7), trace.apply()), !goneBeforeTheRequest);
            root.reset();
        }
        settle(kit);
        QCOMPARE(trace.reads.load(), 0);
        QVERIFY(trace.applied.isEmpty());
        QVERIFY(!owner.core.reach(CoreAreas::chats));
    }
};

ZORBEL_TEST(TstCoreSide)
#include "tst_core_side.moc"
