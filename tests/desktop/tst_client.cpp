#include "client.h"
#include "desktop_test_kit.h"
#include "interfaces/i_audio_device_repository.h"
#include "interfaces/i_call_repository.h"
#include "interfaces/i_file_repository.h"
#include "interfaces/i_import_account_data_service.h"
#include "interfaces/i_message_repository.h"
#include "interfaces/ui_service_interface.h"
#include "links/app_link_service.h"
#include "log_capture.h"
#include "models/providers/last_message_map.h"
#include "models/providers/last_message_provider.h"
#include "preferences_store.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/share_helper.h"
#include "real_core_profile.h"
#include "recording_ui_service.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "services/account_service.h"
#include "services/container_file_service.h"
#include "services/core_service.h"
#include "services/statistic_service.h"
#include "settings/client_properties.h"
#include "test_registry.h"
#include "text_entry.h"
#include "utils/app_utils.h"

#include "core/core.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace client_test {

class RecreatingContainerManager : public FakeContainerManager
{
    Q_OBJECT

public slots:
    bool needRecreateContainer() override { return true; }
};

// A Client with a recording user interface, started on the root.
struct Started
{
    explicit Started(std::shared_ptr<CoreApi::ApiGeneratedInterface> root)
    {
        client.setUiServiceFactory([this](QObject *parent) { return ui = new RecordingUiService(parent); });
        client.preInitialise(std::move(root));
        initialized = client.initialize();
    }
    // What was shown, without the start.
    QStringList windows() const { return ui->calls.mid(1); }

    Client client;
    RecordingUiService *ui = nullptr;
    bool initialized = false;
};

} // namespace client_test

using namespace client_test;

