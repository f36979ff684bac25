/*
 * Checks how GroupCallApi turns requests into frontend calls and frontend notices into contexts
 * and signals. GroupApiRig joins the API to a fake frontend that records the calls made to it, and
 * the tests emit that frontend's signals themselves to play the server's side. Tests that cause
 * call contexts to be made collect them in the rig, whose destructor ends them before it shuts the
 * API down.
 */
#include "core/api/calls/group_call_api.h"
#include "group_call_rig.h"
#include "test_registry.h"

namespace {

constexpr qint64 kGroupCallApiGroup = 800;

// The members are declared in dependency order, and timers comes first with its own initializer,
// so it is ready when the constructor body hands it to the contexts' timing and it is destroyed
// last.
struct GroupApiRig
{
    GroupApiRig()
        : frontend(std::make_shared<FakeFrontendConnection>())
        , account(std::make_shared<GroupAccountModel>())
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
    {
        account->origin = QStringLiteral("alice");
        GroupCallContextTiming timing;
        timing.timers = timers;
        api = std::make_shared<GroupCallApi>(nullptr, nullptr, frontend, account, dispatcher, nullptr, timing);
        api->initialize();
    }
    // The order matters: the contexts are ended first, then time moves on 2000 ms so that their
    // closing timers can fire, then the rig lets go of them, and only then is the API
    // deinitialized. The last line runs pending deleteLater calls now, while the other members
    // still exist.
    ~GroupApiRig()
    {
        for (const auto &context : contexts)
            context->die(CoreApi::CalledPartyReturnCode::NoError);
        timers->advance(2000);
        contexts.clear();
        api->deinitialize();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int sent(const QString &name) const { return frontend->callCount(name); }

    std::shared_ptr<FakeCallTimers> timers = std::make_shared<FakeCallTimers>();
    std::shared_ptr<FakeFrontendConnection> frontend;
    std::shared_ptr<GroupAccountModel> account;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<GroupCallApi> api;
    // Holds the contexts alive until the destructor has ended them. A test that receives a context
    // has to add it here, or the destructor won't know of it.
    QList<CallContextPtr> contexts;
};

} // namespace

class TstGroupCallApi : public QObject
{
    Q_OBJECT

private slots:
    // Runs after the test's rig is gone and carries out any deletions its destruction has posted,
    // so that none spill into the next test.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void memberRequestsAnsweredOnceEach()
    {
        GroupApiRig rig;
        QSignalSpy members(rig.api.get(), &GroupCallApiInterface::callbackGroupCallActiveMembers);
        // Two equal requests are made on purpose: they must not be merged, and each must go out
        // under a number of its own.
        rig.api->getGroupCallMembers(0x10, kGroupCallApiGroup);
        rig.api->getGroupCallMembers(0x10, kGroupCallApiGroup);
        QVERIFY(QTest::qWaitFor([&] { return rig.sent(QStringLiteral("sendGetGroupCallActiveMembers")) == 2; }));
        const auto requests = rig.frontend->callsNamed(QStringLiteral("sendGetGroupCallActiveMembers"));
        // The first argument of the frontend call is the request's number and the second is the
        // call id.
        const quint64 first = requests.at(0).at(0).toULongLong();
        const quint64 second = requests.at(1).at(0).toULongLong();
        QVERIFY(first != second);
        QCOMPARE(requests.at(0).at(1).toULongLong(), 0x10ULL);

        const QList<QByteArray> hashes {QByteArray("h1"), QByteArray("h2")};
        // Five answers lead to two signals. A request's number is used up by its first answer, so
        // both repeats are dropped, as is 0x1234, which no request used. An empty member list
        // still counts as an answer and is passed on.
        emit rig.frontend->callbackGroupCallActiveMembers(first, 0x10, hashes);
        emit rig.frontend->callbackGroupCallActiveMembers(first, 0x10, hashes);
        emit rig.frontend->callbackGroupCallActiveMembers(0x1234, 0x10, hashes);
        emit rig.frontend->callbackGroupCallActiveMembers(second, 0x10, {});
        emit rig.frontend->callbackGroupCallActiveMembers(second, 0x10, {});
        QCOMPARE(members.size(), 2);
        // The frontend's answer names only the call, 0x10. The group in the signal comes from the
        // request that the number belongs to.
        QCOMPARE(members.at(0).at(0).toLongLong(), kGroupCallApiGroup);
        QCOMPARE(members.at(0).at(1).value<QList<QByteArray>>(), hashes);
        QCOMPARE(members.at(1).at(1).value<QList<QByteArray>>(), QList<QByteArray>());
    }

