#pragma once

#include "core/container_generated_interface.h"
#include "core/utils/finite_state_machine.h"

#include <QLoggingCategory>

#include <memory>

class CoreThread;
class CryptoContainerInterface;

namespace zorbel::settings {
class Settings;
}

namespace CoreApi {

class PlatformInterface;
class StateDispatcherInterface;

Q_DECLARE_LOGGING_CATEGORY(lcContainerManager)

// Drives the container from the user's password: creates it, opens it once at a time, checks and
// changes its password. It refuses to create or open while it is not initialized, which it is not
// when its settings failed to come up. Core execution thread, like the container.
class ContainerManager : public ContainerGeneratedInterface
{
    Q_OBJECT
public:
    enum class State : int { Closed = 0, Opening = 1, Opened = 2 };

    ContainerManager(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<CryptoContainerInterface> container,
                     std::shared_ptr<CoreComponent> serviceInfoModel, std::shared_ptr<PlatformInterface> platform,
                     std::shared_ptr<zorbel::settings::Settings> settings,
                     std::shared_ptr<StateDispatcherInterface> stateDispatcher, const QString &containerPath);
    ~ContainerManager() override;

    QString getContainerPath() const { return containerPath_; }
    void setContainerPath(const QString &path) { containerPath_ = path; }

public slots:
    bool isContainerExists() override;
    bool isContainerOpened() override;
    qint64 getContainerSize() override;
    bool isContainerPasswordValid(const QString &password) override;
    bool changePassword(const QString &oldPassword, const QString &newPassword) override;
    void createContainer(const QString &password, qint64 initialSize, CreateContainerDelegate result,
                         ContainerProgressDelegate progress) override;
    void openContainer(const QString &password, OpenContainerDelegate result) override;

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private slots:
    void onCreateContainerResult(CoreApi::ContainerCreationResult result);
    void onCreateContainerProgressResult(int value);
    void onOpenContainerResult(CoreApi::OpenContainerResult result);

private:
    bool ready() const;

    std::shared_ptr<CryptoContainerInterface> container_;
    std::shared_ptr<CoreComponent> serviceInfoModel_;
    std::shared_ptr<PlatformInterface> platform_;
    std::shared_ptr<zorbel::settings::Settings> settings_;
    std::shared_ptr<StateDispatcherInterface> stateDispatcher_;
    QString containerPath_;
    FiniteStateMachine<State, FSMReadLocker, FSMWriteLocker> state_;
    CreateContainerDelegate createResult_;
    ContainerProgressDelegate createProgress_;
    OpenContainerDelegate openResult_;
    bool creationConnected_ = false;
};

} // namespace CoreApi
