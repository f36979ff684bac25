/*
 * Builds the desktop client and ties its parts together. preInitialise takes the core, initialize
 * makes the services, the UI and the repositories and starts them, and run turns the event loop
 * and then shuts everything down through deinitialize. In between, signals of the core service and
 * the account service choose the window to show and set the authorization status. Links from
 * outside wait in pendingUrls_ until the account is ready and authorized. The parts reach one
 * another through getters that look at the members when called, so many can be wired before what
 * they return exists.
 */
#include "client.h"
#include "entries/message_entry.h"

#include "interfaces/ui_service_interface.h"
#include "links/app_link_service.h"
#include "messages/message_repository.h"
#include "models/providers/last_message_provider.h"
#include "presenters/chat_presenter.h"
#include "qmlhost/image_viewer_provider.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/share_helper.h"
#include "qmlhost/ui_service_qml.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/audio_device_repository.h"
#include "repositories/call_repository.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/file_repository.h"
#include "services/account_service.h"
#include "services/chat_service.h"
#include "services/contact_service.h"
#include "services/container_file_service.h"
#include "services/core_service.h"
#include "services/device_service.h"
#include "services/import_account_data_service.h"
#include "services/registration_service.h"
#include "services/statistic_service.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/import_account_data_generated_interface.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

#include <utility>

// The living root, set by the constructor and cleared by the destructor. It owns nothing; it lets
// a callback that is not bound to the root find out whether there still is one.
Client *Client::self_ = nullptr;

// The container service gets its getters before there is a core: they give null until
// preInitialise has set coreService_. features_ and properties_ are made here too, so the handlers
// below use properties_ without a null test.
Client::Client(QObject *parent)
    : QObject(parent)
    , containerService_([this] { return getContainerManager(); }, [this] { return getAccountManager(); }, this)
    , features_(new ClientFeatures(this))
    , properties_(new ClientProperties(this))
{
    self_ = this;
}

// The registry entries must go in this body: the repositories are children of the root and are
// deleted only afterwards, by the QObject destructor, which would leave the registry pointing at
// deleted objects. The parent test leaves alone an object that someone else registered under the
// same type.
Client::~Client()
{
    // A root torn down without deinitialize still takes the repositories it made out of the registry.
    if (const QObject *chats = Registry::object<ChatRepository>(); chats != nullptr && chats->parent() == this)
        Registry::unregisterObject<ChatRepository>();
    if (const QObject *contacts = Registry::object<ContactRepository>();
        contacts != nullptr && contacts->parent() == this)
        Registry::unregisterObject<ContactRepository>();
    if (const QObject *files = Registry::object<IFileRepository>(); files != nullptr && files->parent() == this)
        Registry::unregisterObject<IFileRepository>();
    if (const QObject *calls = Registry::object<ICallRepository>(); calls != nullptr && calls->parent() == this)
        Registry::unregisterObject<ICallRepository>();
    if (const QObject *audio = Registry::object<IAudioDeviceRepository>(); audio != nullptr && audio->parent() == this)
        Registry::unregisterObject<IAudioDeviceRepository>();
    if (const QObject *messages = Registry::object<IMessageRepository>();
        messages != nullptr && messages->parent() == this)
        Registry::unregisterObject<IMessageRepository>();
    if (const QObject *lastMessages = Registry::object<LastMessageProvider>();
        lastMessages != nullptr && lastMessages->parent() == this)
        Registry::unregisterObject<LastMessageProvider>();
    // Made without a parent when an import was offered; it holds the core's import area.
    Registry::unregisterObject<IImportAccountDataService>();
    // The getters given in initialize capture this root, so they must not be called once it is
    // gone.
    ClientRoot::clear();
    // Cleared before the core service is let go, so that its unsupported-version callback finds no
    // root from here on.
    self_ = nullptr;
    pendingUrls_.clear();
    coreService_.reset();
    core_.reset();
}

// Resources linked in from a static library are not registered by themselves; without these calls
// their paths would not be found. The macro declares a function at global scope, so it cannot be
// used inside a namespace.
void Client::initResources()
{
    Q_INIT_RESOURCE(client_desktop_controls);
    Q_INIT_RESOURCE(client_desktop);
    Q_INIT_RESOURCE(theme);
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(design);
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(sounds);
    Q_INIT_RESOURCE(common_images);
    Q_INIT_RESOURCE(common_icons);
    Q_INIT_RESOURCE(custom_texts);
}

