/*
 * Drives a NetworkManager with a FakePlatform and checks which signals it emits and what it
 * answers about being reachable and free. SignalLog gathers the signals in order; a test triggers
 * something, compares the log, then empties it for the next step. Table rows cover the single
 * reactions by calling the manager directly. Two further tests cover repeated asking after
 * start-up and a manager on its own thread, where reactions arrive later and the checks have to
 * poll.
 */
#include "core/network/network_manager.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QtTest>

#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// The manager's signals in the order it emitted them, as "down", "reconnect" and "free".
class SignalLog
{
public:
    explicit SignalLog(NetworkManager &manager)
    {
        const auto record = [this](const char *name) {
            return [this, name] {
                QMutexLocker locker(&lock_);
                events_.append(QLatin1String(name));
            };
        };
        // A direct connection runs the lambda inside the emit, on the emitting thread. Signals
        // emitted during a direct call are thus logged when that call returns, but a manager on
        // its own thread writes here while the test reads, hence lock_.
        QObject::connect(&manager, &NetworkManager::callbackNetworkDown, &context_, record("down"),
                         Qt::DirectConnection);
        QObject::connect(&manager, &NetworkManager::callbackMustReconnect, &context_, record("reconnect"),
                         Qt::DirectConnection);
        QObject::connect(&manager, &NetworkManager::callbackNetworkFree, &context_, record("free"),
                         Qt::DirectConnection);
    }

    // What was emitted since the last clear.
    QString text()
    {
        QMutexLocker locker(&lock_);
        return events_.join(QLatin1Char(' '));
    }
    void clear()
    {
        QMutexLocker locker(&lock_);
        events_.clear();
    }
    // Fits only while the manager is quiet: text() and clear() lock separately, so a signal
    // arriving between them would be wiped without having been returned.
    QString take()
    {
        const QString events = text();
        clear();
        return events;
    }

private:
    // Receiver of the three connections. Qt drops them when it is destroyed, so a log may go
    // before its manager.
    QObject context_;
    QMutex lock_;
    QStringList events_;
};

QStringList steps(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QLatin1String(text));
    return result;
}

// In these texts a star marks the default interface. As the row names below show, 2 after the
// equals sign is a connected interface and 0 an unconnected one, and "eth0/2" is eth0 on another
// bearer.
FakePlatform::Interfaces interfaces(const char *text)
{
    return FakePlatform::interfaces(QLatin1String(text));
}

// A running thread for a manager to work on. Destroying a QThread that still runs is fatal, so the
// destructor ends the event loop and waits. Declare it before the manager, so that it is destroyed
// after it.
class ManagerThread
{
public:
    ManagerThread() : thread_(std::make_shared<QThread>()) { thread_->start(); }
    ~ManagerThread()
    {
        thread_->quit();
        thread_->wait();
    }
    std::shared_ptr<QThread> thread() const { return thread_; }

private:
    std::shared_ptr<QThread> thread_;
};

} // namespace

class TstNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    // Each step is "<action> -> <expected>". Actions: "report <interfaces>" (the interfaces as
    // FakePlatform::interfaces writes them, none for an empty list), "offline", "online",
    // "hold <tag>", "release <tag>". Expected: the signals the action emitted, in order, then
    // checks afterwards: "?reachable", "?unreachable", "?free", "?held".
    void followsTheReportedNetwork_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("an empty list takes the network down once")
            << steps({"report eth0=2* -> ?reachable", "report -> down ?unreachable", "report -> ?unreachable"});
        QTest::newRow("the first connected default after construction is only remembered")
            << steps({"report eth0=2* -> ?reachable", "report eth0=2* -> ?reachable"});
        // After "offline" the same eth0 counts as new: "down" is emitted a second time, then
        // "reconnect". Compare the row where eth0 is merely reported unconnected and comes back:
        // that return emits nothing.
        QTest::newRow("a connected default after the network went down forces a reconnection")
            << steps({"report eth0=2* ->", "offline -> down ?unreachable",
                      "report eth0=2* -> down reconnect ?reachable", "report eth0=2* ->"});
        QTest::newRow("an unconnected only interface takes the network down")
            << steps({"report eth0=2* ->", "report eth0=0* -> down ?unreachable"});
        QTest::newRow("the default interface turning connected forces nothing")
            << steps({"report eth0=2* ->", "report eth0=0* -> down", "report eth0=2* -> ?reachable"});
        // Here eth0 starts unconnected. Its turning connected is silent, and so is the move to
        // wlan0 after it; the move back to eth0 is the first to force a reconnection.
        QTest::newRow("a connected state reached from construction is not a change of interface")
            << steps({"report eth0=0* -> ?unreachable", "report eth0=2* -> ?reachable", "report wlan0/2=2* ->",
                      "report eth0=2* -> down reconnect"});
        // The silent second step is the proof: had eth0 been taken from the first list, reporting
        // wlan0 alone would have emitted "down reconnect" already.
        QTest::newRow("of two connected defaults the later one is taken")
            << steps({"report eth0=2* wlan0/2=2* ->", "report wlan0/2=2* ->", "report eth0=2* -> down reconnect"});
        QTest::newRow("another connected default forces a reconnection") << steps(
            {"report eth0=2* ->", "report eth0=2 wlan0/2=2* -> down reconnect", "report eth0=2 wlan0/2=2* ->"});
        QTest::newRow("the same name on another bearer is another interface")
            << steps({"report eth0=2* ->", "report eth0/2=2* -> down reconnect"});
        QTest::newRow("a list without a default forces nothing and forgets a vanished interface")
            << steps({"report eth0=2* ->", "report wlan0/2=2 -> ?reachable", "report wlan0/2=2* -> down reconnect"});
        QTest::newRow("a list without a default keeps a still reported interface")
            << steps({"report eth0=2* ->", "report eth0=2 wlan0/2=2 ->", "report eth0=2* ->"});
        QTest::newRow("releasing the last hold frees the network")
            << steps({"report eth0=2* -> ?free", "hold calls_1 -> ?held", "hold calls_2 -> ?held",
                      "release calls_1 -> ?held", "release calls_2 -> free ?free"});
        QTest::newRow("releasing an unknown tag with no holds frees the network")
            << steps({"report eth0=2* ->", "release calls_9 -> free ?free"});
        // The hold on calls_2 is made while the network is down. The network still answers as
        // free, yet the hold is recorded: the next "offline" drops it and emits "free" without
        // another "down". The last "offline" finds no hold and emits nothing.
        QTest::newRow("going down drops every hold, also when already down")
            << steps({"report eth0=2* ->", "hold calls_1 -> ?held", "offline -> down free ?free",
                      "hold calls_2 -> ?free", "offline -> free", "offline ->"});
        QTest::newRow("the network coming up tells nothing")
            << steps({"online -> ?reachable", "online -> ?reachable", "offline -> down ?unreachable"});
    }

    void followsTheReportedNetwork()
    {
        QFETCH(QStringList, steps);
        NetworkManager manager(nullptr, std::make_shared<FakePlatform>());
        SignalLog log(manager);
        QVERIFY(!manager.networkReachable());

        for (const QString &step : steps) {
            const QStringList parts = step.split(QStringLiteral("->"));
            const QStringList action = parts.value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString verb = action.value(0);
            // A report may name several interfaces, so all words after the verb are joined again
            // into one argument.
            const QString argument = action.mid(1).join(QLatin1Char(' '));
            if (verb == QLatin1String("report"))
                manager.networkConfigChanged(FakePlatform::interfaces(argument));
            else if (verb == QLatin1String("offline"))
                manager.networkOffline();
            else if (verb == QLatin1String("online"))
                manager.networkOnline();
            else if (verb == QLatin1String("hold"))
                manager.onNeedHoldCurrentNetwork(argument);
            else if (verb == QLatin1String("release"))
                manager.onCanSwitchCurrentNetwork(argument);
            else
                QFAIL(qPrintable(QStringLiteral("unknown action in: ") + step));

            // Words that are not one of the four checks are taken as signal names. A misspelt
            // check therefore ends up here and fails the comparison below instead of being
            // skipped.
            QStringList emitted;
            for (const QString &expected : parts.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (expected == QLatin1String("?reachable"))
                    QVERIFY2(manager.networkReachable(), qPrintable(step));
                else if (expected == QLatin1String("?unreachable"))
                    QVERIFY2(!manager.networkReachable(), qPrintable(step));
                else if (expected == QLatin1String("?free"))
                    QVERIFY2(manager.isNetworkFree(), qPrintable(step));
                else if (expected == QLatin1String("?held"))
                    QVERIFY2(!manager.isNetworkFree(), qPrintable(step));
                else
                    emitted.append(expected);
            }
            // The step stands on both sides, so a mismatch prints which step of the row failed.
            QCOMPARE(log.take() + QStringLiteral("  after: ") + step,
                     emitted.join(QLatin1Char(' ')) + QStringLiteral("  after: ") + step);
        }
    }

    void asksAgainUntilAConnectedDefaultIsReported()
    {
        const auto platform = std::make_shared<FakePlatform>();
        // The first three answers each lack something: a connection, both a connection and the
        // default mark, then the default mark. The fourth is the first connected default, so
        // exactly four calls are expected.
        const QList<FakePlatform::Interfaces> answers {interfaces("eth0=0*"), interfaces("eth0=0"),
                                                       interfaces("wlan0/2=2"), interfaces("eth0=2*")};
        platform->scriptNetworksInfo(answers);
        const auto manager = std::make_shared<NetworkManager>(nullptr, platform, 1);
        QVERIFY(manager->initialize());
        // The first question is asked within initialize(); the other three come while the wait
        // below runs the event loop.
        QCOMPARE(platform->networksInfoCalls(), 1);
        QVERIFY(!manager->networkReachable());
        QTRY_COMPARE_WITH_TIMEOUT(platform->networksInfoCalls(), answers.size(), 2000);
        QVERIFY(manager->networkReachable());
        // Nothing more is pending once the connected default is known.
        const auto timers = manager->findChildren<QTimer *>();
        // Without this check the loop would pass on an empty list and prove nothing.
        QVERIFY(!timers.isEmpty());
        for (const QTimer *timer : timers)
            QVERIFY(!timer->isActive());
        manager->deinitialize();
    }

    void followsThePlatformOnItsOwnThread()
    {
        ManagerThread thread;
        const auto platform = std::make_shared<FakePlatform>();
        platform->scriptNetworksInfo({interfaces("eth0=2*")});
        const auto manager = std::make_shared<NetworkManager>(thread.thread(), platform);
        SignalLog log(*manager);

        // Coming up twice registers it twice, and still one signal reaches it once.
        QVERIFY(manager->initialize());
        manager->deinitialize();
        QVERIFY(manager->initialize());
        QCOMPARE(platform->listenersAdded(), 2);
        QVERIFY(manager->networkReachable());

        emit manager->sigNeedHoldCurrentNetwork(QStringLiteral("calls_42"));
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isNetworkFree(), 2000);
        emit manager->sigCanSwitchCurrentNetwork(QStringLiteral("calls_42"));
        // Polls with text(), not take(), because the macro evaluates its expression repeatedly and
        // must not empty the log while doing so.
        QTRY_COMPARE_WITH_TIMEOUT(log.text(), QStringLiteral("free"), 2000);
        log.clear();
        QVERIFY(manager->isNetworkFree());

        emit platform->signalsOf().networkOffline();
        QTRY_COMPARE_WITH_TIMEOUT(log.text(), QStringLiteral("down"), 2000);
        log.clear();
        QVERIFY(!manager->networkReachable());
        emit platform->signalsOf().networkOnline();
        QTRY_VERIFY_WITH_TIMEOUT(manager->networkReachable(), 2000);

        // Asked from another thread, the answer is the platform's of now.
        platform->scriptNetworksInfo({interfaces("eth0=0*")});
        QVERIFY(!manager->updateNetworkStateAndCheckReachable());
        platform->scriptNetworksInfo({interfaces("eth0=2*")});
        QVERIFY(manager->updateNetworkStateAndCheckReachable());
        // The checks above may have asked the platform too, so reload() is measured against the
        // count taken just before it.
        const int calls = platform->networksInfoCalls();
        manager->reload();
        QTRY_COMPARE_WITH_TIMEOUT(platform->networksInfoCalls(), calls + 1, 2000);

        // Taken down, it no longer follows the platform.
        manager->deinitialize();
        log.clear();
        emit platform->signalsOf().networkOffline();
        // An empty call that waits its turn in the manager's queue. Anything the "offline" signal
        // had posted to the manager before it has run once this returns, so the empty log below
        // means ignored, not late. It would deadlock if the manager lived on the calling thread.
        QVERIFY(QMetaObject::invokeMethod(
            manager.get(), [] {}, Qt::BlockingQueuedConnection));
        QCOMPARE(log.take(), QString());
        QVERIFY(manager->networkReachable());
    }
};

ZORBEL_TEST(TstNetworkManager)
#include "tst_network_manager.moc"
