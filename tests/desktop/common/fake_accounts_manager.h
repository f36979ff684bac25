#pragma once

#include "core/controllers/api/accounts_generated_interface.h"
#include "fake_core_object.h"

#include <atomic>

// The accounts API as the desktop sees it. Told nothing, every request answers its success value
// (a code interval of 60 s for phone and e-mail) and the state is NoAccountPresent. Lives on the
// kit's worker thread.
class FakeAccountsManager : public CoreApi::AccountsGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeAccountsManager() : CoreApi::AccountsGeneratedInterface(false), FakeCoreObject(this) { }

    // Any thread: what getAccountState answers.
    void setAccountState(CoreApi::AccountStateResult state) { state_.store(int(state)); }

    CoreApi::AccountStateResult getAccountState() override;
    utility::optional<ConfirmationParams> getConfirmationParams() override { return {}; }
    // The key and URL told (two strings), else an empty pair.
    QPair<QString, QString> getNew2FASecretKeyAndUrl() override;
    // The bytes told (a QByteArray), else none: the core's failure.
    QByteArray exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password) override;

public slots:
    void setOnLoginedDelegate(SignInResultDelegate delegate) override;
    void requestSignIn(const QString &login, const QString &password, SignInResultDelegate delegate) override;
    void checkLogin(const QString &login, CheckLoginResultDelegate delegate) override;
    void requestRenewKeyPairs(RenewKeyPairsDelegate delegate) override;
    void requestNewAccountWithPhone(const QString &phoneNumber, NewAccountWithPhoneResultDelegate delegate) override;
    void verifyConfirmationPhoneCodeV2(const QString &confirmationCode,
                                       PhoneCodeVerificationResultDelegateV2 delegate) override;
    void requestNewPhoneCode(ResendCodeDelegate delegate) override;
    void requestNewAccountWithLogin(const QString &login, const QString &password,
                                    NewAccountWithLoginResultDelegate delegate) override;
    void requestNewAccountWithLoginWithoutCaptcha(const QString &login, const QString &password,
                                                  NewAccountWithLoginWithoutCaptchaResultDelegate delegate) override;
    void verifyCaptchaCode(const QString &captchaCode, CaptchaVerificationResultDelegate delegate) override;
    void requestNewCaptcha(ResendCaptchaDelegate delegate) override;
    void requestNewAccountWithEmail(const QString &emailAddress, NewAccountWithEmailResultDelegate delegate) override;
    void verifyConfirmationEmailCodeV2(const QString &confirmationCode,
                                       EmailCodeVerificationResultDelegateV2 delegate) override;
    void requestNewEmailCode(ResendCodeDelegate delegate) override;
    void submit2FAValidationCode(const QString &validationCode, TwoFAValidationCodeCheckDelegate delegate) override;
    void disconnectFromServer(DisconnectFromServerResultDelegate delegate) override;
    void simulateDisconnectAndCertificateExpired() override;
    void simulateAutoRenewCertificates() override;
    void changeLoginPassword(const QString &oldPassword, const QString &newPassword,
                             ChangeLoginPasswordResultDelegate delegate) override;
    void setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                          const QString &oldKeyVerificationCode, SetAccount2FAKeyDelegate delegate) override;
    void requestTwoFAEnabled(TwoFAEnabledDelegate delegate) override;
    // The result told (a CoreApi::KeysImportResult), else Ok.
    CoreApi::KeysImportResult importKeyPairsAndChatsHorizons(const QByteArray &importData,
                                                             const QString &password) override;

private:
    std::atomic<int> state_ {0};
};
