#include "core/container_manager.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/placeholder_components.h"
#include "core/platform_interface.h"
#include "core/state_dispatcher.h"
#include "core/utils/async_utils.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <thread>

using CoreApi::Core;
using CoreApi::State;

namespace {

using StatePointer = std::shared_ptr<CoreApi::CoreStateGeneratedInterface>;

const QStringList kCreationOrder {
    QStringLiteral("stateDispatcher_"),
    QStringLiteral("networkManager_"),
    QStringLiteral("frontendConnection_"),
    QStringLiteral("cryptoContainer_"),
    QStringLiteral("externalStorageManager_"),
    QStringLiteral("settings_"),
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

QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// Every file of the core inside one temporary directory.
class TempPlatform : public CoreApi::PlatformInterface
{
public:
    explicit TempPlatform(const QString &directory) : directory_(directory) { }

    QString getApplicationDirectory() override { return directory_; }
    QString getUniqueDeviceIdentifier() override { return QStringLiteral("0123456789abcdef0123456789abcdef"); }
    QString pathForContainer() override { return directory_ + QStringLiteral("/container.bin"); }
    QString pathForSettings() override { return directory_ + QStringLiteral("/settings.json"); }
    QString pathForUnencryptedDatabase() override { return directory_ + QStringLiteral("/unencrypted_db_file"); }
    QString pathForLogFile() override
    {
        QDir(directory_).mkpath(QStringLiteral("logs"));
        return directory_ + QStringLiteral("/logs/debug.log");
    }

private:
    const QString directory_;
};

// What the placeholders did, in the order they did it, from whichever thread.
class Trace
{
public:
    void add(const QString &event)
    {
        QMutexLocker locker(&lock_);
        events_.append(event);
    }
    QStringList events()
    {
        QMutexLocker locker(&lock_);
        return events_;
    }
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

std::shared_ptr<PlaceholderComponent> placeholderOf(const Core &core, const QString &name)
{
    return std::dynamic_pointer_cast<PlaceholderComponent>(core.member(name));
}

QStringList placeholdersOnly(const Core &core, const QStringList &names)
{
    QStringList result;
    for (const QString &name : names) {
        if (placeholderOf(core, name))
            result.append(name);
    }
    return result;
}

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
    const auto container = core.cryptoContainer();
    postSyncCall(container.get(), [container, result] { emit container->callbackOpenContainerResult(result); });
}

CoreApi::OpResultDelegate recordInto(QList<int> *results)
{
    return CoreApi::OpResultDelegate::direct([results](CoreApi::OpResult result) { results->append(result); });
}

class CoreFixture
{
public:
    explicit CoreFixture(int blockingCallTimeoutMs = 5000, const QString &instanceName = QString())
        : platform(std::make_shared<TempPlatform>(dir.path()))
        , core(std::make_shared<Core>(platform, instanceName, blockingCallTimeoutMs))
    { }

    ~CoreFixture()
    {
        core->stopCore(CoreApi::OpResultDelegate());
        core.reset();
    }

    // Every placeholder reports "up <name>" and "down <name>".
    void traceAll()
    {
        for (const Core::Member &member : core->members()) {
            if (const auto placeholder = placeholderOf(*core, member.name)) {
                const QString name = member.name;
                placeholder->setInitializeHook([this, name] { trace.add(QStringLiteral("up ") + name); });
                placeholder->setDeinitializeHook([this, name] { trace.add(QStringLiteral("down ") + name); });
            }
        }
    }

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
                const QString entry = flags.join(QLatin1Char('+'));
                QMutexLocker locker(&lock_);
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
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

void writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(int(size), 'x')), size);
}

} // namespace

