// The own devices' certificates, the check of every certificate the server hands us, the
// encryptor task's results and the content certificate.

#include "core/api/messages/message_decryptor_task.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/queuemanager.h"
#include "core/api/messages/text_road_log.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/types/account_model_internal_interface.h"

#include <QMetaObject>
#include <QSet>

namespace CoreApi::ApiV2 {

namespace {

using Result = MessageSendReceiverApiInterface::Result;

const QByteArray kPemCertificateMarker = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");

} // namespace

QList<QByteArray> MessageSendReceiveHttpApi::verifiedServerCertificates(const QList<QByteArray> &certificates,
                                                                        const char *context) const
{
    QList<QByteArray> kept;
    if (certificates.isEmpty())
        return kept;
    // A key wrapped for a certificate the service did not issue could be read by whoever made it.
    const SharedX509 root = getCaCertificate();
    for (int i = 0; i < certificates.size(); ++i) {
        zorbel::ossl::X509Ptr certificate;
        if (!tryOpenCertificateFile(certificates.at(i), certificate)) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << context << "certificate" << i << "does not parse, dropped;"
                << "size:" << certificates.at(i).size();
            continue;
        }
        const int error = validateCertificate(certificate.get(), {root.get()}, {});
        if (error != 0) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << context << "certificate does not verify, dropped:"
                << "serial:" << getX509SerialNumber(certificate.get())
                << "subjectKeyId:" << getX509SubjectKeyId(certificate.get()).toHex(':') << "error:" << error;
            continue;
        }
        kept.append(certificates.at(i));
    }
    return kept;
}

namespace {

// The user a certificate is issued to, as the login certificates name it: the common name is the
// login hash in hexadecimal.
QByteArray userOfCertificate(const QByteArray &pem)
{
    const SharedX509 certificate = makeSharedX509(pem);
    return certificate ? QByteArray::fromHex(getX509SubjectCN(certificate.get())) : QByteArray();
}

} // namespace

QList<QByteArray> MessageSendReceiveHttpApi::chatCertificates(const PendingUpload &upload,
                                                              const QList<QByteArray> &certificates, bool groupAnswer,
                                                              const char *context, bool *namesNewMember) const
{
    const bool byMembers = upload.attributes.isGroupChat && upload.destination.receivers.isEmpty();
    QSet<QByteArray> users {upload.destination.senderHash};
    for (const QByteArray &receiver : upload.destination.receivers)
        users.insert(receiver);
    if (byMembers && !groupAnswer) {
        for (const QByteArray &known : upload.certificatesInfo.knownCertificates)
            users.insert(userOfCertificate(known));
    }
    users.remove(QByteArray());
    QList<QByteArray> kept;
    for (const QByteArray &pem : certificates) {
        const QByteArray user = userOfCertificate(pem);
        // A certificate twice would cancel itself out of the set's hash.
        if (kept.contains(pem)) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << context
                << "certificate listed twice, dropped; message id:" << upload.attributes.senderMessageId;
            continue;
        }
        if (namesNewMember && byMembers && !groupAnswer && !user.isEmpty() && !users.contains(user))
            *namesNewMember = true;
        if (user.isEmpty() || (!(byMembers && groupAnswer) && !users.contains(user))) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << context << "certificate of a user not in the chat, dropped:"
                << "user:" << user.toHex() << "message id:" << upload.attributes.senderMessageId;
            continue;
        }
        kept.append(pem);
    }
    return kept;
}

void MessageSendReceiveHttpApi::appendOwnCertificates(const QList<QByteArray> &certificates)
{
    for (const QByteArray &certificate : certificates) {
        if (!certificate.startsWith(kPemCertificateMarker))
            continue;
        if (SharedX509 parsed = makeSharedX509(certificate))
            ownCertificates_.append(std::move(parsed));
    }
}

