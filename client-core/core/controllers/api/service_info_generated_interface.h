#pragma once

#include "core/components/corecomponent.h"
#include "core/types/reauthorize_reason.h"
#include "core/types/service_info_types.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace CoreApi {

// The public service-information API: the push token, the local PIN and biometric key, the marks,
// analytics, the account's online status, the service notices, and the application's moves
// between background and foreground.
//
// Lives on the core execution thread. The slots run there (the application queues them); the plain
// operations may be called from any thread and answer before they return.
class ServiceInfoGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using DidEnterBackgroundResultDelegate = Delegate<bool>;
    using DidEnterForegroundResultDelegate = Delegate<bool>;

    using CoreComponent::CoreComponent;

    // Any thread: registers the delegate types under the names the slots spell them with, and the
    // enums the signals and slots carry.
    static void registerMetaTypes();

    virtual void setPushToken(const QString &token, CoreApi::PushTokenType type) = 0;
    virtual CoreApi::OnlineStatus getAccountOnlineStatus() = 0;
    virtual bool setPinCode(const QString &pin) = 0;
    virtual bool checkPinCode(const QString &pin) = 0;
    virtual bool isPinInstalled() = 0;
    virtual bool setBiometricKey(const QString &key) = 0;
    virtual bool isBiometricKeyInstalled() = 0;
    virtual bool getTestMark() = 0;
    virtual QString getServerTextMark() = 0;
    virtual void setIosXCodeVersion(bool value) = 0;
    virtual void setRootSslCertificates(const QList<QByteArray> &certificates) = 0;

public slots:
    // False, and nothing changes, while the core is not up with its container open.
    virtual void didEnterBackground(DidEnterBackgroundResultDelegate delegate) = 0;
    virtual void didEnterForeground(DidEnterForegroundResultDelegate delegate) = 0;
    virtual void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &properties) = 0;

signals:
    void callbackOnlineStatusChanged(CoreApi::OnlineStatus status);
    void callbackFirewallWarning();
    void callbackConnectionPreempted(QByteArray otherDeviceName);
    void callbackClientVersionNotSupported();
    void callbackDeviceDeletedByUser();
    void callbackNeedRepeatAuthorization(CoreApi::ReauthorizeReason reason);
};

} // namespace CoreApi
