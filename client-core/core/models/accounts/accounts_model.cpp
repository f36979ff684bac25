#include "core/models/accounts/accounts_model.h"

#include "core/models/accounts/account_stored_values.h"
#include "core/network/frontend_connection_interface.h"
#include "core/platform_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/types/errors_reports_api_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/clock.h"
#include "core/utils/config/config.h"
#include "core/utils/corethread.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QSysInfo>
#include <QVariant>

Q_LOGGING_CATEGORY(lcAccountsModel, "c.accnt.md")

namespace {

const QString kClientSettingsSection = QStringLiteral("ClientSettings");
const QString kClientSettingsHashKey = QStringLiteral("ClientSettingsHash");
const QString kClientSettingsValueKey = QStringLiteral("ClientSettingsValue");
const QString kCachedHorizonsSection = QStringLiteral("CachedHorizons");
const QString kCachedHorizonsKey = QStringLiteral("CachedHorizons");

// The mark the connection switches to when the server names this account a tester.
constexpr quint8 kTesterMark = 4;

template<typename T> void registerUnderBothNames(const char *name)
{
    qRegisterMetaType<T>(name);
    qRegisterMetaType<T>(QByteArray("::").append(name).constData());
}

} // namespace

AccountsModel::AccountsModel(
    const std::shared_ptr<CoreThread> &thread, const std::shared_ptr<CoreApi::PlatformInterface> &platform,
    const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage,
    const std::shared_ptr<LocalSettingsStorageInterface> &localSettingsStorage,
    const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
    const std::shared_ptr<CoreApi::LocalCachedCertificatesStorageInterface> &cachedCertificatesStorage,
    const std::shared_ptr<ChatsLocalStorageInterface> &chatsLocalStorage,
    const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
    const std::shared_ptr<ErrorsReportsApiInterface> &errorsReportsApi)
    : AccountsModelInterface(true)
    , localAccountStorage_(localAccountStorage)
    , frontendConnection_(frontendConnection)
    , platform_(platform)
    , localSettingsStorage_(localSettingsStorage)
    , cachedCertificatesStorage_(cachedCertificatesStorage)
    , chatsLocalStorage_(chatsLocalStorage)
    , stateDispatcher_(stateDispatcher)
    , errorsReportsApi_(errorsReportsApi)
    , clock_(zorbel::systemClock())
{
    // The signals name their types with a leading "::"; queued deliveries look them up by that name.
    registerUnderBothNames<CoreApi::AccountStateResult>("CoreApi::AccountStateResult");
    registerUnderBothNames<CoreApi::OpResult>("CoreApi::OpResult");
    registerUnderBothNames<CoreApi::SignInResult>("CoreApi::SignInResult");
    registerUnderBothNames<CoreApi::CheckLoginResult>("CoreApi::CheckLoginResult");
    registerUnderBothNames<CoreApi::RenewKeyPairsResult>("CoreApi::RenewKeyPairsResult");
    registerUnderBothNames<CoreApi::NewAccountResult>("CoreApi::NewAccountResult");
    registerUnderBothNames<CoreApi::CodeVerificationResult>("CoreApi::CodeVerificationResult");
    registerUnderBothNames<CoreApi::ChangeLoginPasswordResult>("CoreApi::ChangeLoginPasswordResult");
    registerUnderBothNames<CoreApi::Set2FAKeyResult>("CoreApi::Set2FAKeyResult");
    registerUnderBothNames<CoreApi::TwoFAValidationCodeCheckResult>("CoreApi::TwoFAValidationCodeCheckResult");
    registerUnderBothNames<CoreApi::TwoFAEnabledResult>("CoreApi::TwoFAEnabledResult");
    registerUnderBothNames<CoreApi::KeysImportResult>("CoreApi::KeysImportResult");
    if (thread)
        moveToThread(thread.get());
}

AccountsModel::~AccountsModel() = default;

void AccountsModel::setClock(const std::shared_ptr<zorbel::Clock> &clock)
{
    clock_ = clock ? clock : zorbel::systemClock();
}

