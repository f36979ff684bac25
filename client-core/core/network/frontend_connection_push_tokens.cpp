#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kSaveAppleVoipToken = 0x090F;
constexpr quint16 kSaveDeviceTokenV2 = 0x0B5B;

QString pushTokensWatchDogName(const char *signature)
{
    return QStringLiteral("virtual void FrontendConnection::") + QLatin1String(signature);
}

} // namespace

void FrontendConnection::sendSaveAppleVoipToken(quint64 opaqueData, const QByteArray &tokenAppleVoip, qint64 salt)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSaveAppleVoipToken" << opaqueData;
    sendWatchedRequest(opaqueData, kSaveAppleVoipToken,
                       pushTokensWatchDogName("sendSaveAppleVoipToken(quint64, const QByteArray &, qint64)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackSaveAppleVoipTokenResult,
                       [&](QDataStream &frame) { frame << tokenAppleVoip << salt; });
}

void FrontendConnection::sendSaveDeviceTokenV2(quint64 opaqueData, EPushTokenType tokenType, const QByteArray &token,
                                               qint64 salt)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSaveDeviceTokenV2" << opaqueData << qint8(tokenType);
    sendWatchedRequest(
        opaqueData, kSaveDeviceTokenV2,
        pushTokensWatchDogName("sendSaveDeviceTokenV2(quint64, EPushTokenType, const QByteArray &, qint64)"),
        commandTimeout, nullptr, &FrontendConnectionInterface::callbackSaveTokenV2Result,
        [&](QDataStream &frame) { frame << qint8(tokenType) << token << salt; });
}

void FrontendConnection::processSaveAppleVoipToken(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processSaveAppleVoipToken",
                        &FrontendConnectionInterface::callbackSaveAppleVoipTokenResult);
}

void FrontendConnection::processSaveTokenV2Result(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processSaveTokenV2Result", &FrontendConnectionInterface::callbackSaveTokenV2Result);
}
