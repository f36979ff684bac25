#pragma once

#include <functional>

class ApplicationSettings;
class ClientFeatures;
class IChatService;

// What the presenters take from the application root, which sits above them: the root hands over
// its chat service, preferences and feature switches when it has built them and takes them back
// when it goes. Presenters ask at each use and keep nothing; null means there is no root, or it
// has not built that object. GUI thread.
class PresenterRoot
{
public:
    struct Sources
    {
        std::function<IChatService *()> chatService;
        std::function<ApplicationSettings *()> settings;
        std::function<ClientFeatures *()> features;
    };

    PresenterRoot() = delete;

    static void set(Sources sources);
    static void clear() { set({}); }

    static IChatService *chatService();
    static ApplicationSettings *settings();
    static ClientFeatures *features();
};
