#include "core/controllers/accounts_controller.h"

#include "core/models/accounts/accounts_model_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/models/device_model/device_model_interface.h"
#include "core/models/service_info/service_info_model_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"

#include <QPointer>

// The controller's frame: construction and wiring, the account state and the demand to sign in again, the online
// transitions with the own-contact housekeeping, and the synchronous operations.

namespace CoreApi {

Q_LOGGING_CATEGORY(lcAccountsController, "c.accnt.cn")

const QString AccountsController::kNeedUpdateSelfTag = QStringLiteral("__NeedUpdateSelfTag");
const QString AccountsController::kNeedCheckPublishMyDataWithCredentialAsName
    = QStringLiteral("__NeedCheckPublishMyDataWithCredentialAsName");

namespace {

const QString kSection = QStringLiteral("AccountsController");

} // namespace

AccountsController::AccountsController(const std::shared_ptr<CoreThread> &thread,
                                       std::shared_ptr<StateDispatcherInterface> stateDispatcher,
                                       std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
                                       std::shared_ptr<AccountModelInternalInterface> accountInternals,
                                       std::shared_ptr<ContactsModelInterface> contactsModel,
                                       std::shared_ptr<AccountsModelInterface> accountsModel,
                                       std::shared_ptr<DeviceModelInterface> deviceModel,
                                       std::shared_ptr<ServiceInfoModelInterface> serviceInfoModel)
    : AccountsGeneratedInterface(true)
    , KeyValueSectionProxy(std::move(settingsStorage), kSection)
    , stateDispatcher_(std::move(stateDispatcher))
    , accountInternals_(std::move(accountInternals))
    , contactsModel_(std::move(contactsModel))
    , accountsModel_(std::move(accountsModel))
    , deviceModel_(std::move(deviceModel))
    , serviceInfoModel_(std::move(serviceInfoModel))
    , onLoginedProxy_(new DelegateProxy<SignInResult>(this))
    , signInProxy_(new DelegateProxy<SignInResult>(this))
    , checkLoginProxy_(new DelegateProxy<CheckLoginResult>(this))
    , renewKeyPairsProxy_(new DelegateProxy<RenewKeyPairsResult>(this))
    , newAccountWithPhoneProxy_(new DelegateProxy<NewAccountResult, int>(this))
    , newAccountWithLoginProxy_(new DelegateProxy<NewAccountResult, const utility::optional<QByteArray> &, int>(this))
    , newAccountWithEmailProxy_(new DelegateProxy<NewAccountResult, int>(this))
    , newAccountWithLoginWithoutCaptchaProxy_(new DelegateProxy<NewAccountResult>(this))
    , captchaVerificationProxy_(
          new DelegateProxy<CodeVerificationResult, const utility::optional<QByteArray> &, int>(this))
    , phoneCodeVerificationProxy_(new DelegateProxy<CodeVerificationResult, AccountSignInType>(this))
    , emailCodeVerificationProxy_(new DelegateProxy<CodeVerificationResult, AccountSignInType>(this))
    , disconnectFromServerProxy_(new DelegateProxy<OpResult>(this))
    , newCaptchaProxy_(new DelegateProxy<OpResult, const utility::optional<QByteArray> &, int>(this))
    , newPhoneCodeProxy_(new DelegateProxy<OpResult, int>(this))
    , newEmailCodeProxy_(new DelegateProxy<OpResult, int>(this))
    , changeLoginPasswordProxy_(new DelegateProxy<ChangeLoginPasswordResult>(this))
    , setAccount2FAKeyProxy_(new DelegateProxy<Set2FAKeyResult>(this))
    , submit2FAValidationCodeProxy_(new DelegateProxy<TwoFAValidationCodeCheckResult>(this))
    , twoFAEnabledProxy_(new DelegateProxy<TwoFAEnabledResult>(this))
{
    setObjectName(QStringLiteral("AccountsController"));
    registerMetaTypes();
    qRegisterMetaType<ReauthorizeReason>("CoreApi::ReauthorizeReason");
    if (thread)
        moveToThread(thread.get());
}

AccountsController::~AccountsController() = default;

bool AccountsController::doInitialize()
{
    if (!dependenciesReady(stateDispatcher_, contactsModel_, accountsModel_, deviceModel_, serviceInfoModel_)
        || !accountInternals_)
        return false;
    // Signal to signal first, so the API's listeners hear of new certificates before the repeat-authorization state is
    // cleared.
    connections_ << connect(accountsModel_.get(), &AccountsModelInterface::callbackCertificatesUpdated, this,
                            &AccountsGeneratedInterface::callbackCertificatesUpdated, Qt::UniqueConnection);
    connections_ << connect(accountsModel_.get(), &AccountsModelInterface::callbackCertificatesUpdated, this,
                            &AccountsController::onCertificatesUpdated);
    connections_ << stateDispatcher_->connectState(this, &AccountsController::onOnlineStateChanged);
    connections_ << connect(accountsModel_.get(), &AccountsModelInterface::callbackCurrentAccountStateChanged, this,
                            &AccountsGeneratedInterface::callbackCurrentAccountStateChanged);
    connections_ << connect(serviceInfoModel_.get(), &ServiceInfoModelInterface::callbackNeedRepeatAuthorization, this,
                            &AccountsController::callbackNeedRepeatAuthorization);
    if (!accountInternals_->isAccountNamePublished()) {
        connections_ << connect(
            contactsModel_.get(), &ContactsModelInterface::callbackPublishContactResult, this,
            [this](PublishContactResult result) {
                if (result == PublishContactResult::Ok)
                    accountsModel_->setAccountNamePublished();
            },
            Qt::DirectConnection);
    }
    emit callbackCurrentAccountStateChanged(accountsModel_->getAccountState());
    return AccountsGeneratedInterface::doInitialize();
}

void AccountsController::doDeinitialize()
{
    online_ = false;
    repeatAuthorization_ = false;
    AccountsGeneratedInterface::doDeinitialize();
}

AccountStateResult AccountsController::getAccountState()
{
    if (repeatAuthorization_)
        return AccountStateResult::NeedRepeatAuthorization;
    return accountsModel_->getAccountState();
}

void AccountsController::callbackNeedRepeatAuthorization(ReauthorizeReason reason)
{
    qCDebug(lcAccountsController).noquote()
        << objectName() << "AccountsController::callbackNeedRepeatAuthorization" << reason;
    repeatAuthorization_ = true;
    accountsModel_->getInternalInterface()->setRepeatAuthorizationInProcess(true);
    emit callbackCurrentAccountStateChanged(AccountStateResult::NeedRepeatAuthorization);
}

void AccountsController::onCertificatesUpdated()
{
    if (!repeatAuthorization_)
        return;
    repeatAuthorization_ = false;
    accountsModel_->getInternalInterface()->setRepeatAuthorizationInProcess(false);
    // A password sign-in that answers the demand gets its certificates in the middle of its own run and reports its
    // end (Ready) right after: its in-process state, announced here, would reach the listeners after the new
    // certificates and mark the account unauthorized again.
    const AccountStateResult state = accountsModel_->getAccountState();
    if (state != AccountStateResult::AccountRepeatAuthorizationInProcess)
        emit callbackCurrentAccountStateChanged(state);
}

void AccountsController::onOnlineStateChanged(std::shared_ptr<CoreStateGeneratedInterface> state)
{
    const bool online = state && state->isOnlineState();
    if (online == online_)
        return;
    online_ = online;
    if (!online)
        return;
    onLoginedProxy_->callOnce(SignInResult::Ok);
    if (!accountFlag(kNeedUpdateSelfTag)) {
        checkNeedPublishMyDataWithCredentialAsName();
        return;
    }
    // A refresh that fails leaves both flags: the next transition to online tries again.
    const QPointer<AccountsController> self(this);
    contactsModel_->requestContactUpdate(accountInternals_->getSelfContactId(), [self](bool updated) {
        if (!self || !updated)
            return;
        self->checkNeedPublishMyDataWithCredentialAsName();
        self->setAccountFlag(kNeedUpdateSelfTag, false);
    });
}

void AccountsController::setOnLoginedDelegate(SignInResultDelegate delegate)
{
    onLoginedProxy_->setDelegate(std::move(delegate));
    const auto state = stateDispatcher_->getCurrentState();
    if (!state || !state->isOnlineState())
        return;
    online_ = true;
    qCDebug(lcAccountsController).noquote() << objectName() << "setOnLoginedDelegate isOnlineState";
    onLoginedProxy_->callOnce(SignInResult::Ok);
}

void AccountsController::checkNeedPublishMyDataWithCredentialAsName()
{
    if (!accountFlag(kNeedCheckPublishMyDataWithCredentialAsName))
        return;
    QString name;
    if (contactsModel_->getContactName(accountInternals_->getSelfContactId(), name)
        != ContactsModelInterface::LookupResult::Found)
        return;
    if (!name.isEmpty()) {
        setAccountFlag(kNeedCheckPublishMyDataWithCredentialAsName, false);
        return;
    }
    QString company;
    if (contactsModel_->getContactCompany(accountInternals_->getSelfContactId(), company)
        != ContactsModelInterface::LookupResult::Found)
        return;
    QList<Credential> credentials;
    if (contactsModel_->getContactKnownCredentials(accountInternals_->getSelfContactId(), credentials)
            != ContactsModelInterface::LookupResult::Found
        || credentials.isEmpty())
        return;
    if (contactsModel_->updateContactNameStrings(accountInternals_->getSelfContactId(), credentials.first().value,
                                                 company, false)
        != ContactsModelInterface::UpdateResult::Done)
        return;
    setAccountFlag(kNeedCheckPublishMyDataWithCredentialAsName, false);
    contactsModel_->requestPublishContactV2(accountInternals_->getSelfContactId());
}

bool AccountsController::accountFlag(const QString &key) const
{
    return getValue(key).toBool();
}

void AccountsController::setAccountFlag(const QString &key, bool value)
{
    setValue(key, QVariant(value));
}

void AccountsController::postToModel(std::function<void(AccountsModelInterface &)> call)
{
    const QPointer<AccountsController> self(this);
    postCall(accountsModel_.get(), [self, call = std::move(call)] {
        if (self)
            call(*self->accountsModel_);
    });
}

utility::optional<ConfirmationParams> AccountsController::getConfirmationParams()
{
    return accountsModel_->getConfirmationParams();
}

QPair<QString, QString> AccountsController::getNew2FASecretKeyAndUrl()
{
    return accountsModel_->getNew2FASecretKeyAndUrl();
}

QByteArray AccountsController::exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password)
{
    return accountsModel_->exportKeysAndChatsHorizonsIntoEncryptedData(password);
}

KeysImportResult AccountsController::importKeyPairsAndChatsHorizons(const QByteArray &importData,
                                                                    const QString &password)
{
    return accountsModel_->importKeyPairsAndChatsHorizons(importData, password);
}

} // namespace CoreApi

#include "moc_accounts_controller.cpp"
