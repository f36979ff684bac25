#include "core/network/http/message_service_results.h"
#include "core/network/http/messageserviceclient.h"
#include "core/network/http/prepare_upload_answer.h"
#include "serialization/smapi/smapi_client.h"
#include "serialization/smapi/smapi_file_records.h"

#include <QMetaType>

#include <memory>

namespace CoreApi::ApiV2 {

namespace {

using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClient;

// The prepare answer crosses to the send service's thread in a queued signal, and the service
// queues it back to beginFileUpload.
const int kPrepareFileUploadDataType = qRegisterMetaType<PrepareFileUploadData>("PrepareFileUploadData");

QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

void MessageServiceClient::sendPrepareFileUploadData(qint64 senderMessageId, const QByteArray &hash, qint64 size)
{
    Q_UNUSED(kPrepareFileUploadDataType)
    qCDebug(lcMessageServiceClient).noquote()
        << objectName() << "sendPrepareFileUploadData"
        << "senderMessageId:" << senderMessageId << "size:" << size << "hash:" << hash.toHex();
    if (!smapiClient_) {
        emit callbackPrepareFileUploadDataResult(senderMessageId, MessageServiceRequestResult::Failed, {});
        return;
    }
    Messenger::PostPrepareFileUploadData_v1 record;
    record.hash = hash;
    record.hashType = "sha256";
    record.size = size;

    auto *context = new QObject(this);
    auto ownRequest = std::make_shared<RequestId>(0);
    connect(smapiClient_, &SMAPIClient::postPrepareFileUploadResponse, context,
            [this, context, ownRequest, senderMessageId,
             hash](RequestId requestId, Messenger::Error error,
                   const Messenger::PostPrepareFileUploadResponseData &response) {
                if (requestId != *ownRequest)
                    return;
                const MessageServiceRequestResult result = messageServiceResultOf(error);
                if (result == MessageServiceRequestResult::Failed) {
                    if (error == Messenger::CommonError::SerializeError) {
                        reportUploadError(QStringLiteral("sendPrepareFileUploadData serialize error data: ")
                                              + latin1(error.debugInformation().toBase64()),
                                          FileInfo());
                    } else {
                        qCDebug(lcMessageServiceClient).noquote()
                            << objectName()
                            << "sendPrepareFileUploadData postPrepareFileUploadResponse:" << error.errorString();
                        reportUploadError(QStringLiteral("sendPrepareFileUploadData error, error string:")
                                              + latin1(error.errorString()) + QStringLiteral(" hash of file: ")
                                              + latin1(hash),
                                          FileInfo());
                    }
                }
                logToFirebaseWhenError(QStringLiteral("sendPrepareFileUploadData"), error);
                emit callbackPrepareFileUploadDataResult(senderMessageId, result, prepareFileUploadDataOf(response));
                delete context;
            });
    *ownRequest
        = smapiClient_->postCommand("/prepare_file_upload", record, &SMAPIClient::postPrepareFileUploadResponse);
    if (*ownRequest == 0) {
        delete context;
        emit callbackPrepareFileUploadDataResult(senderMessageId, MessageServiceRequestResult::Failed, {});
    }
}

void MessageServiceClient::downloadHeader(GetHeaderRequestData data)
{
    Messenger::GetEncryptHeaderData_v1 request;
    request.chatId = data.chatId;
    request.hash = data.hash;
    const QByteArray path = Messenger::encryptedHeaderPath(request);
    qCDebug(lcMessageServiceClient).noquote()
        << objectName() << "downloadHeader" << path << "serverMessageId:" << data.serverMessageId;
    if (!smapiClient_) {
        emit callbackHeaderDownloadResult(data.serverMessageId, MessageServiceRequestResult::Failed, QByteArray());
        return;
    }
    auto *context = new QObject(this);
    // Every waiting handler sees every header answer; the first to find its id pending takes it,
    // and the entry it takes tells which message the answer belongs to.
    connect(smapiClient_, &SMAPIClient::getEncryptHeaderResponse, context,
            [this, context](RequestId requestId, Messenger::Error error,
                            const Messenger::GetEncryptHeaderResponseData &response) {
                const auto pending = pendingGetHeaderRequests_.find(requestId);
                if (pending == pendingGetHeaderRequests_.end()) {
                    qCCritical(lcMessageServiceClient).noquote() << objectName() << "operator()"
                                                                 << "!pendingGetHeaderRequests_.contains(id)";
                    return;
                }
                const GetHeaderRequestData taken = pending.value();
                pendingGetHeaderRequests_.erase(pending);
                qCDebug(lcMessageServiceClient).noquote()
                    << objectName() << "downloadHeader getEncryptHeaderResponse" << error.errorString();

                MessageServiceRequestResult result = MessageServiceRequestResult::Success;
                QByteArray headerData;
                if (response.encryptHeader) {
                    headerData = *response.encryptHeader;
                } else {
                    result = messageServiceResultOf(error);
                    // An answer that names no header cannot be a success, whatever its status.
                    if (result == MessageServiceRequestResult::Success)
                        result = MessageServiceRequestResult::Failed;
                }
                if (result == MessageServiceRequestResult::Failed) {
                    if (error == Messenger::CommonError::SerializeError)
                        reportUploadError(QStringLiteral("downloadHeader serialize error data: ")
                                              + latin1(error.debugInformation().toBase64()),
                                          FileInfo());
                    else
                        reportUploadError(QStringLiteral("downloadHeader error string: ") + latin1(error.errorString())
                                              + QStringLiteral("header hash : ") + latin1(taken.hash),
                                          FileInfo());
                }
                emit callbackHeaderDownloadResult(taken.serverMessageId, result, headerData);
                logToFirebaseWhenError(QStringLiteral("downloadHeader"), error);
                delete context;
            });
    const RequestId requestId = smapiClient_->getCommand(path.constData(), &SMAPIClient::getEncryptHeaderResponse);
    if (requestId == 0) {
        delete context;
        emit callbackHeaderDownloadResult(data.serverMessageId, MessageServiceRequestResult::Failed, QByteArray());
        return;
    }
    pendingGetHeaderRequests_.insert(requestId, data);
}

} // namespace CoreApi::ApiV2
