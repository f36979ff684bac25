// Sending: the posting results, and ending and removing uploads.

#include "core/api/messages/message_encryptor_task.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/queuemanager.h"
#include "core/api/messages/storage_batch.h"
#include "core/api/messages/text_road_log.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/types/errors_reports_api_interface.h"
#include "core/utils/crypto/cityhash.h"

#include <QMetaObject>

namespace CoreApi::ApiV2 {

namespace {

// Sending fails for good at the fifth failed attempt.
constexpr quint16 kMaxFailedAttempts = 4;

// Posted as the delivery status of a message to the own chat, which no receiver acknowledges.
constexpr qint32 kDeliveredStatus = 2;

QString certificateHashes(const QList<QByteArray> &certificates)
{
    QString text;
    for (const QByteArray &certificate : certificates)
        text += QString::number(cityhash::cityHash64(certificate)) + QStringLiteral("; ");
    return text;
}

} // namespace

void MessageSendReceiveHttpApi::onSendMessageResult(qlonglong senderMessageId, MessageServiceRequestResult result,
                                                    qlonglong serverMessageId, QDateTime created)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onSendMessageResult"
        << "message id:" << senderMessageId << "result:" << result << "server message id:" << serverMessageId;
    unansweredPosts_.remove(senderMessageId);
    // The model's server id, status, time and content state, the upload's row going, the read
    // pointers answered since the last post and the next upload taken on: one commit rather than
    // one for each. A kill before it posts the message again, and the service answers as it did,
    // so the commit waits for the next one (the next text's, while texts are being written), whose
    // syncs then stand for both. While texts still queue behind it, their answers follow one post
    // after another and the commit waits for them too: one commit for a run of answers.
    StorageBatch batch(cachedRequestsStorage_.get(), StorageBatch::Commit::Deferred);
    removeAnsweredReadPointerRows();
    const std::shared_ptr<PendingUpload> upload = queuedUpload(senderMessageId);
    if (!upload) {
        fetchUploads();
        return;
    }
    // Answered: what follows decides whether it stays in flight.
    if (QueueManager *queue = queueOf(*upload))
        queue->setUploadBusy(upload, false);
    switch (result) {
    case MessageServiceRequestResult::Success:
        logTextStage("answered", senderMessageId);
        postSent(upload, serverMessageId, created);
        break;
    case MessageServiceRequestResult::NetworkProblem:
        holdQueuesAndStartRetryTimer();
        break;
    case MessageServiceRequestResult::AuthorizationRequired:
        requestTokenRenewal();
        holdQueuesAndStartRetryTimer();
        break;
    case MessageServiceRequestResult::CertsMismatch:
        postCertificatesMismatch(upload);
        break;
    default:
        countFailedAttempt(upload);
        break;
    }
    fetchUploads();
    batch.expectMore(messagesQueue_ && messagesQueue_->isFetchingUpload());
}

void MessageSendReceiveHttpApi::postSent(const std::shared_ptr<PendingUpload> &upload, qint64 serverMessageId,
                                         const QDateTime &created)
{
    const qint64 senderMessageId = upload->attributes.senderMessageId;
    // The chat's next messages reuse the set; it is stored under the chat's local id.
    if (upload->certificatesInfo.updateNeeded && cachedCertificatesStorage_)
        cachedCertificatesStorage_->updateChatCertificatesInfo(upload->certificatesInfo);
    upload->certificatesInfo.updateNeeded = false;
    upload->serverMessageId = serverMessageId;
    // An answered text is out of flight: the next one's post goes out now, and this one's
    // bookkeeping (the model's writes, its row going) runs while that post is on its way rather
    // than before it. Its key set is stored above, so the next text finds it.
    const bool leftFlight = messagesQueue_ && messagesQueue_->isInFlight(upload);
    if (leftFlight) {
        messagesQueue_->dequeue(upload);
        fetchUploads();
    }
    emit callbackServerMessageIdRecieved(senderMessageId, serverMessageId);
    if (isOwnChatUpload(*upload)) {
        _MessageStatusV2 status;
        status.senderHash = upload->destination.senderHash;
        status.senderMessageId = senderMessageId;
        status.status = kDeliveredStatus;
        emit callbackMessageStatusesReceivedNotify({status});
    }
    // The model stores the server's time and status first: a kill before the row below goes
    // posts the message again and the service's answer sets the same values, while a kill after
    // it would leave the message at its own creation time among texts at the service's times.
    emit callbackUploadingComplete(qulonglong(senderMessageId), created);
    if (messagesQueue_) {
        messagesQueue_->erase(upload);
        // Taken out above, the in-flight slot may hold the next upload already, which a second
        // dequeue of the same sender message id would clear.
        if (!leftFlight)
            messagesQueue_->dequeue(upload);
    }
    removeUpload(senderMessageId);

    // The text's own post, not an edit of it, is what its preview waits for.
    const auto preview = previewRequestOf(senderMessageId);
    if (upload->attributes.editMessageId == 0 && preview != previewRequests_.end()) {
        preview->serverMessageId = serverMessageId;
        endPreviewRequestWhenAnswered(preview);
    }
}