// Only the caches are reset; the repositories stay registered and can be used again afterwards.
void Client::clearCaches()
{
    // Each repository with a cache adds its reset here, in the order contacts, chats, files,
    // messages, last messages, looked up in the registry so that an absent one is skipped.
    if (auto *contacts = Registry::object<ContactRepository>())
        contacts->clearCache();
    if (auto *chats = Registry::object<ChatRepository>())
        chats->clearCache();
    if (auto *files = Registry::object<IFileRepository>())
        files->clearCache();
    if (auto *messages = Registry::object<IMessageRepository>())
        messages->clearCache();
    if (auto *lastMessages = Registry::object<LastMessageProvider>())
        lastMessages->clearCache();
}

// To be called before initialize, which starts the core service set here and hands core_ to the
// repositories. Left out, initialize still builds everything, but the area getters return null.
void Client::preInitialise(std::shared_ptr<CoreApi::ApiGeneratedInterface> core)
{
    // The service takes its copy first; after the move below, core is empty.
    coreService_ = std::make_shared<CoreService>(core);
    core_ = std::move(core);
    // The core service is both sender and context, so this connection lasts as long as the
    // service, not the root, which is why the lambda goes through self_. A direct connection runs
    // it inside the emit, on the emitting thread.
    connect(
        coreService_.get(), &CoreService::callbackClientVersionNotSupported, coreService_.get(),
        [] {
            if (self_ != nullptr)
                self_->show(&UiServiceInterface::showUpdateWindow);
        },
        Qt::DirectConnection);
    // These are made before initialize calls startCore, so a start that is reported early is not
    // missed. With the root as receiver, a signal from another thread is queued to the root's
    // thread.
    connect(coreService_.get(), &CoreService::needRepeatAuthorization, this, &Client::onNeedRepeatAuthorization);
    connect(coreService_.get(), &CoreService::coreStarted, this, &Client::onCoreStarted);
    connect(coreService_.get(), &CoreService::containerDeleted, this, &Client::onContainerDeleted);
}

