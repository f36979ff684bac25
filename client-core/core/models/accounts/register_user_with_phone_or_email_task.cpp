#include "core/models/accounts/register_user_with_phone_or_email_task.h"

#include "core/storages/local_account_storage_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/clock.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/rand.h>

Q_LOGGING_CATEGORY(lcRegisterUserWithPhoneOrEmailTask, "c.accnt.md")

namespace {

constexpr quint64 kWrongCode = 0x4000000600000025ULL;
constexpr quint64 kSessionExpired = 0x400000060000002BULL;
constexpr quint64 kCodeExpired = 0x400000060000002CULL;
constexpr int kTmpPasswordBytes = 16;

// Base64 of fresh random bytes; empty when the generator fails.
QString newTmpPassword()
{
    unsigned char bytes[kTmpPasswordBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    const QString password
        = QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), sizeof bytes).toBase64());
    OPENSSL_cleanse(bytes, sizeof bytes);
    return password;
}

CoreApi::CodeVerificationResult mapVerifyResult(quint64 result)
{
    if (result == kWrongCode)
        return CoreApi::CodeVerificationResult::WrongCode;
    if (result == kSessionExpired)
        return CoreApi::CodeVerificationResult::TimeoutSessionExpired;
    if (result == kCodeExpired)
        return CoreApi::CodeVerificationResult::TimeoutExpired;
    if (signup::isConnectionFailure(result))
        return CoreApi::CodeVerificationResult::NetworkError;
    return CoreApi::CodeVerificationResult::UnknownError;
}

CoreApi::OpResult mapRepeatCodeResult(quint64 result)
{
    if (result == 0)
        return CoreApi::OpResult::Ok;
    if (result == kSessionExpired || result == kCodeExpired)
        return CoreApi::OpResult::Expired;
    return CoreApi::OpResult::Fail;
}

// Takes an answer only when it is the one awaited, and marks it no longer awaited.
bool takeAnswer(quint64 &pending, quint64 opaque)
{
    if (pending == 0 || opaque != pending)
        return false;
    pending = 0;
    return true;
}

} // namespace

RegisterUserWithPhoneOrEmailTask::RegisterUserWithPhoneOrEmailTask(
    const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
    const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage,
    const std::shared_ptr<zorbel::Clock> &clock)
    : SignUpSessionTask(frontendConnection)
    , localAccountStorage_(localAccountStorage)
    , clock_(clock ? clock : zorbel::systemClock())
{ }

void RegisterUserWithPhoneOrEmailTask::start(const QString &credential, CoreApi::CredentialType credentialType,
                                             qint64 deviceHash, const QString &deviceName,
                                             const QByteArray &deviceUniqueHash, const QString &osVersion,
                                             std::function<void()> onFinalSuccess, std::function<void()> onFinalFail,
                                             std::function<void(int)> onWaitForCodeNotify, ResultFunc taskResultFunc)
{
    if (!connectionInitialized())
        return;
    if (credentialType != CoreApi::CredentialType::Phone && credentialType != CoreApi::CredentialType::Email) {
        qCCritical(lcRegisterUserWithPhoneOrEmailTask).noquote()
            << logName() << "RegisterUserWithPhoneOrEmailTask::start Invalid newCredentialType.";
        return;
    }
    credential_ = credential.toLower();
    credentialType_ = credentialType;
    keepDevice(deviceHash, deviceName, deviceUniqueHash, osVersion, true);
    onFinalSuccess_ = std::move(onFinalSuccess);
    onFinalFail_ = std::move(onFinalFail);
    onWaitForCodeNotify_ = std::move(onWaitForCodeNotify);
    taskResultFunc_ = std::move(taskResultFunc);
    // A new sign-up: nothing of an earlier one on this task carries over.
    pendingAction_ = RepeatCode;
    sessionId_.clear();
    sessionValidTill_ = codeValidTill_ = codeChangePossibleFrom_ = QDateTime();
    confirmationCode_.clear();
    newUserOpaque_ = verifyOpaque_ = repeatCodeOpaque_ = continueOpaque_ = 0;

    tmpPassword_ = newTmpPassword();
    if (tmpPassword_.isEmpty()) {
        qCCritical(lcRegisterUserWithPhoneOrEmailTask).noquote()
            << logName() << "RegisterUserWithPhoneOrEmailTask::start no random bytes for the password";
        unsubscribe();
        running_ = false;
        report(CoreApi::NewAccountResult::UnknownError, false, {});
        return;
    }
    tmpPasswordHash_ = QCryptographicHash::hash(tmpPassword_.toUtf8(), QCryptographicHash::Sha256);
    running_ = true;
    localAccountStorage_->setCurrentCredTypeAndOrigin(int(credentialType_), credential_);
    subscribe();
    actOnConnectionState([this] { sendNewUser(); });
}

void RegisterUserWithPhoneOrEmailTask::verifyConfirmationCode(const QString &code,
                                                              CodeVerificationFunc onCodeVerificationResult)
{
    confirmationCode_ = code;
    onCodeVerificationResult_ = std::move(onCodeVerificationResult);
    pendingAction_ = VerifyCode;
    actOnConnectionState([this] { sendVerify(); });
}

