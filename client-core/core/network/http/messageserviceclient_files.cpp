#include "core/network/http/messageserviceclient.h"

#include <QNetworkReply>

namespace CoreApi::ApiV2 {

// Stand-ins until the operations are built: each answers as not sent, so the caller's own
// failure path runs instead of a wait for an answer that never comes.

void MessageServiceClient::sendPrepareFileUploadData(qint64 senderMessageId, const QByteArray &, qint64)
{
    emit callbackPrepareFileUploadDataResult(senderMessageId, MessageServiceRequestResult::Failed,
                                             PrepareFileUploadData());
}

void MessageServiceClient::beginFileUpload(qint64 senderMessageId, const PrepareFileUploadData &, QIODevice *)
{
    emit callbackSendFileResult(senderMessageId, MessageServiceRequestResult::Failed);
}

void MessageServiceClient::stopFileUpload(qint64)
{ }

void MessageServiceClient::downloadFile(quint64 fileId, signed char resizeNumber, const QString &, const QString &)
{
    emit callbackFileDownloadResult(fileId, resizeNumber, MessageServiceRequestResult::Failed);
}

void MessageServiceClient::downloadHeader(GetHeaderRequestData data)
{
    emit callbackHeaderDownloadResult(data.serverMessageId, MessageServiceRequestResult::Failed, QByteArray());
}

void MessageServiceClient::stopDownload(quint64, signed char)
{ }

void MessageServiceClient::deinitializeFileTransfers()
{
    for (QNetworkReply *reply : qAsConst(uploadReplies_))
        delete reply;
    uploadReplies_.clear();
    for (QNetworkReply *reply : qAsConst(downloadReplies_))
        delete reply;
    downloadReplies_.clear();
    pendingGetHeaderRequests_.clear();
}

} // namespace CoreApi::ApiV2
