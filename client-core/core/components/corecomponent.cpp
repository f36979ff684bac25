#include "corecomponent.h"

#include "core/utils/dcheck.h"
#include "core/utils/thread_sanitizer.h"

#include <QCoreApplication>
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
    // Runs on the component's thread, so the filter changes only there.
    auto bringUp = [this] {
        // Calls queued while the component was down must not reach it once it is up again.
        if (filterActive_.load())
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        filterActive_.store(false);
        const bool initialized = doInitialize();
        if (!initialized && filterQueuedCalls_)
            filterActive_.store(true);
        return initialized;
    };

    if (QThread::currentThread() == thread())
        return bringUp();
    bool initialized = false;
    if (!invokeBlockedQueuedConnectionWithoutDeadlock(this, bringUp, &initialized, blockingCallTimeoutMs_)) {
        if (filterQueuedCalls_)
            filterActive_.store(true);
        return false;
    }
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
    // A posted call of ours was made on the posting thread and handed over through Qt's queue.
    zorbel::tsanAcquire(event);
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

#include "moc_corecomponent.cpp"