    void outgoingContextMadeBeforeTheRequest()
    {
        GroupApiRig rig;
        // Minus one marks a handler that never ran, which would otherwise look the same as no
        // request sent.
        int sentAtCreation = -1;
        bool initializedAtCreation = false;
        QObject::connect(rig.api.get(), &CallApiInterface::callbackNewCallContextCreated, rig.api.get(),
                         [&](const CallContextPtr &made) {
                             rig.contexts << made;
                             // The handler runs inside startNewVoiceCall and spins the event loop
                             // for 20 ms. A request already queued by then would go out and be
                             // counted, so a zero shows that the context really comes first.
                             QTest::qWait(20);
                             sentAtCreation = rig.sent(QStringLiteral("sendStartGroupCall"));
                             initializedAtCreation = made->inputProcessor() != nullptr;
                         });
        rig.api->startNewVoiceCall(CallEndPoint(kGroupCallApiGroup));
        QCOMPARE(rig.contexts.size(), 1);
        QCOMPARE(sentAtCreation, 0);
        QVERIFY(initializedAtCreation);
        QVERIFY(QTest::qWaitFor([&] { return rig.sent(QStringLiteral("sendStartGroupCall")) == 1; }));
        const QVariantList request = rig.frontend->lastCall(QStringLiteral("sendStartGroupCall"));
        const auto context = std::dynamic_pointer_cast<GroupCallInitiatorContext>(rig.contexts.first());
        QVERIFY(context);
        // The request carries the context's own opaque value, which ties the two together.
        QCOMPARE(request.at(0).toULongLong(), context->opaque());
        QCOMPARE(request.at(1).toLongLong(), kGroupCallApiGroup);
        QCOMPARE(context->contextType(), CallContextType::Outgoing);
    }

    void incomingContextMadeBeforeItIsAnnounced()
    {
        GroupApiRig rig;
        QStringList order;
        // Both handlers append to one list, so the list shows the order of the two signals. They
        // run within the emit below, so no waiting is needed.
        QObject::connect(rig.api.get(), &CallApiInterface::callbackNewCallContextCreated, rig.api.get(),
                         [&](const CallContextPtr &made) {
                             rig.contexts << made;
                             order << QStringLiteral("created");
                         });
        QSignalSpy incoming(rig.api.get(), &CallApiInterface::callbackIncomingCall);
        QObject::connect(rig.api.get(), &CallApiInterface::callbackIncomingCall, rig.api.get(),
                         [&] { order << QStringLiteral("incoming"); });
        const QDateTime started = QDateTime::fromSecsSinceEpoch(1700000000);
        emit rig.frontend->callbackGroupCallNotify(0x77, kGroupCallApiGroup, QByteArray("init"), started);
        QCOMPARE(order, QStringList({QStringLiteral("created"), QStringLiteral("incoming")}));
        QCOMPARE(rig.contexts.first()->callEndPoint(), CallEndPoint(kGroupCallApiGroup));
        // A context without a call id gives 0 here and fails the comparison.
        QCOMPARE(rig.contexts.first()->callId().value_or(0), 0x77ULL);
        QCOMPARE(rig.contexts.first()->contextType(), CallContextType::Incoming);
        QCOMPARE(incoming.first().at(0).value<CallEndPoint>(), CallEndPoint(kGroupCallApiGroup));
        QCOMPARE(incoming.first().at(1).toULongLong(), 0x77ULL);
    }

    void noticesPassedOn()
    {
        GroupApiRig rig;
        QSignalSpy ended(rig.api.get(), &GroupCallApiInterface::callbackGroupCallEnded);
        QSignalSpy connected(rig.api.get(), &GroupCallApiInterface::callbackGroupCallMemberConnected);
        QSignalSpy left(rig.api.get(), &GroupCallApiInterface::callbackGroupCallMemberDisconnected);
        emit rig.frontend->callbackGroupCallEndNotify(0x77, kGroupCallApiGroup);
        emit rig.frontend->callbackGroupCallMemberConnected(0x77, kGroupCallApiGroup, QByteArray("m"));
        emit rig.frontend->callbackGroupCallMemberDisconnected(0x77, kGroupCallApiGroup, QByteArray("m"));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).toLongLong(), kGroupCallApiGroup);
        // The member notices are passed on with all their arguments in the same order, while for
        // the ended notice only the group is checked.
        QCOMPARE(connected.first(), QVariantList({0x77ULL, kGroupCallApiGroup, QByteArray("m")}));
        QCOMPARE(left.first(), QVariantList({0x77ULL, kGroupCallApiGroup, QByteArray("m")}));
    }

    void internalInfoIsOneCharacter()
    {
        GroupApiRig rig;
        const QString info = rig.api->getVoiceCallInternalInfo();
        // The text is counted in code points because this character lies outside the basic plane
        // and takes two QChars, so size() would give 2.
        QCOMPARE(info.toUcs4(), QVector<uint>({0x1F31A}));
    }
};

ZORBEL_TEST(TstGroupCallApi)
#include "tst_group_call_api.moc"
