// The key set of each upload: reused from the chat's cached one while it is fresh, else made anew
// from the receivers' or the group's certificates, asked for once per receiver or group however
// many uploads wait for them.

#include "core/api/messages/message_encryptor_task.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/queuemanager.h"
#include "core/network/connection_helper.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/utils/dcheck.h"

#include <QDateTime>
#include <QMetaObject>

namespace CoreApi::ApiV2 {

namespace {

using Result = MessageSendReceiverApiInterface::Result;

// Leaves the devices information and the own-chat mark as they are.
void resetKeySet(CachedCertificatesInfo &info)
{
    info.chatId = -1;
    info.key.clear();
    info.aad.clear();
    info.encodedPublicHeader.clear();
    info.timeStamp = 0;
    info.setCertificates({});
    info.updateNeeded = false;
}

// A key is used for one calendar day at most, counted in local time.
bool isFresh(const CachedCertificatesInfo &info)
{
    return QDateTime::fromMSecsSinceEpoch(info.timeStamp).addDays(1) >= QDateTime::currentDateTime();
}

// The connection's own failures: the request did not get through or its answer did not come, so
// the server has said nothing about the certificates yet.
bool isTransportFailure(quint64 result)
{
    return result == ClientResultCode::kConnectionLost || result == ClientResultCode::kTimedOut
        || result == ClientResultCode::kStateNotAllowed;
}

// Adds the upload to the receiver's or group's waiting list; true when a request is out already.
// An upload fetched again after a pause joins the request it made before, once.
template<typename Key> bool joinWaiting(QHash<Key, QVector<qint64>> &table, const Key &key, qint64 senderMessageId)
{
    const bool asked = table.contains(key);
    QVector<qint64> &waiting = table[key];
    if (!waiting.contains(senderMessageId))
        waiting.append(senderMessageId);
    return asked;
}

} // namespace

void MessageSendReceiveHttpApi::takeCachedKeySet(PendingUpload &upload) const
{
    CachedCertificatesInfo &info = upload.certificatesInfo;
    if (isOwnChatUpload(upload) || info.isValid() || !cachedCertificatesStorage_)
        return;
    info = cachedCertificatesStorage_->getCachedCertificatesInfoByChatId(upload.attributes.localChatId);
    info.setCertificates(info.knownCertificates);
    const QList<QByteArray> ownList
        = cachedCertificatesStorage_->getCachedCertificatesInfoByChatId(0).knownCertificates;
    // A set whose certificates are the own devices' alone names no receiver.
    const bool namesReceivers
        = (quint64(info.knownCertsHash) ^ quint64(CachedCertificatesInfo::calcCertificatesHash(ownList))) != 0;
    if (!info.isValid() || !isFresh(info) || !namesReceivers)
        resetKeySet(info);
}

bool MessageSendReceiveHttpApi::startUploadEncryption(std::shared_ptr<PendingUpload> upload)
{
    upload->destination.ownCerts = ownCertificates_;
    CachedCertificatesInfo &info = upload->certificatesInfo;
    const bool ownChat = isOwnChatUpload(*upload);
    takeCachedKeySet(*upload);
    encryptorTask_->setStopped(false);
    const auto split = [this, &upload] { handToEncryptor(upload, false); };
    if (info.isValid()) {
        split();
        return true;
    }
    if (!ownChat) {
        getUploadEncryptionCerts(upload);
        return true;
    }
    // The own chat always gets a new key, wrapped for the own devices as they are now.
    resetKeySet(info);
    if (upload->destination.targetDeviceId != 0 && !loadCertForSpecificOwnDevice(upload))
        return true;
    if (ownCertificates_.isEmpty()) {
        uploadError(upload->attributes.senderMessageId, Result::EmptyOwnCertificatesInPrivateChat);
        return true;
    }
    split();
    return true;
}

void MessageSendReceiveHttpApi::getUploadEncryptionCerts(const std::shared_ptr<PendingUpload> &upload)
{
    const qint64 id = upload->attributes.senderMessageId;
    if (!online_) {
        // Nothing would answer: the upload is fetched again once the pause is over.
        qCDebug(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "getUploadEncryptionCerts" << id << "offline, retried after the pause";
        holdQueuesAndStartRetryTimer();
        return;
    }
    const quint64 opaque = quint64(id);
    const quint64 knownHash = quint64(upload->certificatesInfo.knownCertsHash);
    auto *connection = frontendConnection_.get();
    if (upload->attributes.isGroupChat) {
        const qint64 groupId = upload->attributes.chatId;
        if (joinWaiting(uploadsWaitingForGroupCerts_, groupId, id))
            return;
        groupCertsRequests_.insert(opaque, groupId);
        zorbel::invokeMethod(connection, [connection, opaque, groupId, knownHash] {
            connection->sendGetGroupEncryptionCertsV4(opaque, groupId, knownHash);
        });
        return;
    }
    if (upload->destination.receivers.isEmpty()) {
        uploadError(id, Result::LogicError);
        return;
    }
    const QByteArray login = upload->destination.receivers.first();
    if (joinWaiting(uploadsWaitingForCerts_, login, id))
        return;
    certsRequests_.insert(opaque, login);
    zorbel::invokeMethod(connection, [connection, opaque, login, knownHash] {
        connection->sendGetEncryptionCertsV4(opaque, login, knownHash);
    });
}

void MessageSendReceiveHttpApi::refetchGroupCertificates(const std::shared_ptr<PendingUpload> &upload)
{
    qCInfo(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "refetchGroupCertificates"
        << "a mismatch names a user the group's set lacks, asking for its certificates, message id:"
        << upload->attributes.senderMessageId;
    resetKeySet(upload->certificatesInfo);
    if (upload->state.setUnlessStopped(PendingUpload::New))
        getUploadEncryptionCerts(upload);
}

void MessageSendReceiveHttpApi::onCallbackEncryptionCertsV4Result(qulonglong opaque, qulonglong result,
                                                                  QList<QByteArray> certs, int findResult)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onCallbackEncryptionCertsV4Result" << opaque << "result:" << QString::number(result, 16)
        << "findResult:" << findResult << "certificates:" << certs.size();
    // The request with this id is still out and will be answered itself.
    if (result == ClientResultCode::kOpaqueAlreadyWaiting)
        return;
    const auto request = certsRequests_.constFind(opaque);
    if (request == certsRequests_.constEnd())
        return;
    const QByteArray login = request.value();
    certsRequests_.erase(request);
    const QVector<qint64> ids = uploadsWaitingForCerts_.take(login);
    if (ids.isEmpty())
        return;
    processCerts(ids, result, findResult, verifiedServerCertificates(certs, "onCallbackEncryptionCertsV4Result"));
}

void MessageSendReceiveHttpApi::onCallbackGetGroupEncryptionCertsV4Result(qulonglong opaque, qulonglong result,
                                                                          qlonglong groupId, QList<QByteArray> certs,
                                                                          int findResult)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onCallbackGetGroupEncryptionCertsV4Result" << opaque
                                                   << "result:" << QString::number(result, 16) << "group:" << groupId
                                                   << "findResult:" << findResult << "certificates:" << certs.size();
    if (result == ClientResultCode::kOpaqueAlreadyWaiting)
        return;
    const auto request = groupCertsRequests_.constFind(opaque);
    const qint64 askedGroup = request == groupCertsRequests_.constEnd() ? groupId : request.value();
    if (request != groupCertsRequests_.constEnd())
        groupCertsRequests_.erase(request);
    QVector<qint64> ids = uploadsWaitingForGroupCerts_.take(groupId);
    if (ids.isEmpty() && askedGroup != groupId) {
        // A failed request may not name its group; the request's own id does. Certificates of
        // another group than the one asked for are never used.
        ids = uploadsWaitingForGroupCerts_.take(askedGroup);
        if (result == 0) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << "onCallbackGetGroupEncryptionCertsV4Result"
                << "certificates of group" << groupId << "for group" << askedGroup;
            certs.clear();
            findResult = 0;
        }
    }
    if (ids.isEmpty())
        return;
    processCerts(ids, result, findResult,
                 verifiedServerCertificates(certs, "onCallbackGetGroupEncryptionCertsV4Result"));
}

