#include "core/models/service_info/service_info_model.h"

#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/network/network_manager_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/settings/settings.h"

Q_LOGGING_CATEGORY(lcServiceInfoModel, "c.srinf.md")

namespace {

const QString kSection = QStringLiteral("ServiceInfoModel");
const QString kPinKey = QStringLiteral("ShortPin");
const QString kBiometricKeyKey = QStringLiteral("BiometricKey");

// The connection reports a login refused for an unknown certificate with this reason.
constexpr int kCertificateNotFoundReason = 21;

// The kinds whose unconfirmed tokens go out again at every sign-in, in this order.
constexpr CoreApi::PushTokenType kResentTypes[] = {CoreApi::PushTokenType::Default, CoreApi::PushTokenType::Huawei};

} // namespace

ServiceInfoModel::ServiceInfoModel(const std::shared_ptr<CoreThread> &thread,
                                   std::shared_ptr<ServiceInfoApiInterface> api,
                                   std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
                                   std::shared_ptr<NetworkManagerInterface> networkManager,
                                   std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
                                   std::shared_ptr<zorbel::settings::Settings> settings)
    : ServiceInfoModelInterface(true)
    , KeyValueSectionProxy(std::move(settingsStorage), kSection)
    , api_(std::move(api))
    , networkManager_(std::move(networkManager))
    , stateDispatcher_(std::move(stateDispatcher))
    , settings_(std::move(settings))
{
    qRegisterMetaType<CoreApi::ReauthorizeReason>("CoreApi::ReauthorizeReason");
    qRegisterMetaType<CoreApi::PushTokenType>("CoreApi::PushTokenType");
    qRegisterMetaType<CoreApi::AnalyticsEventType>("CoreApi::AnalyticsEventType");
    qRegisterMetaType<std::shared_ptr<CoreApi::CoreStateGeneratedInterface>>();
    if (thread)
        moveToThread(thread.get());
}

ServiceInfoModel::~ServiceInfoModel() = default;

QString ServiceInfoModel::tokenToUploadKey(CoreApi::PushTokenType type)
{
    return QStringLiteral("TokenToUpload") + QString::number(qint32(type));
}

QString ServiceInfoModel::alreadyUploadedTokenKey(CoreApi::PushTokenType type)
{
    return QStringLiteral("AlreadyUploadedToken") + QString::number(qint32(type));
}

QString ServiceInfoModel::tokenText(const QByteArray &token)
{
    const int end = token.indexOf('\0');
    return QString::fromUtf8(end < 0 ? token : token.left(end));
}

bool ServiceInfoModel::doInitialize()
{
    if (networkManager_)
        connections_ << connect(networkManager_.get(), &NetworkManagerInterface::callbackNetworkFree, this,
                                &ServiceInfoModel::onCallbackNetworkFree);
    if (stateDispatcher_)
        connections_ << stateDispatcher_->connectState(this, &ServiceInfoModel::onStateChanged);
    if (ServiceInfoApiInterface *const api = api_.get()) {
        connections_ << connect(api, &ServiceInfoApiInterface::callbackSaveAppleVoipTokenResult, this,
                                &ServiceInfoModelInterface::callbackSaveAppleVoipTokenResult)
                     << connect(api, &ServiceInfoApiInterface::callbackFirewallWarning, this,
                                &ServiceInfoModelInterface::callbackFirewallWarning)
                     << connect(api, &ServiceInfoApiInterface::callbackClientVersionNotSupported, this,
                                &ServiceInfoModelInterface::callbackClientVersionNotSupported)
                     << connect(api, &ServiceInfoApiInterface::callbackDeviceDeletedByUser, this,
                                &ServiceInfoModelInterface::callbackDeviceDeletedByUser)
                     << connect(api, &ServiceInfoApiInterface::callbackSaveTokenV2Result, this,
                                &ServiceInfoModel::onCallbackSaveTokenV2Result)
                     << connect(api, &ServiceInfoApiInterface::callbackNeedRepeatAuthorization, this,
                                &ServiceInfoModel::onCallbackNeedRepeatAuthorization);
    }
    // Tokens the server never confirmed before the last exit go out at the first sign-in.
    for (const CoreApi::PushTokenType type : kResentTypes) {
        if (!readSetting(tokenToUploadKey(type)).isEmpty())
            tokensPending_ = true;
    }
    if (!ServiceInfoModelInterface::doInitialize())
        return false;
    didEnterForeground();
    return true;
}

