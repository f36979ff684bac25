/*
 * Posts an encrypted chat message and turns its answer into callbackSendMessageResult. sendMessage
 * builds the record, connects a slot bound to its own request id, posts, and returns without
 * waiting for the answer. When the answer brings certificates, they are stored under the sender's
 * message id before the signal says CertsMismatch, so that the receiver can collect them by that
 * id. Without a client, or when nothing was posted, the signal says Failed at once.
 */
#include "core/network/http/message_service_results.h"
#include "core/network/http/messageserviceclient.h"
#include "core/utils/crypto/cityhash.h"
#include "core/utils/crypto/x509_utils.h"
#include "serialization/smapi/smapi_client.h"
#include "serialization/smapi/smapi_encrypted_message_records.h"

#include <memory>

namespace CoreApi::ApiV2 {

namespace {

using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClient;

// Optional parts stay unset when there is nothing to put in them: the header when it is empty, the
// edit id when it is not positive. The file list is unset only when no files were given; three
// files, one of them without a URL, give a list of two.
Messenger::PostEncryptedChatMessageData_v3 encryptedMessageRecord(qint64 senderMessageId, const FileInfo &info,
                                                                  const QList<FileInfo> &files,
                                                                  const QByteArray &message, const QByteArray &header)
{
    Messenger::PostEncryptedChatMessageData_v3 record;
    record.chatId = info.chatId;
    record.senderMessageId = senderMessageId;
    record.encryptedData = message;
    // The cast keeps the bits of a 64-bit hash but not its sign: 0xffffffffffffffff goes into the
    // record as -1.
    record.certificateListHash = qint64(info.certificateListHash);
    if (!header.isEmpty()) {
        Messenger::EncryptHeaderData_v1 encryptHeader;
        encryptHeader.hash = info.headerHash;
        encryptHeader.data = header;
        record.encryptHeader = encryptHeader;
    }
    if (!files.isEmpty()) {
        // A file that was never uploaded has nothing to fetch: it stays out, and the list may end empty.
        QList<Messenger::FileData_v1> fileList;
        for (const FileInfo &file : files) {
            if (file.downloadUrl.isEmpty())
                continue;
            Messenger::FileData_v1 item;
            item.fileId = file.fileId;
            item.url = file.downloadUrl;
            item.size = file.fileSize;
            fileList.append(item);
        }
        record.fileList = fileList;
    }
    if (info.editMessageId > 0)
        record.editMessageId = info.editMessageId;
    record.mentionList = info.mentionList;
    return record;
}

QByteArray hex64(quint64 value)
{
    // The digits are not padded: 255 becomes 0xff and 0 becomes 0x0.
    return "0x" + QByteArray::number(value, 16);
}

} // namespace

void MessageServiceClient::sendMessage(qint64 senderMessageId, const FileInfo &info, const QList<FileInfo> &files,
                                       const QByteArray &message, const QByteArray &header)
{
    qCDebug(lcMessageServiceClient) << objectName() << "sendMessage"
                                    << "message size:" << message.size() << "header size:" << header.size();
    if (!smapiClient_) {
        emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
        return;
    }
    const Messenger::PostEncryptedChatMessageData_v3 record
        = encryptedMessageRecord(senderMessageId, info, files, message, header);

    // As a child of the client, the context takes a still waiting slot down with it. The id cell
    // is shared because the slot is connected before the post returns the id.
    auto *context = new QObject(this);
    auto ownRequest = std::make_shared<RequestId>(0);
    connect(smapiClient_, &SMAPIClient::postEncryptedChatMessageResponse, context,
            [this, context, ownRequest, senderMessageId,
             info](RequestId requestId, Messenger::Error error,
                   const Messenger::PostEncryptedChatMessageResponseData &response) {
                // Other encrypted messages in flight answer through the same signal, so only the
                // answer with this call's id is taken.
                if (requestId != *ownRequest)
                    return;
                qCDebug(lcMessageServiceClient).noquote()
                    << objectName() << "sendMessage postEncryptedChatMessageResponse:" << error.errorString();
                MessageServiceRequestResult result = messageServiceResultOf(error);
                // An answer that holds a certificate list, even an empty one, is not reported as
                // an upload error; the log call below is made either way.
                if (result == MessageServiceRequestResult::Failed && !response.certificates)
                    reportUploadError(QStringLiteral("sendMessage error string: ")
                                          + QString::fromLatin1(error.errorString().constData()),
                                      info);
                logToFirebaseWhenError(QStringLiteral("sendMessage"), error);
                // A non-empty list replaces the result taken from the error with CertsMismatch; an
                // empty one leaves that result as it is.
                if (response.certificates && !response.certificates->isEmpty()) {
                    quint64 setHash = 0;
                    for (const QByteArray &certificate : *response.certificates) {
                        const quint64 hash = cityhash::cityHash64(certificate);
                        // XOR makes the combined value independent of the certificates' order:
                        // hashes 5 and 3 give 6 either way, while two equal hashes cancel out.
                        // Here it only feeds the debug line below.
                        setHash ^= hash;
                        const SharedX509 parsed = makeSharedX509(QByteArray(certificate.constData()));
                        if (lcMessageServiceClient().isDebugEnabled()) {
                            QDebug debug = QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO,
                                                          lcMessageServiceClient().categoryName())
                                               .debug()
                                               .noquote();
                            debug << objectName()
                                  << "sendMessage postEncryptedChatMessageResponse: zzz new certs serial:";
                            // A certificate that did not parse has no serial number to read, so
                            // its line shows the hash alone.
                            if (parsed)
                                debug << quint64(getX509SerialNumber(parsed.get()));
                            debug << hex64(hash);
                        }
                    }
                    qCDebug(lcMessageServiceClient).noquote()
                        << objectName() << "sendMessage postEncryptedChatMessageResponse:"
                        << "NEW CERTS HASH:" << hex64(setHash);
                    {
                        // The certificates must be in place before the signal, since its receiver
                        // may ask for them at once, and from another thread. The lock ends with
                        // this block: std::mutex cannot be taken twice by one thread, so a
                        // directly connected slot that needs it would block if it were still held.
                        const std::lock_guard<std::mutex> lock(newCertsMutex_);
                        newCertsBySenderMessageId_.insert(senderMessageId, *response.certificates);
                    }
                    result = MessageServiceRequestResult::CertsMismatch;
                }
                // Without a creation time in the answer the signal carries an invalid QDateTime,
                // which differs from the epoch that a value of 0 would give.
                const QDateTime created
                    = response.created ? QDateTime::fromMSecsSinceEpoch(*response.created) : QDateTime();
                emit callbackSendMessageResult(senderMessageId, result, response.messageId.value_or(0), created);
                // This ends the connection, so it is the last step and the slot runs for one
                // answer only.
                delete context;
            });
    *ownRequest = smapiClient_->postCommand("/encrypted_chat_message_v2", record,
                                            &SMAPIClient::postEncryptedChatMessageResponse);
    qCDebug(lcMessageServiceClient).noquote()
        << objectName() << "sendMessage"
        << "chatId" << info.chatId << "senderMessageId" << senderMessageId << "certificateListHash"
        << QByteArray::number(info.certificateListHash, 16) << "header hash" << info.headerHash.toHex();
    // 0 means that nothing was posted: no answer will come to delete the context or emit the
    // result, so both happen here.
    if (*ownRequest == 0) {
        delete context;
        emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
    }
}

} // namespace CoreApi::ApiV2
