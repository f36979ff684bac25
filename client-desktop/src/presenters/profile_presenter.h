#pragma once

#include "base/int64.h"
#include "records/contact.h"

#include "core/types/account_results.h"
#include "core/types/service_info_types.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

// The signed-in user as every screen of an engine sees them: the own contact id, name, avatar and
// the credential that identifies them (the phone number, else the login, else the e-mail address)
// with its kind, whether the account is online, and two-factor sign-in with a freshly issued key.
// It forwards the account-level actions of the profile and security screens to the account and
// core services, which it takes from the application root at each use, and turns their answers
// into properties and result signals. The own contact comes from the contact repository in the
// registry; a record it announces for the own id replaces the one held. A password change is
// refused while one is pending, and its answer reaches a presenter that still lives. The key is
// forgotten once two-factor sign-in is on or its screen closes; a copied key leaves the clipboard
// after a minute unless something else was copied since. Passwords, codes and keys are never
// logged. GUI thread.
class ProfilePresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 contactId READ contactId NOTIFY contactIdChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QUrl avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(ConnectionStatus connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString credential READ credential NOTIFY credentialChanged)
    Q_PROPERTY(CredentialType credentialType READ credentialType NOTIFY credentialTypeChanged)
    Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(QString twoFAKey READ twoFAKey NOTIFY twoFAKeyChanged)
    Q_PROPERTY(bool twoFAEnabled READ twoFAEnabled NOTIFY twoFAEnabledChanged)
    Q_PROPERTY(bool passwordChangePending READ passwordChangePending NOTIFY passwordChangePendingChanged)

public:
    enum ConnectionStatus { Offline = 0, Online = 1 };
    Q_ENUM(ConnectionStatus)
    enum CredentialType { Username = 0, Phone = 1, Email = 2, Unknown = 3 };
    Q_ENUM(CredentialType)
    // The values of the core's password-change result.
    enum PasswordUpdateResult {
        Ok = 0,
        WrongOldPassword = 1,
        PasswordsAreTheSame = 2,
        UnknownError = 3,
        NetworkError = 4
    };
    Q_ENUM(PasswordUpdateResult)

    static constexpr int kCopiedKeyLifetimeMs = 60 * 1000;

    explicit ProfilePresenter(QObject *parent = nullptr);

    Int64 contactId() const { return contactId_; }
    QString displayName() const;
    QUrl avatarUrl() const;
    ConnectionStatus connectionStatus() const { return connectionStatus_; }
    QString credential() const;
    CredentialType credentialType() const;
    QString phoneNumber() const;
    QString twoFAKey() const { return twoFAKey_; }
    bool twoFAEnabled() const { return twoFAEnabled_; }
    bool passwordChangePending() const { return passwordChangePending_; }

    // Tests shorten the wait; the application keeps kCopiedKeyLifetimeMs.
    void setCopiedKeyLifetime(int ms) { copiedKeyTimer_.setInterval(ms); }
    // A core value outside the enum is an unknown error.
    static PasswordUpdateResult passwordUpdateResultOf(CoreApi::ChangeLoginPasswordResult result);

public slots:
    void acceptAccountDestruction();
    void requestNewTwoFAKey();
    void updateTwoFAEnabled();
    void enableTwoFA(const QString &key, const QString &code);
    void disableTwoFA(const QString &code);
    void changeAccountPassword(const QString &currentPassword, const QString &newPassword);
    // The key screen's close: the key is no longer kept.
    void clearTwoFAKey() { setTwoFAKey(QString()); }
    // Puts the key on the clipboard for a minute.
    void copyTwoFAKey();

    void setContactId(qint64 contactId);
    void setConnectionStatus(CoreApi::OnlineStatus status);
    void setTwoFAKey(const QString &key);
    void setTwoFAEnabled(bool enabled);
    void onContactEntryChanged(QSharedPointer<Contact> contact);
    void onChangeAccountPasswordResult(CoreApi::ChangeLoginPasswordResult result);

signals:
    void contactIdChanged();
    void displayNameChanged();
    void avatarUrlChanged();
    void connectionStatusChanged(ProfilePresenter::ConnectionStatus status);
    void credentialChanged();
    void credentialTypeChanged();
    void phoneNumberChanged();
    void twoFAKeyChanged();
    void twoFAEnabledChanged();
    void passwordChangePendingChanged();
    void enableTwoFAError(const QString &error);
    void accountPasswordChangeResult(ProfilePresenter::PasswordUpdateResult result);

private:
    void emitContactFields();
    void setPasswordChangePending(bool pending);
    void forgetCopiedKey();

    qint64 contactId_ = 0;
    QSharedPointer<Contact> contact_;
    ConnectionStatus connectionStatus_ = Offline;
    QString twoFAKey_;
    bool twoFAEnabled_ = false;
    bool passwordChangePending_ = false;
    // What copyTwoFAKey put on the clipboard, kept only until the timer takes it off again.
    QString copiedKey_;
    QTimer copiedKeyTimer_;
};