void ServiceInfoModel::doDeinitialize()
{
    inBackground_.store(false);
    pin_ = CachedSecret();
    biometricKey_ = CachedSecret();
    ServiceInfoModelInterface::doDeinitialize();
}

QString ServiceInfoModel::readSetting(const QString &key) const
{
    return settings_ ? settings_->getValue<QString>(key, QString()) : QString();
}

void ServiceInfoModel::sendToken(CoreApi::PushTokenType type, const QString &token)
{
    if (!api_)
        return;
    const quint64 opaque = api_->requestSaveTokenV2(token.toUtf8(), 0, type);
    pendingUploads_.insert(opaque, qMakePair(type, token));
}

void ServiceInfoModel::requestSaveAppleVoipToken(const QByteArray &token, qint64 value)
{
    qCDebug(lcServiceInfoModel) << objectName() << "requestSaveAppleVoipToken";
    if (api_)
        api_->requestSaveAppleVoipToken(token, value);
}

void ServiceInfoModel::requestSaveTokenV2(const QByteArray &token, CoreApi::PushTokenType type)
{
    qCDebug(lcServiceInfoModel) << objectName() << "requestSaveTokenV2" << type << "online:" << online_;
    const QString text = tokenText(token);
    if (readSetting(alreadyUploadedTokenKey(type)) != text) {
        if (settings_)
            settings_->setValue(tokenToUploadKey(type), text);
        tokensPending_ = true;
    }
    // Sent even when the server has it already: the application asks again only when it must.
    if (online_ && api_) {
        const quint64 opaque = api_->requestSaveTokenV2(token, 0, type);
        pendingUploads_.insert(opaque, qMakePair(type, text));
    }
}

void ServiceInfoModel::onCallbackSaveTokenV2Result(qulonglong opaqueData, qulonglong resultCode)
{
    const auto found = pendingUploads_.constFind(opaqueData);
    if (found == pendingUploads_.constEnd())
        return;
    const CoreApi::PushTokenType type = found.value().first;
    qCDebug(lcServiceInfoModel) << objectName() << "onCallbackSaveTokenV2Result" << type << Qt::hex << Qt::showbase
                                << resultCode;
    if (resultCode == 0 && settings_) {
        settings_->setValue(alreadyUploadedTokenKey(type), found.value().second);
        settings_->setValue(tokenToUploadKey(type), QString());
    }
    pendingUploads_.erase(found);
    // A refused token stays stored; it goes out again at the next start or with the next token.
    if (pendingUploads_.isEmpty())
        tokensPending_ = false;
}

void ServiceInfoModel::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state)
{
    if (!state)
        return;
    const bool online = state->isOnlineState();
    if (online == online_)
        return;
    online_ = online;
    if (!online_ || !tokensPending_)
        return;
    for (const CoreApi::PushTokenType type : kResentTypes) {
        const QString token = readSetting(tokenToUploadKey(type));
        if (!token.isEmpty())
            sendToken(type, token);
    }
}

bool ServiceInfoModel::networkFree() const
{
    // Without a network manager nothing can hold the network.
    return !networkManager_ || networkManager_->isNetworkFree();
}

