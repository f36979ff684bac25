/*
 * Runs the service-info controller on the core's execution thread and checks what comes out: calls
 * on the model, the emergency-stop report and relayed signals. The core, its thread and its open
 * container are shared by the tests, while init() builds a new recording model, dispatcher and
 * controller for each one. A test moves the controller to background or foreground through move(),
 * which enters the core thread, then reads the model's counters and the critical log lines
 * gathered by the tap. Those lines sit in static storage and are cleared before each test, and
 * controllers are released on the core thread.
 */
#include "service_core_fixture.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/service_info_controller.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/service_info/service_info_model_interface.h"
#include "core/state_dispatcher.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using CoreApi::OnlineStatus;
using zorbel::test::ServiceCoreFixture;

namespace {

// Emergency-stop interval for the controllers under test. The checks derive from it: a
// half-interval wait is 200 ms, the earliest accepted report is at 360 ms and the wait for a
// report gives up after 4000 ms.
constexpr int kIntervalMs = 400;

// A service-info model that answers what the test sets and notes the thread of every call.
class RecordingServiceInfoModel : public ServiceInfoModelInterface
{
public:
    RecordingServiceInfoModel() : ServiceInfoModelInterface(true) { }

    void requestSaveAppleVoipToken(const QByteArray &, qint64) override { note(); }
    void requestSaveTokenV2(const QByteArray &token, CoreApi::PushTokenType) override
    {
        note();
        savedToken = token;
    }
    // The comma operator runs note() first, so the call's thread is recorded before the counter
    // moves. The getters below use the same form to record and then return a value.
    void didEnterBackground() override { note(), ++backgrounds; }
    void didEnterForeground() override { note(), ++foregrounds; }
    QString pinCode() override { return note(), QString(); }
    bool setPinCode(const QString &) override { return note(), answer; }
    bool checkPinCode(const QString &) override { return note(), answer; }
    bool isPinInstalled() override { return note(), answer; }
    bool setBiometricKey(const QString &) override { return note(), answer; }
    bool isBiometricKeyInstalled() override { return note(), answer; }
    QString getBiometricKey() override { return note(), QString(); }
    bool getTestMark() override { return note(), answer; }
    QString getServerTextMark() override { return note(), QStringLiteral("mark"); }
    void setIosXCodeVersion(bool) override { note(); }
    void addAnalyticsEvent(CoreApi::AnalyticsEventType, const QString &, const QString &) override { note(); }

    // Hands out a copy taken under the lock, so the caller can walk the list while another thread
    // appends to it.
    QList<QThread *> threads() const
    {
        QMutexLocker locker(&lock_);
        return threads_;
    }

    // The boolean operations all return this one value, so a test can flip it to see that the
    // controller passes on the model's answer. Unlike threads_ it has no lock, and tests change it
    // only between calls.
    bool answer = true;
    QByteArray savedToken;
    int backgrounds = 0;
    int foregrounds = 0;

private:
    // Records the thread the model method runs on, not the one that asked the controller, which is
    // how a missing thread hop would show up.
    void note()
    {
        QMutexLocker locker(&lock_);
        threads_.append(QThread::currentThread());
    }
    mutable QMutex lock_;
    QList<QThread *> threads_;
};

// The critical lines of the service-info category, from whatever thread writes them.
class CriticalTap
{
public:
    // The core's log rules may keep the category quiet; the tap hears it whatever they say.
    CriticalTap() : wasEnabled_(lcServiceInfoController().isCriticalEnabled())
    {
        category().setEnabled(QtCriticalMsg, true);
        // The handler that was active is kept so the destructor can put it back. The category is
        // enabled first, because a disabled category produces no message for a handler to see.
        previous_ = qInstallMessageHandler(&CriticalTap::handle);
    }
    // Undoes the constructor in reverse: the old handler comes back before the category returns to
    // its earlier setting, so later tests find logging as it was.
    ~CriticalTap()
    {
        qInstallMessageHandler(previous_);
        category().setEnabled(QtCriticalMsg, wasEnabled_);
    }
    static QStringList lines()
    {
        QMutexLocker locker(&lock_);
        return lines_;
    }
    static void clear()
    {
        QMutexLocker locker(&lock_);
        lines_.clear();
    }

private:
    // Qt takes a plain function pointer here, so this is static and can reach only static storage.
    // Messages of another type or category are dropped while the tap is installed, not forwarded
    // to the previous handler. Writers may be on any thread, hence the lock around the append.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtCriticalMsg || qstrcmp(context.category, "c.srinf.cn") != 0)
            return;
        QMutexLocker locker(&lock_);
        lines_.append(message);
    }
    // The category accessor returns a const reference, but setEnabled() changes the object, so the
    // const has to be cast away.
    static QLoggingCategory &category() { return const_cast<QLoggingCategory &>(lcServiceInfoController()); }