// The order matters: a service is made before those that take its pointer, ClientRoot is filled
// before the repositories are made, and the starts come last, once the signals are connected.
bool Client::initialize()
{
    if (coreService_)
        coreService_->startCore();

    settings_ = new ApplicationSettings(this);
    appLinkService_ = new AppLinkService(this);
    // Asked for at each use, since the core's dispatcher may not be there yet.
    appLinkService_->setUrlDispatcherSource([this] { return getUrlDispatcher(); });
    statisticService_ = new StatisticService([this] { return getServiceInfoManager(); }, this);
    zorbel::desktop::qml::sharedObjects().statisticService = statisticService_;
    accountService_
        = new AccountService([this] { return getAccountManager(); }, [this] { return getServiceInfoManager(); }, this);
    contactService_ = new ContactService([this] { return getContactsManager(); }, features_, this);
    // The account service is passed as a pointer and so must exist by now, while the contact
    // service is looked up through the getter at each use.
    registrationService_ = new RegistrationService(
        accountService_, &containerService_, [this] { return contactService(); }, this);
    zorbel::desktop::qml::sharedObjects().registrationService = registrationService_;
    // A factory replaces the QML interface altogether. It may return null, so every use of
    // uiService_ from here on is preceded by a test.
    if (uiServiceFactory_) {
        uiService_ = uiServiceFactory_(this);
    } else {
        auto *qmlService = new UiService_QML({settings_, features_, properties_, appLinkService_}, this);
        // Given before the UI service is started at the end of this method.
        qmlService->setProfileDirectory(profileDirectory_);
        uiService_ = qmlService;
    }

    // The chat service asks for its area again on the area's thread when a task runs, which can be
    // after the root is gone: the getter holds the core service weakly rather than the root.
    chatService_ = new ChatService(
        [core = std::weak_ptr<CoreService>(coreService_)] {
            // The locked pointer keeps the core service alive for the length of the call, even if
            // the root lets go of it meanwhile on another thread.
            const auto service = core.lock();
            return service ? service->getChatsManager() : nullptr;
        },
        [this] { return uiService_; }, this);
    chatService_->setFilesApiSource([core = std::weak_ptr<CoreService>(coreService_)] {
        const auto service = core.lock();
        return service ? service->getFilesManager() : nullptr;
    });
    // Asks the chat service for the attachment limits now and, while they are unknown, again once
    // the core is there.
    shareHelper_ = new ShareHelper([this] { return chatService(); }, this);
    zorbel::desktop::qml::sharedObjects().shareHelper = shareHelper_;
    // A pasted or dropped picture is shown in the send dialog from the engine's in-memory images.
    shareHelper_->setPreviewSink([](const QString &key, const QByteArray &bytes) {
        // The lookup is made for each picture. Without a UI service there is no image cache, and
        // the picture is not added.
        if (IImageCache *images = ClientRoot::imageCache())
            images->addImage(key, bytes);
    });
    if (coreService_)
        connect(coreService_.get(), &CoreService::coreStarted, shareHelper_, &ShareHelper::onCoreStarted);
    // Started by nobody: it asks the core at each request.
    deviceService_ = new DeviceService([this] { return getDeviceManager(); }, this);
    // The repositories, list models and presenters below find these through the root while it lives.
    containerFileService_ = new ContainerFileService([this] { return getFilesManager(); }, appLinkService_, this);
    // Attachments: image imports plan their copies with the chats area; the chat service follows
    // the exports of message files.
    containerFileService_->setChatsSource([this] { return getChatsManager(); });
    chatService_->setContainerFilesSource([this] { return containerFileService_; });
    // The getters are matched by position, so a new one must go where ClientRoot expects it. Each
    // reads its member when called and may return null.
    ClientRoot::set(
        {[this] { return chatService(); }, [this] { return settings_; }, [this] { return features_; },
         [this] { return containerFileService_; }, [this] { return &containerService_; },
         [this] { return coreService_.get(); }, [this] { return contactService(); }, [this] { return deviceService_; },
         [this] { return accountService_; }, [this] { return appLinkService_; },
         [this]() -> IImageCache * { return uiService_ != nullptr ? uiService_->imageViewerProvider() : nullptr; }});
    // The repositories, which the QML side finds in the registry once its window is up. The audio
    // device repository first: the chat service follows its playback.
    Registry::registerObject<IAudioDeviceRepository>(new AudioDeviceRepository(core_, this));
    auto *chatRepository = new ChatRepository(core_, this);
    // The link service sits above the repositories: the chat repository's link answers reach it
    // through these, while this root holds one.
    chatRepository->setLinkHandlers({[this](CoreApi::ProcessUrlResult result, const CoreApi::ProcessUrlInfo &info) {
                                         // The handlers test the link service at each call, as an
                                         // answer of the core can come at a time when there is
                                         // none.
                                         if (appLinkService_ != nullptr)
                                             AppLinkService::openProcessedLink(result, info);
                                     },
                                     [this](qint64 chatId) {
                                         if (appLinkService_ != nullptr)
                                             emit appLinkService_->openChat(chatId);
                                     },
                                     [this](CoreApi::GetChatResult result) {
                                         if (appLinkService_ != nullptr)
                                             appLinkService_->onJoinLinkFailed(result);
                                     },
                                     [](qint64 messageId) {
                                         // Looked up when called, because the message repository
                                         // is registered only further down. A message that is not
                                         // found gives an empty referrer.
                                         auto *messages = Registry::object<IMessageRepository>();
                                         const QSharedPointer<MessageEntry> entry
                                             = messages ? messages->findMessage(messageId) : nullptr;
                                         return entry ? entry->referrer() : QString();
                                     }});
    // Registered after its handlers are set, so whoever finds it in the registry finds it
    // complete.
    Registry::registerObject<ChatRepository>(chatRepository);
    Registry::registerObject<ContactRepository>(new ContactRepository(core_, this));
    Registry::registerObject<IFileRepository>(new FileRepository(core_, this));
    Registry::registerObject<ICallRepository>(new CallRepository(core_, this));
    // After the contact repository, whose loads release the messages waiting for a contact.
    Registry::registerObject<IMessageRepository>(new MessageRepository(core_, this));
    // Last, as it connects to the message and contact repositories when it is made.
    Registry::registerObject<LastMessageProvider>(new LastMessageProvider(this));
    if (coreService_)
        connect(coreService_.get(), &CoreService::coreStarted, chatRepository, &ChatRepository::onCoreStarted);

    // An opened container makes the account readable, so the account state is worked out again;
    // the change comes back through onAccountStateChanged, which picks the window.
    connect(&containerService_, &ContainerService::containerOpened, accountService_,
            &AccountService::scheduleAccountStateUpdate);
    if (uiService_ != nullptr) {
        connect(uiService_, &UiServiceInterface::userFocusLost, accountService_, &AccountService::onUserFocusLost);
        connect(uiService_, &UiServiceInterface::userLastActionTimeChanged, accountService_,
                &AccountService::onUserLastActionTimeChanged);
    }
    connect(accountService_, &AccountService::userIdleChanged, properties_,
            &ClientProperties::onAccountUserIdleChanged);
    connect(accountService_, &AccountService::accountStateChanged, this, &Client::onAccountStateChanged);
    connect(accountService_, &AccountService::certificatesUpdated, this, &Client::onCertificatesUpdated);
    connect(accountService_, &AccountService::deviceDeletedByUser, this, &Client::onThisDeviceDeleted);
    connect(appLinkService_, &AppLinkService::openSupportChat, this, &Client::onOpenSupportChat);
    // The core's areas exist only once it has started: the services connect to them then.
    if (coreService_) {
        // Qt calls slots in the order of connecting, so onCoreStarted, connected in preInitialise,
        // comes before these starts.
        connect(coreService_.get(), &CoreService::coreStarted, accountService_, &AccountService::start);
        connect(coreService_.get(), &CoreService::coreStarted, contactService_, &ContactService::start);
        connect(coreService_.get(), &CoreService::coreStarted, chatService_, &ChatService::start);
    }

    containerService_.start();
    containerFileService_->start();
    // The account, contact and chat services are started here and again at coreStarted, so their
    // start must bear a second call. This one serves a core that was already running when the
    // connections were made.
    accountService_->start();
    contactService_->start();
    registrationService_->start();
    statisticService_->start();
    chatService_->start();
    // Last, when the services behind its windows have been started.
    if (uiService_ != nullptr)
        uiService_->start();
    return true;
}