void ServiceInfoModel::didEnterBackground()
{
    qCDebug(lcServiceInfoModel) << objectName() << "virtual void ServiceInfoModel::didEnterBackground()";
    if (stateDispatcher_)
        stateDispatcher_->setApplicationInBackgroundState(true);
    // The first call only marks the application as in the background: the connection switches on
    // a later call, or once the network is free.
    const bool wasInBackground = inBackground_.exchange(true);
    if (wasInBackground && networkFree() && api_)
        api_->didEnterBackground();
}

void ServiceInfoModel::onCallbackNetworkFree()
{
    qCDebug(lcServiceInfoModel) << objectName() << "void ServiceInfoModel::onCallbackNetworkFree()";
    if (inBackground_.load() && api_)
        api_->didEnterBackground();
}

void ServiceInfoModel::didEnterForeground()
{
    qCDebug(lcServiceInfoModel) << objectName() << "virtual void ServiceInfoModel::didEnterForeground()";
    if (stateDispatcher_)
        stateDispatcher_->setApplicationInBackgroundState(false);
    if (inBackground_.exchange(false) && api_)
        api_->didEnterForeground();
}

QString ServiceInfoModel::readSecret(CachedSecret &secret, const QString &key)
{
    if (secret.loaded)
        return secret.value;
    const QVariant stored = getValue(key);
    // Nothing found is not remembered: before the container is open every read finds nothing,
    // and the value stored there must show once it is.
    if (!stored.isValid())
        return QString();
    secret.value = stored.toString();
    secret.loaded = true;
    return secret.value;
}

bool ServiceInfoModel::writeSecret(CachedSecret &secret, const QString &key, const QString &value)
{
    if (!setValue(key, value))
        return false;
    secret.value = value;
    secret.loaded = true;
    return true;
}

QString ServiceInfoModel::pinCode()
{
    return readSecret(pin_, kPinKey);
}

bool ServiceInfoModel::setPinCode(const QString &pin)
{
    const QString oldPin = pinCode();
    if (!writeSecret(pin_, kPinKey, pin)) {
        qCDebug(lcServiceInfoModel) << objectName() << "setPinCode failed, length:" << pin.size();
        return false;
    }
    emit callbackPincodeChanged(oldPin, pin);
    return true;
}

bool ServiceInfoModel::checkPinCode(const QString &pin)
{
    return pinCode() == pin;
}

bool ServiceInfoModel::isPinInstalled()
{
    return !checkPinCode(QString());
}

bool ServiceInfoModel::setBiometricKey(const QString &key)
{
    if (!writeSecret(biometricKey_, kBiometricKeyKey, key)) {
        qCDebug(lcServiceInfoModel) << objectName() << "setBiometricKey failed, length:" << key.size();
        return false;
    }
    emit callbackBiometricKeyChanged(pinCode(), key);
    return true;
}

bool ServiceInfoModel::isBiometricKeyInstalled()
{
    return !getBiometricKey().isEmpty();
}

QString ServiceInfoModel::getBiometricKey()
{
    return readSecret(biometricKey_, kBiometricKeyKey);
}

bool ServiceInfoModel::getTestMark()
{
    return api_ && api_->getTestMark();
}

QString ServiceInfoModel::getServerTextMark()
{
    return api_ ? api_->getServerTextMark() : QString();
}

void ServiceInfoModel::setIosXCodeVersion(bool value)
{
    if (api_)
        api_->setIosXCodeVersion(value);
}

void ServiceInfoModel::addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                                         const QString &)
{
    if (api_)
        api_->addAnalyticsEvent(type, eventProperties, QString());
}

void ServiceInfoModel::onCallbackNeedRepeatAuthorization(int reason)
{
    const CoreApi::ReauthorizeReason mapped = reason == kCertificateNotFoundReason
        ? CoreApi::ReauthorizeReason::CertificatesExpired
        : CoreApi::ReauthorizeReason::UnknownError;
    qCDebug(lcServiceInfoModel) << objectName() << "onCallbackNeedRepeatAuthorization" << reason << mapped;
    emit callbackNeedRepeatAuthorization(mapped);
}
