#pragma once

#include "core/controllers/api/service_info_generated_interface.h"
#include "fake_core_object.h"

// The service-information API as the desktop sees it: every call is recorded (a PIN or key only
// by whether it is empty), the account is offline, no PIN or key is installed and the moves
// between background and foreground answer true. Its signals are emitted through emitCallback.
// Lives on the kit's worker thread; the plain operations are called from any thread.
class FakeServiceInfoManager : public CoreApi::ServiceInfoGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeServiceInfoManager();

    void setPushToken(const QString &token, CoreApi::PushTokenType type) override;
    CoreApi::OnlineStatus getAccountOnlineStatus() override { return CoreApi::OnlineStatus::Offline; }
    bool setPinCode(const QString &pin) override;
    bool checkPinCode(const QString &pin) override;
    bool isPinInstalled() override { return false; }
    bool setBiometricKey(const QString &key) override;
    bool isBiometricKeyInstalled() override { return false; }
    bool getTestMark() override { return false; }
    QString getServerTextMark() override { return {}; }
    void setIosXCodeVersion(bool) override { }
    void setRootSslCertificates(const QList<QByteArray> &) override { }

public slots:
    void didEnterBackground(DidEnterBackgroundResultDelegate delegate) override;
    void didEnterForeground(DidEnterForegroundResultDelegate delegate) override;
    // Recorded with the kind as a number, the properties and whether it ran on the application's
    // main thread, where the desktop calls it.
    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &properties) override;
};