// Needs initialize to have been called. The exit code is kept aside while the parts are stopped,
// which happens after the loop has ended: events that are only queued by then are not delivered by
// it.
int Client::run()
{
    const int exitCode = QCoreApplication::exec();
    deinitialize();
    return exitCode;
}

// Stops the parts while the core still runs, then takes the repositories out of the registry, and
// stops the core last. The tests for null let it run on a root that was never initialized.
void Client::deinitialize()
{
    qDebug() << Q_FUNC_INFO << this;
    // Before the other services: its running exports let go of the core's files area first.
    if (containerFileService_ != nullptr)
        containerFileService_->stop();
    // A member object rather than a pointer, so it is there even without initialize.
    containerService_.stop();
    if (chatService_ != nullptr)
        chatService_->stop();
    if (accountService_ != nullptr)
        accountService_->stop();
    if (contactService_ != nullptr)
        contactService_->stop();
    if (statisticService_ != nullptr)
        statisticService_->stop();
    if (uiService_ != nullptr)
        uiService_->stop();
    // The repositories are the root's children and leave the registry before the core behind them
    // is stopped.
    Registry::unregisterObject<IAudioDeviceRepository>();
    Registry::unregisterObject<ChatRepository>();
    Registry::unregisterObject<ICallRepository>();
    Registry::unregisterObject<ContactRepository>();
    Registry::unregisterObject<IFileRepository>();
    Registry::unregisterObject<IMessageRepository>();
    Registry::unregisterObject<LastMessageProvider>();
    Registry::unregisterObject<IImportAccountDataService>();
    // The empty delegate means that nobody here hears the result of the stop.
    if (coreService_)
        coreService_->stopCore(CoreApi::OpResultDelegate());
}

// Null until initialize has made the service; the same holds for chatService.
IContactService *Client::contactService() const
{
    return contactService_;
}

IChatService *Client::chatService() const
{
    return chatService_;
}

// This getter and those after it ask the core service anew at each call, so nothing here holds on
// to an area. Callers must be ready for null, which they get when there is no core service.
std::shared_ptr<CoreApi::ContainerGeneratedInterface> Client::getContainerManager() const
{
    return coreService_ ? coreService_->getContainerManager() : nullptr;
}

std::shared_ptr<CoreApi::AccountsGeneratedInterface> Client::getAccountManager() const
{
    return coreService_ ? coreService_->getAccountManager() : nullptr;
}

std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface> Client::getUrlDispatcher() const
{
    return coreService_ ? coreService_->getUrlDispatcher() : nullptr;
}