    const bool wasEnabled_;
    static inline QMutex lock_;
    // Shared by all taps and outlives each of them, so lines from one test stay here until clear()
    // is called.
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// The service-info area on the core's execution thread, over a recording model, the core's open
// container and a state dispatcher of the test's own.
class TstServiceInfoController : public QObject
{
    Q_OBJECT

    ServiceCoreFixture *fixture_ = nullptr;
    std::shared_ptr<CoreThread> coreThread_;
    std::shared_ptr<RecordingServiceInfoModel> model_;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher_;
    std::shared_ptr<ServiceInfoController> controller_;
    std::unique_ptr<CriticalTap> tap_;

    // Builds a controller over the given container with the test's current model and dispatcher.
    // The short interval is set before the caller runs initialize(), which is left to the caller
    // because it also has to check the result.
    std::shared_ptr<ServiceInfoController> makeController(std::shared_ptr<CryptoContainerInterface> container)
    {
        auto controller
            = std::make_shared<ServiceInfoController>(coreThread_, std::move(container), model_, nullptr, dispatcher_);
        controller->setObjectName(QStringLiteral("_serviceInfo"));
        controller->setEmergencyStopInterval(kIntervalMs);
        return controller;
    }

    // Makes one background or foreground move on the core thread and returns true only if the
    // delegate was called exactly once, with true, by the time the block ended. No answer, a
    // single false or two answers such as {true, true} all give false.
    bool move(bool background, const std::shared_ptr<ServiceInfoController> &controller)
    {
        QList<bool> answers;
        fixture_->onCoreThread([&] {
            const auto delegate = Delegate<bool>::direct([&](bool ok) { answers.append(ok); });
            if (background)
                controller->didEnterBackground(delegate);
            else
                controller->didEnterForeground(delegate);
        });
        return answers == QList<bool> {true};
    }

    // Asks on the core thread, where the moves are made too, so the question does not run in the
    // middle of a move.
    bool pending(const std::shared_ptr<ServiceInfoController> &controller)
    {
        bool result = false;
        fixture_->onCoreThread([&] { result = controller->emergencyStopPending(); });
        return result;
    }

private slots:
    void initTestCase()
    {
        fixture_ = ServiceCoreFixture::instance();
        QVERIFY2(fixture_, qPrintable(ServiceCoreFixture::failure()));
        coreThread_ = fixture_->core()->threadPool()->thread(CoreThreadPool::CoreExecutionThread);
        QVERIFY(fixture_->core()->serviceInfo() && fixture_->core()->serviceInfo()->isInitialized());
    }

    void init()
    {
        // The tap goes in before the controller exists, so lines written during its setup would be
        // seen as well. Clearing then removes what the previous test left in the static list.
        tap_ = std::make_unique<CriticalTap>();
        CriticalTap::clear();
        model_ = std::make_shared<RecordingServiceInfoModel>();
        QVERIFY(model_->initialize());
        dispatcher_ = std::make_shared<CoreApi::StateDispatcher>(nullptr);
        dispatcher_->setCoreIsStartingState();
        dispatcher_->setCoreStartedState();
        // This text ends each expected report as "Operation: sync", so changing it means changing
        // the report strings in the data rows.
        dispatcher_->setOperationDescription(QStringLiteral("sync"));
        QVERIFY(dispatcher_->initialize());
        controller_ = makeController(fixture_->core()->cryptoContainer());
        QVERIFY(controller_->initialize());
    }

    void cleanup()
    {
        controller_->deinitialize();
        // Dropping the test's reference inside the core thread makes the destructor run there when
        // it is the last one. It follows deinitialize(), and the tap stays until the controller is
        // gone.
        fixture_->onCoreThread([this] { controller_.reset(); });
        tap_.reset();
    }

    // The model is not made for other threads: a caller elsewhere waits for the controller's thread.
    void modelOperationsRunOnTheControllersThread()
    {
        QVERIFY(controller_->setPinCode(QStringLiteral("1234")));
        QVERIFY(controller_->checkPinCode(QStringLiteral("1234")));
        QVERIFY(controller_->isPinInstalled());
        QVERIFY(controller_->setBiometricKey(QStringLiteral("key")));
        QVERIFY(controller_->isBiometricKeyInstalled());
        QVERIFY(controller_->getTestMark());
        QCOMPARE(controller_->getServerTextMark(), QStringLiteral("mark"));
        controller_->setPushToken(QStringLiteral("t\u00f6ken"), CoreApi::PushTokenType::Voip);
        // The non-ASCII letter takes two bytes in UTF-8, so five characters become six bytes. A
        // Latin-1 conversion would give five bytes and fail here.
        QCOMPARE(model_->savedToken, QStringLiteral("t\u00f6ken").toUtf8());
        const QList<QThread *> threads = model_->threads();
        // Eight controller calls were made above, seven with an answer and the push token without
        // one, and each must reach the model exactly once.
        QCOMPARE(threads.size(), 8);
        for (QThread *thread : threads)
            QCOMPARE(thread, coreThread_.get());
        // With true answers alone, a controller that returned a constant would pass, so one call
        // is repeated with the model saying false.
        model_->answer = false;
        QVERIFY(!controller_->isPinInstalled());
    }

