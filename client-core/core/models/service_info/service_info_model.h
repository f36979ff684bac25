#pragma once

#include "core/models/service_info/key_value_section_proxy.h"
#include "core/models/service_info/service_info_model_interface.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPair>

#include <atomic>
#include <memory>

class CoreThread;
class LocalSettingsStorageInterface;
class NetworkManagerInterface;
class ServiceInfoApiInterface;

namespace CoreApi {
class CoreStateGeneratedInterface;
class StateDispatcherInterface;
} // namespace CoreApi

namespace zorbel::settings {
class Settings;
}

Q_DECLARE_LOGGING_CATEGORY(lcServiceInfoModel)

// Keeps the push tokens in the unencrypted settings until the server has accepted them, so a token
// registered offline or refused goes out again once online, also after a restart. Lets the
// connection drop to its background reconnect mode only once no other component needs the network.
//
// Core execution thread. Comes up before the container is open; the PIN and the biometric key
// become readable once it is.
class ServiceInfoModel : public ServiceInfoModelInterface, public KeyValueSectionProxy
{
public:
    // networkManager may be null: the network then counts as free.
    ServiceInfoModel(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<ServiceInfoApiInterface> api,
                     std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
                     std::shared_ptr<NetworkManagerInterface> networkManager,
                     std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
                     std::shared_ptr<zorbel::settings::Settings> settings);
    ~ServiceInfoModel() override;

    void requestSaveAppleVoipToken(const QByteArray &token, qint64 value) override;
    void requestSaveTokenV2(const QByteArray &token, CoreApi::PushTokenType type) override;
    void didEnterBackground() override;
    void didEnterForeground() override;

    QString pinCode() override;
    bool setPinCode(const QString &pin) override;
    bool checkPinCode(const QString &pin) override;
    bool isPinInstalled() override;
    bool setBiometricKey(const QString &key) override;
    bool isBiometricKeyInstalled() override;
    QString getBiometricKey() override;

    bool getTestMark() override;
    QString getServerTextMark() override;
    void setIosXCodeVersion(bool value) override;
    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                           const QString &unused) override;

    void onCallbackNetworkFree();
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
    void onCallbackSaveTokenV2Result(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackNeedRepeatAuthorization(int reason);

    static QString tokenToUploadKey(CoreApi::PushTokenType type);
    static QString alreadyUploadedTokenKey(CoreApi::PushTokenType type);
    // A token's bytes up to the first zero byte, read as UTF-8.
    static QString tokenText(const QByteArray &token);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    // A secret of the container's settings, read once it is there and cached from then on.
    struct CachedSecret
    {
        QString value;
        bool loaded = false;
    };

    QString readSecret(CachedSecret &secret, const QString &key);
    bool writeSecret(CachedSecret &secret, const QString &key, const QString &value);
    QString readSetting(const QString &key) const;
    void sendToken(CoreApi::PushTokenType type, const QString &token);
    bool networkFree() const;

    const std::shared_ptr<ServiceInfoApiInterface> api_;
    const std::shared_ptr<NetworkManagerInterface> networkManager_;
    const std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
    const std::shared_ptr<zorbel::settings::Settings> settings_;

    std::atomic<bool> inBackground_ {false};
    CachedSecret pin_;
    CachedSecret biometricKey_;
    bool online_ = false;
    bool tokensPending_ = false;
    // Token uploads sent and not answered yet, by request id.
    QHash<quint64, QPair<CoreApi::PushTokenType, QString>> pendingUploads_;
};
