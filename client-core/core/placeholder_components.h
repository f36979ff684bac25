#pragma once

#include "core/components/corecomponent.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>

class CoreThread;

Q_DECLARE_LOGGING_CATEGORY(lcPlaceholderComponent)

// Stands in for a core service that is not written yet, so the core is assembled, started and
// stopped with every member in its place. It does no work of the service it stands for: it only
// lives on the service's thread, keeps the service's other threads running, and comes up and goes
// down like a component.
class PlaceholderComponent : public CoreComponent
{
    Q_OBJECT
public:
    // role: the core member it stands for, such as "networkManager_". The first thread is its own.
    PlaceholderComponent(const QString &role, const std::shared_ptr<CoreThread> &thread,
                         QList<std::shared_ptr<CoreThread>> otherThreads = {});
    ~PlaceholderComponent() override;

    // Any thread.
    QString role() const { return role_; }

    // Test hooks, to be set before the core starts. Hooks run on the component's thread, when it is
    // initialized or de-initialized.
    void setFailsToInitialize(bool fails) { failsToInitialize_ = fails; }
    void setInitializeHook(std::function<void()> hook) { initializeHook_ = std::move(hook); }
    void setDeinitializeHook(std::function<void()> hook) { deinitializeHook_ = std::move(hook); }

protected:
    // Component's thread.
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    const QString role_;
    const QList<std::shared_ptr<CoreThread>> otherThreads_;
    bool failsToInitialize_ = false;
    std::function<void()> initializeHook_;
    std::function<void()> deinitializeHook_;
};
