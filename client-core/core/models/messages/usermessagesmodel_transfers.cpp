#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_data_codec.h"
#include "core/models/messages/message_mime_type_names.h"

#include <QHostAddress>

// Starting and stopping the transfer of a message's content, and the progress the send and receive
// service reports. The service owns the transfers; the model keeps the record's states and
// progress and announces each change. Uploads are started and stopped on the service's thread,
// downloads by direct calls.

namespace {

using State = CoreApi::MessageContentState;

const QString kResizesSubdirectory = QStringLiteral("/.resizes");
// The resize number that names the main content.
constexpr qint8 kMainContent = -1;

enum ResizeDownloadResult : int {
    Started = 0,
    NoMessage = 1,
    NotAnImage = 5,
    NoSuchResize = 8,
};

} // namespace

// A new upload of a stored outgoing message, from what its record holds.
void UserMessagesModel::startContentUploading(qint64 messageId)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return;
    message->progress = 0;

    const UploadRoute route = uploadRoute(message->chatId);
    CoreApi::ApiV2::MessageUploadAttributes attributes;
    attributes.fileName = messagedata::plainFileName(message->content.contentFileName).toUtf8();
    attributes.mimeType = message->content.fileMimeType;
    attributes.thumbnail = message->content.thumbnail;
    attributes.senderDisplayName = route.senderDisplayName;
    attributes.content = message->text.toUtf8();
    attributes.senderMessageId = message->senderMessageId;
    attributes.chatId = route.chatIdOnServer;
    attributes.isGroupChat = route.isGroupChat;
    attributes.localChatId = message->chatId;
    CoreApi::ApiV2::MessageDestinationInfo destination;
    destination.senderHash = contactIdHashConverter_->getMyHash();
    destination.receivers = route.receivers;

    // The storage learns the final status from the upload's result.
    message->deliveryStatus = CoreApi::MessageDeliveryStatus::Uploading;
    emit callbackMessageDeliveryStatusChanged(message->chatId, message->id);
    setContentState(message, State::Uploading);

    Api *api = messageSendReceiverApi_.get();
    const QString path = message->content.contentFileName;
    zorbel::invokeMethod(api, [api, attributes, destination, path] {
        api->requestSendFileMessage(attributes, destination, path, false);
    });
}

// The error shows at once; the service's stopped result then writes it and offers the upload again.
void UserMessagesModel::stopContentUploading(qint64 messageId)
{
    qCDebug(lcUserMessagesModel).noquote() << logName() << "stopContentUploading";
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return;
    message->deliveryStatus = CoreApi::MessageDeliveryStatus::Error;
    emit callbackMessageDeliveryStatusChanged(message->chatId, message->id);
    Api *api = messageSendReceiverApi_.get();
    const quint64 senderMessageId = quint64(message->senderMessageId);
    zorbel::invokeMethod(api, [api, senderMessageId] { api->requestStopUploadOperation(senderMessageId); });
}

// An image's main content is its last resize, the full-size one. A resize number the list does
// not hold, or one the service's signed 8-bit number cannot carry, starts nothing.
void UserMessagesModel::startContentDownloading(qint64 messageId, int resizeNumber)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return;
    QList<ResizeInfoInternal> &resizes = message->content.resizes;
    const bool mainContent = resizeNumber < 0;
    int index = resizeNumber;
    if (mainContent)
        index = resizes.isEmpty() ? kMainContent : resizes.size() - 1;
    if (index >= resizes.size() || index > std::numeric_limits<qint8>::max()) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << "startContentDownloading"
                                                 << "no resize" << resizeNumber << "of message" << messageId;
        return;
    }

    const auto chatInfo = chatInfo_.get();
    CoreApi::ApiV2::MessageMetaInfo request;
    request.serverMessageId = qint64(message->storageFileId);
    request.downloadId = qint64(message->storageFileName);
    request.fileSize = qint64(message->encryptedFileSize);
    request.storageDevId = qint64(message->storageDevId);
    request.senderMessageId = message->senderMessageId;
    request.chatId = chatInfo ? chatInfo->getChatIdOnServer(message->chatId) : 0;
    request.senderDevHash = qint64(message->senderDevHash);
    request.partNumber = qint16(message->blocksCount);
    request.senderHash = message->senderHash;
    request.storageAddr = QHostAddress(message->storageAddr);
    request.metaReserved = message->chatId;

    if (index < 0) {
        QString url;
        localMessagesStorage_->getMessageDownloadUrl(url, messageId);
        request.downloadUrl = url;
        request.resizeNumber = kMainContent;
    } else {
        ResizeInfoInternal &resize = resizes[index];
        request.downloadUrl = QString::fromUtf8(resize.downloadUrl);
        request.extraText1 = kResizesSubdirectory;
        request.extraText2 = messagedata::plainFileName(resize.path);
        request.resizeNumber = qint8(index);
        resize.state = int(CoreApi::MessageResizeState::Downloading);
        emit callbackMessageResizeStateChanged(message->chatId, message->id, qint8(index));
    }
    if (mainContent) {
        message->contentState = State::Downloading;
        emit callbackMessageContentStateChanged(message->chatId, message->id);
    }
    messageSendReceiverApi_->requestReceiveFullMessage(request);
}

int UserMessagesModel::startResizeDownloading(qint64 messageId, int resizeNumber)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    if (message->content.fileMimeType != kImageMessage)
        return NotAnImage;
    if (resizeNumber >= message->content.resizes.size())
        return NoSuchResize;
    startContentDownloading(messageId, resizeNumber);
    return Started;
}

void UserMessagesModel::stopContentDownloading(qint64 messageId)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return;
    const qint8 resizeNumber = qint8(message->content.resizes.size() - 1);
    messageSendReceiverApi_->requestStopDownloadOperation(message->storageFileName, resizeNumber,
                                                          quint64(message->senderMessageId));
    setContentState(message, State::AvailableForDownload);
}

void UserMessagesModel::onUploaderProgressChanged(qulonglong senderMessageId, uchar percents)
{
    const MessagePtr message
        = getMessageBySenderMessageId(contactIdHashConverter_->getMyHash(), qint64(senderMessageId));
    if (!message)
        return;
    message->progress = percents;
    if (message->contentState != State::Uploading)
        setContentState(message, State::Uploading);
    emit callbackMessageContentProgressChanged(message->chatId, message->id);
}

// The last resize of an image is also its main content. Progress for a resize the message does
// not have is dropped.
void UserMessagesModel::onDownloaderProgressChanged(qulonglong senderMessageId, uchar percents,
                                                    const QByteArray &senderHash, qint8 resizeNumber)
{
    const MessagePtr message = getMessageBySenderMessageId(senderHash, qint64(senderMessageId));
    if (!message)
        return;
    QList<ResizeInfoInternal> &resizes = message->content.resizes;
    if (resizeNumber < 0 || resizeNumber == resizes.size() - 1) {
        message->progress = percents;
        if (message->contentState != State::Downloading) {
            message->contentState = State::Downloading;
            emit callbackMessageContentStateChanged(message->chatId, message->id);
        }
        emit callbackMessageContentProgressChanged(message->chatId, message->id);
        if (resizeNumber < 0)
            return;
    }
    if (resizeNumber >= resizes.size())
        return;
    ResizeInfoInternal &resize = resizes[resizeNumber];
    // The size comes from the sender: unsigned arithmetic keeps an absurd one from overflowing.
    resize.fileSize = qint64(quint64(resize.downloadSize) * percents / 100);
    emit callbackMessageResizeProgressChanged(message->chatId, message->id, resizeNumber);
}