    void withoutAModelTheGettersAnswerFalseOrEmpty()
    {
        auto controller = std::make_shared<ServiceInfoController>(coreThread_, fixture_->core()->cryptoContainer(),
                                                                  nullptr, nullptr, dispatcher_);
        // Initialisation fails without a model, yet the object must still take calls without
        // crashing, and a move must not be answered with true.
        QVERIFY(!controller->initialize());
        QVERIFY(!controller->isPinInstalled());
        QVERIFY(!controller->checkPinCode(QStringLiteral("1")));
        QVERIFY(controller->getServerTextMark().isEmpty());
        QVERIFY(!move(true, controller));
        fixture_->onCoreThread([&] { controller.reset(); });
    }

    // Restarted from the full interval by the second call, it reports once, after the second.
    void twoBackgroundMovesGiveOneReportAfterTheSecond()
    {
        QVERIFY(move(true, controller_));
        // Places the second move about 200 ms after the first. A timer that was not restarted
        // would fire about 200 ms after the second move, well short of the 360 ms demanded below.
        QTest::qWait(kIntervalMs / 2);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QVERIFY(move(true, controller_));
        QCOMPARE(model_->backgrounds, 2);
        QTRY_COMPARE_WITH_TIMEOUT(CriticalTap::lines().size(), 1, 10 * kIntervalMs);
        // The multiplication comes first: 400 * 9 / 10 is 360, whereas 9 / 10 alone would be 0 in
        // integers. The 40 ms of slack allows for a timer that fires slightly early.
        QVERIFY2(sinceSecond.elapsed() >= kIntervalMs * 9 / 10, qPrintable(QString::number(sinceSecond.elapsed())));
        // Single-shot: nothing is left to fire again.
        QVERIFY(!pending(controller_));
        QCOMPARE(CriticalTap::lines().size(), 1);
    }

    void foregroundCancelsTheEmergencyStop()
    {
        QVERIFY(move(true, controller_));
        QVERIFY(pending(controller_));
        QVERIFY(move(false, controller_));
        QCOMPARE(model_->foregrounds, 1);
        QVERIFY(!pending(controller_));
        QVERIFY(CriticalTap::lines().isEmpty());
        // A later move to the background counts a new full interval.
        QVERIFY(move(true, controller_));
        QElapsedTimer sinceMove;
        // The clock starts after the move has returned, so it can read a little less than the
        // timer's real run; the tenth of slack covers that too.
        sinceMove.start();
        QTRY_COMPARE_WITH_TIMEOUT(CriticalTap::lines().size(), 1, 10 * kIntervalMs);
        QVERIFY(sinceMove.elapsed() >= kIntervalMs * 9 / 10);
    }

    void aClosedContainerRefusesTheMovesAndStartsNoTimer()
    {
        QTemporaryDir dir;
        // Initialised but never opened, which is the state the controller must refuse. The
        // directory is declared before the container, so it is removed only after the container
        // has been released.
        auto closed = std::make_shared<CoreApi::CryptoContainer>(coreThread_, dispatcher_,
                                                                 dir.filePath(QStringLiteral("container.bin")));
        QVERIFY(closed->initialize());
        auto controller = makeController(closed);
        QVERIFY(controller->initialize());
        // Starts as true so that only a real call of the delegate with false can change it. move()
        // could not tell a refusal from a delegate that was never called.
        bool answer = true;
        fixture_->onCoreThread(
            [&] { controller->didEnterBackground(Delegate<bool>::direct([&](bool ok) { answer = ok; })); });
        QVERIFY(!answer);
        QVERIFY(!move(false, controller));
        // Neither counter can go below zero, so a zero sum proves that neither move reached the
        // model.
        QCOMPARE(model_->backgrounds + model_->foregrounds, 0);
        QVERIFY(!pending(controller));
        controller->deinitialize();
        closed->deinitialize();
        // The controller goes first because it was built on this container, and both are released
        // on the core thread.
        fixture_->onCoreThread([&] {
            controller.reset();
            closed.reset();
        });
    }