// The application root: the first window from the container's state over the real core, later
// windows from the account's state, the authorization status and the queued URLs.
class TstClient : public QObject
{
    Q_OBJECT

private slots:
    void firstWindowFromContainer_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<int>("containerState");
        // The account's state may come twice, from the core's report and from the read after the
        // opening; each shows the same window.
        QTest::addColumn<bool>("repeats");
        QTest::newRow("no container") << QString() << QStringList {QStringLiteral("showOnboarding")} << 0 << false;
        // Made as the headless client makes it, under the core's default password, and opened by
        // the desktop's: the account's state, read once the container is open, chooses the window.
        QTest::newRow("default password") << CoreApi::Core::defaultContainerPassword()
                                          << QStringList {QStringLiteral("showRegistrationWindow")} << 3 << true;
        QTest::newRow("the user's own password")
            << QStringLiteral("the user's own password") << QStringList {QStringLiteral("showOpenContainerWindow")} << 1
            << false;
    }

    void firstWindowFromContainer()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, windows);
        QFETCH(int, containerState);
        QFETCH(bool, repeats);
        RealCoreProfile profile;
        if (!password.isEmpty())
            QVERIFY(profile.makeContainer(password));

        Started started(profile.core());
        QVERIFY(started.initialized);
        // The route waits for the event loop.
        QCOMPARE(started.windows(), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(started.client.containerService()->getContainerState(), containerState, 60000);
        const auto shown = [&started, repeats] {
            QStringList list = started.windows();
            if (repeats)
                list.removeDuplicates();
            return list;
        };
        QTRY_COMPARE(shown(), windows);
        QCoreApplication::processEvents();
        QCOMPARE(shown(), windows);
        started.client.deinitialize();
        QVERIFY(!started.client.coreService()->isCoreStarted());
    }

    void containerToRecreate()
    {
        FakeCoreKit kit;
        kit.apiRoot()->setContainerManager(kit.fake<RecreatingContainerManager>());
        Started started(kit.apiRoot());
        QTRY_COMPARE(started.windows(), QStringList {QStringLiteral("showNeedRecreateContainerWindow")});
    }

    // The program's own window, not a recording: it shows the view that offers to delete the
    // container.
    void containerToRecreateShowsItsView()
    {
        // The window keeps its geometry in the preferences: a store of the test's own.
        PreferencesStore store(QStringLiteral("client-recreate-test"), QStringLiteral("client-recreate-test"));
        QVERIFY(store.isValid());
        FakeCoreKit kit;
        kit.apiRoot()->setContainerManager(kit.fake<RecreatingContainerManager>());
        Client client;
        client.preInitialise(kit.apiRoot());
        QVERIFY(client.initialize());
        auto *window = qobject_cast<QQuickWindow *>(client.uiService()->applicationWindow());
        QVERIFY(window);
        QTRY_VERIFY(QuickScene::findInVisualTree(window->contentItem(), road::needRecreateContainerView));
        client.deinitialize();
        kit.settle();
    }

    void windowFromAccountState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<int>("authorization");
        const QStringList registration {QStringLiteral("showRegistrationWindow")};
        const QStringList main {QStringLiteral("showMainWindow")};
        QTest::newRow("NoAccountPresent") << 0 << registration << int(ClientProperties::AuthorizationOk);
        QTest::newRow("AccountRegistrationInProcess") << 1 << registration << int(ClientProperties::AuthorizationOk);
        QTest::newRow("AccountRegistrationIncomplete") << 2 << registration << int(ClientProperties::AuthorizationOk);
        QTest::newRow("Ready") << 3 << main << int(ClientProperties::AuthorizationOk);
        QTest::newRow("AccountRepeatAuthorizationInProcess")
            << 4 << main << int(ClientProperties::ReAuthorizationRequired);
        QTest::newRow("NeedSetUserName") << 5 << registration << int(ClientProperties::AuthorizationOk);
        // The current window stays.
        QTest::newRow("NeedRepeatAuthorization") << 6 << QStringList() << int(ClientProperties::AuthorizationOk);
    }

    void windowFromAccountState()
    {
        QFETCH(int, state);
        QFETCH(QStringList, windows);
        QFETCH(int, authorization);
        FakeCoreKit kit;
        kit.containerManager()->setExists(true);
        kit.containerManager()->setOpened(true);
        Started started(kit.apiRoot());
        QCoreApplication::processEvents();
        started.client.onAccountStateChanged(CoreApi::AccountStateResult(state));
        QCOMPARE(started.windows(), windows);
        QCOMPARE(int(started.client.properties()->authorizationStatus()), authorization);
    }

    // Once the server refuses this version, every account state leads to the update window.
    void unsupportedVersionShowsUpdate()
    {
        FakeCoreKit kit;
        kit.containerManager()->setExists(true);
        kit.containerManager()->setOpened(true);
        Started started(kit.apiRoot());
        started.client.coreService()->onClientVersionNotSupported();
        started.client.onAccountStateChanged(CoreApi::AccountStateResult::Ready);
        QCOMPARE(started.windows(),
                 (QStringList {QStringLiteral("showUpdateWindow"), QStringLiteral("showUpdateWindow")}));
    }

    void reauthorizationReasonSetsStatus_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("status");
        QTest::newRow("CertificatesExpired") << 0 << int(ClientProperties::CertificateExpired);
        QTest::newRow("DeviceSessionRemovedByMe") << 1 << int(ClientProperties::DeviceSessionRevoked);
        QTest::newRow("UnknownError") << 2 << int(ClientProperties::ReAuthorizationRequired);
        QTest::newRow("unknown reason") << 7 << int(ClientProperties::AuthorizationOk);
    }

    void reauthorizationReasonSetsStatus()
    {
        QFETCH(int, reason);
        QFETCH(int, status);
        FakeCoreKit kit;
        Started started(kit.apiRoot());
        emit started.client.coreService()->needRepeatAuthorization(CoreApi::ReauthorizeReason(reason));
        QCOMPARE(int(started.client.properties()->authorizationStatus()), status);
        started.client.onCertificatesUpdated();
        QCOMPARE(started.client.properties()->authorizationStatus(), ClientProperties::AuthorizationOk);
    }

    // Normalised and kept in arrival order; nothing opens them before the account is ready.
    void urlsWaitForTheAccount()
    {
        FakeCoreKit kit;
        Started started(kit.apiRoot());
        started.client.addPendingUrl(QStringLiteral("example.test/a"));
        started.client.addPendingUrl(QStringLiteral("app://chat/5"));
        started.client.addPendingUrl(QStringLiteral("/tmp/a file.txt"));
        started.client.onAccountStateChanged(CoreApi::AccountStateResult::Ready);
        QCOMPARE(started.client.pendingUrls(),
                 (QStringList {QStringLiteral("http://example.test/a"), QStringLiteral("app://chat/5"),
                               QStringLiteral("file:///tmp/a file.txt")}));
    }

    // Once the account is ready and authorized the queued URLs open in arrival order, a local file
    // as a pending file; a later URL opens at once. A lapse of the authorization holds them again.
    void queuedUrlsOpenInArrivalOrder()
    {
        FakeCoreKit kit;
        kit.containerManager()->setExists(true);
        kit.containerManager()->setOpened(true);
        Started started(kit.apiRoot());
        QCoreApplication::processEvents();
        AppLinkService *links = started.client.appLinkService();
        QStringList pendings;
        connect(links, &AppLinkService::pendingAppUrlChanged, links,
                [&pendings, links] { pendings << links->pendingAppUrl().toString(); });
        started.client.addPendingUrl(QStringLiteral("app://chat/5"));
        started.client.addPendingUrl(QStringLiteral("/tmp/a file.txt"));
        started.client.addPendingUrl(QStringLiteral("app://chat/6"));
        emit started.client.coreService()->needRepeatAuthorization(CoreApi::ReauthorizeReason::CertificatesExpired);
        started.client.accountService()->setAccountState(CoreApi::AccountStateResult::Ready);
        QCOMPARE(started.client.pendingUrls().size(), 3);
        QVERIFY(pendings.isEmpty());

        started.client.onCertificatesUpdated();
        started.client.accountService()->setAccountState(CoreApi::AccountStateResult::Ready);
        QCOMPARE(started.client.pendingUrls(), QStringList());
        QCOMPARE(pendings, (QStringList {QStringLiteral("app://chat/5"), QStringLiteral("app://chat/6")}));
        QCOMPARE(links->pendingFileUrls(), QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/a file.txt"))});

        started.client.addPendingUrl(QStringLiteral("app://chat/7"));
        QCOMPARE(pendings.last(), QStringLiteral("app://chat/7"));
        QCOMPARE(started.client.pendingUrls(), QStringList());
    }

    // The support chat link opens the chat with the support contact the core names.
    void supportChatOpensWithTheSupportContact_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("opened");
        QTest::newRow("known") << int(CoreApi::APIResult::Ok) << 1;
        QTest::newRow("unknown") << int(CoreApi::APIResult::InvalidId) << 0;
    }

    void supportChatOpensWithTheSupportContact()
    {
        QFETCH(int, result);
        QFETCH(int, opened);
        FakeCoreKit kit;
        kit.contactsManager()->setSupportContactId({CoreApi::APIResult(result), 77});
        Started started(kit.apiRoot());
        QCoreApplication::processEvents();
        QSignalSpy chats(started.client.appLinkService(), &AppLinkService::openChatWithContact);
        // What the start asked of the fake core may still be running on its worker.
        kit.settle();
        LogCapture log(QStringLiteral("default.warning=true"));
        started.client.appLinkService()->openLink(AppLinkService::supportChatLink());
        const QString failure
            = QStringLiteral("void Client::onSupportContactIdResolved(qint64, bool) Something went wrong...");
        QTRY_VERIFY(chats.count() == 1 || log.lines.contains(failure));
        QCOMPARE(chats.count(), opened);
        if (opened == 1)
            QCOMPARE(chats.first().first().value<Int64>().value(), 77);
        kit.settle();
    }

    // The device was removed: the window says so, the core wipes and stays stopped.
    void thisDeviceDeleted()
    {
        FakeCoreKit kit;
        kit.containerManager()->setExists(true);
        kit.containerManager()->setOpened(true);
        Started started(kit.apiRoot());
        QCoreApplication::processEvents();
        started.client.onThisDeviceDeleted();
        QCOMPARE(started.windows(), QStringList {QStringLiteral("showSessionDestroyedWindow")});
        QTRY_COMPARE(kit.apiRoot()->callCount(QStringLiteral("destroyCore")), 1);
        QCoreApplication::processEvents();
        QCOMPARE(kit.apiRoot()->callCount(QStringLiteral("startCore")), 1);
    }

    void deinitializeStopsServicesThenCore()
    {
        FakeCoreKit kit;
        Started started(kit.apiRoot());
        started.client.deinitialize();
        QCOMPARE(started.ui->calls.first(), QStringLiteral("start"));
        QCOMPARE(started.ui->calls.last(), QStringLiteral("stop"));
        QCOMPARE(kit.apiRoot()->callCount(QStringLiteral("stopCore")), 1);
        QVERIFY(!started.client.coreService()->isCoreStarted());
    }

    // The root builds the chat service and the repositories, and wires them: an exclusion from a
    // chat reaches the core as a cleared draft through the root's chat service.
    void repositoriesAndTheChatServiceAreWired()
    {
        FakeCoreKit kit;
        Started started(kit.apiRoot());
        QVERIFY(started.client.chatService() != nullptr);
        QVERIFY(Registry::object<ContactRepository>() != nullptr);
        QVERIFY(Registry::object<IMessageRepository>() != nullptr);
        QVERIFY(kit.chatsManager()->emitCallback("callbackMyChatRoleChanged",
                                                 {qint64(3), QVariant::fromValue(CoreApi::ChatMemberRole::Excluded)}));
        QTRY_COMPARE(kit.chatsManager()->callCount(QStringLiteral("updateChatDraftV2Struct")), 1);
        const FakeCoreObject::Call call = kit.chatsManager()->calls(QStringLiteral("updateChatDraftV2Struct")).first();
        QCOMPARE(call.arguments.at(0).toLongLong(), 3LL);
        QCOMPARE(call.arguments.at(1).value<CoreApi::ChatDraftV2>(), CoreApi::ChatDraftV2());
        started.client.deinitialize();
        QVERIFY(Registry::object<ContactRepository>() == nullptr);
        QVERIFY(Registry::object<ChatRepository>() == nullptr);
        QVERIFY(Registry::object<IMessageRepository>() == nullptr);
    }

    // The calls area is the root's while the core runs and empty before it starts and after it
    // stops; the call repository is registered over it, relays its events and goes with deinitialize.
    void theCallsAreaAndTheCallRepository()
    {
        FakeCoreKit kit;
        Client client;
        QVERIFY(!client.getCallsManager());
        client.setUiServiceFactory([](QObject *parent) { return new RecordingUiService(parent); });
        client.preInitialise(kit.apiRoot());
        QVERIFY(!client.getCallsManager());
        QVERIFY(client.initialize());
        QCOMPARE(client.getCallsManager(),
                 std::static_pointer_cast<CoreApi::CallsGeneratedInterface>(kit.callsManager()));
        auto *calls = Registry::object<ICallRepository>();
        QVERIFY(calls != nullptr);
        QCOMPARE(calls->objectName(), QStringLiteral("CallRepository"));
        QSignalSpy incoming(calls, &ICallRepository::incomingCall);
        QVERIFY(kit.callsManager()->emitCallback("callbackIncomingCall", {qint64(12)}));
        QTRY_COMPARE(incoming.size(), 1);
        QCOMPARE(incoming.first().first().toLongLong(), 12LL);
        client.deinitialize();
        kit.settle();
        QVERIFY(Registry::object<ICallRepository>() == nullptr);
        QVERIFY(!client.getCallsManager());
    }

    // The audio device repository is registered over the root's core and goes with deinitialize.
    void theAudioDeviceRepository()
    {
        FakeCoreKit kit;
        Client client;
        client.setUiServiceFactory([](QObject *parent) { return new RecordingUiService(parent); });
        client.preInitialise(kit.apiRoot());
        QVERIFY(client.initialize());
        auto *audio = Registry::object<IAudioDeviceRepository>();
        QVERIFY(audio != nullptr);
        QCOMPARE(audio->objectName(), QStringLiteral("AudioDeviceRepository"));
        QSignalSpy started(audio, &IAudioDeviceRepository::recordStarted);
        audio->requestStartRecord(QStringLiteral("/.chats/3/voice_message_1.ogg"));
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(kit.recorderAndPlayer()->callCount(QStringLiteral("startRecord")), 1);
        client.deinitialize();
        kit.settle();
        QVERIFY(Registry::object<IAudioDeviceRepository>() == nullptr);
    }

    // The root's last-message provider follows the root's message repository, is emptied with the
    // caches and goes with deinitialize.
    void theLastMessageProviderFollowsTheRootsRepository()
    {
        FakeCoreKit kit;
        Started started(kit.apiRoot());
        auto *provider = Registry::object<LastMessageProvider>();
        QVERIFY(provider != nullptr);
        auto *messages = Registry::object<IMessageRepository>();
        emit messages->lastChatMessageChanged(5, textEntry(40, 5, 0, QStringLiteral("hello")));
        QCOMPARE(provider->getLastMessage(5).value(QStringLiteral("displayDescription")).toString(),
                 QStringLiteral("hello"));
        Client::clearCaches();
        QCOMPARE(provider->getLastMessage(5), LastMessageMap::defaultMap());
        started.client.deinitialize();
        QVERIFY(Registry::object<LastMessageProvider>() == nullptr);
    }

    // An import offered to the signed-in account: the root registers one service for the import
    // screen before it shows it, and a second Ready finds that one.
    void importOfferedRegistersOneService()
    {
        FakeCoreKit kit;
        kit.containerManager()->setExists(true);
        kit.containerManager()->setOpened(true);
        kit.importManager()->setState(CoreApi::ImportAccountDataState::NotStarted);
        Started started(kit.apiRoot());
        QCoreApplication::processEvents();
        started.client.onAccountStateChanged(CoreApi::AccountStateResult::Ready);
        auto *first = Registry::object<IImportAccountDataService>();
        QVERIFY(first != nullptr);
        QCOMPARE(first->getCurrentState(), CoreApi::ImportAccountDataState::NotStarted);
        const QPointer<QObject> kept(first);
        started.client.onAccountStateChanged(CoreApi::AccountStateResult::Ready);
        QCOMPARE(Registry::object<IImportAccountDataService>(), first);
        QVERIFY(kept);
        QCOMPARE(started.windows(),
                 (QStringList {QStringLiteral("showImportDataWindow"), QStringLiteral("showImportDataWindow")}));
        // It holds the core's import area: it goes before the core does.
        started.client.deinitialize();
        QVERIFY(!kept);
    }

    // The small services exist from the start: the statistics one for QML, the devices one on
    // request, and the utilities ask the container's size of the root while it lives.
    void smallServicesAndTheContainerSize()
    {
        FakeCoreKit kit;
        kit.containerManager()->tell(QStringLiteral("getContainerSize"), {qint64(52428800)});
        {
            Started started(kit.apiRoot());
            QVERIFY(started.client.deviceService() != nullptr);
            QVERIFY(started.client.statisticService() != nullptr);
            QCOMPARE(zorbel::desktop::qml::sharedObjects().statisticService.data(), started.client.statisticService());
            QCOMPARE(AppUtils::getContainerSize().value(), qint64(52428800));
            started.client.deinitialize();
        }
        QCOMPARE(AppUtils::getContainerSize().value(), qint64(0));
    }

    // The file repository is registered with the others and emptied with the caches, and the
    // container-file service runs from initialize to deinitialize, which refuses exports from then on.
    void theFileRepositoryAndContainerFileServiceFollowTheRoot()
    {
        FakeCoreKit kit;
        Started started(kit.apiRoot());
        auto *files = Registry::object<IFileRepository>();
        QVERIFY(files != nullptr);
        QCOMPARE(files->parent(), &started.client);
        const QSharedPointer<FileInfo> cached = files->getFileInfoById(9);
        QCOMPARE(files->getFileInfoById(9), cached);
        Client::clearCaches();
        QVERIFY(files->getFileInfoById(9) != cached);

        ContainerFileService *service = started.client.containerFileService();
        QVERIFY(service != nullptr);
        QCOMPARE(ClientRoot::containerFileService(), service);
        started.client.deinitialize();
        QVERIFY(Registry::object<IFileRepository>() == nullptr);
        QSignalSpy refused(service, &IContainerFileService::exportFileByPathError);
        const qint64 taskId = service->requestExportAndOpenFileFromContainerByPath(QStringLiteral("/a.txt"));
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toLongLong(), taskId);
    }

    // The root's share helper is QML's and has the core's attachment limits, asked again once the
    // core is there if it was not when the helper was made.
    void theShareHelperHasTheCoresLimits()
    {
        FakeCoreKit kit;
        kit.chatsManager()->tell(QStringLiteral("getSendChatAttachSizeMax"), {209715200});
        kit.chatsManager()->tell(QStringLiteral("getSendChatAttachCountMax"), {50});
        Started started(kit.apiRoot());
        ShareHelper *helper = started.client.shareHelper();
        QVERIFY(helper != nullptr);
        QCOMPARE(zorbel::desktop::qml::sharedObjects().shareHelper.data(), helper);
        QTRY_COMPARE(helper->maxFileSize(), qint64(209715200));
        QCOMPARE(helper->maxFilesCount(), 50);
        started.client.deinitialize();
        kit.settle();
    }

    void selfIsTheOneClient()
    {
        {
            Client client;
            QCOMPARE(Client::self_, &client);
            QVERIFY(!client.getContainerManager());
        }
        QCOMPARE(Client::self_, nullptr);
    }
};

ZORBEL_TEST(TstClient)
#include "tst_client.moc"
