/*
 * Drives whole cores over temporary profiles and checks how they are assembled, started, opened,
 * stopped, wiped and destroyed. Members come up in two stages, the first on startCore and the
 * second on a successful container open, and go down in reverse; the name lists below are the
 * expected orders. A fixture owns directory, platform, core and trace, while helpers either report
 * an open result by signal alone or go through a real container. Since the work happens on the
 * core's threads, the tests rely on calls that return after the work is done, on locked recorders
 * and on direct connections.
 */
#include "core/container_manager.h"
#include "core/controllers/api/accounts_generated_interface.h"
#include "core/controllers/api/audio_recorder_and_player_generated_interface.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/network/frontend_connection.h"
#include "core/network/network_manager.h"
#include "core/placeholder_components.h"
#include "core/platform_interface.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_messages_storage.h"
#include "core/storages/local_settings_storage.h"
#include "core/utils/async_utils.h"
#include "core/utils/debug/debug_tools.h"
#include "core/utils/profile_lock.h"
#include "core/utils/settings/settings.h"
#include "core_container_steps.h"
#include "fake_platform.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the address sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__.
// Under either, the release test also asks the leak checker; in other builds that step is compiled
// out.
#define ZORBEL_TEST_LEAK_CHECK 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ZORBEL_TEST_LEAK_CHECK 1
#endif
#ifdef ZORBEL_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

using CoreApi::Core;
using CoreApi::State;

namespace {

using StatePointer = std::shared_ptr<CoreApi::CoreStateGeneratedInterface>;

// Compared name by name with the core's members(), and the source of the rows in
// threadsAndObjectNames. Each name here also stands in exactly one of the two stage lists below,
// so a new member needs an entry in both places.
const QStringList kCreationOrder {
    QStringLiteral("stateDispatcher_"),
    QStringLiteral("networkManager_"),
    QStringLiteral("cryptoContainer_"),
    QStringLiteral("externalStorageManager_"),
    QStringLiteral("settings_"),
    QStringLiteral("frontendConnection_"),
    QStringLiteral("localSettingsStorage_"),
    QStringLiteral("chatsLocalStorage_"),
    QStringLiteral("localAccountStorage_"),
    QStringLiteral("localCachedRequestsStorage_"),
    QStringLiteral("localCachedCertificatesStorage_"),
    QStringLiteral("localCallsStorage_"),
    QStringLiteral("localContactsStorage_"),
    QStringLiteral("localContactsUnencryptedStorage_"),
    QStringLiteral("localAnalyticsStorage_"),
    QStringLiteral("pushMessagesStorage_"),
    QStringLiteral("errorsApi_"),
    QStringLiteral("localMessagesStorage_"),
    QStringLiteral("storagePacker_"),
    QStringLiteral("storageRestorer_"),
    QStringLiteral("accountsModel_"),
    QStringLiteral("contactsServerApi_"),
    QStringLiteral("contactsModel_"),
    QStringLiteral("callApi_"),
    QStringLiteral("groupCallApi_"),
    QStringLiteral("deviceModel_"),
    QStringLiteral("messageServiceClient_"),
    QStringLiteral("serviceInfoApi_"),
    QStringLiteral("groupChatsServerApi_"),
    QStringLiteral("serviceInfoModel_"),
    QStringLiteral("callModel_"),
    QStringLiteral("messageSendReceiverHttpApi_"),
    QStringLiteral("chatsMessagesModel_"),
    QStringLiteral("chatsModel_"),
    QStringLiteral("accountsController_"),
    QStringLiteral("audioRecorderAndPlayerController_"),
    QStringLiteral("callController_"),
    QStringLiteral("chatsController_"),
    QStringLiteral("contactsController_"),
    QStringLiteral("containerManager_"),
    QStringLiteral("devicesController_"),
    QStringLiteral("filesController_"),
    QStringLiteral("serviceInfoController_"),
    QStringLiteral("settingsEncryptedController_"),
    QStringLiteral("settingsUnencryptedController_"),
    QStringLiteral("unencryptedContactsController_"),
    QStringLiteral("statesManager_"),
    QStringLiteral("importAccountDataManager_"),
    QStringLiteral("internalUrlDispatcher_"),
};

// The members that a plain start brings up, with no container open. The order counts where the
// take-down is checked in reverse; tests that ask just which members are up sort both sides first.
const QStringList kStage0 {
    QStringLiteral("stateDispatcher_"),
    QStringLiteral("networkManager_"),
    QStringLiteral("cryptoContainer_"),
    QStringLiteral("externalStorageManager_"),
    QStringLiteral("localContactsUnencryptedStorage_"),
    QStringLiteral("localAnalyticsStorage_"),
    QStringLiteral("pushMessagesStorage_"),
    QStringLiteral("settings_"),
    QStringLiteral("serviceInfoModel_"),
    QStringLiteral("settingsUnencryptedController_"),
    QStringLiteral("unencryptedContactsController_"),
    QStringLiteral("containerManager_"),
    QStringLiteral("statesManager_"),
};

// The members that wait for a successful open. Position matters here too:
// stopWaitsForARunningStageOne works out how many members are still to come from the index of
// groupCallApi_.
const QStringList kStage1 {
    QStringLiteral("frontendConnection_"),
    QStringLiteral("messageServiceClient_"),
    QStringLiteral("chatsLocalStorage_"),
    QStringLiteral("localAccountStorage_"),
    QStringLiteral("localCachedRequestsStorage_"),
    QStringLiteral("localCachedCertificatesStorage_"),
    QStringLiteral("localCallsStorage_"),
    QStringLiteral("localContactsStorage_"),
    QStringLiteral("errorsApi_"),
    QStringLiteral("localMessagesStorage_"),
    QStringLiteral("localSettingsStorage_"),
    QStringLiteral("storagePacker_"),
    QStringLiteral("storageRestorer_"),
    QStringLiteral("accountsModel_"),
    QStringLiteral("contactsServerApi_"),
    QStringLiteral("callApi_"),
    QStringLiteral("groupCallApi_"),
    QStringLiteral("contactsModel_"),
    QStringLiteral("callModel_"),
    QStringLiteral("deviceModel_"),
    QStringLiteral("serviceInfoApi_"),
    QStringLiteral("groupChatsServerApi_"),
    QStringLiteral("messageSendReceiverHttpApi_"),
    QStringLiteral("chatsMessagesModel_"),
    QStringLiteral("chatsModel_"),
    QStringLiteral("accountsController_"),
    QStringLiteral("audioRecorderAndPlayerController_"),
    QStringLiteral("callController_"),
    QStringLiteral("chatsController_"),
    QStringLiteral("contactsController_"),
    QStringLiteral("devicesController_"),
    QStringLiteral("filesController_"),
    QStringLiteral("serviceInfoController_"),
    QStringLiteral("settingsEncryptedController_"),
    QStringLiteral("importAccountDataManager_"),
    QStringLiteral("internalUrlDispatcher_"),
};

// Takes its list by value, so the constant order lists can be passed in and stay as they are.
QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// Every file of the core inside one temporary directory, and a network the test scripts.
using TempPlatform = FakePlatform;

// What the placeholders did, in the order they did it, from whichever thread.
class Trace
{
public:
    void add(const QString &event)
    {
        QMutexLocker locker(&lock_);
        events_.append(event);
    }
    // Hands out a copy made under the lock, so a caller can walk it while other threads go on
    // adding.
    QStringList events()
    {
        QMutexLocker locker(&lock_);
        return events_;
    }
    // Works on the copy from events() and so does not hold the lock while filtering; taking the
    // non-recursive mutex here as well would deadlock. The prefix is cut off: "up groupCallApi_"
    // with "up " gives "groupCallApi_".
    QStringList withPrefix(const QString &prefix)
    {
        QStringList names;
        for (const QString &event : events()) {
            if (event.startsWith(prefix))
                names.append(event.mid(prefix.size()));
        }
        return names;
    }

private:
    QMutex lock_;
    QStringList events_;
};

// Null when a real service stands under that name; the callers use this to tell the two kinds
// apart.
std::shared_ptr<PlaceholderComponent> placeholderOf(const Core &core, const QString &name)
{
    return std::dynamic_pointer_cast<PlaceholderComponent>(core.member(name));
}

// Keeps the order of the names given, so an expected order can be cut down to the members that are
// able to trace. A name drops out by itself once a real service takes the placeholder's place.
QStringList placeholdersOnly(const Core &core, const QStringList &names)
{
    QStringList result;
    for (const QString &name : names) {
        if (placeholderOf(core, name))
            result.append(name);
    }
    return result;
}

// The result follows members(), that is creation order and not stage order. Compare it with a
// stage list only after sorting both.
QStringList initializedMembers(const Core &core)
{
    QStringList names;
    for (const Core::Member &member : core.members()) {
        if (member.component->isInitialized())
            names.append(member.name);
    }
    return names;
}

// The container reports an open result on its own thread, as after a real open.
void reportOpen(Core &core, CoreApi::OpenContainerResult result)
{
    // Emits the signal and opens nothing, so stage one can be run without a container file. The
    // call is synchronous, which lets callers look at the members straight afterwards. The lambda
    // holds its own reference to the container meanwhile.
    const auto container = core.cryptoContainer();
    postSyncCall(container.get(), [container, result] { emit container->callbackOpenContainerResult(result); });
}

CoreApi::OpResultDelegate recordInto(QList<int> *results)
{
    // Appends without a lock, and the list has to outlive the delegate. The tests read it right
    // after the call returns, so they also check that the answer came before that.
    return CoreApi::OpResultDelegate::direct([results](CoreApi::OpResult result) { results->append(result); });
}

// Another process holding the profile's lock, as a second copy of the program on the same profile
// would. The child takes the lock with the system's calls alone (after fork in a threaded process
// nothing else is safe), reports, and keeps the lock until released or, when asked to, dies
// holding it.
class ForeignLockHolder
{
public:
    // WhenReleased keeps the child alive with the lock until release(); AtOnce lets it exit right
    // after reporting, which leaves the lock file behind with nobody holding it.
    enum Exit { WhenReleased, AtOnce };