void MessageSendReceiveHttpApi::processCerts(QVector<qint64> senderMessageIds, quint64 result, int findResult,
                                             const QList<QByteArray> &certs)
{
    if (isTransportFailure(result)) {
        // The uploads are put back and ask again after the pause; the server refused nothing.
        qCDebug(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "processCerts"
            << "transport failure" << QString::number(result, 16) << "uploads:" << senderMessageIds.size();
        holdQueuesAndStartRetryTimer();
        return;
    }
    for (const qint64 id : senderMessageIds) {
        const std::shared_ptr<PendingUpload> upload = uploadWaitingForCerts(id);
        if (!upload)
            continue;
        if (result != 0) {
            uploadError(id, getResultFromCertResult(result));
            continue;
        }
        CachedCertificatesInfo &info = upload->certificatesInfo;
        if (findResult == 1) {
            // The server confirmed the set the upload named; one that names no certificate would
            // leave the key wrapped for no receiver.
            if (info.knownCertificates.isEmpty()) {
                uploadError(id, Result::EncryptionError);
                continue;
            }
        } else {
            const QList<QByteArray> chatCerts = chatCertificates(*upload, certs, true, "processCerts");
            if (chatCerts.isEmpty()) {
                uploadError(id, Result::EncryptionError);
                continue;
            }
            resetKeySet(info);
            info.chatId = upload->attributes.localChatId;
            info.setCertificates(chatCerts);
            info.updateNeeded = true;
            for (const QByteArray &pem : chatCerts) {
                const SharedX509 certificate = makeSharedX509(pem);
                qCDebug(lcMessageSendReceiveHttpApi).noquote()
                    << logName() << "processCerts"
                    << " Cert Number:" << getX509SerialNumber(certificate.get())
                    << "Cert subjectKeyId:" << getX509SubjectKeyId(certificate.get()).toHex(':')
                    << QString::number(quint64(CachedCertificatesInfo::calcCertificatesHash({pem})), 16);
            }
            qCDebug(lcMessageSendReceiveHttpApi).noquote()
                << logName() << "processCerts"
                << " Certs XORED Hash:" << QString::number(quint64(info.knownCertsHash), 16);
        }
        if (upload->state != PendingUpload::New) {
            DCHECK(false) << "Invalid uploading message state";
            continue;
        }
        handToEncryptor(upload, false);
    }
}

void MessageSendReceiveHttpApi::handToEncryptor(const std::shared_ptr<PendingUpload> &upload, bool reencryption)
{
    QueueManager *queue = queueOf(*upload);
    const bool inFlight = queue && queue->setUploadBusy(upload, true);
    auto *encryptor = encryptorTask_.get();
    if (reencryption) {
        if (!inFlight) {
            // A pause put it back: its next fetch encrypts it afresh under the key and header of
            // the new set, and posts it once.
            upload->state.setUnlessStopped(PendingUpload::New);
            return;
        }
        // Files "0" and "1" must follow the new public header before the upload is posted again.
        zorbel::invokeMethod(encryptor, [encryptor, upload] { encryptor->reencryptFileBlocks(upload); });
        return;
    }
    if (!inFlight) {
        qCInfo(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "handToEncryptor"
            << "upload held back by a retry pause, message id:" << upload->attributes.senderMessageId;
        return;
    }
    putAnsweredPreviewIn(*upload);
    zorbel::invokeMethod(encryptor, [encryptor, upload] { encryptor->splitFileIntoBlocks(upload); });
}

MessageSendReceiverApiInterface::Result MessageSendReceiveHttpApi::getResultFromCertResult(quint64 result)
{
    if (result == 0)
        return Result::Success;
    if (isTransportFailure(result))
        return Result::NetworkError;
    return Result::EncryptionError;
}

std::shared_ptr<PendingUpload> MessageSendReceiveHttpApi::uploadWaitingForCerts(qint64 senderMessageId) const
{
    if (messagesQueue_) {
        if (std::shared_ptr<PendingUpload> upload = messagesQueue_->getUpload(senderMessageId))
            return upload;
    }
    if (!filesQueue_)
        return nullptr;
    // The files of one message share its id; only the first fetched asks, the others get its set.
    const QList<std::shared_ptr<PendingUpload>> files = filesQueue_->getUploads(senderMessageId);
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        if ((*it)->state == PendingUpload::New && !(*it)->certificatesInfo.isValid())
            return *it;
    }
    return files.isEmpty() ? nullptr : files.first();
}

bool MessageSendReceiveHttpApi::isOwnChatUpload(const PendingUpload &upload)
{
    return !upload.attributes.isGroupChat && upload.destination.receivers.size() == 1
        && upload.destination.receivers.first() == upload.destination.senderHash;
}

void MessageSendReceiveHttpApi::dropCertificateWaits(bool retryTheirUploads)
{
    const bool waited = !uploadsWaitingForCerts_.isEmpty() || !uploadsWaitingForGroupCerts_.isEmpty();
    certsRequests_.clear();
    groupCertsRequests_.clear();
    uploadsWaitingForCerts_.clear();
    uploadsWaitingForGroupCerts_.clear();
    if (waited && retryTheirUploads)
        holdQueuesAndStartRetryTimer();
}

bool MessageSendReceiveHttpApi::loadCertForSpecificOwnDevice(std::shared_ptr<PendingUpload> &upload)
{
    const quint64 deviceId = quint64(upload->destination.targetDeviceId);
    if (deviceId == 0)
        return false;
    SharedX509 certificate = getX509certificateByDeviceId(upload->destination.ownCerts, deviceId);
    if (!certificate) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "loadCertForSpecificOwnDevice"
            << "no certificate for device" << QString::number(deviceId, 16);
        uploadError(upload->attributes.senderMessageId, Result::ReceiverDeviceError);
        return false;
    }
    upload->destination.ownCerts = {certificate};
    return true;
}

SharedX509 MessageSendReceiveHttpApi::getX509certificateByDeviceId(QList<SharedX509> certificates, quint64 deviceId)
{
    for (const SharedX509 &certificate : certificates) {
        if (certificate && getDeviceIdFromX509(certificate.get()) == deviceId)
            return certificate;
    }
    return nullptr;
}

} // namespace CoreApi::ApiV2
