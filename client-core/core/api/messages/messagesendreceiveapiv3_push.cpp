// Messages that arrive outside the notification road: pushes and edits.

#include "core/api/messages/messagesendreceiveapiv3.h"

#include "core/api/messages/header_processor.h"
#include "core/api/messages/push_payload.h"
#include "core/api/messages/queuemanager.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/types/errors_reports_api_interface.h"

namespace CoreApi::ApiV2 {

// Handles message bytes that do not come by a notification. An edit in clear is emitted at once,
// while an encrypted one becomes a download item whose decryption result emits the same
// callbackMessageEdited later. A push uses neither queue nor network: it is decrypted on the spot
// with a public header already stored, and the result goes into the caller's struct.
void MessageSendReceiveHttpApi::processMessageEditedRawData(qint64 chatId, const QByteArray &rawData)
{
    std::shared_ptr<GetMessagesResultData> record;
    if (!messageServiceClient_ || !messageServiceClient_->getMessageDataFromRawData(chatId, rawData, &record)
        || !record) {
        if (errorsReportsApi_) {
            auto *reports = errorsReportsApi_.get();
            const QString text = QStringLiteral("processMessageEditedRawData serialize error, chatId: ")
                + QString::number(chatId) + QStringLiteral(" messageData: ") + QString::fromLatin1(rawData.toBase64());
            zorbel::invokeMethod(reports, [reports, text, chatId] {
                reports->reportDownloadError(text, QByteArray(), 0, QByteArray(), chatId, 0, 0);
            });
        }
        qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "processMessageEditedRawData"
                                                          << "unable to getMessageDataFromRawData";
        return;
    }
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "processMessageEditedRawData" << (record->encrypted ? "true" : "false") << record->chatId
        << record->senderId.toHex() << record->senderMessageId << record->messageId;

    // A record in clear needs no header and no decryption, so it skips the queue; if no message
    // can be built from it, no signal is sent.
    if (!record->encrypted) {
        if (auto message = getDownloadedMessageFromGetMessagesResultData(record))
            emit callbackMessageEdited(message);
        return;
    }
    if (unusableMessageData(true, record->message)) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "processMessageEditedRawData"
                                                         << "unusable message data, chat:" << chatId;
        return;
    }
    auto item = getPendingDownloadFromGetMessagesResultData(record);
    // In onProcessDownloadedMessageResult origin 4 selects callbackMessageEdited instead of the
    // received signal. Only origin 1 waits for messagesStored, so an edit's row is erased as soon
    // as its decryption is answered.
    item->origin = 4;
    if (messagesQueue_)
        messagesQueue_->enqueue(item);
    // The item may not start now: fetchDownloads returns early until the client is ready, and a
    // later call picks it up.
    fetchDownloads();
}

// On false, out is left untouched, since it is filled only after the last check.
bool MessageSendReceiveHttpApi::processPushMessage(const QByteArray &payload, PushMessageDecrypted &out)
{
    PushPayload push;
    if (!PushPayload::read(payload, &push)) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "processPushMessage"
                                                         << "payload does not read, size:" << payload.size();
        return false;
    }
    // The message starts with its 32-byte header hash, which is the lookup key.
    const CachedPublicHeaderInfo info = cachedCertificatesStorage_
        ? cachedCertificatesStorage_->getPublicHeaderInfoByHeaderHash(push.encryptedMessage.left(32))
        : CachedPublicHeaderInfo();
    // Unlike fetchDownloads, which calls requestHeader on a miss, this path asks for nothing and
    // drops the push.
    if (!info.isUsable()) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "processPushMessage"
                                                       << "public header not found, push message ignored";
        return false;
    }
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "processPushMessage"
                                                   << "public header found, processing push message";
    MessageDownloadAttributes attributes;
    // Kept apart from the return value: a push can return true with this set, so callers must also
    // read decryptionFlag.
    bool broken = false;
    if (!HeaderProcessor::decryptPushMessage(push.encryptedMessage, push.truncated, info, attributes, &broken))
        return false;
    out.pushData = push.pushData;
    out.pushValue = push.pushValue;
    out.mimeType = attributes.mimeType;
    out.thumbnail = attributes.thumbnail;
    out.content = attributes.content;
    out.messageAttributes = attributes.messageAttributes;
    out.decryptionFlag = broken;
    return true;
}

} // namespace CoreApi::ApiV2