    ForeignLockHolder(const QString &path, Exit exit)
    {
        // Encoded before the fork, because the conversion allocates memory and the child must not.
        const QByteArray nativePath = QFile::encodeName(path);
        int report[2];
        // report carries one byte from child to parent; hold_ carries nothing, and its closing is
        // the signal to let go. If a pipe cannot be made, pid_ stays -1 and holds_ false, which
        // the test sees through holds().
        if (::pipe(report) != 0 || ::pipe(hold_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(hold_[1]);
            const int descriptor = ::open(nativePath.constData(), O_RDWR | O_CREAT, 0600);
            // LOCK_NB makes a lock that is already taken come back as 'n' at once; a blocking
            // flock would leave the parent waiting for its byte.
            const char held = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            // _exit skips the exit handlers and buffers inherited from the parent. The kernel
            // drops the lock as the process's descriptors close.
            if (::write(report[1], &held, 1) != 1 || exit == AtOnce)
                ::_exit(0);
            char ignored;
            // Blocks until the parent closes its end and read returns 0. That works because the
            // child has closed its own copy of the write end; with that copy open the pipe would
            // never report its end.
            while (::read(hold_[0], &ignored, 1) > 0) { }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold_[0]);
        char held = 'n';
        // Waits for the child's report. As the parent has closed its write end, a child that dies
        // without reporting makes read return 0 and not block, and holds_ becomes false. A failed
        // fork gives false too.
        holds_ = pid_ > 0 && ::read(report[0], &held, 1) == 1 && held == 'y';
        ::close(report[0]);
        // Reaps the child here, so by the time the constructor returns the lock is free, although
        // holds() still says that it was once taken.
        if (exit == AtOnce)
            release();
    }
    ~ForeignLockHolder() { release(); }

    bool holds() const { return holds_; }

    // Returns once the child, and with it the lock, is gone.
    void release()
    {
        // Makes a second call harmless: the destructor calls this again after a test has released
        // the lock itself. It also covers a fork that failed.
        if (pid_ <= 0)
            return;
        ::close(hold_[1]);
        // Closing the pipe merely asks the child to go; waitpid is what makes sure that it has
        // gone and leaves no zombie.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_[2] = {-1, -1};
    bool holds_ = false;
};

// Ends the process with a reason when it is not cancelled in time: a call that spins for ever
// otherwise hangs the test instead of failing it.
class Watchdog
{
public:
    Watchdog(int timeoutMs, const char *reason)
        : thread_([this, timeoutMs, reason] {
            std::unique_lock<std::mutex> locker(lock_);
            // The predicate covers both a spurious wake-up and a cancel that came before the
            // thread began to wait. The result is false only when the time has run out with done_
            // still unset.
            if (!cancelled_.wait_for(locker, std::chrono::milliseconds(timeoutMs), [this] { return done_; })) {
                std::fprintf(stderr, "FAIL: %s\n", reason);
                // Ends the process without destructors or exit handlers, which could themselves
                // wait for the call that hangs.
                std::_Exit(1);
            }
        })
    { }
    ~Watchdog() { cancel(); }

    void cancel()
    {
        {
            std::lock_guard<std::mutex> locker(lock_);
            // Set under the lock, so the change cannot fall between the waiter's check of the
            // predicate and its going to sleep, where the notification would be lost.
            done_ = true;
        }
        cancelled_.notify_all();
        // After the first cancel the thread is no longer joinable, so the destructor's call does
        // nothing more. Joining here also keeps the thread from using members that are about to be
        // destroyed.
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable cancelled_;
    bool done_ = false;
    // Declared last on purpose: members are built in this order, and the thread uses the mutex,
    // the condition and the flag as soon as it starts.
    std::thread thread_;
};

int permissionsOf(const QString &path)
{
    struct stat info = {};
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits: a regular file of mode 0100600 gives 0600. A file that cannot be examined gives
    // -1, which matches no mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A core of its own for one test, made directly and not through the process-wide create(), so
// several can follow one another or exist side by side.
class CoreFixture
{
public:
    explicit CoreFixture(int blockingCallTimeoutMs = 5000, const QString &instanceName = QString())
        : platform(std::make_shared<TempPlatform>(dir.path()))
        , core(std::make_shared<Core>(platform, instanceName, blockingCallTimeoutMs))
    { }

    ~CoreFixture()
    {
        // Stops a core that the test left running; after a test that has stopped it already, this
        // is simply a second stop. The core is then let go of explicitly, because trace is
        // declared after it and would otherwise be destroyed first, while the hooks still add to
        // it.
        core->stopCore(CoreApi::OpResultDelegate());
        core.reset();
    }

    // Every placeholder reports "up <name>" and "down <name>".
    void traceAll()
    {
        for (const Core::Member &member : core->members()) {
            if (const auto placeholder = placeholderOf(*core, member.name)) {
                const QString name = member.name;
                // The name is captured by value, since the hook runs long after this loop. It also
                // uses the fixture through this, so the fixture must not go before the core does.
                placeholder->setInitializeHook([this, name] { trace.add(QStringLiteral("up ") + name); });
                placeholder->setDeinitializeHook([this, name] { trace.add(QStringLiteral("down ") + name); });
            }
        }
    }

    // The order of these members matters: platform is built from dir's path and core from
    // platform, and on destruction the directory goes last, when nothing uses its files any more.
    QTemporaryDir dir;
    std::shared_ptr<TempPlatform> platform;
    std::shared_ptr<Core> core;
    Trace trace;
};

// The lifecycle flags of each broadcast snapshot, repeated ones folded.
class LifecycleCollector
{
public:
    explicit LifecycleCollector(CoreApi::StateDispatcher &dispatcher)
    {
        // The direct connection runs the lambda on whichever thread broadcasts, in the order of
        // the broadcasts, hence the lock. With context_ as the receiver, the connection ends when
        // the collector is destroyed.
        QObject::connect(
            &dispatcher, &CoreApi::StateDispatcher::callbackStateChanged, &context_,
            [this](const StatePointer &state) {
                QStringList flags;
                if (state->isCoreIsStartingState())
                    flags << QStringLiteral("starting");
                if (state->isCoreStartedState())
                    flags << QStringLiteral("started");
                if (state->isCoreIsStoppingState())
                    flags << QStringLiteral("stopping");
                if (state->isCoreStoppedState())
                    flags << QStringLiteral("stopped");
                if (state->isContainerOpenState())
                    flags << QStringLiteral("open");
                // The flags are joined in the fixed order above, so equal states give equal text:
                // a started core with its container open reads "started+open".
                const QString entry = flags.join(QLatin1Char('+'));
                QMutexLocker locker(&lock_);
                // A change of some unrelated flag also broadcasts a snapshot and would repeat the
                // entry. Just neighbours are folded: "starting", "started", "started" becomes two
                // entries, while a state that returns later is recorded again.
                if (entries_.isEmpty() || entries_.last() != entry)
                    entries_.append(entry);
            },
            Qt::DirectConnection);
    }

    QStringList entries()
    {
        QMutexLocker locker(&lock_);
        return entries_;
    }

private:
    QObject context_;
    QMutex lock_;
    QStringList entries_;
};

int processThreadCount()
{
    // Linux keeps one directory per thread of the process here, so this counts threads however
    // they were created.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

void writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    // A failing check returns from this helper alone; the calling test is marked as failed but
    // runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(int(size), 'x')), size);
}

// The wipe tests' stand-in for random bytes.
constexpr char kWipePattern = '\xA5';

int patternBytesIn(const QString &path)
{
    QFile file(path);
    // writeFile fills files with 'x', so the count is exactly the number of overwritten bytes
    // still in the file. A file that cannot be opened gives -1, different from one that holds
    // none.
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count(kWipePattern)) : -1;
}

} // namespace

// Tests of the process-wide core go through ApiGeneratedInterface::create and release; the others
// make cores directly. The cleanup slot runs after both kinds, and release must also succeed when
// no such core was made.
class TstCore : public QObject
{
    Q_OBJECT

private slots:
    // Each test that made the process's core leaves none behind.
    void cleanup() { QVERIFY(CoreApi::ApiGeneratedInterface::release()); }

    void createReturnsTheOneCore()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        const auto core = CoreApi::ApiGeneratedInterface::create(std::make_shared<TempPlatform>(first.path()));
        const auto again = CoreApi::ApiGeneratedInterface::create(std::make_shared<TempPlatform>(second.path()));
        QVERIFY(core);
        // The second call gets the existing core and its platform is ignored, which the container
        // path below confirms by lying in the first directory.
        QCOMPARE(again.get(), core.get());
        const auto made = std::dynamic_pointer_cast<Core>(core);
        QVERIFY(made);
        QCOMPARE(made->members().size(), kCreationOrder.size());
        QCOMPARE(std::static_pointer_cast<CoreApi::ContainerManager>(made->getContainerManager())->getContainerPath(),
                 first.path() + QStringLiteral("/container.bin"));
        QVERIFY(made->stateDispatcher()->getCurrentState()->isCoreStoppedState());
        QVERIFY(!core->isCoreStarted());
        // Making the core does not start it, so both process-wide questions are answered no at
        // this point.
        QVERIFY(!CoreApi::ApiGeneratedInterface::areCoreStarted());
        QVERIFY(!CoreApi::ApiGeneratedInterface::areCoreAlive());
        QCOMPARE(made->member(QStringLiteral("frontendConnection_"))->objectName(), QStringLiteral("_frontEnd"));
    }

    void aliveQuestionAskedWhileTheCoreIsMadeIsAnswered()
    {
        QTemporaryDir dir;
        QObject context;
        std::atomic<bool> answered {false};
        bool creating = true;
        bool askedWhileCreating = false;
        // Starts as true, so the false checked at the end must have come from areCoreAlive().
        bool alive = true;
        // A zero timer fires when this thread next processes events. Had create() run the event
        // loop, the lambda would have seen creating still true.
        QTimer::singleShot(0, &context, [&] {
            askedWhileCreating = creating;
            alive = CoreApi::ApiGeneratedInterface::areCoreAlive();
            answered = true;
        });
        Watchdog watchdog(20000, "areCoreAlive() asked while the core was being made did not return");
        const auto core = CoreApi::ApiGeneratedInterface::create(std::make_shared<TempPlatform>(dir.path()));
        creating = false;
        // Processes events while waiting, so this is where the timer's question is expected to be
        // asked.
        QTRY_VERIFY(answered.load());
        watchdog.cancel();
        QVERIFY(core);
        // Making the core ran none of this thread's events, so none could ask for a lock it held.
        QVERIFY(!askedWhileCreating);
        QVERIFY(!alive);
    }

    void releaseTakesTheCoreDownWhileTheApplicationLives()
    {
        QTemporaryDir dir;
        const auto platform = std::make_shared<TempPlatform>(dir.path());
        // The weak pointer tells whether the core is gone without keeping it alive; the QPointer
        // does the same for one member and turns null when that object is destroyed.
        std::weak_ptr<CoreApi::ApiGeneratedInterface> watch;
        QPointer<QObject> client;
        std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
        {
            // Confined to this block so the test's own reference is gone before release(). With it
            // still held, release() would answer false, as the end of this test shows.
            const auto core = std::dynamic_pointer_cast<Core>(CoreApi::ApiGeneratedInterface::create(platform));
            QVERIFY(core);
            client = core->member(QStringLiteral("messageServiceClient_")).get();
            dispatcher = core->stateDispatcher();
            core->startCore();
            reportOpen(*core, CoreApi::Ok);
            QVERIFY(client);
            watch = core;
        }
        QVERIFY(CoreApi::ApiGeneratedInterface::release());
        QVERIFY(watch.expired());
        // Deleted on its own thread, which needs the application's event machinery.
        QVERIFY(client.isNull());
        // The dispatcher is held separately and so outlives the core; its last state can still be
        // read here.
        QVERIFY(dispatcher->getCurrentState()->isCoreStoppedState());
        QVERIFY(!CoreApi::ApiGeneratedInterface::areCoreStarted());
        dispatcher.reset();
        // Nothing of it is left behind.
#ifdef ZORBEL_TEST_LEAK_CHECK
        QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
        // The profile is free again, and a new core comes up on it.
        const auto again = CoreApi::ApiGeneratedInterface::create(platform);
        // Starting needs the profile's lock, so this succeeds only if the released core has given
        // it up.
        again->startCore(CoreApi::OpResultDelegate());
        QVERIFY(again->isCoreStarted());
        // Still held here: stopped and let go of, but not destroyed yet.
        QVERIFY(!CoreApi::ApiGeneratedInterface::release());
        QVERIFY(!again->isCoreStarted());
    }

    void profileHeldByAnotherProcessKeepsTheCoreOff_data()
    {
        QTest::addColumn<int>("holderExit");
        QTest::addColumn<bool>("starts");
        // A flock ends with its holder, so what decides is a living process, not a lock file lying
        // in the profile: the second row has the file but no holder.
        QTest::newRow("held by a living process") << int(ForeignLockHolder::WhenReleased) << false;
        QTest::newRow("left by a process that died holding it") << int(ForeignLockHolder::AtOnce) << true;
    }

    void profileHeldByAnotherProcessKeepsTheCoreOff()
    {
        QFETCH(int, holderExit);
        QFETCH(bool, starts);
        QTemporaryDir dir;
        const auto platform = std::make_shared<TempPlatform>(dir.path());
        const QString otherLog = QStringLiteral("the other process's log");
        QFile log(platform->pathForLogFile());
        // A known text in the log makes a rotation or a fresh start of the file visible. It is
        // plain ASCII, so the number of bytes written equals the string's length.
        QVERIFY(log.open(QIODevice::WriteOnly) && log.write(otherLog.toUtf8()) == otherLog.size());
        log.close();
        writeFile(platform->pathForContainer(), 100);

        // Made before the core, so the lock is already taken whenever the core first reaches for
        // it.
        ForeignLockHolder holder(dir.filePath(QLatin1String(ProfileLock::kFileName)),
                                 ForeignLockHolder::Exit(holderExit));
        QVERIFY(holder.holds());
        QList<int> results;
        QString output;
        auto core = std::make_shared<Core>(platform, QString(), 5000);
        {
            StderrCapture capture;
            core->startCore(recordInto(&results));
            output = capture.text();
        }
        QCOMPARE(core->isCoreStarted(), starts);
        QCOMPARE(core->ownsProfile(), starts);
        // With the holder dead the start goes through and creates the unencrypted database. The
        // remaining checks concern a refused start.
        if (starts) {
            QCOMPARE(results, QList<int> {CoreApi::OpSuccess});
            QVERIFY(QFile::exists(platform->pathForUnencryptedDatabase()));
            return;
        }
        QCOMPARE(results, QList<int> {CoreApi::OpFailure});
        QVERIFY2(output.contains(QLatin1String("The profile is in use by another process")), qPrintable(output));
        QVERIFY(core->stateDispatcher()->getCurrentState()->isCoreStoppedState());
        QVERIFY(initializedMembers(*core).isEmpty());
        // Nothing of the profile was opened, rotated or wiped.
        QVERIFY(!QFile::exists(platform->pathForUnencryptedDatabase()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()), otherLog);
        log.close();
        // A core that does not own the profile must not wipe it either, although it is stopped, so
        // the 100-byte container file stays.
        QVERIFY(!core->cleanupLocalFiles(CoreApi::WipeHead));
        QVERIFY(QFile::exists(platform->pathForContainer()));

        // Once the other process has let go, the same core takes the profile and starts.
        holder.release();
        // The list is carried on from the first attempt: the failure stays at its head and this
        // start adds the success behind it.
        core->startCore(recordInto(&results));
        QCOMPARE(results, (QList<int> {CoreApi::OpFailure, CoreApi::OpSuccess}));
        QVERIFY(core->ownsProfile());
    }

    void profileIsKeptUntilTheCoreIsDestroyed()
    {
        QTemporaryDir dir;
        const auto platform = std::make_shared<TempPlatform>(dir.path());
        auto first = std::make_shared<Core>(platform, QString(), 5000);
        first->startCore();
        QVERIFY(first->ownsProfile());
        const auto second = std::make_shared<Core>(platform, QString(), 5000);
        QVERIFY(!second->ownsProfile());
        second->startCore();
        // The lock also keeps two cores of one process apart, not merely two processes.
        QVERIFY(!second->isCoreStarted());

        // A stopped core may still wipe the profile and still writes its log: it keeps the profile.
        first->stopCore(CoreApi::OpResultDelegate());
        second->startCore();
        QVERIFY(!second->isCoreStarted());

        // The destruction of the first core, not its stop, frees the profile. The second core
        // tries again on each start, so it needs no rebuilding.
        first.reset();
        second->startCore();
        QVERIFY(second->isCoreStarted());
        QVERIFY(second->ownsProfile());
        second->stopCore(CoreApi::OpResultDelegate());
    }

    void stageOneSeesTheContainerOpen()
    {
        CoreFixture f;
        const auto manager = managerOf(*f.core);
        QStringList seen;
        // The observer is told of a member just before that member comes up. groupCallApi_ stands
        // here for any stage-one member: what it would find during its own initialization is
        // recorded.
        f.core->setMemberInitializeObserver([&](const QString &name) {
            if (name != QLatin1String("groupCallApi_"))
                return;
            seen << (manager->isContainerOpened() ? QStringLiteral("manager open") : QStringLiteral("manager closed"));
            seen << (f.core->stateDispatcher()->getCurrentState()->isContainerOpenState()
                         ? QStringLiteral("state open")
                         : QStringLiteral("state closed"));
        });
        f.core->startCore();
        QCOMPARE(createClosedContainer(*f.core), int(CoreApi::Created));
        // Drops whatever was recorded while the container was being created, so that the expected
        // pair belongs to the open below.
        seen.clear();
        QCOMPARE(openContainer(*f.core), int(CoreApi::Ok));
        QCOMPARE(seen, (QStringList {QStringLiteral("manager open"), QStringLiteral("state open")}));
    }

    void profileFilesAreTheOwnersOnly()
    {
        // As a user's shell usually leaves it: new files readable by everyone.
        const mode_t previousMask = ::umask(022);
        // exchange returns the former setting, which is put back once the files have been
        // examined. The flag is shared by the whole process.
        const bool previousLogToFile = CDebugTools::logToFile.exchange(true);
        QStringList modes;
        {
            CoreFixture f;
            f.core->setLogsCount(2);
            f.core->startCore();
            QCOMPARE(createClosedContainer(*f.core), int(CoreApi::Created));
            QCOMPARE(openContainer(*f.core), int(CoreApi::Ok));
            const QString logs = QFileInfo(f.platform->pathForLogFile()).absolutePath();
            // Written as name and octal mode, such as "debug.log 600". Under the mask of 022 a
            // file created with the common 0666 would show up as 644. The comparison waits until
            // mask and flag are restored, so a wrong mode does not change later tests.
            for (const QString &path :
                 {f.platform->pathForContainer(), f.platform->pathForUnencryptedDatabase(),
                  f.platform->pathForLogFile(), logs + QStringLiteral("/logs.ini"), f.core->profileLockPath()})
                modes << QStringLiteral("%1 %2").arg(QFileInfo(path).fileName()).arg(permissionsOf(path), 0, 8);
        }
        CDebugTools::logToFile.store(previousLogToFile);
        ::umask(previousMask);
        QCOMPARE(modes,
                 (QStringList {QStringLiteral("container.bin 600"), QStringLiteral("unencrypted_db_file 600"),
                               QStringLiteral("debug.log 600"), QStringLiteral("logs.ini 600"),
                               QStringLiteral("profile.lock 600")}));
    }

    void membersAreMadeInOrder()
    {
        CoreFixture f;
        QStringList names;
        for (const Core::Member &member : f.core->members())
            names.append(member.name);
        QCOMPARE(names, kCreationOrder);
        // Creation and initialization are separate steps: the members exist and can be asked for,
        // but none is up before the start.
        QVERIFY(initializedMembers(*f.core).isEmpty());
        QVERIFY(f.core->getContainerManager());
        QCOMPARE(f.core->getContainerManager().get(), f.core->member(QStringLiteral("containerManager_")).get());
    }

    void placeholdersStandOnlyForMissingServices()
    {
        CoreFixture f;
        // The names that must be real services. When a service replaces a placeholder, its name
        // has to be added here.
        const QStringList built {QStringLiteral("stateDispatcher_"),
                                 QStringLiteral("networkManager_"),
                                 QStringLiteral("cryptoContainer_"),
                                 QStringLiteral("externalStorageManager_"),
                                 QStringLiteral("settings_"),
                                 QStringLiteral("frontendConnection_"),
                                 QStringLiteral("containerManager_"),
                                 QStringLiteral("localSettingsStorage_"),
                                 QStringLiteral("chatsLocalStorage_"),
                                 QStringLiteral("localAccountStorage_"),
                                 QStringLiteral("localCachedRequestsStorage_"),
                                 QStringLiteral("localCachedCertificatesStorage_"),
                                 QStringLiteral("localCallsStorage_"),
                                 QStringLiteral("localContactsStorage_"),
                                 QStringLiteral("localContactsUnencryptedStorage_"),
                                 QStringLiteral("localAnalyticsStorage_"),
                                 QStringLiteral("pushMessagesStorage_"),
                                 QStringLiteral("localMessagesStorage_"),
                                 QStringLiteral("storagePacker_"),
                                 QStringLiteral("storageRestorer_"),
                                 QStringLiteral("accountsModel_"),
                                 QStringLiteral("errorsApi_"),
                                 QStringLiteral("contactsServerApi_"),
                                 QStringLiteral("callApi_"),
                                 QStringLiteral("contactsModel_"),
                                 QStringLiteral("deviceModel_"),
                                 QStringLiteral("serviceInfoApi_"),
                                 QStringLiteral("groupChatsServerApi_"),
                                 QStringLiteral("serviceInfoModel_"),
                                 QStringLiteral("messageServiceClient_"),
                                 QStringLiteral("messageSendReceiverHttpApi_"),
                                 QStringLiteral("chatsMessagesModel_"),
                                 QStringLiteral("chatsModel_"),
                                 QStringLiteral("accountsController_"),
                                 QStringLiteral("audioRecorderAndPlayerController_"),
                                 QStringLiteral("contactsController_"),
                                 QStringLiteral("callModel_"),
                                 QStringLiteral("callController_"),
                                 QStringLiteral("groupCallApi_"),
                                 QStringLiteral("chatsController_"),
                                 QStringLiteral("devicesController_"),
                                 QStringLiteral("filesController_"),
                                 QStringLiteral("serviceInfoController_"),
                                 QStringLiteral("settingsEncryptedController_"),
                                 QStringLiteral("settingsUnencryptedController_"),
                                 QStringLiteral("unencryptedContactsController_"),
                                 QStringLiteral("statesManager_"),
                                 QStringLiteral("importAccountDataManager_"),
                                 QStringLiteral("internalUrlDispatcher_")};
        for (const Core::Member &member : f.core->members()) {
            const auto placeholder = placeholderOf(*f.core, member.name);
            // Fails both ways: for a placeholder whose name is on the list, and for a real service
            // whose name is not.
            QCOMPARE(!placeholder, built.contains(member.name));
            if (placeholder)
                QCOMPARE(placeholder->role(), member.name);
        }
    }

    // Each accessor hands out the controller the core made, never a new one.
    void accessorsHandOutTheControllers()
    {
        CoreFixture f;
        const auto accounts = f.core->createAccountManager();
        QVERIFY(accounts);
        // The member is cast to the interface before comparing, since the base subobjects of one
        // object can lie at different addresses.
        QCOMPARE(accounts.get(),
                 dynamic_cast<CoreApi::AccountsGeneratedInterface *>(
                     f.core->member(QStringLiteral("accountsController_")).get()));
        QCOMPARE(f.core->createAccountManager(), accounts);
        const auto voice = f.core->audioRecorderAndPlayer();
        QVERIFY(voice);
        QCOMPARE(voice.get(),
                 dynamic_cast<CoreApi::AudioRecorderAndPlayerGeneratedInterface *>(
                     f.core->member(QStringLiteral("audioRecorderAndPlayerController_")).get()));
        QCOMPARE(f.core->audioRecorderAndPlayer(), voice);
    }

    void threadsAndObjectNames_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("thread");
        QTest::addColumn<QString>("objectName");
        // Holds the exceptions alone. A name not listed is expected on CoreExecutionThread, the
        // default given to value() when the rows are made.
        const QHash<QString, int> threads {
            {QStringLiteral("frontendConnection_"), CoreThreadPool::ServerConnectionThread},
            {QStringLiteral("contactsServerApi_"), CoreThreadPool::ServerConnectionThread},
            {QStringLiteral("messageServiceClient_"), CoreThreadPool::MessageServiceClientThread},
        };
        // The names starting with "A_" carry the instance name that the test passes to its core;
        // for the process-wide core the same member is called "_frontEnd". Members not listed here
        // must have an empty object name.
        const QHash<QString, QString> names {
            {QStringLiteral("stateDispatcher_"), QStringLiteral("A_stateDispatcher")},
            {QStringLiteral("frontendConnection_"), QStringLiteral("A_frontEnd")},
            {QStringLiteral("contactsModel_"), QStringLiteral("A_contactsModel")},
            {QStringLiteral("callApi_"), QStringLiteral("A_CallAPI")},
            {QStringLiteral("groupCallApi_"), QStringLiteral("A_GroupCallAPI")},
            {QStringLiteral("callModel_"), QStringLiteral("A_callModel")},
            {QStringLiteral("callController_"), QStringLiteral("A_callController")},
            // Names the services give themselves: they lead each of their log lines.
            {QStringLiteral("errorsApi_"), QStringLiteral("ErrorsReportsApi")},
            {QStringLiteral("deviceModel_"), QStringLiteral("DevicesModel")},
            {QStringLiteral("groupChatsServerApi_"), QStringLiteral("GroupChatServerAPI")},
            {QStringLiteral("chatsModel_"), QStringLiteral("ChatsModel")},
            {QStringLiteral("accountsController_"), QStringLiteral("AccountsController")},
            {QStringLiteral("messageServiceClient_"), QStringLiteral("MessageServiceClient")},
            {QStringLiteral("messageSendReceiverHttpApi_"), QStringLiteral("MessageSendReceiveHttpApi")},
            {QStringLiteral("contactsController_"), QStringLiteral("ContactsController")},
            {QStringLiteral("audioRecorderAndPlayerController_"), QStringLiteral("AudioRecorderAndPlayerController")},
        };
        for (const QString &name : kCreationOrder) {
            QTest::newRow(qPrintable(name))
                << name << threads.value(name, CoreThreadPool::CoreExecutionThread) << names.value(name);
        }
    }

