#include "core/network/http/messageserviceclient.h"

#include <QNetworkReply>

namespace CoreApi::ApiV2 {

// Stand-ins until the operations are built: each answers as not sent, so the caller's own
// failure path runs instead of a wait for an answer that never comes.

void MessageServiceClient::sendServiceMessage(qint64 senderMessageId, const FileInfo &, const QByteArray &)
{
    emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
}

void MessageServiceClient::sendNonSecretMessage(qint64 senderMessageId, const FileInfo &, const QByteArray &)
{
    emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
}

void MessageServiceClient::sendEvent(const QByteArray &, std::function<void()> done)
{
    if (done)
        done();
}

} // namespace CoreApi::ApiV2
