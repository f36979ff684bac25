// Readiness, the message-service endpoint and access token, its TLS session tickets and the EC
// private keys.

#include "core/api/messages/message_decryptor_task.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/network/http/api_endpoint_info.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/dcheck.h"

#include <QDateTime>
#include <QMetaObject>

namespace CoreApi::ApiV2 {

bool MessageSendReceiveHttpApi::isReady()
{
    return ownCertsReady_ && clientReady_;
}

void MessageSendReceiveHttpApi::announceReadyIfComplete()
{
    if (!isReady())
        return;
    emit ready();
    fetchUploads();
}

void MessageSendReceiveHttpApi::onMessageServiceClientReady()
{
    clientReady_ = true;
    if (auto *serviceInfo = serviceInfoApi_.get())
        zorbel::invokeMethod(serviceInfo, [serviceInfo] { serviceInfo->sendSheduledAnalitycsEvents(); });
    announceReadyIfComplete();
    // Offline, the online edge fetches them.
    if (online_)
        fetchDownloads();
}

void MessageSendReceiveHttpApi::onClientSettingsResult(QMap<QString, QString> clientSettings, uchar contourInfo,
                                                       qulonglong, bool)
{
    QString key;
    switch (contourInfo) {
    case 0:
        key = QStringLiteral("smapi.endpoint");
        break;
    case 1:
        key = QStringLiteral("smapi.endpoint.test");
        break;
    default:
        DCHECK(false) << "Unhandled countour type in MessageSendReceiveHttpApi::onClientSettingsResult";
        break;
    }
    const auto found = clientSettings.constFind(key);
    if (key.isEmpty() || found == clientSettings.constEnd()) {
        DCHECK(false) << "No smapi endpoint provided from server...";
        return;
    }
    const ApiEndpointInfo info(found.value());
    apiEndpointUrl_ = found.value();
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onClientSettingsResult"
        << "contour:" << contourInfo << "host:" << info.host << "port:" << info.port;
    if (auto *client = messageServiceClient_.get())
        zorbel::invokeMethod(client, [client, info] { client->setApiEndpointInfo(info); });
}

void MessageSendReceiveHttpApi::onSmapiAccessTokenRecieved(QByteArray token)
{
    if (token.isEmpty()) {
        qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "onSmapiAccessTokenRecieved"
                                                          << "FAILED!";
        return;
    }
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onSmapiAccessTokenRecieved"
                                                   << "token length:" << token.size();
    if (auto *client = messageServiceClient_.get())
        zorbel::invokeMethod(client, [client, token] { client->setSmapiAccessToken(token); });
}

void MessageSendReceiveHttpApi::onSMAPIRenewTokenResult(qulonglong, qulonglong result, QByteArray token)
{
    if (result != 0) {
        // The next refused request asks again.
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onSMAPIRenewTokenResult"
                                                       << "result:" << QString::number(result, 16);
        return;
    }
    onSmapiAccessTokenRecieved(token);
}

void MessageSendReceiveHttpApi::onNewSessionTicket(QByteArray ticket, int lifetimeSeconds)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "MessageSendReceiveHttpApi::onNewSessionTicket"
                                                   << lifetimeSeconds << "ticket length:" << ticket.size();
    if (accountModel_)
        accountModel_->storeSMApiSessionTicket(ticket, QDateTime::currentDateTime().addSecs(lifetimeSeconds));
}

QHash<QByteArray, QByteArray> MessageSendReceiveHttpApi::getECKeys() const
{
    QHash<QByteArray, QByteArray> keys = ecKeys_;
    if (accountModel_) {
        for (const KeyPair &pair : accountModel_->privateKeys())
            keys.insert(pair.subjectKeyId, pair.privateKey);
    }
    for (auto it = initialEcKeys_.cbegin(); it != initialEcKeys_.cend(); ++it)
        keys.insert(it.key(), it.value());
    return keys;
}

void MessageSendReceiveHttpApi::setECKeys(const QHash<QByteArray, QByteArray> &keys)
{
    ecKeys_ = keys;
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "setECKeys"
                                                   << "count:" << keys.size();
    // The task copies its table under its own lock at the start of each job.
    decryptorTask_->setECKeys(getECKeys());
}

} // namespace CoreApi::ApiV2
