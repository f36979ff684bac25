/*
 * Checks the fake core's threading from the caller's side. A call is posted to a fake on the kit's
 * thread, and its answer, set beforehand with tell or kept back with hold until releaseHeld,
 * returns through a delegate to the GUI thread. Signals fired by name with emitCallback take the
 * same way back.
 */
#include "core/utils/async_utils.h"
#include "desktop_test_kit.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QTest>

namespace fake_kit_test {

// The shape of a later area's fake: an interface's signals, recorded slots, one file.
class FakeChatsStandIn : public QObject, public FakeCoreObject
{
    Q_OBJECT

public:
    // QObject is the first base and is already built here, so this can be handed to FakeCoreObject
    // as a QObject.
    FakeChatsStandIn() : FakeCoreObject(this) { }

signals:
    void callbackChatRenamed(qint64 chatId, const QString &name);
};

} // namespace fake_kit_test

using namespace fake_kit_test;

// The fakes run where the real area objects run (a worker thread), and their answers reach the
// desktop as the core's do: a receiver's delegate on the receiver's (GUI) thread, signals queued.
class TstFakeCoreKit : public QObject
{
    Q_OBJECT

private:
    struct Answer
    {
        bool arrived = false;
        // No test expects UnknownError, so an untouched Answer cannot pass for a real one.
        CoreApi::OpenContainerResult result = CoreApi::UnknownError;
        QThread *thread = nullptr;
    };

    // As a service does: the call posted to the area object, the delegate bound to a GUI object.
    static void openContainer(FakeCoreKit &kit, QObject *receiver, Answer &answer)
    {
        // The answer is captured by reference and must outlive the delivery. It is written on the
        // receiver's thread, the one that reads it, so no lock is needed.
        const CoreApi::OpenContainerDelegate delegate(receiver, [&answer](CoreApi::OpenContainerResult result) {
            answer = {true, result, QThread::currentThread()};
        });
        auto manager = kit.containerManager();
        // The lambda keeps its own copies of the pointer and the delegate, since it may run after
        // this function has returned.
        postCall(manager.get(), [manager, delegate] { manager->openContainer(QStringLiteral("secret"), delegate); });
    }

private slots:
    void toldAnswerReachesTheGuiThread()
    {
        FakeCoreKit kit;
        QObject receiver;
        Answer answer;
        kit.containerManager()->tell(QStringLiteral("openContainer"), {QVariant::fromValue(CoreApi::WrongPass)});
        openContainer(kit, &receiver, answer);
        QTRY_VERIFY(answer.arrived);
        QCOMPARE(answer.result, CoreApi::WrongPass);
        QCOMPARE(answer.thread, QCoreApplication::instance()->thread());
        QCOMPARE(kit.containerManager()->thread(), kit.thread());
        const auto calls = kit.containerManager()->calls(QStringLiteral("openContainer"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments, QVariantList {QStringLiteral("secret")});
    }

    void heldAnswerWaitsForRelease()
    {
        FakeCoreKit kit;
        QObject receiver;
        Answer answer;
        kit.containerManager()->hold(QStringLiteral("openContainer"));
        openContainer(kit, &receiver, answer);
        // Waiting for the call to reach the fake gives the check below its meaning: before that,
        // no answer could have arrived anyway.
        QTRY_COMPARE(kit.containerManager()->callCount(QStringLiteral("openContainer")), 1);
        QCoreApplication::processEvents();
        QVERIFY(!answer.arrived);
        QCOMPARE(
            kit.containerManager()->releaseHeld(QStringLiteral("openContainer"), {QVariant::fromValue(CoreApi::Ok)}),
            1);
        QTRY_VERIFY(answer.arrived);
        QCOMPARE(answer.result, CoreApi::Ok);
    }

    void callbackSignalReachesTheGuiThreadQueued()
    {
        FakeCoreKit kit;
        auto chats = kit.fake<FakeChatsStandIn>();
        QCOMPARE(chats->thread(), kit.thread());
        QCOMPARE(kit.fake<FakeChatsStandIn>(), chats);
        QObject receiver;
        qint64 chatId = 0;
        QString name;
        QThread *thread = nullptr;
        connect(chats.get(), &FakeChatsStandIn::callbackChatRenamed, &receiver, [&](qint64 id, const QString &text) {
            chatId = id;
            name = text;
            thread = QThread::currentThread();
        });
        // One argument for a signal with two: the emit is refused and returns false.
        QVERIFY(!chats->emitCallback("callbackChatRenamed", {1}));
        // This id is 2^53 + 1, which a double cannot hold, so it arrives intact only if it travels
        // as a 64-bit integer.
        QVERIFY(chats->emitCallback("callbackChatRenamed", {qint64(9007199254740993LL), QStringLiteral("Team")}));
        QTRY_COMPARE(chatId, qint64(9007199254740993LL));
        QCOMPARE(name, QStringLiteral("Team"));
        QCOMPARE(thread, QCoreApplication::instance()->thread());
    }
};

ZORBEL_TEST(TstFakeCoreKit)
#include "tst_fake_core_kit.moc"
