// File uploads: prepare and upload results, progress, stopping and the retry pause.

#include "core/api/messages/message_encryptor_task.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/queuemanager.h"
#include "core/api/messages/text_road_log.h"
#include "core/network/http/loggable_url.h"
#include "core/network/http/messageserviceclientinterface.h"

#include <QFile>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace CoreApi::ApiV2 {

namespace {

// A transfer broken off by the remote host is begun again this many times.
constexpr quint16 kMaxUploadRestarts = 2;

// The files of one message share its id, and only the one in flight has a request out: an answer
// is that one's, else the newest queued one's.
std::shared_ptr<PendingUpload> answeredUpload(const QueueManager *queue, qint64 senderMessageId)
{
    if (!queue)
        return nullptr;
    const QList<std::shared_ptr<PendingUpload>> uploads = queue->getUploads(senderMessageId);
    for (const auto &upload : uploads) {
        if (queue->isInFlight(upload))
            return upload;
    }
    return uploads.isEmpty() ? nullptr : uploads.first();
}

// A file host may sign its addresses: the log keeps them without user and query.
QString loggable(const QByteArray &url)
{
    return loggableUrl(QUrl(QString::fromUtf8(url), QUrl::TolerantMode));
}

} // namespace

void MessageSendReceiveHttpApi::requestTokenRenewal()
{
    if (!frontendConnection_)
        return;
    FrontendConnectionInterface *connection = frontendConnection_.get();
    const quint64 opaque = getUniqueOpaque();
    zorbel::invokeMethod(connection, [connection, opaque] { connection->sendSMAPIRenewToken(opaque); });
}

void MessageSendReceiveHttpApi::onPrepareFileUploadDataResult(qlonglong senderMessageId,
                                                              MessageServiceRequestResult result,
                                                              PrepareFileUploadData data)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onPrepareFileUploadDataResult"
        << "message id:" << senderMessageId << "result:" << result << "upload url:" << loggable(data.uploadUrl)
        << "download url:" << loggable(data.downloadUrl) << "headers size:" << data.httpHeaders.size();
    QueueManager *queue = messagesQueue_.get();
    std::shared_ptr<PendingUpload> upload = answeredUpload(queue, senderMessageId);
    if (!upload) {
        queue = filesQueue_.get();
        upload = answeredUpload(queue, senderMessageId);
    }
    if (!upload) {
        fetchUploads();
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onPrepareFileUploadDataResult"
                                                         << "upload not found";
        return;
    }
    if (upload->state == PendingUpload::Stopped) {
        removeUpload(senderMessageId);
        fetchUploads();
        return;
    }
    switch (result) {
    case MessageServiceRequestResult::Success:
        if (data.uploadUrl.isEmpty() || data.downloadUrl.isEmpty()) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << "onPrepareFileUploadDataResult"
                << "answer without addresses, message id:" << senderMessageId;
            countFailedAttempt(upload);
            return;
        }
        beginFileUpload(queue, upload, data);
        return;
    case MessageServiceRequestResult::AuthorizationRequired:
        requestTokenRenewal();
        holdQueuesAndStartRetryTimer();
        return;
    case MessageServiceRequestResult::NetworkProblem:
        holdQueuesAndStartRetryTimer();
        return;
    default:
        countFailedAttempt(upload);
        return;
    }
}

void MessageSendReceiveHttpApi::beginFileUpload(QueueManager *queue, const std::shared_ptr<PendingUpload> &upload,
                                                const PrepareFileUploadData &data)
{
    if (upload->state != PendingUpload::Encrypted)
        return;
    // An answer that comes while a retry pause holds the upload back is not used: fetched again,
    // the upload asks anew, and a transfer begun now would run beside a post of it.
    if (!queue->setUploadBusy(upload, true)) {
        qCInfo(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onPrepareFileUploadDataResult"
            << "upload held back by a retry pause, message id:" << upload->attributes.senderMessageId;
        return;
    }
    upload->fileId = data.fileId;
    upload->uploadUrl = data.uploadUrl;
    upload->downloadUrl = data.downloadUrl;
    upload->state.setUnlessStopped(PendingUpload::UploadPrepared);
    auto *client = messageServiceClient_.get();
    if (!client)
        return;
    // The file stays the upload's: the client reads it on its own thread until the result.
    const std::shared_ptr<QFile> file = upload->file;
    const qint64 senderMessageId = upload->attributes.senderMessageId;
    zorbel::invokeMethod(
        client, [client, senderMessageId, data, file] { client->beginFileUpload(senderMessageId, data, file.get()); });
}

void MessageSendReceiveHttpApi::onUploadProgress(qlonglong senderMessageId, qlonglong bytesSent, qlonglong bytesTotal)
{
    if (bytesTotal <= 0 || bytesSent < 0)
        return;
    const std::shared_ptr<PendingUpload> upload = answeredUpload(filesQueue_.get(), senderMessageId);
    if (!upload)
        return;
    // A message of several files counts the bytes of the files uploaded before this one.
    const qint64 percentage = upload->messageFilesSize != 0
        ? (bytesSent + upload->messageFilesSent) * 100 / upload->messageFilesSize
        : bytesSent * 100 / bytesTotal;
    if (percentage < 0 || percentage > 100)
        return;
    upload->uploadedBytes = bytesSent;
    filesQueue_->save(upload);
    emit callbackUploaderProgressChanged(qulonglong(senderMessageId), uchar(percentage));
}

void MessageSendReceiveHttpApi::onSendFileResult(qlonglong senderMessageId, MessageServiceRequestResult result)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onSendFileResult"
                                                   << "message id:" << senderMessageId << "result:" << result;
    const std::shared_ptr<PendingUpload> upload = answeredUpload(filesQueue_.get(), senderMessageId);
    if (!upload) {
        fetchUploads();
        return;
    }
    filesQueue_->setUploadBusy(upload, false);

    const auto fail = [this, senderMessageId](Result code) {
        emit callbackErrorOccurred(OperationType::Upload, qulonglong(senderMessageId), code, QByteArray());
        removeUpload(senderMessageId);
        fetchUploads();
    };
    // The stop is reported once, whatever the transfer did before the cancel reached it.
    if (upload->state == PendingUpload::Stopped) {
        fail(Stopped);
        return;
    }
    switch (result) {
    case MessageServiceRequestResult::Success:
        fileUploaded(upload);
        return;
    case MessageServiceRequestResult::ConnectionClosed:
        ++upload->uploadRestartCount;
        if (upload->uploadRestartCount > kMaxUploadRestarts) {
            fail(NetworkError);
            return;
        }
        upload->uploadUrl.clear();
        upload->state = PendingUpload::Encrypted;
        send(upload);
        fetchUploads();
        return;
    case MessageServiceRequestResult::NetworkProblem:
        // Like any transport failure: prepared and uploaded again after the pause, uncounted.
        upload->uploadUrl.clear();
        upload->state = PendingUpload::Encrypted;
        holdQueuesAndStartRetryTimer();
        fetchUploads();
        return;
    case MessageServiceRequestResult::Cancelled:
        fail(Stopped);
        return;
    default:
        fail(LogicError);
        return;
    }
}

