#include "core/network/answer_fields.h"
#include "core/network/change_login_password_report.h"
#include "core/network/frontend_connection.h"

// Sign-up, certificate issuing, two-factor set-up and the password change. Their arguments are
// credentials, password hashes, codes and secrets: none of them, nor the frames that carry them,
// goes into a log line.

namespace {

constexpr quint16 kCheckLoginV2 = 0x08C3;
constexpr quint16 kCheckLogin = 0x08B3;
constexpr quint16 kNewUserV2 = 0x08C2;
constexpr quint16 kNewUser = 0x08B4;
constexpr quint16 kNewUserLoginWithoutCaptcha = 0x08C5;
constexpr quint16 kContinueSessionV2 = 0x08C4;
constexpr quint16 kContinueSession = 0x08B8;
constexpr quint16 kNewUserVerify = 0x08B9;
constexpr quint16 kChangeCaptcha = 0x08B6;
constexpr quint16 kRepeatCode = 0x08B7;
constexpr quint16 kCertReq = 0x0820;
constexpr quint16 kCertMake = 0x0821;
constexpr quint16 kSetAccount2FAKey = 0x0864;
constexpr quint16 kIsTwoFAEnabled = 0x0866;
constexpr quint16 kChangeLoginPassword = 0x0B31;

// Registration needs the TLS connection only, certificate issuing a sign-in of either kind.
constexpr auto kRegistrationState = FrontendConnectionInterface::StateTlsEstablished;
constexpr auto kSignedInState = FrontendConnectionInterface::StatePasswordLogin;

} // namespace

void FrontendConnection::writeClientPrefix(QDataStream &frame) const
{
    frame << qint32(buildVersion_) << qint8(testMark_) << qint8(clientOs_);
}

void FrontendConnection::sendCheckLoginV2(quint64 opaqueData, const QByteArray &loginHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCheckLoginV2";
    const auto signal = &FrontendConnectionInterface::callbackCheckLoginResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendCheckLoginV2"), commandTimeout,
                                 {}, signal))
        return;
    CommandStream frame(kCheckLoginV2, 0);
    writeClientPrefix(frame.stream());
    frame << opaqueData << loginHash;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendCheckLogin(quint64 opaqueData, const QByteArray &loginHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCheckLogin";
    const auto signal = &FrontendConnectionInterface::callbackCheckLoginResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendCheckLogin"), commandTimeout, {},
                                 signal))
        return;
    CommandStream frame(kCheckLogin, 0);
    frame << opaqueData << loginHash;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendNewUserV2(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                                       FrontendConnectionInterface::NewLoginType loginType)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendNewUserV2";
    const auto signal = &FrontendConnectionInterface::callbackNewUserResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendNewUserV2"),
                                 newUserCommandTimeout, {}, signal, QByteArray(), 0, QByteArray(), 0))
        return;
    CommandStream frame(kNewUserV2, 0);
    writeClientPrefix(frame.stream());
    frame << param1 << opaqueData << qint32(loginType) << param2;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray(), 0, QByteArray(), 0);
}

void FrontendConnection::sendNewUser(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                                     FrontendConnectionInterface::NewLoginType loginType)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendNewUser";
    const auto signal = &FrontendConnectionInterface::callbackNewUserResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendNewUser"), newUserCommandTimeout,
                                 {}, signal, QByteArray(), 0, QByteArray(), 0))
        return;
    CommandStream frame(kNewUser, 0);
    frame << param1 << opaqueData << qint32(loginType) << param2;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray(), 0, QByteArray(), 0);
}

void FrontendConnection::sendNewUserLoginWithoutCaptcha(quint64 opaqueData, const QByteArray &param1,
                                                        const QByteArray &param2)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendNewUserLoginWithoutCaptcha";
    const auto signal = &FrontendConnectionInterface::callbackNewUserWithoutCaptchaResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendNewUserLoginWithoutCaptcha"),
                                 newUserCommandTimeout, {}, signal))
        return;
    CommandStream frame(kNewUserLoginWithoutCaptcha, 0);
    writeClientPrefix(frame.stream());
    frame << param1 << opaqueData << param2;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendContinueSessionV2(quint64 opaqueData, const QByteArray &sessionId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendContinueSessionV2";
    const auto signal = &FrontendConnectionInterface::callbackContinueSessionResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendContinueSessionV2"),
                                 commandTimeout, {}, signal, 0))
        return;
    CommandStream frame(kContinueSessionV2, 0);
    writeClientPrefix(frame.stream());
    frame << opaqueData << sessionId;
    writeWatchedFrame(opaqueData, frame, signal, 0);
}

