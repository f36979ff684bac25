#include "corecomponent.h"

#include "core/utils/dcheck.h"

#include <QThread>

#include <iterator>

Q_LOGGING_CATEGORY(lcCoreComponent, "c.utils.cp")

CoreComponent::CoreComponent(bool dropQueuedCallsWhileDown) : filterQueuedCalls_(dropQueuedCallsWhileDown)
{
    if (filterQueuedCalls_)
        installEventFilter(this);
}

CoreComponent::~CoreComponent() = default;

bool CoreComponent::initialize()
{
    if (isInitialized()) {
        DCHECK(false) << "re-initialization here";
        return true;
    }
    // The queued call that runs doInitialize must get through.
    if (filterQueuedCalls_)
        filterActive_.store(false);

    bool initialized = false;
    if (QThread::currentThread() == thread()) {
        initialized = doInitialize();
    } else if (!invokeBlockedQueuedConnectionWithoutDeadlock(
                   this, [this] { return doInitialize(); }, &initialized, blockingCallTimeoutMs_)) {
        initialized = false;
    }

    if (!initialized && filterQueuedCalls_)
        filterActive_.store(true);
    return initialized;
}

void CoreComponent::deinitialize()
{
    if (!isInitialized())
        return;

    const auto staged = stagedComponents_;
    for (auto stage = staged.keyEnd(); stage != staged.keyBegin();)
        deinitializeStagedComponents(*--stage);
    stagedComponents_.clear();

    if (QThread::currentThread() == thread())
        doDeinitialize();
    else
        invokeBlockedQueuedConnectionWithoutDeadlock(
            this, [this] { doDeinitialize(); }, nullptr, blockingCallTimeoutMs_);
}

bool CoreComponent::initializeStagedComponent(int stage, const std::shared_ptr<CoreComponent> &child)
{
    if (!child->initialize())
        return false;
    stagedComponents_[stage].append(child);
    return true;
}

void CoreComponent::deinitializeStagedComponents(int stage)
{
    const auto found = stagedComponents_.constFind(stage);
    if (found == stagedComponents_.constEnd())
        return;
    const QList<std::shared_ptr<CoreComponent>> children = found.value();
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        (*child)->deinitialize();
    stagedComponents_.remove(stage);
}

bool CoreComponent::doInitialize()
{
    DCHECK(QThread::currentThread() == thread()) << "CoreComponent::initialize should be called from own thread";
    initialized_.store(true, std::memory_order_release);
    return true;
}

void CoreComponent::doDeinitialize()
{
    for (const auto &connection : qAsConst(connections_))
        disconnect(connection);
    if (filterQueuedCalls_)
        filterActive_.store(true);
    connections_.clear();
    initialized_.store(false, std::memory_order_release);
}

bool CoreComponent::eventFilter(QObject *watched, QEvent *event)
{
    return watched == this && event->type() == QEvent::MetaCall && filterActive_.load() && !isInitialized();
}

bool CoreComponent::dependencyReady(const CoreComponent *dependency)
{
    if (!dependency) {
        DCHECK(false) << "an instance of a dependent core component has not been created";
        return false;
    }
    if (!dependency->isInitialized()) {
        DCHECK(false) << "an instance of a dependent core component has not been initialized";
        return false;
    }
    return true;
}
