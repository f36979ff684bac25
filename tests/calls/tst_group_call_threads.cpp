#include "core/api/calls/group_call_api.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "group_call_rig.h"
#include "log_capture.h"
#include "test_registry.h"

using CoreApi::CalledPartyReturnCode;

namespace {

constexpr qint64 kGroupCallThreadsGroup = 710;
constexpr quint64 kGroupCallThreadsCallId = 0x2900;

} // namespace

// The core's layout for a group call: the group call API on its thread, the context with its
// relay tunnel on the context thread. Hang-up and death come from whichever thread asks.
class TstGroupCallThreads : public QObject
{
    Q_OBJECT

    GroupRelayProcess relay_;

private slots:
    void initTestCase() { QVERIFY2(relay_.start(), qPrintable(relay_.errorText())); }

    // A death asked for on another thread tells the relay, over the tunnel, from the context's
    // own thread: the socket is never touched from the asking one.
    void aDeathOnAnotherThreadReachesTheRelayFromTheContextsThread()
    {
        QVERIFY(relay_.configure());
        const GroupCallServerKeysParams keys = relay_.registerCall(kGroupCallThreadsCallId);
        CoreThreadPool pool;
        const auto apiThread = pool.thread(CoreThreadPool::CoreExecutionThread);
        const auto contextThread = pool.thread(CoreThreadPool::DirectConnectionThread);
        auto frontend = std::make_shared<FakeFrontendConnection>();
        auto account = std::make_shared<GroupAccountModel>();
        account->origin = QStringLiteral("alice");
        auto api = std::make_shared<GroupCallApi>(apiThread, contextThread, frontend, account,
                                                  std::make_shared<CoreApi::StateDispatcher>(nullptr), nullptr,
                                                  GroupCallContextTiming());
        QVERIFY(api->initialize());
        QSignalSpy created(api.get(), &CallApiInterface::callbackNewCallContextCreated);
        postSyncCall(api.get(), [&] { api->startNewVoiceCall(CallEndPoint(kGroupCallThreadsGroup)); });
        QCOMPARE(created.count(), 1);
        const auto context = std::static_pointer_cast<GroupCallInitiatorContext>(created[0][0].value<CallContextPtr>());
        QCOMPARE(context->thread(), contextThread.get());

        emit frontend->callbackStartGroupCallResult(context->opaque(), 0, kGroupCallThreadsGroup);
        emit frontend->callbackGroupCallInitiatorNotify(kGroupCallThreadsCallId, kGroupCallThreadsGroup,
                                                        QDateTime::currentDateTimeUtc());
        QVERIFY(frontend->waitForCall(QStringLiteral("sendGetGroupCallServerKeys")));
        emit frontend->callbackGroupCallServerKeys(keys);
        const int member = relay_.takeLogin();
        QVERIFY(member != 0);
        // The UDP test follows the login's answer: the tunnel's cipher is up.
        QVERIFY(QTest::qWaitFor([&] { return relay_.udpTests(member) >= 1; }, 5000));

        {
            // Qt's own warnings only; the core's categories stay quiet.
            LogCapture warnings(QStringLiteral("c.*=false"));
            context->die(CalledPartyReturnCode::NoError);
            const QJsonObject left = relay_.takeEvent(QStringLiteral("left"));
            QCOMPARE(left.value(QStringLiteral("member")).toInt(), member);
            QCOMPARE(left.value(QStringLiteral("why")).toString(), QStringLiteral("context_died"));
            QVERIFY2(warnings.lines.isEmpty(), qPrintable(warnings.lines.join(QLatin1Char('\n'))));
        }

        created.clear();
        api->deinitialize();
        // De-initialized a second after its death on its own thread, then released there.
        QVERIFY(QTest::qWaitFor([&] { return context.use_count() == 1; }, 5000));
    }
};

ZORBEL_TEST(TstGroupCallThreads)
#include "tst_group_call_threads.moc"