bool AccountsModel::doInitialize()
{
    connections_.append(stateDispatcher_->connectState(this, &AccountsModel::onStateChanged));
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    connections_.append(connect(connection, &FrontendConnectionInterface::newSessionTicketReceived, this,
                                &AccountsModel::onFrontendNewSessionTicketReceived));
    connections_.append(connect(connection, &FrontendConnectionInterface::callbackClientSettingsResult, this,
                                &AccountsModel::onClientSettingsResult));
    connections_.append(connect(connection, &FrontendConnectionInterface::callbackNowYouTester, this,
                                &AccountsModel::onCallbackNowYouTester));
    connections_.append(connect(connection, &FrontendConnectionInterface::callbackSet2FAKeyResultReceived, this,
                                &AccountsModel::onCallbackSet2FAKeyResultReceived));
    connections_.append(connect(connection, &FrontendConnectionInterface::callbackIs2FAEnabledResultReceived, this,
                                &AccountsModel::onCallbackIs2FAEnabledResultReceived));
    connections_.append(connect(connection, &FrontendConnectionInterface::callbackMoveChatDeviceHorizonsResult, this,
                                &AccountsModel::onCallbackMoveChatDeviceHorizonsResultReceived));

    if (platform_)
        frontendConnection_->setBuildVersion(platform_->getBuildVersion());
    if (localSettingsStorage_)
        loadClientSettingsAndHorizons();
    installStoredTickets();

    loadSessionFromAccount(localAccountStorage_->loadAccount());
    if (!isPresent()) {
        setAccountState(CoreApi::AccountStateResult::NoAccountPresent);
    } else {
        frontendConnection_->setTestMark(getTestMark());
        if (repeatAuthorizationInProcess()) {
            setAccountState(CoreApi::AccountStateResult::AccountRepeatAuthorizationInProcess);
        } else if (hasRegisterSession()) {
            setAccountState(CoreApi::AccountStateResult::AccountRegistrationIncomplete);
        } else if (isRegistered()) {
            frontendConnection_->setOwnCertsHash(cachedCertificatesStorage_->getOwnCertificatesKnownHash());
            setAccountState(isAccountNamePublished() ? CoreApi::AccountStateResult::Ready
                                                     : CoreApi::AccountStateResult::NeedSetUserName);
        }
    }
    return AccountsModelInterface::doInitialize();
}

void AccountsModel::loadClientSettingsAndHorizons()
{
    const quint64 hash = localSettingsStorage_->getValue(kClientSettingsSection, kClientSettingsHashKey).toULongLong();
    const QMap<QString, QString> settings = account_stored_values::decodeClientSettings(
        localSettingsStorage_->getValue(kClientSettingsSection, kClientSettingsValueKey).toByteArray());
    frontendConnection_->setCachedClientSettings(settings, hash);
    cachedHorizons_ = account_stored_values::decodeCachedHorizons(
        localSettingsStorage_->getValue(kCachedHorizonsSection, kCachedHorizonsKey).toByteArray());
}

void AccountsModel::installStoredTickets()
{
    const QDateTime now = clock_->currentDateTimeUtc();
    const QDateTime frontendValidTill = localAccountStorage_->getFrontendSessionTicketValidTill();
    if (frontendValidTill.isValid() && now < frontendValidTill)
        Config::setTlsTicketFrontend(localAccountStorage_->getFrontendSessionTicket(), frontendValidTill);
    const QDateTime smApiValidTill = localAccountStorage_->getSMApiSessionTicketValidTill();
    if (smApiValidTill.isValid() && now < smApiValidTill)
        Config::setTlsTicketSMApi(localAccountStorage_->getSMApiSessionTicket(), smApiValidTill);
}

void AccountsModel::doDeinitialize()
{
    loadSessionFromAccount(AccountModelData());
    setAccountState(CoreApi::AccountStateResult::NoAccountPresent);
    online_ = false;
    // The phone or e-mail registration and a running renewal are let finish: their continuations
    // release them.
    checkLoginTask_.reset();
    signInByPasswordTask_.reset();
    signInByCertificateTask_.reset();
    registerUserWithLoginTask_.reset();
    AccountsModelInterface::doDeinitialize();
}

void AccountsModel::setAccountState(CoreApi::AccountStateResult state)
{
    if (state == accountState_ && isInitialized())
        return;
    accountState_ = state;
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::setAccountState: " << state;
    emit callbackCurrentAccountStateChanged(state);
}

CoreApi::AccountStateResult AccountsModel::getAccountState()
{
    return accountState_;
}

void AccountsModel::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state)
{
    if (!state)
        return;
    const bool online = state->isOnlineState();
    if (online == online_)
        return;
    online_ = online;
    if (!online)
        return;
    // A register session, with its temporary password, does not outlive the first time online.
    if (hasRegisterSession())
        clearRegisterSession(true);
    sendCachedHorizons();
    handUserInfoToErrorReports();
}

