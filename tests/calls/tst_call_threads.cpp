#include "call_rig.h"
#include "core/rtaudio/audio_interfaces.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "test_registry.h"

#include <QMutex>
#include <QMutexLocker>

#include <thread>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallState;

namespace {

// Qt's warnings of every thread while it lives, kept under a lock.
class ThreadWarnings
{
public:
    ThreadWarnings()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler(&ThreadWarnings::handle);
    }
    ~ThreadWarnings()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker locker(&lock_);
        return lines_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (instance_ == nullptr || type == QtDebugMsg || type == QtInfoMsg)
            return;
        QMutexLocker locker(&instance_->lock_);
        instance_->lines_.append(message);
    }
    static inline ThreadWarnings *instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex lock_;
    QStringList lines_;
};

} // namespace

// The core's layout: the call API on its thread, the contexts on theirs, the capture elsewhere.
class TstCallThreads : public QObject
{
    Q_OBJECT

private slots:
    // A context lives on the context thread with its sockets; voice handed in on another thread
    // reaches the relay in order, and a death asked for on a third tells the relay from the
    // context's own thread.
    void contextsKeepToTheirThread()
    {
        const TestAuthority root = TestAuthority::buildRoot();
        if (!root.certificate || !root.key)
            QSKIP("the build's root certificate has no test key");
        TestRelay relay;
        QVERIFY2(relay.start(), qPrintable(relay.errorText()));
        ThreadWarnings warnings;
        CoreThreadPool pool;
        const auto apiThread = pool.thread(CoreThreadPool::CoreExecutionThread);
        const auto contextThread = pool.thread(CoreThreadPool::DirectConnectionThread);
        auto frontend = std::make_shared<FakeFrontendConnection>();
        auto account = std::make_shared<KeyedAccountModel>();
        account->device = root.issue(false, 0xA11CE);
        auto api = std::make_shared<CallApi>(apiThread, contextThread, frontend, account,
                                             std::make_shared<CoreApi::StateDispatcher>(nullptr));
        QVERIFY(api->initialize());
        QSignalSpy created(api.get(), &CallApiInterface::callbackNewCallContextCreated);

        CallRig rig(relay, root);
        rig.registerCall();
        postSyncCall(api.get(), [&] { api->startNewVoiceCall(CallEndPoint(QByteArray::fromHex("bb02"))); });
        QCOMPARE(created.count(), 1);
        const auto context = std::static_pointer_cast<CallContext>(created[0][0].value<CallContextPtr>());
        QCOMPARE(context->thread(), contextThread.get());
        context->markInitialState(false);
        emit frontend->callbackStartCall(rig.definition(true, context->opaque()));
        QVERIFY(!relay.takeEvent(QStringLiteral("login")).isEmpty());
        QVERIFY(CallRig::waitFor([&] { return !context->voiceBlocked(); }));

        // The test thread stands in for the capture thread.
        std::thread capture([&] {
            for (int frame = 0; frame < 60; ++frame) {
                std::vector<short> samples(320, short(frame * 100));
                context->inputProcessor()->processFrame(samples.data(), 320);
            }
        });
        capture.join();
        QVERIFY(CallRig::waitFor([&] {
            return relay.side(CallRig::kCallId, QStringLiteral("caller"))
                       .value(QStringLiteral("voice_headers"))
                       .toArray()
                       .size()
                == 60;
        }));
        const QJsonArray headers
            = relay.side(CallRig::kCallId, QStringLiteral("caller")).value(QStringLiteral("voice_headers")).toArray();
        for (int i = 0; i < headers.size(); ++i)
            QCOMPARE(headers[i].toInt(), 0x8000 | i);

        context->reject(CalledPartyReturnCode::NetworkError);
        QVERIFY(!context->alive());
        QVERIFY(!relay.takeEvent(QStringLiteral("context_died")).isEmpty());
        QVERIFY(frontend->waitForCall(QStringLiteral("sendCallClientError")));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));

        created.clear();
        api->deinitialize();
        // De-initialized a second after its death on its own thread, then released there.
        QVERIFY(CallRig::waitFor([&] { return context.use_count() == 1; }, 3000));
    }
};

ZORBEL_TEST(TstCallThreads)
#include "tst_call_threads.moc"
