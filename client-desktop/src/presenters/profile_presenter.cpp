/*
 * Mirrors the user's own contact, the online status and the two-factor state into properties, and
 * passes account actions on to the services. The constructor reads the current id and status and
 * connects the signals that keep them fresh. Contact data changes by two paths, a new own id and a
 * repository announcement, and both end in emitContactFields. A password change raises a pending
 * flag before the service is called, and the delegate's answer lowers it. The setters compare
 * before they store, so an unchanged value emits nothing.
 */
#include "presenters/profile_presenter.h"

#include "interfaces/i_account_service.h"
#include "interfaces/i_contact_service.h"
#include "interfaces/i_core_service.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcProfilePresenter, "app.profilePresenter", QtWarningMsg)

constexpr const char *kNoContactRepository = "Unable to access contacts repository";
constexpr const char *kNoAccountService = "Account service is not available!";

} // namespace

ProfilePresenter::ProfilePresenter(QObject *parent) : QObject(parent)
{
    // The result signals carry them, also to QML and to queued listeners.
    qRegisterMetaType<ProfilePresenter::ConnectionStatus>();
    qRegisterMetaType<ProfilePresenter::PasswordUpdateResult>();
    // One shot per copy: the slot has nothing left to clear once it has run.
    copiedKeyTimer_.setSingleShot(true);
    copiedKeyTimer_.setInterval(kCopiedKeyLifetimeMs);
    connect(&copiedKeyTimer_, &QTimer::timeout, this, &ProfilePresenter::forgetCopiedKey);

    if (ICoreService *core = ClientRoot::coreService()) {
        // The signal connected next tells only of later changes, so the present status is read
        // once here.
        setConnectionStatus(core->getAccountOnlineStatus());
        connect(core, &ICoreService::callbackOnlineStatusChanged, this, &ProfilePresenter::setConnectionStatus);
    }
    if (IContactService *contacts = ClientRoot::contactService()) {
        setContactId(contacts->selfContactId());
        connect(contacts, &IContactService::selfContactIdChanged, this, &ProfilePresenter::setContactId);
    }
    auto *repository = Registry::object<ContactRepository>();
    if (repository == nullptr) {
        qCCritical(lcProfilePresenter) << kNoContactRepository;
        return;
    }
    connect(repository, &ContactRepository::contactDataChanged, this, &ProfilePresenter::onContactEntryChanged);
    if (IAccountService *account = ClientRoot::accountService()) {
        connect(account, &IAccountService::accountStateChanged, this, &ProfilePresenter::credentialTypeChanged);
        connect(account, &IAccountService::newTwoFAKey, this, &ProfilePresenter::setTwoFAKey);
        // Signal to signal: the error text goes on to the screens as it came, and nothing is
        // stored.
        connect(account, &IAccountService::enableTwoFAError, this, &ProfilePresenter::enableTwoFAError);
        connect(account, &IAccountService::twoFAEnabled, this, &ProfilePresenter::setTwoFAEnabled);
    } else {
        qCWarning(lcProfilePresenter) << kNoAccountService;
    }
}

QString ProfilePresenter::displayName() const
{
    return contact_ ? contact_->getDisplayName() : QString();
}

QUrl ProfilePresenter::avatarUrl() const
{
    return contact_ ? contact_->getAvatarUrl() : QUrl();
}

QString ProfilePresenter::credential() const
{
    if (!contact_)
        return {};
    if (!contact_->phoneNumber().isEmpty())
        return contact_->phoneNumber();
    if (!contact_->username().isEmpty())
        return contact_->username();
    return contact_->email();
}

// Tests the fields in the same order as credential(), and the two must stay in step. With no phone
// number, the login "anna" and an e-mail address, credential() gives "anna" and this gives
// Username. With all three empty, credential() is empty and this gives Unknown.
ProfilePresenter::CredentialType ProfilePresenter::credentialType() const
{
    if (!contact_)
        return Unknown;
    if (!contact_->phoneNumber().isEmpty())
        return Phone;
    if (!contact_->username().isEmpty())
        return Username;
    if (!contact_->email().isEmpty())
        return Email;
    return Unknown;
}