void AccountsModel::sendCachedHorizons()
{
    if (cachedHorizons_.isEmpty())
        return;
    // The list stays until the server has taken it, so every later return online sends it again.
    const quint64 opaque = frontendConnection_->getUniqueOpaque();
    horizonsMoveOpaque_ = opaque;
    const std::shared_ptr<FrontendConnectionInterface> connection = frontendConnection_;
    postCall(
        connection.get(),
        [connection, opaque, horizons = cachedHorizons_]() {
            connection->sendMoveChatDeviceHorizons(opaque, horizons);
        },
        "sendMoveChatDeviceHorizons");
}

void AccountsModel::handUserInfoToErrorReports()
{
    if (!errorsReportsApi_)
        return;
    ErrorsReportsApiInterface::UserInfo info;
    info.login = currentCredOrigin();
    const CoreApi::DeviceIdent device = currentDeviceIdent();
    if (device.deviceHash != 0) {
        info.devId = device.deviceHash;
        info.devName = device.deviceName;
    }
    info.platform = QSysInfo::prettyProductName();
    info.architecture = QSysInfo::buildCpuArchitecture();
    errorsReportsApi_->setUserInfo(info);
}

void AccountsModel::processAutologin()
{
    if (accountState_ == CoreApi::AccountStateResult::Ready
        || accountState_ == CoreApi::AccountStateResult::NeedSetUserName)
        certLogin();
}

void AccountsModel::setAccountNamePublished()
{
    setAccountNamePublishedInternal();
    if (accountState_ == CoreApi::AccountStateResult::NeedSetUserName)
        setAccountState(CoreApi::AccountStateResult::Ready);
}

void AccountsModel::onCallbackNowYouTester()
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "onCallbackNowYouTester";
    // The connection has switched its own mark already; the stored one makes every later start
    // announce it from the first login on.
    setTestMark(kTesterMark);
}

void AccountsModel::onClientSettingsResult(QMap<QString, QString> clientSettings, uchar, qulonglong clientSettingsHash,
                                           bool changed)
{
    if (!localSettingsStorage_ || !changed)
        return;
    localSettingsStorage_->setValue(kClientSettingsSection, kClientSettingsHashKey,
                                    QVariant::fromValue<quint64>(clientSettingsHash), false);
    localSettingsStorage_->setValue(kClientSettingsSection, kClientSettingsValueKey,
                                    account_stored_values::encodeClientSettings(clientSettings), false);
}

void AccountsModel::disconnectFromServer()
{
    const std::shared_ptr<FrontendConnectionInterface> connection = frontendConnection_;
    // Ok only when the disconnect really ran: a caller that goes on to delete the account must not
    // believe the connection closed while it may still sign in.
    const bool ran = invokeBlockedQueuedConnectionWithoutDeadlock(
        connection.get(), [connection]() { connection->disconnectAndStopTrying(); }, nullptr, disconnectTimeoutMs_);
    emit callbackDisconnectFromServerResult(ran ? CoreApi::OpResult::Ok : CoreApi::OpResult::Fail);
}

int AccountsModel::getAutoGenerateNewKeyPairsDaysBefore()
{
    return 10;
}

std::shared_ptr<CoreApi::AccountModelInternalInterface> AccountsModel::getInternalInterface()
{
    return shared_from_this();
}

std::optional<ConfirmationParams> AccountsModel::getConfirmationParams()
{
    return getConfirmationParamsOpt();
}

std::optional<ConfirmationParams> AccountsModel::getConfirmationParamsOpt()
{
    // Read as "(no account, or registered) and no incomplete repeat authorisation": only a sign-up
    // in progress or a repeated authorisation has a code pending.
    if ((!isPresent() || isRegistered()) && !repeatAuthorizationIncomplete())
        return std::nullopt;
    const CoreApi::CredentialType type = currentCredType();
    if (type == CoreApi::CredentialType::Unknown)
        return std::nullopt;
    const QString origin = currentCredOrigin();
    if (origin.isEmpty())
        return std::nullopt;
    const QDateTime validTill = localAccountStorage_->getCodeValidTill();
    const qint64 msecsLeft = validTill.isValid() ? qMax<qint64>(0, clock_->currentDateTimeUtc().msecsTo(validTill)) : 0;
    return ConfirmationParams {type, origin, msecsLeft};
}

#include "moc_accounts_model.cpp"