    // The spacing is part of the expected text. The call flag's name is followed by a comma and a
    // space, the other names by a comma alone, and the operation part begins with a space. So
    // "first only" has two spaces before "Operation" and "several" has one. That row also sets the
    // group call before the call, to show that the report keeps its own order.
    void theReportNamesTheBusyFlagsOfOneSnapshotAndClearsThem_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("report");
        QTest::newRow("none") << QStringList() << "_serviceInfo Background work timeout:  Operation: sync";
        QTest::newRow("first only") << QStringList {
            "call"_s} << "_serviceInfo Background work timeout: isStartingNewCallState,  Operation: sync"_s;
        QTest::newRow("several") << QStringList {"groupCall"_s, "call"_s, "files"_s, "writing"_s, "tone"_s}
                                 << "_serviceInfo Background work timeout: isStartingNewCallState, "_s
                                    "isStartingNewGroupCallState,isSendingFilesState,isWritingContainerFileState,"_s
                                    "isToneIsPlayingState, Operation: sync"_s;
    }

    void theReportNamesTheBusyFlagsOfOneSnapshotAndClearsThem()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, report);
        // Maps the short names used in the data rows to dispatcher setters. A name missing here
        // would yield an empty std::function, and calling that throws, so new rows need an entry.
        const QHash<QString, std::function<void(bool)>> setters {
            {"call"_s, [this](bool on) { dispatcher_->setStartingNewCallState(on); }},
            {"groupCall"_s, [this](bool on) { dispatcher_->setStartingNewGroupCallState(on); }},
            {"files"_s, [this](bool on) { dispatcher_->setSendingFilesState(on); }},
            {"writing"_s, [this](bool on) { dispatcher_->setWritingContainerFileState(on); }},
            {"tone"_s, [this](bool on) { dispatcher_->setToneIsPlayingState(on); }},
        };
        for (const QString &flag : flags)
            setters.value(flag)(true);
        dispatcher_->setOnlineState(true); // neither reported nor cleared
        QVERIFY(move(true, controller_));
        // Compares the whole list, so a second report or another critical line in the category
        // would fail as well as a wrong text.
        QTRY_COMPARE_WITH_TIMEOUT(CriticalTap::lines(), QStringList {report}, 10 * kIntervalMs);
        const auto state = dispatcher_->getCurrentState();
        QVERIFY(!state->isStartingNewCallState());
        QVERIFY(!state->isStartingNewGroupCallState());
        QVERIFY(!state->isSendingFilesState());
        QVERIFY(!state->isWritingContainerFile());
        QVERIFY(!state->isToneIsPlayingState());
        QVERIFY(state->isOnlineState());
        QVERIFY(state->isCoreStartedState());
    }

    void oneOnlineStatusSignalPerChange()
    {
        QSignalSpy changes(controller_.get(), &ServiceInfoController::callbackOnlineStatusChanged);
        // Runs an empty job on the core thread and waits for it, so that work queued there earlier
        // by the dispatcher's changes is done before the status is read.
        const auto flush = [this] { fixture_->onCoreThread([] {}); };
        QCOMPARE(controller_->getAccountOnlineStatus(), OnlineStatus::Offline);
        dispatcher_->setOnlineState(true);
        dispatcher_->setSendingMessagesState(true); // still online: no signal
        flush();
        QCOMPARE(controller_->getAccountOnlineStatus(), OnlineStatus::Online);
        dispatcher_->setOnlineState(false);
        flush();
        // Three dispatcher changes give two signals: going online, then going offline. The sending
        // state in between leaves the status at Online and adds none.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).value<OnlineStatus>(), OnlineStatus::Online);
        QCOMPARE(changes.at(1).at(0).value<OnlineStatus>(), OnlineStatus::Offline);
        QCOMPARE(controller_->getAccountOnlineStatus(), OnlineStatus::Offline);
    }

    void theModelsNoticesAreRelayed()
    {
        QSignalSpy preempted(controller_.get(), &ServiceInfoController::callbackConnectionPreempted);
        QSignalSpy reauthorize(controller_.get(), &ServiceInfoController::callbackNeedRepeatAuthorization);
        QSignalSpy deleted(controller_.get(), &ServiceInfoController::callbackDeviceDeletedByUser);
        // The length is given because the data holds a zero byte: 5 + 1 + 6 = 12. Without it the
        // array would stop at "other", and the test could not show that the bytes after the zero
        // survive the relay.
        emit model_->callbackConnectionPreempted(QByteArray("other\0device", 12));
        emit model_->callbackNeedRepeatAuthorization(CoreApi::ReauthorizeReason(1));
        emit model_->callbackDeviceDeletedByUser();
        // Lets relays queued to the core thread arrive before the counts are checked.
        fixture_->onCoreThread([] {});
        QCOMPARE(preempted.count(), 1);
        QCOMPARE(preempted.at(0).at(0).toByteArray(), QByteArray("other\0device", 12));
        QCOMPARE(reauthorize.count(), 1);
        QCOMPARE(deleted.count(), 1);
    }
};

ZORBEL_TEST(TstServiceInfoController)
#include "tst_service_info_controller.moc"