void MessageSendReceiveHttpApi::postCertificatesMismatch(const std::shared_ptr<PendingUpload> &upload)
{
    const qint64 senderMessageId = upload->attributes.senderMessageId;
    QList<QByteArray> newCertificates;
    const bool taken = messageServiceClient_
        && messageServiceClient_->takeNewCertsBySenderMessageId(senderMessageId, newCertificates);
    if (taken && newCertificates.isEmpty())
        qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "onSendMessageResult"
                                                          << " CertsMismatch, but empty certs...";
    // A certificate the service did not issue gets no entry; none left is no usable answer.
    bool namesNewMember = false;
    newCertificates = chatCertificates(*upload, verifiedServerCertificates(newCertificates, "onSendMessageResult"),
                                       false, "onSendMessageResult", &namesNewMember);
    if (namesNewMember && !upload->certsMismatchReceived) {
        upload->certsMismatchReceived = true;
        refetchGroupCertificates(upload);
        return;
    }
    if (newCertificates.isEmpty()) {
        uploadError(senderMessageId, LogicError);
        return;
    }
    if (upload->certsMismatchReceived) {
        if (errorsReportsApi_)
            reportRepeatedMismatch(*upload, newCertificates);
        uploadError(senderMessageId, LogicError);
        return;
    }
    upload->certsMismatchReceived = true;
    upload->certificatesInfo.setCertificates(newCertificates);
    upload->certificatesInfo.updateNeeded = true;
    // The message stays encrypted under the key and AAD the new header wraps; a set that cannot
    // be reused for that would make the re-encryption draw a new key that no block is under.
    if (!MessageEncryptorTask::prepareNewPublicHeader(upload) || !upload->certificatesInfo.isValid()) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onSendMessageResult"
            << "no usable header for the new certificates, message id:" << senderMessageId;
        uploadError(senderMessageId, LogicError);
        return;
    }
    handToEncryptor(upload, true);
}

void MessageSendReceiveHttpApi::countFailedAttempt(const std::shared_ptr<PendingUpload> &upload)
{
    ++upload->retryCount;
    if (upload->retryCount > kMaxFailedAttempts) {
        uploadError(upload->attributes.senderMessageId, LogicError);
        return;
    }
    holdQueuesAndStartRetryTimer();
}

void MessageSendReceiveHttpApi::reportRepeatedMismatch(const PendingUpload &upload,
                                                       const QList<QByteArray> &newCertificates)
{
    const QByteArray sessionCertificate = accountModel_ ? accountModel_->certificate() : QByteArray();
    const QString text
        = QStringLiteral("Repeated certificate mismatch. Server bug. Further sending attempts do not make sense. ")
        + QStringLiteral("Certs hashes. Own: ") + certificateHashes(ownCertificatesList()) + QStringLiteral("Session: ")
        + QString::number(cityhash::cityHash64(sessionCertificate)) + QStringLiteral("; ") + QStringLiteral("Upload: ")
        + certificateHashes(upload.certificatesInfo.knownCertificates) + QStringLiteral("New: ")
        + certificateHashes(newCertificates);
    errorsReportsApi_->reportUploadError(text, upload.attributes.senderDisplayName,
                                         qulonglong(upload.attributes.senderMessageId), QByteArray(),
                                         upload.attributes.chatId);
}

bool MessageSendReceiveHttpApi::uploadError(qint64 senderMessageId, Result code)
{
    std::shared_ptr<PendingUpload> upload = messagesQueue_ ? messagesQueue_->getUpload(senderMessageId) : nullptr;
    if (upload) {
        messagesQueue_->dequeue(upload);
        messagesQueue_->erase(upload);
    } else if (filesQueue_ && filesQueue_->containsUpload(senderMessageId)) {
        removeUpload(senderMessageId);
    } else {
        return false;
    }
    emit callbackErrorOccurred(OperationType::Upload, qulonglong(senderMessageId), code, QByteArray());
    fetchUploads();
    return true;
}

void MessageSendReceiveHttpApi::removeUpload(qint64 senderMessageId)
{
    if (!filesQueue_)
        return;
    for (const std::shared_ptr<PendingUpload> &upload : filesQueue_->getUploads(senderMessageId)) {
        filesQueue_->erase(upload);
        filesQueue_->dequeue(upload);
    }
}

} // namespace CoreApi::ApiV2
