#pragma once

#include "services/container_service.h"

#include "core/types/account_results.h"
#include "core/types/reauthorize_reason.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace CoreApi {
class AccountsGeneratedInterface;
class ApiGeneratedInterface;
class CallsGeneratedInterface;
class ChatsGeneratedInterface;
class ContactsGeneratedInterface;
class ContainerGeneratedInterface;
class DevicesGeneratedInterface;
class FilesGeneratedInterface;
class ImportAccountDataManagerGeneratedInterface;
class InternalUrlDispatcherGeneratedInterface;
class ServiceInfoGeneratedInterface;
} // namespace CoreApi

class AccountService;
class AppLinkService;
class ApplicationSettings;
class ChatService;
class ClientFeatures;
class ClientProperties;
class ContactService;
class ContainerFileService;
class CoreService;
class DeviceService;
class IChatService;
class IContactService;
class RegistrationService;
class ShareHelper;
class StatisticService;
class UiServiceInterface;

// The root of the desktop application: holds the core's API root and the core service, builds the
// application services, routes the first window from the container's state and later windows from
// the account's, and keeps URLs until the account can open them. A service whose class is not
// there yet stays null: its accessor answers null, and starting, stopping and connecting skip it.
// Exactly one exists; the rest of the application reaches it through self_.
// GUI thread.
class Client : public QObject
{
    Q_OBJECT

public:
    using UiServiceFactory = std::function<UiServiceInterface *(QObject *parent)>;

    static Client *self_;

    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    // Before the application object: registers the compiled resource sets, in this order,
    // client_desktop_controls, client_desktop, theme, fonts, design, images, sounds, common_images,
    // common_icons and custom_texts. The translations are registered when the program is loaded.
    static void initResources();
    // Empties the repositories' caches that are registered.
    static void clearCaches();

    // Before initialize: what makes the user interface service instead of the QML one (tests
    // record the window requests).
    void setUiServiceFactory(UiServiceFactory factory) { uiServiceFactory_ = std::move(factory); }
    // Before initialize: the directory of a profile given on the command line, empty for the
    // default one.
    void setProfileDirectory(const QString &directory) { profileDirectory_ = directory; }

    void preInitialise(std::shared_ptr<CoreApi::ApiGeneratedInterface> core);
    // Starts the core and builds the services; the first window follows once the event loop runs.
    bool initialize();
    // The event loop, then deinitialize; the loop's exit code.
    int run();
    // Stops the services, removes the registry entries and stops the core.
    void deinitialize();

    virtual IContactService *contactService() const;
    virtual IChatService *chatService() const;

    UiServiceInterface *uiService() const { return uiService_; }
    ApplicationSettings *settings() const { return settings_; }
    AccountService *accountService() const { return accountService_; }
    AppLinkService *appLinkService() const { return appLinkService_; }
    ContainerService *containerService() { return &containerService_; }
    ContainerFileService *containerFileService() const { return containerFileService_; }
    DeviceService *deviceService() const { return deviceService_; }
    StatisticService *statisticService() const { return statisticService_; }
    ShareHelper *shareHelper() const { return shareHelper_; }
    ClientFeatures *features() const { return features_; }
    ClientProperties *properties() const { return properties_; }
    CoreService *coreService() const { return coreService_.get(); }
    std::shared_ptr<CoreApi::ApiGeneratedInterface> api() const { return core_; }
    RegistrationService *registrationService() const { return registrationService_; }
    // In arrival order, normalised.
    QStringList pendingUrls() const { return pendingUrls_; }

    // Empty without a core service or while the core is not started.
    std::shared_ptr<CoreApi::ContainerGeneratedInterface> getContainerManager() const;
    std::shared_ptr<CoreApi::AccountsGeneratedInterface> getAccountManager() const;
    std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface> getUrlDispatcher() const;
    std::shared_ptr<CoreApi::DevicesGeneratedInterface> getDeviceManager() const;
    std::shared_ptr<CoreApi::ContactsGeneratedInterface> getContactsManager() const;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> getChatsManager() const;
    std::shared_ptr<CoreApi::FilesGeneratedInterface> getFilesManager() const;
    std::shared_ptr<CoreApi::CallsGeneratedInterface> getCallsManager() const;
    std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> getImportAccountDataManager() const;
    std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> getServiceInfoManager() const;

public slots:
    // URLs from the command line, a later copy or the desktop: kept until the account is ready
    // and authorized, then opened in arrival order.
    void addPendingUrl(const QString &url);

    void onCoreStarted();
    void onContainerDeleted();
    void onAccountStateChanged(CoreApi::AccountStateResult state);
    void onCertificatesUpdated();
    void onThisDeviceDeleted();
    // The support chat: the contact service finds the support contact, whose chat then opens.
    void onOpenSupportChat();
    void onSupportContactIdResolved(qint64 contactId, bool success);

private:
    void onNeedRepeatAuthorization(CoreApi::ReauthorizeReason reason);
    // Skipped while there is no user interface service.
    void show(void (UiServiceInterface::*window)());
    void checkPendingUrls();
    void processPendingUrls();

    std::shared_ptr<CoreApi::ApiGeneratedInterface> core_;
    std::shared_ptr<CoreService> coreService_;
    ContainerService containerService_;
    AccountService *accountService_ = nullptr;
    ContactService *contactService_ = nullptr;
    UiServiceInterface *uiService_ = nullptr;
    ChatService *chatService_ = nullptr;
    ClientFeatures *features_ = nullptr;
    ClientProperties *properties_ = nullptr;
    RegistrationService *registrationService_ = nullptr;
    ContainerFileService *containerFileService_ = nullptr;
    AppLinkService *appLinkService_ = nullptr;
    QStringList pendingUrls_;
    StatisticService *statisticService_ = nullptr;
    ApplicationSettings *settings_ = nullptr;
    ShareHelper *shareHelper_ = nullptr;
    DeviceService *deviceService_ = nullptr;
    UiServiceFactory uiServiceFactory_;
    QString profileDirectory_;
};