    void threadsAndObjectNames()
    {
        QFETCH(QString, member);
        QFETCH(int, thread);
        QFETCH(QString, objectName);
        // The core is not started: thread and name are settled when a member is made, so nothing
        // runs yet under the wrong ones.
        CoreFixture f(5000, QStringLiteral("A"));
        const auto component = f.core->member(member);
        QVERIFY(component);
        QCOMPARE(int(CoreThreadPool::getCoreThreadId(component->thread())), thread);
        QCOMPARE(component->objectName(), objectName);
        QCOMPARE(CoreThreadPool::getCoreThreadId(f.core->thread()), CoreThreadPool::CoreExecutionThread);
    }

    void frontendConnectionReadsItsTimeoutsFromTheSettings()
    {
        CoreFixture f;
        f.core->startCore();
        const auto settings
            = std::static_pointer_cast<zorbel::settings::Settings>(f.core->member(QStringLiteral("settings_")));
        bool stored = false;
        // Settings belong to stage zero and can be written before any container is open. It has to
        // happen before the open, because frontendConnection_ comes up in stage one and takes its
        // timeouts then.
        postSyncCall(settings.get(), [&] {
            stored = settings->setVariant(QStringLiteral("command_timeout"), 7000)
                && settings->setVariant(QStringLiteral("command_get_vcard_timeout"), 9000);
        });
        QVERIFY(stored);
        QCOMPARE(createClosedContainer(*f.core), int(CoreApi::Created));
        QCOMPARE(openContainer(*f.core), int(CoreApi::Ok));
        QVERIFY(f.core->frontendConnection()->isInitialized());
        // The timeouts are static and so shared by all cores of the process. They are copied and
        // the defaults restored before the comparisons, since a failing one returns at once and
        // would leave 7000 and 9000 to later tests.
        const int command = FrontendConnection::commandTimeout;
        const int vcard = FrontendConnection::getVcardTimeout;
        const int chatInfo = FrontendConnection::getChatInfoTimeout;
        f.core->stopCore(CoreApi::OpResultDelegate());
        FrontendConnection::restoreDefaultTimeouts();
        QCOMPARE(command, 7000);
        QCOMPARE(vcard, 9000);
        // No value was stored for this timeout, so it must have kept its default.
        QCOMPARE(chatInfo, 40000);
    }

