/*
 * Keeps one process-wide set of source functions and answers each lookup by calling the matching
 * one. set() replaces the whole set, so a source left out of the new one answers null from then
 * on. No result is cached: each accessor runs its function again, and the answer follows whatever
 * that function returns at the time.
 */
#include "registry/client_root.h"

#include "base/gui_affinity.h"

namespace {

ClientRoot::Sources &sources()
{
    static ClientRoot::Sources current;
    return current;
}

template<typename T> T *ask(const std::function<T *()> &source)
{
    GUI_THREAD_ONLY();
    // Calling an empty std::function throws, so a source that was not set is tested for first.
    return source ? source() : nullptr;
}

} // namespace

void ClientRoot::set(Sources sources)
{
    GUI_THREAD_ONLY();
    ::sources() = std::move(sources);
}

IChatService *ClientRoot::chatService()
{
    return ask(sources().chatService);
}

ApplicationSettings *ClientRoot::settings()
{
    return ask(sources().settings);
}

ClientFeatures *ClientRoot::features()
{
    return ask(sources().features);
}

IContainerFileService *ClientRoot::containerFileService()
{
    return ask(sources().containerFileService);
}

IContainerService *ClientRoot::containerService()
{
    return ask(sources().containerService);
}

ICoreService *ClientRoot::coreService()
{
    return ask(sources().coreService);
}

IContactService *ClientRoot::contactService()
{
    return ask(sources().contactService);
}

IDeviceService *ClientRoot::deviceService()
{
    return ask(sources().deviceService);
}

IAccountService *ClientRoot::accountService()
{
    return ask(sources().accountService);
}

AppLinkService *ClientRoot::appLinkService()
{
    return ask(sources().appLinkService);
}

IImageCache *ClientRoot::imageCache()
{
    return ask(sources().imageCache);
}
