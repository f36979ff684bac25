#pragma once

#include "core/types/account_types.h"
#include "core/types/credential_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace CoreApi {

// The narrow view of the account that other core services (contacts, messages, calls, message
// sending, the public accounts API) hold. Values of the session live in the account storage and are
// read through on every call; only the account record itself is kept in memory.
// The account model's thread (the core execution thread); nothing here locks.
class AccountModelInternalInterface
{
public:
    virtual ~AccountModelInternalInterface() = default;

    // Replaces the account in memory and forgets the cached key selection.
    virtual void loadSessionFromAccount(const AccountModelData &account) = 0;
    virtual bool isPresent() = 0;
    // Present, with a login key pair whose certificate the server issued.
    virtual bool isRegistered() = 0;
    virtual qint64 getSelfContactId() = 0;
    virtual qint64 getSelfDeviceHash() = 0;
    virtual QString currentCredOrigin() = 0;
    // Zero and empty values when no account is present.
    virtual DeviceIdent currentDeviceIdent() = 0;

    // Key selection: the login pair to sign in with, the key that decrypts message keys, every login
    // pair, and the subject key ids of every encryption certificate.
    virtual QByteArray certificate() = 0;
    virtual QByteArray privateKey() = 0;
    virtual QByteArray messageDecryptionKey() = 0;
    virtual QList<KeyPair> privateKeys() = 0;
    virtual QList<QByteArray> messageKeySubjectKeyIds() = 0;

    // Draws a fresh random salt and stores it.
    virtual void setSalt() = 0;
    virtual qint64 getSalt() = 0;
    // Stored for the next start; the mark of the loaded account and of the connection stay as they are.
    virtual void setTestMark(quint8 mark) = 0;
    virtual quint8 getTestMark() = 0;
    virtual void setAccountNamePublishedInternal() = 0;
    virtual bool isAccountNamePublished() = 0;
    // Where the pending confirmation code went and how long it is valid; nothing when no code is pending.
    virtual std::optional<ConfirmationParams> getConfirmationParamsOpt() = 0;
    virtual void setCurrentCredTypeAndOrigin(CredentialType type, const QString &origin) = 0;
    // An absent type reads as Username.
    virtual CredentialType currentCredType() = 0;
    // Forgets the account in memory and every session value.
    virtual void destroySession() = 0;

    // The register session of a phone or e-mail sign-up.
    virtual bool checkCodeStillValid() = 0;
    virtual void setRegSessionCheckLoginTime() = 0;
    virtual QDateTime getRegSessionCheckLoginTime() = 0;
    virtual void startRegisterSession(const QByteArray &sessionId, const QDateTime &sessionEnd,
                                      const QDateTime &codeValidTill, const QDateTime &codeChangePossibleFrom)
        = 0;
    virtual void setCodeChangePossibleFrom(const QDateTime &time) = 0;
    virtual QDateTime getCodeChangePossibleFrom() = 0;
    virtual QByteArray regSessionId() = 0;
    virtual void setRegSessionTmpPassword(const QString &password) = 0;
    virtual QString regSessionTmpPassword() = 0;
    // A session whose end date is past counts as absent and is cleared on the way.
    virtual bool hasRegisterSession() = 0;
    // The code deadlines stay.
    virtual void clearRegisterSession(bool withTmpPassword) = 0;

    virtual void setRepeatAuthorizationInProcess(bool inProcess) = 0;
    // The flag, and a register session still open.
    virtual bool repeatAuthorizationInProcess() = 0;
    // The flag alone.
    virtual bool repeatAuthorizationIncomplete() = 0;

    virtual void storeSMApiSessionTicket(const QByteArray &ticket, const QDateTime &validTill) = 0;
};

} // namespace CoreApi