    void networkManagerFollowsThePlatform()
    {
        CoreFixture f;
        const auto manager = f.core->networkManager();
        QCOMPARE(f.core->member(QStringLiteral("networkManager_")).get(), manager.get());
        f.core->startCore();
        QVERIFY(manager->isInitialized());
        // Checked right after the start: the manager registers with the platform once, no more.
        QCOMPARE(f.platform->listenersAdded(), 1);
        QVERIFY(manager->networkReachable());
        QSignalSpy down(manager.get(), &NetworkManagerInterface::callbackNetworkDown);
        emit f.platform->signalsOf().networkOffline();
        // The platform's signal is handled asynchronously, so the test waits up to two seconds for
        // the effect instead of looking at once.
        QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, 2000);
        QVERIFY(!manager->networkReachable());
        emit f.platform->signalsOf().networkOnline();
        QTRY_VERIFY_WITH_TIMEOUT(manager->networkReachable(), 2000);
    }

    void startRunsStageZeroOnly()
    {
        CoreFixture f;
        // Connected before the start, otherwise the short "starting" state would be missed.
        LifecycleCollector states(*f.core->stateDispatcher());
        QList<int> results;
        f.core->startCore(recordInto(&results));
        QCOMPARE(results, QList<int> {CoreApi::OpSuccess});
        QVERIFY(f.core->isCoreStarted());
        QCOMPARE(states.entries(), (QStringList {QStringLiteral("starting"), QStringLiteral("started")}));
        QStringList expected = kStage0;
        // Sorted because the orders differ: settings_ comes late in kStage0 but fifth in creation
        // order. What matters here is which members are up.
        std::sort(expected.begin(), expected.end());
        QStringList actual = initializedMembers(*f.core);
        std::sort(actual.begin(), actual.end());
        QCOMPARE(actual, expected);
        // A started core alone is not enough for this question; it needs the open container as
        // well.
        QVERIFY(!f.core->isCoreStartedAndContainerOpened());
    }

