#pragma once

#include "core/components/corecomponent.h"
#include "core/types/reauthorize_reason.h"
#include "core/types/service_info_types.h"

#include <QByteArray>
#include <QString>

// The core side of the public service-information API: push tokens kept until the server has them,
// the application's foreground and background, the local PIN and biometric key, and the server's
// demands to sign in again.
// Core execution thread; the controllers call it directly.
class ServiceInfoModelInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

public slots:
    virtual void requestSaveAppleVoipToken(const QByteArray &token, qint64 value) = 0;
    // Kept until the server accepts it, and sent again after a restart when it did not.
    virtual void requestSaveTokenV2(const QByteArray &token, CoreApi::PushTokenType type) = 0;
    virtual void didEnterBackground() = 0;
    virtual void didEnterForeground() = 0;

    // The PIN and the biometric key live in the container: before it is open they read as empty.
    virtual QString pinCode() = 0;
    virtual bool setPinCode(const QString &pin) = 0;
    virtual bool checkPinCode(const QString &pin) = 0;
    virtual bool isPinInstalled() = 0;
    virtual bool setBiometricKey(const QString &key) = 0;
    virtual bool isBiometricKeyInstalled() = 0;
    virtual QString getBiometricKey() = 0;

    virtual bool getTestMark() = 0;
    virtual QString getServerTextMark() = 0;
    virtual void setIosXCodeVersion(bool value) = 0;
    // Only the type and the event properties go on; the second text is not used.
    virtual void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                                   const QString &unused)
        = 0;

signals:
    void callbackSaveAppleVoipTokenResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackFirewallWarning();
    void callbackClientVersionNotSupported();
    void callbackDeviceDeletedByUser();
    void callbackNeedRepeatAuthorization(CoreApi::ReauthorizeReason reason);
    // Declared for listeners; nothing emits it yet.
    void callbackConnectionPreempted(QByteArray otherDeviceName);
    // The container manager re-keys the container with these; they carry secrets and must never be
    // logged.
    void callbackPincodeChanged(QString oldPin, QString newPin);
    void callbackBiometricKeyChanged(QString pin, QString newKey);
};
