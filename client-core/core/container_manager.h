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
// changes its password, and opens it by PIN. The password it opened with is kept in memory only,
// while the container is open; what lets the PIN open it is a copy sealed under the PIN
// (ContainerPinCopy), kept in the unencrypted settings from the moment a PIN is set until it is
// cleared. It refuses to create or open while it is not initialized, which it is not when its
// settings failed to come up. Core execution thread, like the container.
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
    bool canBeOpenedByPinCode() override;
    qint64 getContainerSize() override;
    // This system has only ever kept its container at one path: none is left elsewhere.
    bool needRecreateContainer() override;
    bool isContainerPasswordValid(const QString &password) override;
    bool changePassword(const QString &oldPassword, const QString &newPassword) override;
    void createContainer(const QString &password, qint64 initialSize, CreateContainerDelegate result,
                         ContainerProgressDelegate progress) override;
    void openContainer(const QString &password, OpenContainerDelegate result) override;
    void openContainerByPinCode(const QString &pin, OpenContainerDelegate result) override;

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private slots:
    void onCreateContainerResult(CoreApi::ContainerCreationResult result);
    void onCreateContainerProgressResult(int value);
    void onOpenContainerResult(CoreApi::OpenContainerResult result);
    // The service-information model's PIN was set, changed or cleared (an empty new PIN).
    void onPincodeChanged(const QString &oldPin, const QString &newPin);

private:
    bool ready() const;
    // Seals the password under the PIN and keeps the copy; an empty PIN clears it. False when the
    // copy could not be made or stored: then none is kept, so a PIN never opens with a stale one.
    bool keepPinCopy(const QString &password, const QString &pin);
    QString currentPin() const;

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
    // The password of the open in progress, then of the open container.
    QString openingPassword_;
    QString password_;
};

} // namespace CoreApi
