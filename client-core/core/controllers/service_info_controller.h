#pragma once

#include "core/controllers/api/service_info_generated_interface.h"

#include <QLoggingCategory>

#include <atomic>
#include <memory>

class CoreThread;
class CryptoContainerInterface;
class QTimer;
class ServiceInfoModelInterface;

namespace CoreApi {
class AccountModelInternalInterface;
class CoreStateGeneratedInterface;
class StateDispatcherInterface;
} // namespace CoreApi

Q_DECLARE_LOGGING_CATEGORY(lcServiceInfoController)

// The service-information area over the service-info model. It also guards background work: once
// the application has been in the background for the emergency interval without coming back, it
// clears the core's busy flags and reports which were still set.
//
// Lives on the core execution thread: the slots, the handlers and the timer run there. The plain
// operations may be called on any thread; those that reach the model are carried to the
// controller's thread and wait for it there, since the model is not made for other threads.
class ServiceInfoController : public CoreApi::ServiceInfoGeneratedInterface
{
    Q_OBJECT
public:
    static constexpr int kEmergencyStopIntervalMs = 120000;

    ServiceInfoController(const std::shared_ptr<CoreThread> &thread,
                          std::shared_ptr<CryptoContainerInterface> container,
                          std::shared_ptr<ServiceInfoModelInterface> model,
                          std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
                          std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher);
    ~ServiceInfoController() override;

    // For tests, before the application first goes to the background.
    void setEmergencyStopInterval(int milliseconds) { emergencyStopIntervalMs_ = milliseconds; }
    // The controller's thread: whether the emergency stop is counting down.
    bool emergencyStopPending() const;

    void setPushToken(const QString &token, CoreApi::PushTokenType type) override;
    CoreApi::OnlineStatus getAccountOnlineStatus() override;
    bool setPinCode(const QString &pin) override;
    bool checkPinCode(const QString &pin) override;
    bool isPinInstalled() override;
    bool setBiometricKey(const QString &key) override;
    bool isBiometricKeyInstalled() override;
    bool getTestMark() override;
    QString getServerTextMark() override;
    void setIosXCodeVersion(bool value) override;
    void setRootSslCertificates(const QList<QByteArray> &certificates) override;

public slots:
    void didEnterBackground(DidEnterBackgroundResultDelegate delegate) override;
    void didEnterForeground(DidEnterForegroundResultDelegate delegate) override;
    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &properties) override;

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private slots:
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
    void onEmergencyStop();

private:
    // Runs the model's operation on the controller's thread and answers its result; the fallback
    // when there is no model or the controller's thread did not take the call.
    template<typename Result, typename Operation> Result onModel(Operation operation, Result fallback);
    bool readyForMoves() const;

    const std::shared_ptr<CryptoContainerInterface> container_;
    const std::shared_ptr<ServiceInfoModelInterface> model_;
    const std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel_;
    const std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
    std::atomic<qint32> onlineStatus_ {qint32(CoreApi::OnlineStatus::Offline)};
    bool lastOnline_ = false;
    std::shared_ptr<QTimer> emergencyStopTimer_;
    int emergencyStopIntervalMs_ = kEmergencyStopIntervalMs;
};