void FrontendConnection::sendContinueSession(quint64 opaqueData, const QByteArray &sessionId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendContinueSession";
    const auto signal = &FrontendConnectionInterface::callbackContinueSessionResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendContinueSession"), commandTimeout,
                                 {}, signal, 0))
        return;
    CommandStream frame(kContinueSession, 0);
    frame << opaqueData << sessionId;
    writeWatchedFrame(opaqueData, frame, signal, 0);
}

void FrontendConnection::sendNewUserVerify(quint64 opaqueData, const QByteArray &verifyCode)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendNewUserVerify";
    const auto signal = &FrontendConnectionInterface::callbackNewUserVerifyResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendNewUserVerify"), commandTimeout,
                                 {}, signal, QByteArray(), QByteArray()))
        return;
    CommandStream frame(kNewUserVerify, 0);
    frame << opaqueData << verifyCode;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray(), QByteArray());
}

void FrontendConnection::sendChangeCaptcha(quint64 opaqueData)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendChangeCaptcha";
    const auto signal = &FrontendConnectionInterface::callbackNewCaptcha;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendChangeCaptcha"), commandTimeout,
                                 {}, signal, QByteArray()))
        return;
    CommandStream frame(kChangeCaptcha, 8);
    frame << opaqueData;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray());
}

void FrontendConnection::sendRepeatCode(quint64 opaqueData)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendRepeatCode";
    const auto signal = &FrontendConnectionInterface::callbackCodeResent;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendRepeatCode"),
                                 repeatCodeCommandTimeout, {}, signal))
        return;
    CommandStream frame(kRepeatCode, 8);
    frame << opaqueData;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendCertReq(quint64 opaqueData, const QByteArray &loginCertReq, const QByteArray &encCertReq)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCertReq";
    const auto signal = &FrontendConnectionInterface::callbackCertReq;
    if (!startStateGatedWatchDog(kSignedInState, &opaqueData, QStringLiteral("sendCertReq"), commandTimeout, {}, signal,
                                 qulonglong(0)))
        return;
    // The server takes the encryption request first, whatever order the caller names them in.
    CommandStream frame(kCertReq, 0);
    frame << opaqueData << encCertReq << loginCertReq;
    writeWatchedFrame(opaqueData, frame, signal, qulonglong(0));
}

void FrontendConnection::sendCertMake(quint64 opaqueData, quint64 reqId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCertMake";
    const auto signal = &FrontendConnectionInterface::callbackCertMakeResult;
    if (!startStateGatedWatchDog(kSignedInState, &opaqueData, QStringLiteral("sendCertMake"), commandTimeout, {},
                                 signal, CertMakeResultParams()))
        return;
    CommandStream frame(kCertMake, 16);
    frame << opaqueData << reqId;
    writeWatchedFrame(opaqueData, frame, signal, CertMakeResultParams());
}

void FrontendConnection::sendSetAccount2FAKey(quint64 opaqueData, const QByteArray &secretKey,
                                              const QByteArray &newKeyVerificationCode,
                                              const QByteArray &oldKeyVerificationCode)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSetAccount2FAKey"
                                  << "secret key length:" << secretKey.size();
    const auto signal = &FrontendConnectionInterface::callbackSet2FAKeyResultReceived;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendSetAccount2FAKey("
                                                        "quint64, const QByteArray &, const QByteArray &, const "
                                                        "QByteArray &)"),
                                         commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kSetAccount2FAKey, 0);
    frame << opaqueData << secretKey << newKeyVerificationCode << oldKeyVerificationCode;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendIsTwoFAEnabled(quint64 opaqueData)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendIsTwoFAEnabled";
    const auto signal = &FrontendConnectionInterface::callbackIs2FAEnabledResultReceived;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendIsTwoFAEnabled(quint64)"),
                                         commandTimeout, nullptr, signal, false))
        return;
    CommandStream frame(kIsTwoFAEnabled, 0);
    frame << opaqueData;
    writeWatchedFrame(opaqueData, frame, signal, false);
}

void FrontendConnection::sendChangeLoginPassword(quint64 opaqueData, const QByteArray &oldPassword,
                                                 const QByteArray &newPassword)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendChangeLoginPassword";
    const auto signal = &FrontendConnectionInterface::callbackChangeLoginPasswordResult;
    if (!startStateGatedWatchDog(kRegistrationState, &opaqueData, QStringLiteral("sendChangeLoginPassword"),
                                 changeLoginPasswordCommandTimeout, ChangeLoginPasswordReport(this), signal))
        return;
    CommandStream frame(kChangeLoginPassword, 0);
    frame << opaqueData << oldPassword << newPassword;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::processCheckLoginResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processCheckLoginResult" << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackCheckLoginResult(head.opaque, head.result);
}