void MessageSendReceiveHttpApi::fileUploaded(const std::shared_ptr<PendingUpload> &upload)
{
    const qint64 senderMessageId = upload->attributes.senderMessageId;
    const bool validSet = upload->certificatesInfo.isValid();
    bool allDone = true;
    const QList<std::shared_ptr<PendingUpload>> files = filesQueue_->getUploads(senderMessageId);
    for (const auto &file : files) {
        if (file->messageFilesSize != 0)
            file->messageFilesSent += upload->encryptedSize;
        if (file != upload && validSet && !file->certificatesInfo.isValid())
            file->certificatesInfo = upload->certificatesInfo;
        if (file->uploadUrl.isEmpty())
            allDone = false;
    }
    filesQueue_->dequeue(upload);
    filesQueue_->enqueue(upload);
    if (!allDone) {
        fetchUploads();
        return;
    }
    // The post goes out under the file added first, and that file stays in flight until the
    // post's answer: no other fetch of the content queue may post the message again.
    const std::shared_ptr<PendingUpload> poster = files.last();
    filesQueue_->fetchQueuedUpload(poster);
    send(poster);
}

void MessageSendReceiveHttpApi::holdQueuesAndStartRetryTimer()
{
    if (!retryTimer_)
        return;
    if (messagesQueue_)
        messagesQueue_->setWaitingForRetry(true);
    if (filesQueue_)
        filesQueue_->setWaitingForRetry(true);
    const quint64 r = QRandomGenerator::global()->generate();
    const qint64 jitter = qint64((r * quint64(timings_.retryJitterMs)) >> 32);
    retryTimer_->setInterval(int(timings_.retryBaseMs + jitter));
    retryTimer_->start();
    logRoadHold("paused");
}

void MessageSendReceiveHttpApi::requestStopUploadOperation(quint64 senderMessageId)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "requestStopUploadOperation"
                                                   << "message id:" << senderMessageId;
    const qint64 id = qint64(senderMessageId);
    if (!filesQueue_) {
        fetchUploads();
        emit callbackErrorOccurred(OperationType::Upload, senderMessageId, Stopped, QByteArray());
        return;
    }
    const QList<std::shared_ptr<PendingUpload>> files = filesQueue_->getUploads(id);
    if (files.isEmpty() || files.first()->state == PendingUpload::Stopped)
        return;

    bool transferring = false;
    bool encrypting = false;
    for (const auto &file : files) {
        if (!filesQueue_->isInFlight(file))
            continue;
        // Busy also while the encryptor holds it or its message's post is out; only a running
        // transfer answers the stop.
        transferring = filesQueue_->isBusy(file) && file->state == PendingUpload::UploadPrepared
            && !unansweredPosts_.contains(id);
        encrypting = file->state == PendingUpload::New;
    }
    for (const auto &file : files)
        file->state = PendingUpload::Stopped;

    if (transferring) {
        // The cancelled transfer comes back as its result, which reports the stop.
        if (auto *client = messageServiceClient_.get())
            zorbel::invokeMethod(client, [client, id] { client->stopFileUpload(id); });
    } else {
        // The flag stops whatever split runs, so only the file being split may raise it.
        if (encrypting)
            encryptorTask_->setStopped(true);
        emit callbackErrorOccurred(OperationType::Upload, senderMessageId, Stopped, QByteArray());
        removeUpload(id);
    }
    fetchUploads();
}

} // namespace CoreApi::ApiV2
