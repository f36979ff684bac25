// Sending: the three requests, fetching the queues and handing each upload on to encryption,
// preparing or posting.

#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/queuemanager.h"
#include "core/api/messages/storage_batch.h"
#include "core/api/messages/text_road_log.h"
#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/dcheck.h"
#include "core/utils/text/text_entity_utils.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>

namespace CoreApi::ApiV2 {

namespace {

// The type is text up to its first zero byte, as the queues read it.
QString contentTypeOf(const PendingUpload &upload)
{
    return QString::fromUtf8(upload.attributes.mimeType.constData());
}

bool isServiceMessage(const PendingUpload &upload)
{
    return upload.attributes.mimeType.contains("service");
}

} // namespace

void MessageSendReceiveHttpApi::requestSendMessage(const MessageUploadAttributes &attributes,
                                                   const MessageDestinationInfo &destination, bool priority)
{
    DCHECK(messagesQueue_) << "Uninitialized queue";
    DCHECK(!attributes.content.isEmpty()) << "Message with empty text";
    auto upload = PendingUpload::fromAttributes(attributes, destination, uploadsPath_, 0);
    // A service message is never encrypted: its inline body is all there is to post.
    if (isServiceMessage(*upload)) {
        createInlineMessage(upload);
        upload->state = PendingUpload::Encrypted;
    }
    enqueueRequested(messagesQueue_.get(), upload, priority);
    addMessageSentAnalyticsEvent(
        upload, attributes.mimeType.contains("text") ? QStringLiteral("Text") : QStringLiteral("Other"));
}

void MessageSendReceiveHttpApi::requestSendFileMessage(const MessageUploadAttributes &attributes,
                                                       const MessageDestinationInfo &destination,
                                                       const QString &filePath, bool priority)
{
    DCHECK(filesQueue_) << "Uninitialized queue";
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "requestSendFileMessage";
    auto upload = PendingUpload::fromAttributes(attributes, destination, uploadsPath_, 0);
    upload->filePath = filePath;
    enqueueRequested(filesQueue_.get(), upload, priority);
    addMessageSentAnalyticsEvent(
        upload, attributes.mimeType.contains("image") ? QStringLiteral("Image") : QStringLiteral("File"));
}

void MessageSendReceiveHttpApi::enqueueRequested(QueueManager *queue, const std::shared_ptr<PendingUpload> &upload,
                                                 bool priority)
{
    upload->priority = priority;
    if (!queue) {
        keepForRestore(upload);
        return;
    }
    queue->save(upload);
    queue->enqueue(upload);
    logTextStage("made", upload->attributes.senderMessageId);
    if (priority)
        priorityUploadIds_.append(upload->attributes.senderMessageId);
    fetchUploads();
}

void MessageSendReceiveHttpApi::keepForRestore(const std::shared_ptr<PendingUpload> &upload)
{
    if (!cachedRequestsStorage_ || !cachedRequestsStorage_->isInitialized()) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName()
            << "upload requested without queues or storage, dropped, message id:" << upload->attributes.senderMessageId;
        return;
    }
    // The row alone: the queues' next restore takes it in its turn, behind what was queued before.
    QueueManager(cachedRequestsStorage_, nullptr, QueueManager::MessageQueue).save(upload);
    qCInfo(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "upload requested before the queues were restored, kept for them, message id:"
        << upload->attributes.senderMessageId;
}

void MessageSendReceiveHttpApi::requestSendImageMessage(const MessageUploadAttributes &attributes,
                                                        const MessageDestinationInfo &destination,
                                                        const QList<QString> &resizePaths, const QString &filePath,
                                                        qint64 resizeMask)
{
    // The messages model passes the images' paths, the message's file name and the total size of
    // all images, which the progress of each file is counted against.
    const QList<QString> &imagePaths = resizePaths;
    const QByteArray fileName = filePath.toUtf8();
    const qint64 totalSize = resizeMask;
    DCHECK(filesQueue_) << "Uninitialized queue";
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "requestSendImageMessage";
    for (int index = 0; index < imagePaths.size(); ++index) {
        // One blocks directory per image, all under the message's sender message id.
        auto upload = PendingUpload::fromAttributes(attributes, destination, uploadsPath_, index);
        upload->filePath = imagePaths.at(index);
        upload->messageFilesSize = totalSize;
        upload->attributes.fileName = fileName;
        if (!filesQueue_) {
            keepForRestore(upload);
            continue;
        }
        filesQueue_->save(upload);
        filesQueue_->enqueue(upload);
    }
    fetchUploads();
}

bool MessageSendReceiveHttpApi::getQueuedUploadIds(QSet<qint64> &ids)
{
    if (!uploadsRestored_ || !messagesQueue_ || !filesQueue_)
        return false;
    ids = messagesQueue_->uploadIds() + filesQueue_->uploadIds();
    return true;
}

void MessageSendReceiveHttpApi::removeAllScheduledMessagesByChatId(qint64 localChatId)
{
    if (messagesQueue_)
        messagesQueue_->removeAllElementsByChatId(localChatId);
    if (filesQueue_)
        filesQueue_->removeAllElementsByChatId(localChatId);
}

QString MessageSendReceiveHttpApi::getAnalyticsChatType(const std::shared_ptr<PendingUpload> &upload) const
{
    if (upload->attributes.isGroupChat)
        return upload->attributes.secretChat ? QStringLiteral("Group Secret") : QStringLiteral("Group Comments");
    return isOwnChatUpload(*upload) ? QStringLiteral("Saved Messages") : QStringLiteral("Single Secret");
}

void MessageSendReceiveHttpApi::addMessageSentAnalyticsEvent(const std::shared_ptr<PendingUpload> &upload,
                                                             const QString &messageType)
{
    if (!serviceInfoApi_)
        return;
    const QString eventProperties
        = QStringLiteral(R"({"Message Type": "%1", "Chat Type": "%2"})").arg(messageType, getAnalyticsChatType(upload));
    const QString userProperties
        = QStringLiteral(R"({"$add":{"Messages Sent Total":1, "Messages Sent %1":1}})").arg(messageType);
    serviceInfoApi_->addAnalyticsEvent(AnalyticsEventType::MessageSent, eventProperties, userProperties);
}

QueueManager *MessageSendReceiveHttpApi::queueOf(const PendingUpload &upload) const
{
    return haveContent(contentTypeOf(upload)) ? filesQueue_.get() : messagesQueue_.get();
}

std::shared_ptr<PendingUpload> MessageSendReceiveHttpApi::queuedUpload(qint64 senderMessageId) const
{
    if (std::shared_ptr<PendingUpload> upload = messagesQueue_ ? messagesQueue_->getUpload(senderMessageId) : nullptr)
        return upload;
    // A message of several files is posted by the file added first, which the queue lists last.
    const QList<std::shared_ptr<PendingUpload>> files
        = filesQueue_ ? filesQueue_->getUploads(senderMessageId) : QList<std::shared_ptr<PendingUpload>>();
    return files.isEmpty() ? nullptr : files.last();
}

QList<QByteArray> MessageSendReceiveHttpApi::ownCertificatesList() const
{
    if (!cachedCertificatesStorage_)
        return {};
    return cachedCertificatesStorage_->getCachedCertificatesInfoByChatId(0).knownCertificates;
}

void MessageSendReceiveHttpApi::fetchUploads()
{
    if (!isReady() || !online_ || !messagesQueue_ || !filesQueue_)
        return;
    if (stateDispatcher_) {
        stateDispatcher_->setSendingFilesState(filesQueue_->isFetchingUpload());
        stateDispatcher_->setSendingMessagesState(messagesQueue_->isFetchingUpload());
    }
    // Priority uploads go out one at a time, in request order, and hold back every other upload:
    // an id stays at the front for as long as its upload is queued.
    while (!priorityUploadIds_.isEmpty()) {
        if (!messagesQueue_->canFetchUploads() || !filesQueue_->canFetchUploads())
            return;
        const qint64 senderMessageId = priorityUploadIds_.first();
        std::shared_ptr<PendingUpload> upload = messagesQueue_->fetchUpload(senderMessageId);
        if (!upload)
            upload = filesQueue_->fetchUpload(senderMessageId);
        if (upload) {
            fetchUpload(upload);
            return;
        }
        priorityUploadIds_.removeFirst();
    }
    // Once the last priority upload has ended the others follow at once rather than at the next
    // request or retry.
    if (messagesQueue_->canFetchUploads())
        fetchUpload(messagesQueue_->fetchUpload());
    if (filesQueue_->canFetchUploads())
        fetchUpload(filesQueue_->fetchUpload());
    encryptAhead();
}

void MessageSendReceiveHttpApi::fetchUpload(const std::shared_ptr<PendingUpload> &upload)
{
    if (!upload)
        return;
    askPreviewOnce(upload);
    if (!upload->attributes.secretChat) {
        sendChatNonSecretMessage(upload);
        return;
    }
    // Its encryption ahead is still running, or its result is still on the way: the result carries
    // it on. The encryptor marks the upload encrypted on its own thread before that result is
    // queued here, so a state read as encrypted does not make the blocks this thread's to post;
    // posted now, it would be posted again by the result. Nor is its row saved now: the encryptor
    // writes the upload's sizes, hash and block count on its own thread meanwhile, and the result's
    // turn saves the row with them.
    if (isEncryptingAhead(*upload)) {
        if (QueueManager *queue = queueOf(*upload))
            queue->setUploadBusy(upload, true);
        return;
    }
    // The row saved again waits for the next commit (at the latest the deferral window): what a
    // kill takes back is the row as it was before, and a restart already meets that: the upload
    // comes back as it was saved and is posted again under its sender message id, as after a kill
    // between a post and its answer. A commit of its own would hold this thread for its syncs
    // while texts are written one by one, each behind the last one's post.
    const StorageBatch batch(cachedRequestsStorage_.get(), StorageBatch::Commit::Deferred);
    if (QueueManager *queue = queueOf(*upload))
        queue->save(upload);
    // A restored upload comes back as new: a service message gets its inline body again, so it is
    // posted as such and never encrypted as a chat message.
    if (upload->state == PendingUpload::New && isServiceMessage(*upload)) {
        createInlineMessage(upload);
        upload->state = PendingUpload::Encrypted;
    }
    switch (upload->state.load()) {
    case PendingUpload::New:
        startUploadEncryption(upload);
        break;
    case PendingUpload::Encrypted:
    case PendingUpload::UploadPrepared:
        send(upload);
        break;
    case PendingUpload::Stopped:
        // The step that stopped it removes it.
        break;
    }
}

void MessageSendReceiveHttpApi::send(std::shared_ptr<PendingUpload> upload)
{
    if (!upload || !messageServiceClient_)
        return;
    const qint64 senderMessageId = upload->attributes.senderMessageId;
    const QList<QByteArray> ownList = ownCertificatesList();
    FileInfo info = upload->getFileInfo(ownList);
    info.certificateListHash = quint64(upload->certificatesInfo.knownCertsHash);
    MessageServiceClientInterface *client = messageServiceClient_.get();

    if (haveContent(contentTypeOf(*upload)) && upload->uploadUrl.isEmpty()) {
        auto file = std::make_shared<QFile>(upload->blocksPath + QStringLiteral("/2"));
        if (!file->open(QIODevice::ReadOnly)) {
            qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "send"
                                                              << "Unable to open file";
            onSendFileResult(senderMessageId, MessageServiceRequestResult::Failed);
            return;
        }
        upload->file = file;
        const QByteArray hash = upload->fileHash;
        const qint64 size = file->size();
        zorbel::invokeMethod(client, [client, senderMessageId, hash, size] {
            client->sendPrepareFileUploadData(senderMessageId, hash, size);
        });
        return;
    }

    if (!upload->inlineMessage.isEmpty()) {
        const QByteArray body = upload->inlineMessage;
        postGoesOut(upload);
        zorbel::invokeMethod(
            client, [client, senderMessageId, info, body] { client->sendServiceMessage(senderMessageId, info, body); });
        return;
    }

    QFile bodyFile(upload->blocksPath + QStringLiteral("/1"));
    if (!bodyFile.open(QIODevice::ReadOnly)) {
        // The blocks went away under the upload (a cleaned directory, a crash before the split
        // reached the disk): it is encrypted afresh after the pause, as a failed attempt.
        qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "send"
                                                          << "Unable to open file" << bodyFile.fileName();
        upload->state = PendingUpload::New;
        upload->file.reset();
        upload->uploadUrl.clear();
        upload->downloadUrl.clear();
        upload->fileId.clear();
        countFailedAttempt(upload);
        fetchUploads();
        return;
    }
    const QByteArray body = bodyFile.readAll();
    QList<FileInfo> files;
    if (filesQueue_) {
        // The receiver pairs the n-th file with the n-th image of the message's description, so
        // the files go in the order they were queued, which their rows keep across restarts; the
        // queue itself lists the latest first, and a finished upload moves to its back.
        QList<std::shared_ptr<PendingUpload>> uploads = filesQueue_->getUploads(senderMessageId);
        std::stable_sort(uploads.begin(), uploads.end(),
                         [](const std::shared_ptr<PendingUpload> &a, const std::shared_ptr<PendingUpload> &b) {
                             return a->queueOrder() < b->queueOrder();
                         });
        for (const std::shared_ptr<PendingUpload> &file : qAsConst(uploads))
            files.append(file->getFileInfo(ownList));
    }
    // The header goes out only with the first message under a key set, and always to the own
    // chat, whose key is new each time.
    const QByteArray header = upload->certificatesInfo.updateNeeded || isOwnChatUpload(*upload)
        ? upload->certificatesInfo.encodedPublicHeader
        : QByteArray();
    logTextStage("posted", senderMessageId);
    postGoesOut(upload);
    zorbel::invokeMethod(client, [client, senderMessageId, info, files, body, header] {
        client->sendMessage(senderMessageId, info, files, body, header);
    });
}

void MessageSendReceiveHttpApi::sendChatNonSecretMessage(const std::shared_ptr<PendingUpload> &upload)
{
    if (!messageServiceClient_)
        return;
    putAnsweredPreviewIn(*upload);
    createInlineMessage(upload);
    QList<QByteArray> certificates = ownCertificatesList();
    if (accountModel_)
        certificates.append(accountModel_->certificate());
    const qint64 senderMessageId = upload->attributes.senderMessageId;
    const FileInfo info = upload->getFileInfo(certificates);
    const QByteArray body = upload->inlineMessage;
    MessageServiceClientInterface *client = messageServiceClient_.get();
    postGoesOut(upload);
    zorbel::invokeMethod(
        client, [client, senderMessageId, info, body] { client->sendNonSecretMessage(senderMessageId, info, body); });
}

void MessageSendReceiveHttpApi::postGoesOut(const std::shared_ptr<PendingUpload> &upload)
{
    unansweredPosts_.insert(upload->attributes.senderMessageId);
    if (QueueManager *queue = queueOf(*upload))
        queue->setUploadBusy(upload, true);
}

void MessageSendReceiveHttpApi::createInlineMessage(const std::shared_ptr<PendingUpload> &upload)
{
    upload->inlineMessage = writeInlineMessage(*upload);
}

} // namespace CoreApi::ApiV2