QString ProfilePresenter::phoneNumber() const
{
    return contact_ ? contact_->phoneNumber() : QString();
}

ProfilePresenter::PasswordUpdateResult
ProfilePresenter::passwordUpdateResultOf(CoreApi::ChangeLoginPasswordResult result)
{
    // There is no default label, so a compiler can warn when the core's enum gains a value that is
    // not handled here. A value that matches no case falls through to the return below the switch.
    switch (result) {
    case CoreApi::ChangeLoginPasswordResult::Ok:
        return Ok;
    case CoreApi::ChangeLoginPasswordResult::WrongOldPassword:
        return WrongOldPassword;
    case CoreApi::ChangeLoginPasswordResult::PasswordsAreTheSame:
        return PasswordsAreTheSame;
    case CoreApi::ChangeLoginPasswordResult::NetworkError:
        return NetworkError;
    case CoreApi::ChangeLoginPasswordResult::UnknownError:
        break;
    }
    return UnknownError;
}

void ProfilePresenter::acceptAccountDestruction()
{
    if (ICoreService *core = ClientRoot::coreService())
        core->acceptAccountDestruction();
    else
        qCWarning(lcProfilePresenter) << Q_FUNC_INFO << "no core service";
}

// Returns nothing itself: a key arrives through the newTwoFAKey connection made in the
// constructor.
void ProfilePresenter::requestNewTwoFAKey()
{
    if (IAccountService *account = ClientRoot::accountService())
        account->requestNewTwoFAKey();
    else
        qCWarning(lcProfilePresenter) << Q_FUNC_INFO << kNoAccountService;
}

void ProfilePresenter::updateTwoFAEnabled()
{
    if (IAccountService *account = ClientRoot::accountService())
        account->updateTwoFAEnabled();
    else
        qCWarning(lcProfilePresenter) << Q_FUNC_INFO << kNoAccountService;
}

void ProfilePresenter::enableTwoFA(const QString &key, const QString &code)
{
    if (IAccountService *account = ClientRoot::accountService())
        account->enableTwoFA(key, code);
    else
        qCWarning(lcProfilePresenter) << Q_FUNC_INFO << kNoAccountService;
}

void ProfilePresenter::disableTwoFA(const QString &code)
{
    if (IAccountService *account = ClientRoot::accountService())
        account->disableTwoFA(code);
    else
        qCWarning(lcProfilePresenter) << Q_FUNC_INFO << kNoAccountService;
}

void ProfilePresenter::changeAccountPassword(const QString &currentPassword, const QString &newPassword)
{
    // One flag covers one request. With two under way, the first answer would lower it while the
    // second was still open.
    if (passwordChangePending_) {
        qCWarning(lcProfilePresenter) << Q_FUNC_INFO << "a change is pending";
        return;
    }
    IAccountService *account = ClientRoot::accountService();
    if (account == nullptr) {
        qCWarning(lcProfilePresenter) << Q_FUNC_INFO << kNoAccountService;
        // The caller still gets a result, here from within the call itself, and the pending flag
        // is never raised.
        emit accountPasswordChangeResult(NetworkError);
        return;
    }
    // Raised before the call: if the answer came from within it, raising the flag afterwards would
    // leave it up for good and refuse every later change.
    setPasswordChangePending(true);
    account->changeAccountPassword(
        currentPassword, newPassword,
        IAccountService::ChangePasswordDelegate(
            this, [this](CoreApi::ChangeLoginPasswordResult result) { onChangeAccountPasswordResult(result); }));
}