    void stageOneRunsOnASuccessfulOpenOnly_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("stageOne");
        QTest::newRow("opened") << int(CoreApi::Ok) << true;
        QTest::newRow("in progress") << int(CoreApi::OpeningInProgress) << false;
        // Counts as no fresh open: a container reported as already opened must not run stage one.
        QTest::newRow("already opened") << int(CoreApi::AlreadyOpened) << false;
        QTest::newRow("wrong password") << int(CoreApi::WrongPass) << false;
        QTest::newRow("unknown error") << int(CoreApi::UnknownError) << false;
    }

    void stageOneRunsOnASuccessfulOpenOnly()
    {
        QFETCH(int, result);
        QFETCH(bool, stageOne);
        CoreFixture f;
        f.traceAll();
        f.core->startCore();
        reportOpen(*f.core, CoreApi::OpenContainerResult(result));
        const QStringList up = f.trace.withPrefix(QStringLiteral("up "));
        // The trace begins with the placeholders of stage zero, so that many entries are skipped;
        // what follows must be stage one in its order, or nothing. Where no placeholder is left,
        // both sides are empty.
        QCOMPARE(up.mid(placeholdersOnly(*f.core, kStage0).size()),
                 stageOne ? placeholdersOnly(*f.core, kStage1) : QStringList());
        // A failed open leaves the core running, so the user can try again.
        QVERIFY(f.core->isCoreStarted());
    }

    void openingWithTheDefaultPasswordBringsUpStageOne()
    {
        CoreFixture f;
        LifecycleCollector states(*f.core->stateDispatcher());
        f.core->startCore();
        QVERIFY(!Core::defaultContainerPassword().isEmpty());
        QCOMPARE(createClosedContainer(*f.core), int(CoreApi::Created));
        // The container was open for a moment when created, but has been closed since; stage one
        // must be down before the user's own open.
        QVERIFY(!f.core->member(QStringLiteral("frontendConnection_"))->isInitialized());
        QCOMPARE(openContainer(*f.core), int(CoreApi::Ok));
        for (const QString &name : kStage1)
            QVERIFY2(f.core->member(name)->isInitialized(), qPrintable(name));
        QVERIFY(f.core->isCoreStartedAndContainerOpened());
        // The storages keep their tables in the container the core opened, on their own thread.
        const CoreStorages &storages = f.core->storages();
        bool stored = false;
        // Run on the storages' thread and collected in one flag, since a QVERIFY in there would
        // return from the lambda alone. The chain stops at the first step that fails, and id must
        // have been changed from 0 to a positive number.
        postSyncCall(storages.settings.get(), [&] {
            qint64 id = 0;
            LocalMessagesStorageInterface::_MessageData message;
            message.chatId = 1;
            message.text = QStringLiteral("kept in the container");
            stored = storages.settings->setValue(QStringLiteral("section"), QStringLiteral("key"), 42, false)
                && storages.settings->getValue(QStringLiteral("section"), QStringLiteral("key")).toInt() == 42
                && storages.messages->addNewMessage(message, id, false) && id > 0;
        });
        QVERIFY(stored);
        f.core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(initializedMembers(*f.core).isEmpty());
        const QStringList entries = states.entries();
        QCOMPARE(entries.first(), QStringLiteral("starting"));
        QCOMPARE(entries.at(1), QStringLiteral("started"));
        QVERIFY(entries.contains(QStringLiteral("started+open")));
        // Matched by its beginning, because a further flag such as "open" may be appended to the
        // entry.
        QVERIFY(entries.last().startsWith(QStringLiteral("stopped")));
        // The pattern also finds entries with more flags behind "stopping". If there were none,
        // indexOf would give -1 and the comparison would fail, so the order cannot pass by
        // accident.
        QVERIFY(entries.indexOf(QStringLiteral("started+open"))
                < entries.indexOf(QRegularExpression(QStringLiteral("stopping.*"))));
    }

    void stopTakesEverythingDownInReverse()
    {
        CoreFixture f;
        f.traceAll();
        QStringList stillUpWhenNetworkGoesDown;
        f.core->startCore();
        reportOpen(*f.core, CoreApi::Ok);
        // The network manager asks the platform once more as it goes down.
        f.platform->setNetworksInfoHook([&] {
            f.trace.add(QStringLiteral("down networkManager_"));
            stillUpWhenNetworkGoesDown = initializedMembers(*f.core);
        });
        QList<int> results;
        f.core->stopCore(recordInto(&results));
        QCOMPARE(results, QList<int> {CoreApi::OpSuccess});

        QStringList stageOneWithoutClient = kStage1;
        // The client is the exception to the plain reverse order: it is the second member of stage
        // one to come up, and goes down after the rest of that stage but before stage zero.
        stageOneWithoutClient.removeAll(QStringLiteral("messageServiceClient_"));
        // The network manager, second to come up, is the last traced to go down.
        const QStringList expected
            = placeholdersOnly(*f.core,
                               reversed(stageOneWithoutClient) + QStringList {QStringLiteral("messageServiceClient_")}
                                   + reversed(kStage0))
            + QStringList {QStringLiteral("networkManager_")};
        // networkManager_ is a real service and gets into the trace through the platform hook, the
        // others through their placeholder hooks. Without placeholders it is the single entry
        // expected.
        QCOMPARE(f.trace.withPrefix(QStringLiteral("down ")), expected);
        // A member still counts as initialized while it is being taken down, which is why
        // networkManager_ itself is listed.
        QCOMPARE(stillUpWhenNetworkGoesDown,
                 (QStringList {QStringLiteral("stateDispatcher_"), QStringLiteral("networkManager_")}));
        QVERIFY(initializedMembers(*f.core).isEmpty());
        QVERIFY(!f.core->isCoreStarted());
        QVERIFY(f.core->stateDispatcher()->getCurrentState()->isCoreStoppedState());
    }

    void takingDownStageOneKeepsTheClient()
    {
        CoreFixture f;
        f.core->startCore();
        reportOpen(*f.core, CoreApi::Ok);
        f.core->deinitializeContainerDependedComponents();
        // The client belongs to stage one but survives this partial take-down; a full stop is what
        // ends it.
        QStringList expected = kStage0 + QStringList {QStringLiteral("messageServiceClient_")};
        std::sort(expected.begin(), expected.end());
        QStringList actual = initializedMembers(*f.core);
        std::sort(actual.begin(), actual.end());
        QCOMPARE(actual, expected);
    }

    void failingStageZeroMemberStillStartsTheCore()
    {
        CoreFixture f;
        f.traceAll();
        // A version the storage cannot read fails it, and with it the controller over it.
        {
            // The handle and the query live in this block because Qt wants no copy of a connection
            // left when removeDatabase is called.
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unreadable"));
            database.setDatabaseName(f.platform->pathForUnencryptedDatabase());
            QVERIFY(database.open());
            QSqlQuery query(database);
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE storageMigrationVersionsTable (key TEXT NOT NULL "
                                              "PRIMARY KEY, value INTEGER NOT NULL)")));
            // SQLite takes text in an INTEGER column when it cannot be converted, so this row is
            // stored as it stands and the storage meets a version that is not a number.
            QVERIFY(query.exec(QStringLiteral("INSERT INTO storageMigrationVersionsTable VALUES "
                                              "('LocalContactsUnencryptedStorage', 'unreadable')")));
            // Ends the statement before the close, so it holds nothing of the database the core is
            // about to open.
            query.finish();
            database.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("unreadable"));
        QList<int> results;
        QStringList failures;
        {
            StderrCapture capture;
            f.core->startCore(recordInto(&results));
            for (const QString &line : capture.lines()) {
                if (line.contains(QLatin1String("Unable to initialize")))
                    failures.append(line);
            }
        }
        QCOMPARE(results, QList<int> {CoreApi::OpSuccess});
        QVERIFY(f.core->stateDispatcher()->getCurrentState()->isCoreStartedState());
        // Two messages, the storage's first: its controller comes later in stage zero and fails
        // because the storage below it is down.
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures.first().endsWith(
                     QLatin1String("doInitialize Unable to initialize localContactsUnencryptedStorage_")),
                 qPrintable(failures.first()));
        QVERIFY2(
            failures.last().endsWith(QLatin1String("doInitialize Unable to initialize unencryptedContactsController_")),
            qPrintable(failures.last()));
        // The last name of kStage0. That it is up shows that a failing member does not cut the
        // stage short.
        QVERIFY(f.core->member(QStringLiteral("statesManager_"))->isInitialized());
        f.core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!f.core->member(QStringLiteral("unencryptedContactsController_"))->isInitialized());
    }

    void startFailsWhenTheExecutionThreadDoesNotAnswer()
    {
        // Gives blocking calls 50 ms instead of the usual 5000, so the test does not wait long for
        // the expected timeout.
        CoreFixture f(50);
        QSemaphore entered;
        QSemaphore release;
        // Occupies the core's own thread: it reports that it is running and then waits, so nothing
        // else posted to that thread can be carried out.
        postCall(f.core.get(), [&] {
            entered.release();
            release.acquire();
        });
        // Without this wait the start might get to the thread before the blocking call does, and
        // succeed.
        entered.acquire();
        QList<int> results;
        {
            StderrCapture capture;
            f.core->startCore(recordInto(&results));
            QVERIFY(capture.text().contains(QLatin1String("Possible deadlock found for CoreApi::Core")));
        }
        // Sets the thread free before the checks, because the fixture's destructor has to stop the
        // core on it. A check that failed earlier would otherwise leave the thread waiting.
        release.release();
        QCOMPARE(results, QList<int> {CoreApi::OpFailure});
        QVERIFY(!f.core->isCoreStarted());
        const auto state = f.core->stateDispatcher()->getCurrentState();
        QVERIFY(state->isCoreStoppedState());
        // Both flags at once are expected: the start was announced, but the thread that would have
        // carried it out never answered, so "stopped" was not taken back.
        QVERIFY(state->isCoreIsStartingState());
        QVERIFY(initializedMembers(*f.core).isEmpty());
    }

    void stopWaitsForARunningStageOne()
    {
        CoreFixture f;
        f.traceAll();
        std::thread stopper;
        // The stop is asked while stage one is on its way, before its group call API comes up; it
        // takes the core down only once the whole stage has run.
        std::atomic<bool> stopping {false};
        // Runs inside the stage, member by member. Names before groupCallApi_ are passed over;
        // from there on, each is recorded.
        f.core->setMemberInitializeObserver([&](const QString &name) {
            if (stopping.load()) {
                f.trace.add(QStringLiteral("up ") + name);
                return;
            }
            if (name != QLatin1String("groupCallApi_"))
                return;
            stopping.store(true);
            f.trace.add(QStringLiteral("up groupCallApi_"));
            // The stop waits for the stage to finish, so it must be asked from another thread;
            // called from the observer it would wait for itself.
            stopper = std::thread([&] {
                f.core->stopCore(CoreApi::OpResultDelegate());
                f.trace.add(QStringLiteral("stopped"));
            });
        });
        f.core->startCore();
        reportOpen(*f.core, CoreApi::Ok);
        // reportOpen has returned, so the thread was certainly started. The join makes sure that
        // "stopped" is in the trace before it is read.
        stopper.join();
        const QStringList events = f.trace.events();
        const int stopped = events.indexOf(QStringLiteral("stopped"));
        QVERIFY(stopped > 0);
        // Every later member of stage one came up before the stop returned.
        const int groupCallApi = kStage1.indexOf(QStringLiteral("groupCallApi_"));
        // groupCallApi_ has index 16 among the 36 names, so 36 - 16 = 20 entries must come before
        // "stopped": itself and the 19 members behind it.
        QCOMPARE(events.mid(0, stopped).size(), kStage1.size() - groupCallApi);
        QVERIFY(initializedMembers(*f.core).isEmpty());
    }

    void openDuringStopLeavesStageOneDown()
    {
        CoreFixture f;
        f.traceAll();
        f.core->startCore();
        // The stop announces itself on the stopping thread, inside the stop.
        const QMetaObject::Connection openWhileStopping = QObject::connect(
            f.core->stateDispatcher().get(), &CoreApi::StateDispatcherInterface::callbackStateChanged,
            f.core->stateDispatcher().get(),
            [&](const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> &state) {
                // Reports a successful open while the core is already on its way down, the moment
                // at which stage one must not be started any more.
                if (state->isCoreIsStoppingState())
                    emit f.core->cryptoContainer()->callbackOpenContainerResult(CoreApi::Ok);
            },
            Qt::DirectConnection);
        f.core->stopCore(CoreApi::OpResultDelegate());
        // Otherwise the stop made by the fixture's destructor would report an open once more.
        QObject::disconnect(openWhileStopping);
        for (const QString &name : f.trace.withPrefix(QStringLiteral("up ")))
            QVERIFY2(!kStage1.contains(name), qPrintable(name));
        QVERIFY(initializedMembers(*f.core).isEmpty());

        // The same report to a core that is fully stopped must have no effect either, and must not
        // be remembered for the next start.
        reportOpen(*f.core, CoreApi::Ok);
        QVERIFY(initializedMembers(*f.core).isEmpty());
        f.core->startCore();
        reportOpen(*f.core, CoreApi::Ok);
        // The last name of kStage1, so its being up shows that the stage ran to its end after the
        // restart.
        QVERIFY(f.core->member(QStringLiteral("internalUrlDispatcher_"))->isInitialized());
    }

    void wipeModes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("mode");
        // In the first row the file shrinks by 4096 a step: 20000, 15904, 11808, 7712. What is
        // left once the size is 8192 or less is overwritten in one go, and the file is empty when
        // it is removed. The count after each sync stays at 4096 because the block overwritten
        // before has gone with the cut.
        QTest::addColumn<QString>("randomCalls");
        // "<length>@<size>": random bytes asked for while the file has that size; "sync@<size>#<n>":
        // a sync while it has that size and holds n random bytes; "remove@<size>": the unlink.
        QTest::newRow("overwrite tail") << qint64(20000) << int(CoreApi::WipeOverwriteTail)
                                        << QStringLiteral("4096@20000 sync@20000#4096 4096@15904 sync@15904#4096 "
                                                          "4096@11808 sync@11808#4096 7712@7712 sync@7712#7712 "
                                                          "remove@0");
        // Cuts the same way but without overwriting the tail, so random bytes are asked for just
        // once, for the remaining 7712.
        QTest::newRow("truncate tail") << qint64(20000) << int(CoreApi::WipeTruncateTail)
                                       << QStringLiteral("7712@7712 sync@7712#7712 remove@0");
        // Overwrites 8192 bytes while the file still has its full length, then cuts it to nothing
        // in one step.
        QTest::newRow("head") << qint64(20000) << int(CoreApi::WipeHead)
                              << QStringLiteral("8192@20000 sync@20000#8192 remove@0");
        QTest::newRow("unknown mode as head")
            << qint64(20000) << 7 << QStringLiteral("8192@20000 sync@20000#8192 remove@0");
        // Exactly 8192 bytes already count as the remainder, so no tail step is taken; the next
        // row, 4096 larger, takes one.
        QTest::newRow("tail at the limit")
            << qint64(8192) << int(CoreApi::WipeOverwriteTail) << QStringLiteral("8192@8192 sync@8192#8192 remove@0");
        QTest::newRow("one block above") << qint64(12288) << int(CoreApi::WipeOverwriteTail)
                                         << QStringLiteral(
                                                "4096@12288 sync@12288#4096 8192@8192 sync@8192#8192 remove@0");
        QTest::newRow("small") << qint64(5000) << int(CoreApi::WipeTruncateTail)
                               << QStringLiteral("5000@5000 sync@5000#5000 remove@0");
        // There is nothing to overwrite, so neither the generator nor a sync is asked for, just
        // the removal.
        QTest::newRow("empty file") << qint64(0) << int(CoreApi::WipeOverwriteTail) << QStringLiteral("remove@0");
    }

    void wipeModes()
    {
        QFETCH(qint64, size);
        QFETCH(int, mode);
        QFETCH(QString, randomCalls);
        CoreFixture f;
        const QString path = f.dir.filePath(QStringLiteral("victim"));
        writeFile(path, size);
        QStringList calls;
        // Starts from the system's operations and replaces three of them; anything else the wipe
        // uses stays real.
        Core::WipeOperations operations = Core::systemWipeOperations();
        operations.randomBytes = [&](char *buffer, int length) {
            // A new QFileInfo each time, as an object kept from before could give a cached size.
            calls << QStringLiteral("%1@%2").arg(length).arg(QFileInfo(path).size());
            std::fill(buffer, buffer + length, kWipePattern);
            return true;
        };
        // What the file holds of the random bytes when a sync is asked for: the overwrite has been
        // written, and the file has not been cut yet.
        operations.syncFile = [&, sync = operations.syncFile](int descriptor) {
            // sync is the system's operation, copied before the member was replaced; calling
            // through the member would lead back into this lambda.
            calls << QStringLiteral("sync@%1#%2").arg(QFileInfo(path).size()).arg(patternBytesIn(path));
            return sync(descriptor);
        };
        operations.removeFile = [&](const QString &file) {
            calls << QStringLiteral("remove@%1").arg(QFileInfo(file).size());
            return QFile::remove(file);
        };
        f.core->setWipeOperations(operations);
        QVERIFY(f.core->cleanupLocalFile(path, CoreApi::ContainerWipeMode(mode)));
        QCOMPARE(calls.join(QLatin1Char(' ')), randomCalls);
        QVERIFY(!QFile::exists(path));
    }

    void wipeReportsEveryFailure_data()
    {
        QTest::addColumn<QString>("file");
        // The number of the call that fails, counted from 1; -1 matches none. The 20000-byte file
        // takes three tail steps and one for the remainder, so 1 to 3 hit the tail and 4 the head.
        QTest::addColumn<int>("failingRandomCall");
        QTest::addColumn<int>("failingSync");
        QTest::addColumn<bool>("removeFails");
        QTest::addColumn<bool>("wiped");
        QTest::newRow("healthy") << QStringLiteral("victim") << -1 << -1 << false << true;
        // A file that is not there counts as wiped, while an empty path is an error.
        QTest::newRow("missing file") << QStringLiteral("absent") << -1 << -1 << false << true;
        QTest::newRow("empty path") << QString() << -1 << -1 << false << false;
        QTest::newRow("tail generator fails") << QStringLiteral("victim") << 1 << -1 << false << false;
        QTest::newRow("head generator fails") << QStringLiteral("victim") << 4 << -1 << false << false;
        QTest::newRow("tail sync fails") << QStringLiteral("victim") << -1 << 2 << false << false;
        QTest::newRow("head sync fails") << QStringLiteral("victim") << -1 << 4 << false << false;
        QTest::newRow("delete fails") << QStringLiteral("victim") << -1 << -1 << true << false;
    }

    void wipeReportsEveryFailure()
    {
        QFETCH(QString, file);
        QFETCH(int, failingRandomCall);
        QFETCH(int, failingSync);
        QFETCH(bool, removeFails);
        QFETCH(bool, wiped);
        CoreFixture f;
        const QString path = file.isEmpty() ? QString() : f.dir.filePath(file);
        // The "absent" row gets a path but no file, and the empty row no path at all.
        if (file == QLatin1String("victim"))
            writeFile(path, 20000);
        int call = 0;
        int sync = 0;
        Core::WipeOperations operations = Core::systemWipeOperations();
        // Returns false exactly at the chosen call and leaves the buffer alone; just the success
        // or failure of the steps matters in this test.
        operations.randomBytes = [&](char *, int) { return ++call != failingRandomCall; };
        operations.syncFile = [&](int) { return ++sync != failingSync; };
        operations.removeFile = [&](const QString &victim) { return !removeFails && QFile::remove(victim); };
        f.core->setWipeOperations(operations);
        QCOMPARE(f.core->cleanupLocalFile(path, CoreApi::WipeOverwriteTail), wiped);
        // Even when the generator or a sync fails, the file must still be removed: the failure is
        // reported, but it does not keep the data in place.
        if (!removeFails)
            QVERIFY(path.isEmpty() || !QFile::exists(path));
    }

    void wipeRefusesAStartedCore()
    {
        CoreFixture f;
        f.core->startCore();
        writeFile(f.platform->pathForContainer(), 100);
        writeFile(f.platform->pathForSettings(), 100);
        // A second file belonging to the container, at the path the container uses for its
        // creation. The wipe must take it along too.
        const QString leftover = CoreApi::CryptoContainer::creationPath(f.platform->pathForContainer());
        writeFile(leftover, 100);
        QList<int> results;
        f.core->cleanupLocalFiles(CoreApi::WipeHead, recordInto(&results));
        // The refusal is answered through the delegate and leaves the files in place, among them
        // the unencrypted database that the start has just made.
        QCOMPARE(results, QList<int> {CoreApi::OpFailure});
        QVERIFY(QFile::exists(f.platform->pathForContainer()));
        QVERIFY(QFile::exists(f.platform->pathForUnencryptedDatabase()));
        QVERIFY(QFile::exists(f.platform->pathForSettings()));

        // Stops the core first and then wipes, so it succeeds on the running core where the plain
        // wipe was refused. Its answer joins the earlier failure in the list.
        f.core->destroyCore(recordInto(&results));
        QCOMPARE(results, (QList<int> {CoreApi::OpFailure, CoreApi::OpSuccess}));
        QVERIFY(!f.core->isCoreStarted());
        QVERIFY(!QFile::exists(f.platform->pathForContainer()));
        QVERIFY(!QFile::exists(f.platform->pathForUnencryptedDatabase()));
        QVERIFY(!QFile::exists(f.platform->pathForSettings()));
        QVERIFY(!QFile::exists(leftover));
    }

    void repeatedCoresLeaveNoThreads()
    {
        const auto cycle = [](QPointer<QObject> *client) {
            CoreFixture f;
            *client = f.core->member(QStringLiteral("messageServiceClient_")).get();
            // Two rounds on one core, so a restart after a stop is covered as well as the building
            // of a new core.
            for (int round = 0; round < 2; ++round) {
                f.core->startCore();
                reportOpen(*f.core, CoreApi::Ok);
                QVERIFY(f.core->member(QStringLiteral("internalUrlDispatcher_"))->isInitialized());
                f.core->stopCore(CoreApi::OpResultDelegate());
                QVERIFY(initializedMembers(*f.core).isEmpty());
            }
        };
        QPointer<QObject> client;
        // Goes once before counting, so that threads created once and kept for the process are
        // part of the baseline.
        cycle(&client);
        const int baseline = processThreadCount();
        for (int run = 0; run < 3; ++run) {
            cycle(&client);
            // The fixture has gone with the lambda, and the client, which lives on a thread of its
            // own, must be destroyed by then.
            QVERIFY(!client);
        }
        QCOMPARE(processThreadCount(), baseline);
    }

    // A member released while its thread still runs could be mid-event there (a queued state
    // change on the way down) as this thread destroys it.
    void membersGoOnlyAfterTheirThreadsHaveEnded()
    {
        QStringList destroyedWhileTheirThreadRan;
        // These two are declared outside the block because the handlers write to them while the
        // fixture is being destroyed.
        int destroyed = 0;
        {
            CoreFixture f;
            f.core->startCore();
            reportOpen(*f.core, CoreApi::Ok);
            for (const Core::Member &member : f.core->members()) {
                QObject *component = member.component.get();
                // The thread object may be destroyed before the member is; the QPointer then turns
                // null and the handler does not touch it.
                const QPointer<QThread> thread = component->thread();
                const QString name = member.name;
                // Connected directly, so the handler runs on the thread that destroys the member,
                // during the destruction itself; a queued call would not reach a receiver that is
                // gone.
                connect(
                    component, &QObject::destroyed, component,
                    [&, thread, name] {
                        ++destroyed;
                        // Destruction on the member's own thread is in order, and so is one after
                        // that thread has finished. What is recorded is a destruction from another
                        // thread while the member's thread still runs.
                        if (thread && thread != QThread::currentThread() && !thread->isFinished())
                            destroyedWhileTheirThreadRan.append(name);
                    },
                    Qt::DirectConnection);
            }
            QVERIFY(destroyed == 0);
        }
        // Shows that the handlers ran at all; otherwise the empty list below would prove nothing.
        QVERIFY(destroyed > 0);
        QCOMPARE(destroyedWhileTheirThreadRan, QStringList());
    }
};

ZORBEL_TEST(TstCore)
#include "tst_core.moc"
