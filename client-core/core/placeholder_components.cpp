/*
 * Runs the optional test hooks ahead of the base class's own start and stop, and can make the
 * start fail on request.
 */
#include "core/placeholder_components.h"

#include "core/utils/corethread.h"

Q_LOGGING_CATEGORY(lcPlaceholderComponent, "c.other.  ")

PlaceholderComponent::PlaceholderComponent(const QString &role, const std::shared_ptr<CoreThread> &thread,
                                           QList<std::shared_ptr<CoreThread>> otherThreads)
    : CoreComponent(true), role_(role), otherThreads_(std::move(otherThreads))
{
    // Without a thread the object stays on the one that constructed it.
    if (thread)
        moveToThread(thread.get());
}

PlaceholderComponent::~PlaceholderComponent() = default;

bool PlaceholderComponent::doInitialize()
{
    if (initializeHook_)
        initializeHook_();
    // Checked after the hook, so the hook may still set it; a failure skips the base class's
    // initialization.
    if (failsToInitialize_)
        return false;
    qCDebug(lcPlaceholderComponent).noquote() << QStringLiteral("placeholder up:") << role_;
    return CoreComponent::doInitialize();
}

void PlaceholderComponent::doDeinitialize()
{
    if (deinitializeHook_)
        deinitializeHook_();
    CoreComponent::doDeinitialize();
}

#include "moc_placeholder_components.cpp"
