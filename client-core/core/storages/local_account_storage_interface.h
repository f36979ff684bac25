#pragma once

#include "core/storages/abstract_local_storage.h"
#include "core/types/account_types.h"
#include "core/types/credential_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The one account of this installation: its row, its credential and its key sets in the account
// tables, and its session values (register session, repeat authorization, test mark, salt, TLS
// session tickets) in the section "Session:UNIQUESESSION" of the encrypted settings, all
// permanent.
// Storage's thread.
class LocalAccountStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    LocalAccountStorageInterface(QSqlDatabase database, QString storageName)
        : AbstractLocalStorage(std::move(database), std::move(storageName))
    {
        qRegisterMetaType<CoreApi::CertificateState>("CoreApi::CertificateState");
        qRegisterMetaType<CoreApi::DeviceIdent>("CoreApi::DeviceIdent");
        qRegisterMetaType<KeyPair>("KeyPair");
        qRegisterMetaType<AccountModelData>("AccountModelData");
    }

    // The stored account; id 0 when there is no account row, credential type Unknown when there is
    // no credential row. Key pairs come ordered by state, then by the order they were stored.
    virtual AccountModelData loadAccount() = 0;
    // Writes the account row (id 1) and its credential in one unit and answers the account as then
    // stored: the previous one when the write failed.
    virtual AccountModelData upsertAccount(qint64 contactId, const QString &credential,
                                           const CoreApi::DeviceIdent &deviceIdent,
                                           CoreApi::CredentialType credentialType)
        = 0;
    // In one unit: every stored key set becomes Expired and the new one is added as New. A reqId
    // of -1 stands for "none given": a random non-positive id is used. False, with nothing changed,
    // when the new set cannot be stored (its reqId is taken, say).
    virtual bool updateAccountKeysAndCertificates(const QByteArray &loginPrivKey, const QByteArray &encPrivKey,
                                                  const QByteArray &loginCert, const QByteArray &encCert, qint64 reqId)
        = 0;
    virtual bool updateAccountKeysAndCertsState(qint64 reqId, CoreApi::CertificateState state) = 0;
    // A login key and certificate brought from another device: stored Expired, under a random
    // negative reqId.
    virtual bool insertImportedAccountKeyAndCertificate(const QByteArray &privateKey, const QByteArray &certificate)
        = 0;

    // The credential the account signs in with. An absent type reads as 0.
    virtual bool setCurrentCredTypeAndOrigin(int type, const QString &origin) = 0;
    virtual int currentCredType() = 0;
    virtual QString currentCredOrigin() = 0;

    virtual bool setTestMark(quint8 mark) = 0;
    virtual quint8 getTestMark() = 0;
    virtual bool setSalt(qint64 salt) = 0;
    virtual qint64 getSalt() = 0;
    virtual bool setAccountNamePublished() = 0;
    virtual bool isAccountNamePublished() = 0;
    virtual bool setRepeatAuthorizationInProcess(bool inProcess) = 0;
    virtual bool getRepeatAuthorizationInProcess() = 0;

    // The server session of a phone or e-mail sign-up, kept across restarts. The four values are
    // written as one unit.
    virtual bool startRegisterSession(const QByteArray &sessionId, const QDateTime &sessionEnd,
                                      const QDateTime &codeValidTill, const QDateTime &codeChangePossibleFrom)
        = 0;
    // True while the session's end date is set and not past; a past one clears the session
    // (temporary password included) and answers false.
    virtual bool hasRegisterSession() = 0;
    // Empties the session's id and end date, and first the temporary password when asked to; the
    // code deadlines stay.
    virtual bool clearRegisterSession(bool withTmpPassword) = 0;
    virtual bool setRegSessionTmpPassword(const QString &password) = 0;
    virtual QString regSessionTmpPassword() = 0;
    virtual bool setCodeChangePossibleFrom(const QDateTime &time) = 0;
    virtual QDateTime getCodeChangePossibleFrom() = 0;
    virtual QDateTime getCodeValidTill() = 0;
    virtual QByteArray regSessionId() = 0;
    // Stamps the current time.
    virtual bool setRegSessionCheckLoginTime() = 0;
    virtual QDateTime getRegSessionCheckLoginTime() = 0;

    // A TLS session ticket and its valid-till time, written as one unit. Reads give an empty ticket
    // and an invalid time when none is stored.
    virtual bool storeFrontendSessionTicket(const QByteArray &ticket, const QDateTime &validTill) = 0;
    virtual bool storeSMApiSessionTicket(const QByteArray &ticket, const QDateTime &validTill) = 0;
    virtual QByteArray getFrontendSessionTicket() = 0;
    virtual QByteArray getSMApiSessionTicket() = 0;
    virtual QDateTime getFrontendSessionTicketValidTill() = 0;
    virtual QDateTime getSMApiSessionTicketValidTill() = 0;

    // Forgets every session value; the account tables stay.
    virtual bool dropAllKeyValues() = 0;
};
