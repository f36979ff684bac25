#include "base/core_post.h"
#include "fake_core_kit.h"
#include "test_registry.h"
#include "worker_gate.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace core_post_test {

enum Ending {
    Answered,
    NoAreaNow,
    AreaGoneThere,
    AreaOfAnotherThread,
    PostedToAnObjectGone,
    CancelledAtAStop,
    HandedOver,
    HandedOverNeverAnswered,
    ReceiverGone,
};

// An area of the kit's worker, released there as the core releases its own.
std::shared_ptr<QObject> workerArea(FakeCoreKit &kit)
{
    auto *made = new QObject;
    made->moveToThread(kit.thread());
    return std::shared_ptr<QObject>(made, [](QObject *doomed) { doomed->deleteLater(); });
}

} // namespace core_post_test

Q_DECLARE_METATYPE(core_post_test::Ending)

using namespace core_post_test;

// The one way to an area of the core, over the fake core's worker: the work runs there on the area
// found again, and whoever asked hears exactly once, on its own thread; with the neutral value
// whenever the work cannot run, and not at all once the receiver is gone.
class TstCorePost : public QObject
{
    Q_OBJECT

private slots:
    void everyPostIsAnsweredOnce_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("answered") << Answered << true << 1 << QList<int> {7};
        QTest::newRow("no area now") << NoAreaNow << false << 0 << QList<int> {0};
        QTest::newRow("the area gone there") << AreaGoneThere << true << 0 << QList<int> {0};
        QTest::newRow("an area of another thread there") << AreaOfAnotherThread << true << 0 << QList<int> {0};
        QTest::newRow("the object posted to gone first") << PostedToAnObjectGone << true << 0 << QList<int> {0};
        QTest::newRow("cancelled at a stop") << CancelledAtAStop << true << 0 << QList<int> {0};
        QTest::newRow("handed over, the core answers") << HandedOver << true << 1 << QList<int> {9};
        // The core answers from then on: a request it drops is its own to answer.
        QTest::newRow("handed over, the core never answers") << HandedOverNeverAnswered << true << 1 << QList<int> {};
        QTest::newRow("the receiver gone") << ReceiverGone << true << 1 << QList<int> {};
    }

    void everyPostIsAnsweredOnce()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, posted);
        QFETCH(int, runs);
        QFETCH(QList<int>, answers);
        FakeCoreKit kit;
        const std::shared_ptr<QObject> area = workerArea(kit);
        // An object of this thread: the area found there for AreaOfAnotherThread, the object
        // posted to for PostedToAnObjectGone.
        auto *local = new QObject;
        std::shared_ptr<QObject> now = ending == NoAreaNow ? nullptr : area;
        std::shared_ptr<QObject> there = area;
        if (ending == AreaGoneThere)
            there = nullptr;
        if (ending == AreaOfAnotherThread)
            there = std::shared_ptr<QObject>(local, [](QObject *) {});
        if (ending == PostedToAnObjectGone)
            now = std::shared_ptr<QObject>(local, [](QObject *) {});
        // Given now at the call, then there when the work runs.
        std::atomic<int> finds {0};
        const CorePost::Finder<QObject> find = [&] { return finds++ == 0 ? now : there; };

        auto receiver = std::make_unique<QObject>();
        QList<int> heard;
        QList<QThread *> heardOn;
        const Delegate<int> answer(receiver.get(), [&](int value) {
            heard << value;
            heardOn << QThread::currentThread();
        });
        std::atomic<int> ran {0};
        const auto work = [&ran, ending](QObject &reached, const auto &once) {
            ++ran;
            if (ending == HandedOver) {
                const Delegate<int> handed = once.handOver();
                postCall(&reached, [handed] { handed(9); });
            } else if (ending == HandedOverNeverAnswered) {
                once.handOver();
            } else {
                once(7);
            }
        };
        {
            WorkerGate gate(kit);
            QCOMPARE(CorePost::toArea(find, work, OnceAnswer(answer, 0)), posted);
            if (ending == PostedToAnObjectGone) {
                delete local;
                local = nullptr;
            }
            if (ending == CancelledAtAStop)
                markEventsVersionUp();
            if (ending == ReceiverGone)
                receiver.reset();
        }
        kit.settle();
        QCoreApplication::processEvents();
        kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(heard, answers);
        QCOMPARE(ran.load(), runs);
        for (QThread *thread : qAsConst(heardOn))
            QCOMPARE(thread, qApp->thread());
        delete local;
    }

    // An answer given twice, by the work and again, is heard once; so is the neutral one after it,
    // and the neutral one after a hand-over.
    void onlyTheFirstAnswerIsHeard()
    {
        QList<int> heard;
        const auto record = [&heard](int value) { heard << value; };
        {
            const OnceAnswer answer(std::function<void(int)>(record), 0);
            answer(3);
            answer(4);
            answer.neutral();
        }
        {
            const OnceAnswer answer(std::function<void(int)>(record), 0);
            answer.handOver()(5);
            answer.neutral();
            QVERIFY(!answer.handOver());
        }
        {
            const OnceAnswer answer(std::function<void(int)>(record), 0);
            const OnceAnswer copy = answer;
        }
        QCOMPARE(heard, (QList<int> {3, 5, 0}));
    }
};

ZORBEL_TEST(TstCorePost)
#include "tst_core_post.moc"