void MessageSendReceiveHttpApi::onCallbackOwnEncryptionCertsV4Result(qulonglong, qulonglong result,
                                                                     QList<QByteArray> ownEncryptionCerts,
                                                                     bool hashMatches)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onCallbackOwnEncryptionCertsV4Result"
        << "result:" << QString::number(result, 16) << "certificates:" << ownEncryptionCerts.size()
        << "hash matches:" << hashMatches;
    if (result != 0)
        return;
    const QList<QByteArray> received
        = verifiedServerCertificates(ownEncryptionCerts, "onCallbackOwnEncryptionCertsV4Result");
    if (!hashMatches)
        ownCertificates_.clear();
    // This device's certificate comes from the account, not from the server.
    QList<QByteArray> working = received;
    if (accountModel_)
        working.append(accountModel_->certificate());
    const quint64 hash = quint64(CachedCertificatesInfo::calcCertificatesHash(working));
    appendOwnCertificates(working);
    // A change of the own devices discards every chat's key set: the next message of each chat
    // gets a new key wrapped for the devices as they are now.
    if (cachedCertificatesStorage_ && !received.isEmpty()
        && cachedCertificatesStorage_->getOwnCertificatesKnownHash() != hash) {
        cachedCertificatesStorage_->clearAllOutCache();
        cachedCertificatesStorage_->updateOwnCertificatesInfo(hash, working);
    }
    decryptorTask_->setECKeys(getECKeys());
    ownCertsReady_ = true;
    announceReadyIfComplete();
}

bool MessageSendReceiveHttpApi::removedIfStopped(const PendingUpload &upload)
{
    if (upload.state != PendingUpload::Stopped)
        return false;
    // The stop has been reported already; the encryptor's result for it means nothing now.
    removeUpload(upload.attributes.senderMessageId);
    fetchUploads();
    return true;
}

bool MessageSendReceiveHttpApi::takeBackFromEncryptor(Result result, const std::shared_ptr<PendingUpload> &upload,
                                                      Result encryptionFailure)
{
    if (!upload)
        return false;
    if (QueueManager *queue = queueOf(*upload))
        queue->setUploadBusy(upload, false);
    if (removedIfStopped(*upload))
        return false;
    if (result != Result::Success) {
        uploadError(upload->attributes.senderMessageId, result == Result::EncryptionError ? encryptionFailure : result);
        return false;
    }
    return true;
}

void MessageSendReceiveHttpApi::onSplitFileResult(Result result, std::shared_ptr<PendingUpload> upload)
{
    if (upload && result == Result::Success)
        logTextStage("encrypted", upload->attributes.senderMessageId);
    if (takeAheadResult(result, upload))
        return;
    if (!takeBackFromEncryptor(result, upload, Result::EncryptionError))
        return;
    if (isOwnChatUpload(*upload))
        upload->certificatesInfo.ownDevicesOnly = true;
    // Every file of one message goes out under one key and one public header.
    if (filesQueue_) {
        for (const std::shared_ptr<PendingUpload> &sibling :
             filesQueue_->getUploads(upload->attributes.senderMessageId)) {
            if (sibling == upload || sibling->certificatesInfo.isValid())
                continue;
            sibling->certificatesInfo = upload->certificatesInfo;
            sibling->markCertsUpdateNeeded();
        }
    }
    fetchUpload(upload);
}

void MessageSendReceiveHttpApi::onReencryptFinished(Result result, std::shared_ptr<PendingUpload> upload)
{
    // Re-encryption follows a certificate mismatch: a key set that cannot be wrapped for the new
    // devices ends the send like any other failed mismatch.
    if (takeBackFromEncryptor(result, upload, Result::LogicError))
        fetchUpload(upload);
}

void MessageSendReceiveHttpApi::onGetContentCertResult(qulonglong, qulonglong result, QByteArray cert)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onGetContentCertResult" << QStringLiteral("0x%1").arg(result, 0, 16);
    if (result == 0)
        emit callbackContentCertReceived(cert);
}

} // namespace CoreApi::ApiV2
