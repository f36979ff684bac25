#pragma once

#include <functional>

class AppLinkService;
class ApplicationSettings;
class IAccountService;
class ClientFeatures;
class IChatService;
class IContactService;
class IContainerFileService;
class IContainerService;
class ICoreService;
class IDeviceService;
class IImageCache;

// What the layers below the application root (repositories, list models, presenters) take from it:
// the root hands over its chat service, preferences, feature switches and its container-file,
// container, core, contact, device and account services when it has built them and takes them back when it
// goes.
// Callers ask at each use and keep nothing; null means there is no root, or it has not built that
// object. GUI thread.
class ClientRoot
{
public:
    struct Sources
    {
        std::function<IChatService *()> chatService;
        std::function<ApplicationSettings *()> settings;
        std::function<ClientFeatures *()> features;
        std::function<IContainerFileService *()> containerFileService;
        // Defaulted, so a root that hands over none of these need not name them.
        std::function<IContainerService *()> containerService = {};
        std::function<ICoreService *()> coreService = {};
        std::function<IContactService *()> contactService = {};
        std::function<IDeviceService *()> deviceService = {};
        std::function<IAccountService *()> accountService = {};
        std::function<AppLinkService *()> appLinkService = {};
        // The media viewer's decoded pictures, held by the application engine.
        std::function<IImageCache *()> imageCache = {};
    };

    ClientRoot() = delete;

    static void set(Sources sources);
    static void clear() { set({}); }

    static IChatService *chatService();
    static ApplicationSettings *settings();
    static ClientFeatures *features();
    static IContainerFileService *containerFileService();
    static IContainerService *containerService();
    static ICoreService *coreService();
    static IContactService *contactService();
    static IDeviceService *deviceService();
    static IAccountService *accountService();
    // The navigation bus: what a presenter asks the main window to open goes through it.
    static AppLinkService *appLinkService();
    static IImageCache *imageCache();
};