void RegisterUserWithPhoneOrEmailTask::requestNewVerificationCode(NewCodeFunc onNewCodeResult)
{
    onNewCodeResult_ = std::move(onNewCodeResult);
    pendingAction_ = RepeatCode;
    actOnConnectionState([this] { sendRepeatCode(); });
}

void RegisterUserWithPhoneOrEmailTask::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    if (followConnectionState(state))
        qCDebug(lcRegisterUserWithPhoneOrEmailTask).noquote()
            << logName() << "RegisterUserWithPhoneOrEmailTask::onConnectionStateChanged" << int(state);
    if (isWithoutLogin(state)) {
        // A session that ran out is asked for anew, with the same credential and password.
        if (!sessionId_.isEmpty() && sessionValidTill_.isValid() && sessionValidTill_ >= now())
            sendContinueSession();
        else
            sendNewUser();
    }
}

void RegisterUserWithPhoneOrEmailTask::onNoLink()
{
    qCWarning(lcRegisterUserWithPhoneOrEmailTask).noquote()
        << logName() << "RegisterUserWithPhoneOrEmailTask: no link for the pending request";
    // Answered as the connection answers a request it could not send; the session, once the
    // server gave one, stays for the user's next step.
    if (sessionId_.isEmpty())
        onNewUserResult(newUserOpaque_ = freshOpaque(), signup::kNotConnected, {}, 0, {}, 0);
    else if (pendingAction_ == VerifyCode)
        onNewUserVerifyResult(verifyOpaque_ = freshOpaque(), signup::kNotConnected, {}, {});
    else
        onCodeResent(repeatCodeOpaque_ = freshOpaque(), qlonglong(signup::kNotConnected));
}

void RegisterUserWithPhoneOrEmailTask::onNewUserResult(qulonglong opaqueData, qulonglong result, QByteArray, int ttl,
                                                       QByteArray sessionId, int sessionTtl)
{
    if (!takeAnswer(newUserOpaque_, opaqueData))
        return;
    qCDebug(lcRegisterUserWithPhoneOrEmailTask).noquote()
        << logName() << "RegisterUserWithPhoneOrEmailTask::onNewUserResult result:"
        << "0x" + QByteArray::number(result, 16) << "ttl:" << ttl << "sessionId:" << sessionId.toHex()
        << "sessionTtl:" << sessionTtl;
    if (result == 0) {
        sessionId_ = sessionId;
        // Seconds as the server counts them; an int of them stays far inside what QDateTime holds.
        sessionValidTill_ = now().addSecs(sessionTtl);
        codeValidTill_ = now().addSecs(ttl);
        codeChangePossibleFrom_ = now().addSecs(kCodeChangeIntervalSecs);
        storeSession();
        if (onWaitForCodeNotify_) {
            const std::function<void(int)> notify = onWaitForCodeNotify_;
            notify(kCodeChangeIntervalSecs);
        }
        return;
    }
    finish();
    report(signup::isConnectionFailure(result) ? CoreApi::NewAccountResult::NetworkError
                                               : CoreApi::NewAccountResult::UnknownError,
           false, {});
}

void RegisterUserWithPhoneOrEmailTask::onNewUserVerifyResult(qulonglong opaqueData, qulonglong result, QByteArray,
                                                             QByteArray existentVCardData)
{
    if (!takeAnswer(verifyOpaque_, opaqueData))
        return;
    qCDebug(lcRegisterUserWithPhoneOrEmailTask).noquote()
        << logName() << "RegisterUserWithPhoneOrEmailTask::onNewUserVerifyResult"
        << "0x" + QByteArray::number(result, 16) << "existentVCard" << existentVCardData.size();
    if (result == 0) {
        finish();
        localAccountStorage_->clearRegisterSession(false);
        qCDebug(lcRegisterUserWithPhoneOrEmailTask).noquote()
            << logName()
            << "RegisterUserWithPhoneOrEmailTask::onNewUserVerifyResult OK. But we'll call "
               "onCodeVerificationResult_ later after successfull login by tmp password.";
        report(CoreApi::NewAccountResult::Ok, true, existentVCardData);
        return;
    }
    const CoreApi::CodeVerificationResult mapped = mapVerifyResult(result);
    if (mapped == CoreApi::CodeVerificationResult::UnknownError)
        qCWarning(lcRegisterUserWithPhoneOrEmailTask).noquote() << logName() << "onNewUserVerifyResult" << result;
    if (onCodeVerificationResult_) {
        const CodeVerificationFunc answer = onCodeVerificationResult_;
        answer(mapped, QByteArray());
    }
}