std::shared_ptr<CoreApi::DevicesGeneratedInterface> Client::getDeviceManager() const
{
    return coreService_ ? coreService_->getDeviceManager() : nullptr;
}

std::shared_ptr<CoreApi::ContactsGeneratedInterface> Client::getContactsManager() const
{
    return coreService_ ? coreService_->getContactsManager() : nullptr;
}

std::shared_ptr<CoreApi::ChatsGeneratedInterface> Client::getChatsManager() const
{
    return coreService_ ? coreService_->getChatsManager() : nullptr;
}

std::shared_ptr<CoreApi::FilesGeneratedInterface> Client::getFilesManager() const
{
    return coreService_ ? coreService_->getFilesManager() : nullptr;
}

std::shared_ptr<CoreApi::CallsGeneratedInterface> Client::getCallsManager() const
{
    return coreService_ ? coreService_->getCallsManager() : nullptr;
}

std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> Client::getImportAccountDataManager() const
{
    return coreService_ ? coreService_->getImportAccountDataManager() : nullptr;
}

std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> Client::getServiceInfoManager() const
{
    return coreService_ ? coreService_->getServiceInfoManager() : nullptr;
}

// The state is a set of flags, and the order of the tests decides. NeedRecreate wins even when
// Exists is set too, so such a container is not opened. Exists and Opened together need nothing,
// Exists alone is tried with the default password, and with none of these flags the user is new.
void Client::onCoreStarted()
{
    const ContainerService::ContainerState state = containerService_.getContainerState();
    if (state & ContainerService::NeedRecreate) {
        show(&UiServiceInterface::showNeedRecreateContainerWindow);
    } else if ((state & ContainerService::Exists) && (state & ContainerService::Opened)) {
        // Open already: the account's state chooses the window.
    } else if (state & ContainerService::Exists) {
        // A container without a password of the user's own opens unasked. Any result but Ok, not
        // just a wrong password, brings up the password window; on Ok no window is chosen here.
        // The delegate is bound to the root and does not call it once it is gone.
        containerService_.openContainer(
            ContainerService::defaultPassword(),
            ContainerService::OpenResultDelegate(this, [this](CoreApi::OpenContainerResult result) {
                // The user has a password of their own: ask for it.
                if (result != CoreApi::Ok)
                    show(&UiServiceInterface::showOpenContainerWindow);
            }));
    } else {
        show(&UiServiceInterface::showOnboarding);
    }
}

void Client::onContainerDeleted()
{
    clearCaches();
    // There are no settings before initialize, and the core service's signals are connected
    // earlier than that.
    if (settings_ != nullptr)
        settings_->reset();
}

void Client::onAccountStateChanged(CoreApi::AccountStateResult state)
{
    using CoreApi::AccountStateResult;
    // Before the version test, so the contact service learns of the account even when the update
    // window cuts the rest short.
    if (contactService_ != nullptr)
        contactService_->setSelfContactIdAvailable(state != AccountStateResult::NoAccountPresent);
    // An unsupported version beats every account state: the update window is shown and waiting
    // links stay where they are.
    if (coreService_ && !coreService_->isClientVersionSupported()) {
        show(&UiServiceInterface::showUpdateWindow);
        return;
    }
    switch (state) {
    case AccountStateResult::Ready: {
        // Null without a core service; the main window is then shown, as it is for an import in
        // any state but NotStarted.
        const auto importer = getImportAccountDataManager();
        // An import of the account's data is offered after a sign-in of an existing account. The
        // import screen takes the service from the registry; a second Ready finds it there.
        if (importer && importer->getCurrentState() == CoreApi::ImportAccountDataState::NotStarted) {
            if (!Registry::hasObject(typeid(IImportAccountDataService)))
                Registry::registerObject<IImportAccountDataService>(new ImportAccountDataService(core_));
            show(&UiServiceInterface::showImportDataWindow);
        } else
            show(&UiServiceInterface::showMainWindow);
        break;
    }
    case AccountStateResult::AccountRepeatAuthorizationInProcess:
        // Set before the window is asked for, so the main window finds the new status. It also
        // holds back waiting links, which need AuthorizationOk.
        properties_->onAuthorizationStatusChanged(ClientProperties::ReAuthorizationRequired);
        show(&UiServiceInterface::showMainWindow);
        break;
    // In these four states the account is missing or not fully set up, and the registration window
    // serves them all.
    case AccountStateResult::NoAccountPresent:
    case AccountStateResult::AccountRegistrationInProcess:
    case AccountStateResult::AccountRegistrationIncomplete:
    case AccountStateResult::NeedSetUserName:
        show(&UiServiceInterface::showRegistrationWindow);
        break;
    // The window stays as it is; the authorization status is set by onNeedRepeatAuthorization,
    // which the core service's own signal calls.
    case AccountStateResult::NeedRepeatAuthorization:
        break;
    }
    checkPendingUrls();
}