void FrontendConnection::processNewUserResult(quint16, QDataStream &payload)
{
    // Unlike every other answer, this one opens with a byte array the client has no use for.
    QByteArray leading;
    quint64 opaque = 0;
    quint64 result = 0;
    QByteArray captcha;
    qint32 ttl = 0;
    QByteArray sessionId;
    qint32 sessionTtl = 0;
    AnswerFields(payload) >> leading >> opaque >> result >> captcha >> ttl >> sessionId >> sessionTtl;
    qCDebug(lcFrontendConnection) << objectName() << "processNewUserResult" << result;
    stopLongCommandWatchDog(opaque);
    emit callbackNewUserResult(opaque, result, captcha, ttl, sessionId, sessionTtl);
}

void FrontendConnection::processNewUserWithoutCaptchaResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processNewUserWithoutCaptchaResult" << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackNewUserWithoutCaptchaResult(head.opaque, head.result);
}

void FrontendConnection::processContinueSessionResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint32 sessionState = 0;
    AnswerFields(payload) >> sessionState;
    qCDebug(lcFrontendConnection) << objectName() << "processContinueSessionResult" << head.result << sessionState;
    stopLongCommandWatchDog(head.opaque);
    emit callbackContinueSessionResult(head.opaque, head.result, sessionState);
}

void FrontendConnection::processNewUserVerifyResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    QByteArray newCaptcha;
    QByteArray existentVCardData;
    AnswerFields(payload) >> newCaptcha >> existentVCardData;
    qCDebug(lcFrontendConnection) << objectName() << "processNewUserVerifyResult" << head.result;
    stopLongCommandWatchDog(head.opaque);
    // A refused code is retried with the new captcha; only an accepted one finds the vCard.
    if (head.result != 0)
        emit callbackNewUserVerifyResult(head.opaque, head.result, newCaptcha, QByteArray());
    else
        emit callbackNewUserVerifyResult(head.opaque, 0, QByteArray(), existentVCardData);
}

void FrontendConnection::processNewCaptchaResult(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    QByteArray captcha;
    AnswerFields(payload) >> opaque >> captcha;
    qCDebug(lcFrontendConnection) << objectName() << "processNewCaptchaResult";
    stopLongCommandWatchDog(opaque);
    emit callbackNewCaptcha(opaque, 0, captcha);
}

void FrontendConnection::processResendConfirmationCode(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    payload >> opaque;
    qCDebug(lcFrontendConnection) << objectName() << "processResendConfirmationCode";
    stopLongCommandWatchDog(opaque);
    emit callbackCodeResent(opaque, 0);
}

void FrontendConnection::processCertReqResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    quint64 reqId = 0;
    AnswerFields(payload) >> reqId;
    qCDebug(lcFrontendConnection) << objectName() << "processCertReqResult" << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackCertReq(head.opaque, head.result, reqId);
}

void FrontendConnection::processCertMakeResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    CertMakeResultParams params;
    // A list that cannot be read is delivered empty, and so is the one after it.
    AnswerFields(payload) >> params.serverValue >> params.encryptionCertificates >> params.loginCertificates;
    qCDebug(lcFrontendConnection) << objectName() << "processCertMakeResult" << head.result
                                  << "encryption certificates:" << params.encryptionCertificates.size()
                                  << "login certificates:" << params.loginCertificates.size();
    stopLongCommandWatchDog(head.opaque);
    emit callbackCertMakeResult(head.opaque, head.result, params);
}

void FrontendConnection::processSet2FAKeyResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processSet2FAKeyResult" << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackSet2FAKeyResultReceived(head.opaque, head.result);
}

void FrontendConnection::processIs2FAEnabledResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    quint8 enabled = 0;
    AnswerFields(payload) >> enabled;
    qCDebug(lcFrontendConnection) << objectName() << "processIs2FAEnabledResult" << head.result << (enabled != 0);
    stopLongCommandWatchDog(head.opaque);
    emit callbackIs2FAEnabledResultReceived(head.opaque, head.result, enabled != 0);
}

void FrontendConnection::processChangeLoginPasswordResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processChangeLoginPasswordResult" << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackChangeLoginPasswordResult(head.opaque, head.result);
}
