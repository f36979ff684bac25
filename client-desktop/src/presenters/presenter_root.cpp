/*
 * Holds one process-wide set of source functions and calls the matching one at each request, so a
 * replaced set takes effect from the next request on.
 */
#include "presenters/presenter_root.h"

#include "base/gui_affinity.h"

namespace {

PresenterRoot::Sources &sources()
{
    static PresenterRoot::Sources current;
    return current;
}

// Calling an empty std::function throws, so it is tested first and gives null.
template<typename T> T *ask(const std::function<T *()> &source)
{
    GUI_THREAD_ONLY();
    return source ? source() : nullptr;
}

} // namespace

void PresenterRoot::set(Sources sources)
{
    GUI_THREAD_ONLY();
    ::sources() = std::move(sources);
}

IChatService *PresenterRoot::chatService()
{
    return ask(sources().chatService);
}

ApplicationSettings *PresenterRoot::settings()
{
    return ask(sources().settings);
}

ClientFeatures *PresenterRoot::features()
{
    return ask(sources().features);
}