// Takes the window as a pointer to a member of the interface, so one null test serves every
// caller. A request made without a UI service is dropped, not kept for later.
void Client::show(void (UiServiceInterface::*window)())
{
    if (uiService_ != nullptr)
        (uiService_->*window)();
}

// Ends whichever status asked for a new authorization. checkPendingUrls requires AuthorizationOk
// besides a ready account.
void Client::onCertificatesUpdated()
{
    properties_->onAuthorizationStatusChanged(ClientProperties::AuthorizationOk);
}

void Client::onThisDeviceDeleted()
{
    show(&UiServiceInterface::showSessionDestroyedWindow);
    if (coreService_)
        coreService_->setAccountDestroyed();
}

// Changes only the status, not the window. An unknown error is reported like an authorization that
// has to be repeated; the other two reasons have a status of their own. Each of them keeps links
// waiting.
void Client::onNeedRepeatAuthorization(CoreApi::ReauthorizeReason reason)
{
    switch (reason) {
    case CoreApi::ReauthorizeReason::CertificatesExpired:
        properties_->onAuthorizationStatusChanged(ClientProperties::CertificateExpired);
        break;
    case CoreApi::ReauthorizeReason::DeviceSessionRemovedByMe:
        properties_->onAuthorizationStatusChanged(ClientProperties::DeviceSessionRevoked);
        break;
    case CoreApi::ReauthorizeReason::UnknownError:
        properties_->onAuthorizationStatusChanged(ClientProperties::ReAuthorizationRequired);
        break;
    }
}

// May be called before initialize, as with a link given at launch: the link then waits in the
// list. fromUserInput completes what was typed or passed, for instance a bare host name with the
// http scheme.
void Client::addPendingUrl(const QString &url)
{
    pendingUrls_.append(QUrl::fromUserInput(url).toString());
    // The link itself is another program's or another user's text: only its arrival is logged.
    qInfo() << "Client: a link arrived;" << pendingUrls_.size() << "waiting";
    checkPendingUrls();
}

// Called for each new link and after account state changes, and does nothing until all the
// conditions hold. The null tests come first because the later ones use the account service.
// Readiness alone is not enough: a ready account with an expired certificate still keeps its
// links.
void Client::checkPendingUrls()
{
    // The account service reports whether the account is ready, and the link service opens the
    // links; until both are there every URL waits here.
    if (pendingUrls_.isEmpty() || accountService_ == nullptr || appLinkService_ == nullptr
        || accountService_->accountState() != CoreApi::AccountStateResult::Ready
        || properties_->authorizationStatus() != ClientProperties::AuthorizationOk)
        return;
    processPendingUrls();
}

// Called only through checkPendingUrls, which has made sure of the link service. With two links
// waiting, both move to the local list; a third added while the first opens lands in the emptied
// member list, so the loop is not disturbed and no link is opened twice.
void Client::processPendingUrls()
{
    // Taken first: opening a link may queue another one.
    const QStringList urls = std::exchange(pendingUrls_, {});
    for (const QString &url : urls)
        appLinkService_->openOutsideLink(url);
}

// The contact service needs no null test: initialize makes it before it connects the signal that
// leads here. The answer may come later and is delivered only while the root lives.
void Client::onOpenSupportChat()
{
    contactService()->getSupportContactId(IContactService::SupportContactDelegate(
        this, [this](qint64 contactId, bool success) { onSupportContactIdResolved(contactId, success); }));
}

void Client::onSupportContactIdResolved(qint64 contactId, bool success)
{
    // contactId is used only after success; on failure no chat is opened.
    if (!success) {
        qWarning() << Q_FUNC_INFO << "Something went wrong...";
        return;
    }
    // Goes out as the link service's own signal, so the support chat opens by the same way as a
    // link to a contact.
    if (appLinkService_ != nullptr)
        emit appLinkService_->openChatWithContact(contactId);
}

#include "moc_client.cpp"
