#pragma once

#include "core/models/accounts/signup_session_task.h"
#include "core/types/account_results.h"
#include "core/types/credential_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcRegisterUserWithPhoneOrEmailTask)

class LocalAccountStorageInterface;

namespace zorbel {
class Clock;
} // namespace zorbel

// Carries one sign-up by phone number or e-mail address through the server: asks for a new user
// with the credential and the hash of a temporary password of its own, waits for the code the
// server sent, submits it, asks for a new one on request, and continues the server's registration
// session after the connection fell. Once the server takes the code, the owner signs in with the
// credential and the temporary password.
//
// Made without a parent by the account model and kept while a sign-up runs; a new start begins a
// new sign-up with a new temporary password. Each signal of the connection reaches it once however
// often it is started, and of each kind of answer only the one to its latest request counts. It
// reports only through the continuations it was given; whoever releases it from a continuation must
// do so once the continuation has returned.
// The model's thread (the core execution thread).
class RegisterUserWithPhoneOrEmailTask : public SignUpSessionTask
{
    Q_OBJECT
public:
    // result, credential, password, whether the password is temporary, the existing profile data,
    // then the owner's success and failure continuations.
    using ResultFunc = std::function<void(CoreApi::NewAccountResult, const QString &, const QString &, bool,
                                          const QByteArray &, std::function<void()>, std::function<void()>)>;
    using CodeVerificationFunc = std::function<void(CoreApi::CodeVerificationResult, const QByteArray &)>;
    // The result, then the seconds until a new code may be asked for.
    using NewCodeFunc = std::function<void(CoreApi::OpResult, int)>;

    // Seconds from a sent code until a new one may be asked for, and how long a re-sent code holds.
    static constexpr int kCodeChangeIntervalSecs = 37;
    static constexpr int kResentCodeValiditySecs = 180;

    RegisterUserWithPhoneOrEmailTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                                     const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage,
                                     const std::shared_ptr<zorbel::Clock> &clock);

    // credentialType: Phone or Email; any other is refused with a critical line and nothing else.
    void start(const QString &credential, CoreApi::CredentialType credentialType, qint64 deviceHash,
               const QString &deviceName, const QByteArray &deviceUniqueHash, const QString &osVersion,
               std::function<void()> onFinalSuccess, std::function<void()> onFinalFail,
               std::function<void(int)> onWaitForCodeNotify, ResultFunc taskResultFunc);
    // Only a refused code is answered here; an accepted one ends the registration through the
    // result continuation.
    void verifyConfirmationCode(const QString &code, CodeVerificationFunc onCodeVerificationResult);
    void requestNewVerificationCode(NewCodeFunc onNewCodeResult);

    // From a start that was taken until the code was accepted or the new user refused.
    bool isRunning() const { return running_; }

public slots:
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onNewUserResult(qulonglong opaqueData, qulonglong result, QByteArray captcha, int ttl, QByteArray sessionId,
                         int sessionTtl);
    void onNewUserVerifyResult(qulonglong opaqueData, qulonglong result, QByteArray newCaptcha,
                               QByteArray existentVCardData);
    void onCodeResent(qulonglong opaque, qlonglong result);
    void onContinueSessionResult(qulonglong opaqueData, qulonglong result, int sessionState);

private:
    // What follows a continued session: the kept code again, or a new code.
    enum PendingAction : int { RepeatCode = 0, VerifyCode = 1 };

    void subscribe();
    void finish();
    void report(CoreApi::NewAccountResult result, bool isTemp, const QByteArray &existentVCardData);
    void sendNewUser();
    void onNoLink() override;
    void sendVerify();
    void sendRepeatCode();
    void sendContinueSession();
    void storeSession();
    QDateTime now() const;

    int pendingAction_ = RepeatCode;
    std::shared_ptr<LocalAccountStorageInterface> localAccountStorage_;
    std::shared_ptr<zorbel::Clock> clock_;
    CoreApi::CredentialType credentialType_ = CoreApi::CredentialType::Unknown;
    QString credential_; // lower-cased
    QString tmpPassword_; // Base64 of 16 random bytes
    QByteArray tmpPasswordHash_;
    std::function<void()> onFinalSuccess_;
    std::function<void()> onFinalFail_;
    std::function<void(int)> onWaitForCodeNotify_;
    ResultFunc taskResultFunc_;
    CodeVerificationFunc onCodeVerificationResult_;
    NewCodeFunc onNewCodeResult_;
    QByteArray sessionId_;
    QDateTime sessionValidTill_;
    QDateTime codeValidTill_;
    QDateTime codeChangePossibleFrom_;
    QString confirmationCode_;
    bool running_ = false;
    // The request of each kind whose answer is awaited; 0 when none is.
    quint64 newUserOpaque_ = 0;
    quint64 verifyOpaque_ = 0;
    quint64 repeatCodeOpaque_ = 0;
    quint64 continueOpaque_ = 0;
};