class TstCore : public QObject
{
    Q_OBJECT

private slots:
    void createReturnsTheOneCore()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        const auto core = CoreApi::ApiGeneratedInterface::create(std::make_shared<TempPlatform>(first.path()));
        const auto again = CoreApi::ApiGeneratedInterface::create(std::make_shared<TempPlatform>(second.path()));
        QVERIFY(core);
        QCOMPARE(again.get(), core.get());
        const auto made = std::dynamic_pointer_cast<Core>(core);
        QVERIFY(made);
        QCOMPARE(made->members().size(), kCreationOrder.size());
        QCOMPARE(std::static_pointer_cast<CoreApi::ContainerManager>(made->getContainerManager())->getContainerPath(),
                 first.path() + QStringLiteral("/container.bin"));
        QVERIFY(made->stateDispatcher()->getCurrentState()->isCoreStoppedState());
        QVERIFY(!core->isCoreStarted());
        QVERIFY(!CoreApi::ApiGeneratedInterface::areCoreStarted());
        QVERIFY(!CoreApi::ApiGeneratedInterface::areCoreAlive());
        QCOMPARE(made->member(QStringLiteral("frontendConnection_"))->objectName(), QStringLiteral("_frontEnd"));
    }

    void membersAreMadeInOrder()
    {
        CoreFixture f;
        QStringList names;
        for (const Core::Member &member : f.core->members())
            names.append(member.name);
        QCOMPARE(names, kCreationOrder);
        QVERIFY(initializedMembers(*f.core).isEmpty());
        QVERIFY(f.core->getContainerManager());
        QCOMPARE(f.core->getContainerManager().get(), f.core->member(QStringLiteral("containerManager_")).get());
    }

    void placeholdersStandOnlyForMissingServices()
    {
        CoreFixture f;
        const QStringList built {QStringLiteral("stateDispatcher_"), QStringLiteral("cryptoContainer_"),
                                 QStringLiteral("externalStorageManager_"), QStringLiteral("settings_"),
                                 QStringLiteral("containerManager_")};
        for (const Core::Member &member : f.core->members()) {
            const auto placeholder = placeholderOf(*f.core, member.name);
            QCOMPARE(!placeholder, built.contains(member.name));
            if (placeholder)
                QCOMPARE(placeholder->role(), member.name);
        }
    }

    void threadsAndObjectNames_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("thread");
        QTest::addColumn<QString>("objectName");
        const QHash<QString, int> threads {
            {QStringLiteral("frontendConnection_"), CoreThreadPool::ServerConnectionThread},
            {QStringLiteral("contactsServerApi_"), CoreThreadPool::ServerConnectionThread},
            {QStringLiteral("messageServiceClient_"), CoreThreadPool::MessageServiceClientThread},
        };
        const QHash<QString, QString> names {
            {QStringLiteral("stateDispatcher_"), QStringLiteral("A_stateDispatcher")},
            {QStringLiteral("frontendConnection_"), QStringLiteral("A_frontEnd")},
            {QStringLiteral("callApi_"), QStringLiteral("A_CallAPI")},
            {QStringLiteral("callModel_"), QStringLiteral("A_callModel")},
            {QStringLiteral("callController_"), QStringLiteral("A_callController")},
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
        CoreFixture f(5000, QStringLiteral("A"));
        const auto component = f.core->member(member);
        QVERIFY(component);
        QCOMPARE(int(CoreThreadPool::getCoreThreadId(component->thread())), thread);
        QCOMPARE(component->objectName(), objectName);
        QCOMPARE(CoreThreadPool::getCoreThreadId(f.core->thread()), CoreThreadPool::CoreExecutionThread);
    }

    void startRunsStageZeroOnly()
    {
        CoreFixture f;
        LifecycleCollector states(*f.core->stateDispatcher());
        QList<int> results;
        f.core->startCore(recordInto(&results));
        QCOMPARE(results, QList<int> {CoreApi::OpSuccess});
        QVERIFY(f.core->isCoreStarted());
        QCOMPARE(states.entries(), (QStringList {QStringLiteral("starting"), QStringLiteral("started")}));
        QStringList expected = kStage0;
        std::sort(expected.begin(), expected.end());
        QStringList actual = initializedMembers(*f.core);
        std::sort(actual.begin(), actual.end());
        QCOMPARE(actual, expected);
        QVERIFY(!f.core->isCoreStartedAndContainerOpened());
    }

    void stageOneRunsOnASuccessfulOpenOnly_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("stageOne");
        QTest::newRow("opened") << int(CoreApi::Ok) << true;
        QTest::newRow("in progress") << int(CoreApi::OpeningInProgress) << false;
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
        QCOMPARE(up.mid(placeholdersOnly(*f.core, kStage0).size()),
                 stageOne ? placeholdersOnly(*f.core, kStage1) : QStringList());
        QVERIFY(f.core->isCoreStarted());
    }

    void openingWithTheDefaultPasswordBringsUpStageOne()
    {
        CoreFixture f;
        LifecycleCollector states(*f.core->stateDispatcher());
        f.core->startCore();
        QVERIFY(!Core::defaultContainerPassword().isEmpty());
        const auto manager = std::static_pointer_cast<CoreApi::ContainerManager>(f.core->getContainerManager());
        QList<int> created;
        QList<int> opened;
        postSyncCall(manager.get(), [&] {
            manager->createContainer(
                Core::defaultContainerPassword(), 1 << 20,
                CoreApi::CreateContainerDelegate::direct([&](CoreApi::ContainerCreationResult r) { created << r; }),
                CoreApi::ContainerProgressDelegate());
        });
        QCOMPARE(created, QList<int> {CoreApi::Created});
        // A new container is left open; the user's first open starts from a closed one.
        postSyncCall(f.core->cryptoContainer().get(), [&] { f.core->cryptoContainer()->closeDB(); });
        QVERIFY(!f.core->member(QStringLiteral("frontendConnection_"))->isInitialized());
        postSyncCall(manager.get(), [&] {
            manager->openContainer(
                Core::defaultContainerPassword(),
                CoreApi::OpenContainerDelegate::direct([&](CoreApi::OpenContainerResult r) { opened << r; }));
        });
        QCOMPARE(opened, QList<int> {CoreApi::Ok});
        for (const QString &name : kStage1)
            QVERIFY2(f.core->member(name)->isInitialized(), qPrintable(name));
        QVERIFY(f.core->isCoreStartedAndContainerOpened());
        f.core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(initializedMembers(*f.core).isEmpty());
        const QStringList entries = states.entries();
        QCOMPARE(entries.first(), QStringLiteral("starting"));
        QCOMPARE(entries.at(1), QStringLiteral("started"));
        QVERIFY(entries.contains(QStringLiteral("started+open")));
        QVERIFY(entries.last().startsWith(QStringLiteral("stopped")));
        QVERIFY(entries.indexOf(QStringLiteral("started+open"))
                < entries.indexOf(QRegularExpression(QStringLiteral("stopping.*"))));
    }

    void stopTakesEverythingDownInReverse()
    {
        CoreFixture f;
        f.traceAll();
        QStringList stillUpWhenNetworkGoesDown;
        placeholderOf(*f.core, QStringLiteral("networkManager_"))->setDeinitializeHook([&] {
            f.trace.add(QStringLiteral("down networkManager_"));
            stillUpWhenNetworkGoesDown = initializedMembers(*f.core);
        });
        f.core->startCore();
        reportOpen(*f.core, CoreApi::Ok);
        QList<int> results;
        f.core->stopCore(recordInto(&results));
        QCOMPARE(results, QList<int> {CoreApi::OpSuccess});

        QStringList stageOneWithoutClient = kStage1;
        stageOneWithoutClient.removeAll(QStringLiteral("messageServiceClient_"));
        const QStringList expected = placeholdersOnly(*f.core, reversed(stageOneWithoutClient))
            + QStringList {QStringLiteral("messageServiceClient_")} + placeholdersOnly(*f.core, reversed(kStage0));
        QCOMPARE(f.trace.withPrefix(QStringLiteral("down ")), expected);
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
        placeholderOf(*f.core, QStringLiteral("networkManager_"))->setFailsToInitialize(true);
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
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().endsWith(QLatin1String("doInitialize Unable to initialize networkManager_")),
                 qPrintable(failures.first()));
        QVERIFY(f.core->member(QStringLiteral("statesManager_"))->isInitialized());
        f.core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!f.trace.events().contains(QStringLiteral("down networkManager_")));
    }

    void startFailsWhenTheExecutionThreadDoesNotAnswer()
    {
        CoreFixture f(50);
        QSemaphore entered;
        QSemaphore release;
        postCall(f.core.get(), [&] {
            entered.release();
            release.acquire();
        });
        entered.acquire();
        QList<int> results;
        {
            StderrCapture capture;
            f.core->startCore(recordInto(&results));
            QVERIFY(capture.text().contains(QLatin1String("Possible deadlock found for CoreApi::Core")));
        }
        release.release();
        QCOMPARE(results, QList<int> {CoreApi::OpFailure});
        QVERIFY(!f.core->isCoreStarted());
        const auto state = f.core->stateDispatcher()->getCurrentState();
        QVERIFY(state->isCoreStoppedState());
        QVERIFY(state->isCoreIsStartingState());
        QVERIFY(initializedMembers(*f.core).isEmpty());
    }

    void stopWaitsForARunningStageOne()
    {
        CoreFixture f;
        f.traceAll();
        std::thread stopper;
        placeholderOf(*f.core, QStringLiteral("frontendConnection_"))->setInitializeHook([&] {
            f.trace.add(QStringLiteral("up frontendConnection_"));
            stopper = std::thread([&] { f.core->stopCore(CoreApi::OpResultDelegate()); });
        });
        f.core->startCore();
        reportOpen(*f.core, CoreApi::Ok);
        stopper.join();
        const QStringList events = f.trace.events();
        const int firstDown = events.indexOf(QRegularExpression(QStringLiteral("down .*")));
        QVERIFY(firstDown > 0);
        QCOMPARE(events.mid(0, firstDown).size(), placeholdersOnly(*f.core, kStage0 + kStage1).size());
        QVERIFY(events.mid(firstDown).filter(QRegularExpression(QStringLiteral("^up "))).isEmpty());
        QVERIFY(initializedMembers(*f.core).isEmpty());
    }

    void openDuringStopLeavesStageOneDown()
    {
        CoreFixture f;
        f.traceAll();
        placeholderOf(*f.core, QStringLiteral("statesManager_"))->setDeinitializeHook([&] {
            emit f.core->cryptoContainer()->callbackOpenContainerResult(CoreApi::Ok);
        });
        f.core->startCore();
        f.core->stopCore(CoreApi::OpResultDelegate());
        for (const QString &name : f.trace.withPrefix(QStringLiteral("up ")))
            QVERIFY2(!kStage1.contains(name), qPrintable(name));
        QVERIFY(initializedMembers(*f.core).isEmpty());

        placeholderOf(*f.core, QStringLiteral("statesManager_"))->setDeinitializeHook({});
        reportOpen(*f.core, CoreApi::Ok);
        QVERIFY(initializedMembers(*f.core).isEmpty());
        f.core->startCore();
        reportOpen(*f.core, CoreApi::Ok);
        QVERIFY(f.core->member(QStringLiteral("internalUrlDispatcher_"))->isInitialized());
    }

    void wipeModes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("randomCalls");
        QTest::newRow("overwrite tail") << qint64(20000) << int(CoreApi::WipeOverwriteTail)
                                        << QStringLiteral("4096@20000 4096@15904 4096@11808 7712@7712");
        QTest::newRow("truncate tail") << qint64(20000) << int(CoreApi::WipeTruncateTail)
                                       << QStringLiteral("7712@7712");
        QTest::newRow("head") << qint64(20000) << int(CoreApi::WipeHead) << QStringLiteral("8192@20000");
        QTest::newRow("unknown mode as head") << qint64(20000) << 7 << QStringLiteral("8192@20000");
        QTest::newRow("tail at the limit")
            << qint64(8192) << int(CoreApi::WipeOverwriteTail) << QStringLiteral("8192@8192");
        QTest::newRow("one block above") << qint64(12288) << int(CoreApi::WipeOverwriteTail)
                                         << QStringLiteral("4096@12288 8192@8192");
        QTest::newRow("small") << qint64(5000) << int(CoreApi::WipeTruncateTail) << QStringLiteral("5000@5000");
        QTest::newRow("empty file") << qint64(0) << int(CoreApi::WipeOverwriteTail) << QString();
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
        f.core->setWipeOperations(
            [&](char *buffer, int length) {
                calls << QStringLiteral("%1@%2").arg(length).arg(QFileInfo(path).size());
                std::fill(buffer, buffer + length, '\xA5');
                return true;
            },
            [](const QString &file) { return QFile::remove(file); });
        QVERIFY(f.core->cleanupLocalFile(path, CoreApi::ContainerWipeMode(mode)));
        QCOMPARE(calls.join(QLatin1Char(' ')), randomCalls);
        QVERIFY(!QFile::exists(path));
    }

    void wipeReportsEveryFailure_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("failingRandomCall");
        QTest::addColumn<bool>("removeFails");
        QTest::addColumn<bool>("wiped");
        QTest::newRow("healthy") << QStringLiteral("victim") << -1 << false << true;
        QTest::newRow("missing file") << QStringLiteral("absent") << -1 << false << true;
        QTest::newRow("empty path") << QString() << -1 << false << false;
        QTest::newRow("tail generator fails") << QStringLiteral("victim") << 1 << false << false;
        QTest::newRow("head generator fails") << QStringLiteral("victim") << 4 << false << false;
        QTest::newRow("delete fails") << QStringLiteral("victim") << -1 << true << false;
    }

    void wipeReportsEveryFailure()
    {
        QFETCH(QString, file);
        QFETCH(int, failingRandomCall);
        QFETCH(bool, removeFails);
        QFETCH(bool, wiped);
        CoreFixture f;
        const QString path = file.isEmpty() ? QString() : f.dir.filePath(file);
        if (file == QLatin1String("victim"))
            writeFile(path, 20000);
        int call = 0;
        f.core->setWipeOperations([&](char *, int) { return ++call != failingRandomCall; },
                                  [&](const QString &victim) { return !removeFails && QFile::remove(victim); });
        QCOMPARE(f.core->cleanupLocalFile(path, CoreApi::WipeOverwriteTail), wiped);
        if (!removeFails)
            QVERIFY(path.isEmpty() || !QFile::exists(path));
    }

    void wipeRefusesAStartedCore()
    {
        CoreFixture f;
        f.core->startCore();
        writeFile(f.platform->pathForContainer(), 100);
        writeFile(f.platform->pathForSettings(), 100);
        QList<int> results;
        f.core->cleanupLocalFiles(CoreApi::WipeHead, recordInto(&results));
        QCOMPARE(results, QList<int> {CoreApi::OpFailure});
        QVERIFY(QFile::exists(f.platform->pathForContainer()));
        QVERIFY(QFile::exists(f.platform->pathForUnencryptedDatabase()));
        QVERIFY(QFile::exists(f.platform->pathForSettings()));

        f.core->destroyCore(recordInto(&results));
        QCOMPARE(results, (QList<int> {CoreApi::OpFailure, CoreApi::OpSuccess}));
        QVERIFY(!f.core->isCoreStarted());
        QVERIFY(!QFile::exists(f.platform->pathForContainer()));
        QVERIFY(!QFile::exists(f.platform->pathForUnencryptedDatabase()));
        QVERIFY(!QFile::exists(f.platform->pathForSettings()));
    }

    void repeatedCoresLeaveNoThreads()
    {
        const auto cycle = [](QPointer<QObject> *client) {
            CoreFixture f;
            *client = f.core->member(QStringLiteral("messageServiceClient_")).get();
            for (int round = 0; round < 2; ++round) {
                f.core->startCore();
                reportOpen(*f.core, CoreApi::Ok);
                QVERIFY(f.core->member(QStringLiteral("internalUrlDispatcher_"))->isInitialized());
                f.core->stopCore(CoreApi::OpResultDelegate());
                QVERIFY(initializedMembers(*f.core).isEmpty());
            }
        };
        QPointer<QObject> client;
        cycle(&client);
        const int baseline = processThreadCount();
        for (int run = 0; run < 3; ++run) {
            cycle(&client);
            QVERIFY(!client);
        }
        QCOMPARE(processThreadCount(), baseline);
    }
};

ZORBEL_TEST(TstCore)
#include "tst_core.moc"
