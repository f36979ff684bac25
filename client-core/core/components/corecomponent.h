#pragma once

#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QEvent>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcCoreComponent)

// The base of every core service. A component is constructed on any thread, lives on its own core
// thread and is initialized and de-initialized there; a parent initializes its children in numbered
// stages and takes them down highest stage first, each stage in reverse order.
//
// With the drop flag set, queued slot calls (queued signal deliveries and queued invokeMethod) are
// dropped while the component is taken down or failed to come up; before its first initialization
// they are delivered. Calls posted with postCall are never dropped.
class CoreComponent : public QObject
{
    Q_OBJECT
public:
    explicit CoreComponent(bool dropQueuedCallsWhileDown);
    ~CoreComponent() override;

    // Any thread; runs doInitialize on the component's thread and blocks until it has run.
    bool initialize();
    // Any thread; takes down the staged children, then runs doDeinitialize on the component's thread.
    void deinitialize();

    // The initializing thread.
    bool initializeStagedComponent(int stage, const std::shared_ptr<CoreComponent> &child);
    void deinitializeStagedComponents(int stage);

    // Any thread.
    bool isInitialized() const { return initialized_.load(std::memory_order_acquire); }

    // How long initialize and deinitialize wait for the component's thread to take the call.
    void setBlockingCallTimeout(int timeoutMs) { blockingCallTimeoutMs_ = timeoutMs; }

protected:
    // Component's thread. Subclasses check their dependencies (dependenciesReady), connect them,
    // keep the connections in connections_ and end with the base implementation.
    virtual bool doInitialize();
    // Component's thread. Subclasses undo their own state and end with the base implementation.
    virtual void doDeinitialize();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // For subclass constructors whose queued calls must never be dropped.
    void disableQueuedCallsFilter()
    {
        filterQueuedCalls_ = false;
        filterActive_.store(false);
        removeEventFilter(this);
    }

    // Raises the failed checks of a missing or not initialized dependency, in argument order.
    template<typename... Dependencies> static bool dependenciesReady(const Dependencies &...dependencies)
    {
        return (dependencyReady(dependencies.get()) && ...);
    }

    QList<QMetaObject::Connection> connections_;

private:
    static bool dependencyReady(const CoreComponent *dependency);

    std::atomic<bool> initialized_ {false};
    bool filterQueuedCalls_;
    // The filter object is installed once, at construction on the constructing thread; this flag
    // switches it, so no thread ever changes another thread's list of event filters.
    std::atomic<bool> filterActive_ {false};
    QMap<int, QList<std::shared_ptr<CoreComponent>>> stagedComponents_;
    int blockingCallTimeoutMs_ = zorbel::kDefaultBlockingCallTimeoutMs;
};
