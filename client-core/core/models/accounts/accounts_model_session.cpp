#include "core/models/accounts/accounts_model.h"

#include "core/storages/local_account_storage_interface.h"
#include "core/utils/clock.h"

#include <openssl/rand.h>

#include <cstring>

// The internal view of the account: the record in memory, and the session values read through to
// the account storage on every call.

void AccountsModel::loadSessionFromAccount(const AccountModelData &account)
{
    account_ = account;
    certificateCache_.clear();
    privateKeyCache_.clear();
}

bool AccountsModel::isPresent()
{
    return account_.id != 0;
}

bool AccountsModel::isRegistered()
{
    return isPresent() && !account_.loginKeyPairs.isEmpty() && !account_.loginKeyPairs.first().certificate.isEmpty();
}

qint64 AccountsModel::getSelfContactId()
{
    return account_.contactId;
}

qint64 AccountsModel::getSelfDeviceHash()
{
    return account_.deviceHash;
}

QString AccountsModel::currentCredOrigin()
{
    return localAccountStorage_->currentCredOrigin();
}

CoreApi::DeviceIdent AccountsModel::currentDeviceIdent()
{
    if (!isPresent())
        return {};
    return CoreApi::DeviceIdent {account_.deviceHash, account_.deviceName, account_.deviceUniqueHash};
}

void AccountsModel::setSalt()
{
    unsigned char bytes[sizeof(qint64)];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        qCWarning(lcAccountsModel).noquote() << objectName().toLatin1() << "setSalt: no random bytes";
        return;
    }
    qint64 salt = 0;
    std::memcpy(&salt, bytes, sizeof salt);
    localAccountStorage_->setSalt(salt);
}

qint64 AccountsModel::getSalt()
{
    return localAccountStorage_->getSalt();
}

void AccountsModel::setTestMark(quint8 mark)
{
    localAccountStorage_->setTestMark(mark);
}

quint8 AccountsModel::getTestMark()
{
    return account_.testMark;
}

void AccountsModel::setAccountNamePublishedInternal()
{
    localAccountStorage_->setAccountNamePublished();
}

bool AccountsModel::isAccountNamePublished()
{
    return localAccountStorage_->isAccountNamePublished();
}

void AccountsModel::setCurrentCredTypeAndOrigin(CoreApi::CredentialType type, const QString &origin)
{
    localAccountStorage_->setCurrentCredTypeAndOrigin(static_cast<int>(type), origin);
}

CoreApi::CredentialType AccountsModel::currentCredType()
{
    return static_cast<CoreApi::CredentialType>(localAccountStorage_->currentCredType());
}

void AccountsModel::destroySession()
{
    loadSessionFromAccount(AccountModelData());
    localAccountStorage_->dropAllKeyValues();
}

bool AccountsModel::checkCodeStillValid()
{
    const QDateTime validTill = localAccountStorage_->getCodeValidTill();
    return validTill.isValid() && clock_->currentDateTimeUtc() < validTill;
}

void AccountsModel::setRegSessionCheckLoginTime()
{
    localAccountStorage_->setRegSessionCheckLoginTime();
}

QDateTime AccountsModel::getRegSessionCheckLoginTime()
{
    return localAccountStorage_->getRegSessionCheckLoginTime();
}

void AccountsModel::startRegisterSession(const QByteArray &sessionId, const QDateTime &sessionEnd,
                                         const QDateTime &codeValidTill, const QDateTime &codeChangePossibleFrom)
{
    localAccountStorage_->startRegisterSession(sessionId, sessionEnd, codeValidTill, codeChangePossibleFrom);
}

void AccountsModel::setCodeChangePossibleFrom(const QDateTime &time)
{
    localAccountStorage_->setCodeChangePossibleFrom(time);
}

QDateTime AccountsModel::getCodeChangePossibleFrom()
{
    return localAccountStorage_->getCodeChangePossibleFrom();
}

QByteArray AccountsModel::regSessionId()
{
    return localAccountStorage_->regSessionId();
}

void AccountsModel::setRegSessionTmpPassword(const QString &password)
{
    localAccountStorage_->setRegSessionTmpPassword(password);
}

QString AccountsModel::regSessionTmpPassword()
{
    return localAccountStorage_->regSessionTmpPassword();
}

bool AccountsModel::hasRegisterSession()
{
    return localAccountStorage_->hasRegisterSession();
}

void AccountsModel::clearRegisterSession(bool withTmpPassword)
{
    localAccountStorage_->clearRegisterSession(withTmpPassword);
}

void AccountsModel::setRepeatAuthorizationInProcess(bool inProcess)
{
    localAccountStorage_->setRepeatAuthorizationInProcess(inProcess);
}

bool AccountsModel::repeatAuthorizationInProcess()
{
    return localAccountStorage_->getRepeatAuthorizationInProcess() && hasRegisterSession();
}

bool AccountsModel::repeatAuthorizationIncomplete()
{
    return localAccountStorage_->getRepeatAuthorizationInProcess();
}