void ProfilePresenter::onChangeAccountPasswordResult(CoreApi::ChangeLoginPasswordResult result)
{
    // Lowered before the result is announced, so a listener can start another change from its
    // handler.
    setPasswordChangePending(false);
    emit accountPasswordChangeResult(passwordUpdateResultOf(result));
}

void ProfilePresenter::setPasswordChangePending(bool pending)
{
    if (passwordChangePending_ == pending)
        return;
    passwordChangePending_ = pending;
    emit passwordChangePendingChanged();
}

void ProfilePresenter::copyTwoFAKey()
{
    if (twoFAKey_.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    clipboard->setText(twoFAKey_);
    // A copy of its own, because twoFAKey_ may be cleared or replaced before the timer fires, and
    // the clipboard must be compared with what was really put there.
    copiedKey_ = twoFAKey_;
    // Starting a running timer begins the wait anew: with the default minute, a key copied at 0 s
    // and again at 40 s is taken off at 100 s.
    copiedKeyTimer_.start();
}

// The test for an empty key matters because a clipboard without text, such as one holding an
// image, also reads as an empty string and would match it.
void ProfilePresenter::forgetCopiedKey()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Whatever the user copied since stays.
    if (clipboard != nullptr && !copiedKey_.isEmpty() && clipboard->text() == copiedKey_)
        clipboard->clear();
    copiedKey_.clear();
}

void ProfilePresenter::setContactId(qint64 contactId)
{
    if (contactId == contactId_)
        return;
    // Stored before the load below, so that an announcement for this id passes the id test in
    // onContactEntryChanged.
    contactId_ = contactId;
    // Dropped first, so that id 0, a contact that is not found or a missing repository leaves
    // empty fields and not those of the previous id.
    contact_.reset();
    if (auto *repository = Registry::object<ContactRepository>()) {
        if (contactId_ != 0)
            contact_ = repository->getContactById(contactId_);
        if (contact_)
            repository->load(contact_);
    } else {
        qCCritical(lcProfilePresenter) << kNoContactRepository;
    }
    // Emitted once contact_ is settled, since listeners read the properties back from within the
    // signal.
    emit contactIdChanged();
    emitContactFields();
}

void ProfilePresenter::onContactEntryChanged(QSharedPointer<Contact> contact)
{
    // The repository announces other contacts too. Id 0 stands for no own contact, so a record
    // with that id is not taken for the user's.
    if (!contact || contact->getId() != contactId_ || contactId_ == 0)
        return;
    // The repository may announce a record other than the one held (the held one was made before
    // the cache knew the contact, or has left it since): the announced one is the fresh one.
    contact_ = contact;
    // The announcement does not say which field changed, so all of them are signalled.
    emitContactFields();
}

void ProfilePresenter::emitContactFields()
{
    emit displayNameChanged();
    emit avatarUrlChanged();
    emit phoneNumberChanged();
    emit credentialChanged();
    emit credentialTypeChanged();
}

void ProfilePresenter::setConnectionStatus(CoreApi::OnlineStatus status)
{
    // Every core status other than Online counts as Offline.
    const ConnectionStatus next = status == CoreApi::OnlineStatus::Online ? Online : Offline;
    if (next == connectionStatus_)
        return;
    connectionStatus_ = next;
    emit connectionStatusChanged(connectionStatus_);
}

void ProfilePresenter::setTwoFAKey(const QString &key)
{
    if (key == twoFAKey_)
        return;
    twoFAKey_ = key;
    emit twoFAKeyChanged();
}

void ProfilePresenter::setTwoFAEnabled(bool enabled)
{
    // Once two-factor sign-in is on, the key that switched it on is of no further use here.
    if (enabled)
        setTwoFAKey(QString());
    // Compared only after the key is dropped: a repeated report of "enabled" changes no flag but
    // still clears a key issued in the meantime.
    if (enabled == twoFAEnabled_)
        return;
    twoFAEnabled_ = enabled;
    emit twoFAEnabledChanged();
}

#include "moc_profile_presenter.cpp"