void RegisterUserWithPhoneOrEmailTask::onCodeResent(qulonglong opaque, qlonglong result)
{
    if (!takeAnswer(repeatCodeOpaque_, opaque))
        return;
    qCDebug(lcRegisterUserWithPhoneOrEmailTask).noquote()
        << logName() << "RegisterUserWithPhoneOrEmailTask::onCodeResent" << QByteArray::number(result, 16);
    const CoreApi::OpResult mapped = mapRepeatCodeResult(quint64(result));
    if (mapped == CoreApi::OpResult::Fail && !signup::isConnectionFailure(quint64(result)))
        qCWarning(lcRegisterUserWithPhoneOrEmailTask).noquote() << logName() << "onCodeResent" << result;
    if (mapped == CoreApi::OpResult::Ok) {
        // A re-sent code holds for a fixed time, whatever the first answer's ttl was.
        codeValidTill_ = now().addSecs(kResentCodeValiditySecs);
        codeChangePossibleFrom_ = now().addSecs(kCodeChangeIntervalSecs);
        storeSession();
    }
    if (onNewCodeResult_) {
        const NewCodeFunc answer = onNewCodeResult_;
        answer(mapped, kCodeChangeIntervalSecs);
    }
}

void RegisterUserWithPhoneOrEmailTask::onContinueSessionResult(qulonglong opaqueData, qulonglong result, int)
{
    if (!takeAnswer(continueOpaque_, opaqueData))
        return;
    qCDebug(lcRegisterUserWithPhoneOrEmailTask).noquote()
        << logName() << "RegisterUserWithPhoneOrEmailTask::onContinueSessionResult" << QByteArray::number(result, 16);
    if (result != 0)
        return;
    if (pendingAction_ == VerifyCode)
        sendVerify();
    else
        sendRepeatCode();
}

void RegisterUserWithPhoneOrEmailTask::subscribe()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(connection, &FrontendConnectionInterface::callbackConnectionStateChanged, this,
            &RegisterUserWithPhoneOrEmailTask::onConnectionStateChanged, unique);
    connect(connection, &FrontendConnectionInterface::callbackNewUserResult, this,
            &RegisterUserWithPhoneOrEmailTask::onNewUserResult, unique);
    connect(connection, &FrontendConnectionInterface::callbackNewUserVerifyResult, this,
            &RegisterUserWithPhoneOrEmailTask::onNewUserVerifyResult, unique);
    connect(connection, &FrontendConnectionInterface::callbackCodeResent, this,
            &RegisterUserWithPhoneOrEmailTask::onCodeResent, unique);
    connect(connection, &FrontendConnectionInterface::callbackContinueSessionResult, this,
            &RegisterUserWithPhoneOrEmailTask::onContinueSessionResult, unique);
}

void RegisterUserWithPhoneOrEmailTask::finish()
{
    unsubscribe();
    running_ = false;
    newUserOpaque_ = verifyOpaque_ = repeatCodeOpaque_ = continueOpaque_ = 0;
}

void RegisterUserWithPhoneOrEmailTask::report(CoreApi::NewAccountResult result, bool isTemp,
                                              const QByteArray &existentVCardData)
{
    // The continuation may start this task again or release it: what it needs is copied first.
    const ResultFunc report = taskResultFunc_;
    if (report)
        report(result, QString(credential_), QString(tmpPassword_), isTemp, existentVCardData,
               std::function<void()>(onFinalSuccess_), std::function<void()>(onFinalFail_));
}

void RegisterUserWithPhoneOrEmailTask::sendNewUser()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const quint64 opaque = freshOpaque();
    newUserOpaque_ = opaque;
    const FrontendConnectionInterface::NewLoginType type = credentialType_ == CoreApi::CredentialType::Phone
        ? FrontendConnectionInterface::NewLoginPhone
        : FrontendConnectionInterface::NewLoginEmail;
    postCall(
        connection,
        [connection, opaque, credential = credential_.toUtf8(), hash = tmpPasswordHash_, type] {
            connection->sendNewUserV2(opaque, credential, hash, type);
        },
        "sendNewUserV2");
}

void RegisterUserWithPhoneOrEmailTask::sendVerify()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const quint64 opaque = freshOpaque();
    verifyOpaque_ = opaque;
    postCall(
        connection,
        [connection, opaque, code = confirmationCode_.toUtf8()] { connection->sendNewUserVerify(opaque, code); },
        "sendNewUserVerify");
}

void RegisterUserWithPhoneOrEmailTask::sendRepeatCode()
{
    // An opaque of its own rather than one the connection picks, so its answer can be told from a
    // late one.
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const quint64 opaque = freshOpaque();
    repeatCodeOpaque_ = opaque;
    postCall(
        connection, [connection, opaque] { connection->sendRepeatCode(opaque); }, "sendRepeatCode");
}

void RegisterUserWithPhoneOrEmailTask::sendContinueSession()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const quint64 opaque = freshOpaque();
    continueOpaque_ = opaque;
    postCall(
        connection, [connection, opaque, id = sessionId_] { connection->sendContinueSessionV2(opaque, id); },
        "sendContinueSessionV2");
}

void RegisterUserWithPhoneOrEmailTask::storeSession()
{
    localAccountStorage_->startRegisterSession(sessionId_, sessionValidTill_, codeValidTill_, codeChangePossibleFrom_);
}

QDateTime RegisterUserWithPhoneOrEmailTask::now() const
{
    return clock_->currentDateTimeUtc();
}

#include "moc_register_user_with_phone_or_email_task.cpp"
