#pragma once

// The account's narrow view as a test sets it: the own contact id, the device hash and the salt
// are plain fields; every other read answers empty, zero or false, and every write is dropped.
//
//   auto account = std::make_shared<FakeAccountModel>();
//   account->selfContactId = 7; account->salt = -42;
// Any thread, as long as the test does not change a field while the component reads it.

#include "core/types/account_model_internal_interface.h"

class FakeAccountModel : public CoreApi::AccountModelInternalInterface
{
public:
    qint64 selfContactId = 0;
    qint64 selfDeviceHash = 0;
    qint64 salt = 0;
    bool present = true;
    CoreApi::DeviceIdent deviceIdent;

    void loadSessionFromAccount(const AccountModelData &) override { }
    bool isPresent() override { return present; }
    bool isRegistered() override { return present; }
    qint64 getSelfContactId() override { return selfContactId; }
    qint64 getSelfDeviceHash() override { return selfDeviceHash; }
    QString currentCredOrigin() override { return {}; }
    CoreApi::DeviceIdent currentDeviceIdent() override { return deviceIdent; }
    QByteArray certificate() override { return {}; }
    QByteArray privateKey() override { return {}; }
    QByteArray messageDecryptionKey() override { return {}; }
    QList<KeyPair> privateKeys() override { return {}; }
    QList<QByteArray> messageKeySubjectKeyIds() override { return {}; }
    void setSalt() override { }
    qint64 getSalt() override { return salt; }
    void setTestMark(quint8) override { }
    quint8 getTestMark() override { return 0; }
    void setAccountNamePublishedInternal() override { }
    bool isAccountNamePublished() override { return false; }
    std::optional<ConfirmationParams> getConfirmationParamsOpt() override { return std::nullopt; }
    void setCurrentCredTypeAndOrigin(CoreApi::CredentialType, const QString &) override { }
    CoreApi::CredentialType currentCredType() override { return CoreApi::CredentialType::Username; }
    void destroySession() override { }
    bool checkCodeStillValid() override { return false; }
    void setRegSessionCheckLoginTime() override { }
    QDateTime getRegSessionCheckLoginTime() override { return {}; }
    void startRegisterSession(const QByteArray &, const QDateTime &, const QDateTime &, const QDateTime &) override { }
    void setCodeChangePossibleFrom(const QDateTime &) override { }
    QDateTime getCodeChangePossibleFrom() override { return {}; }
    QByteArray regSessionId() override { return {}; }
    void setRegSessionTmpPassword(const QString &) override { }
    QString regSessionTmpPassword() override { return {}; }
    bool hasRegisterSession() override { return false; }
    void clearRegisterSession(bool) override { }
    void setRepeatAuthorizationInProcess(bool) override { }
    bool repeatAuthorizationInProcess() override { return false; }
    bool repeatAuthorizationIncomplete() override { return false; }
    void storeSMApiSessionTicket(const QByteArray &, const QDateTime &) override { }
};
