#include "core/models/messages/usermessagesmodel.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"

// Forwarding: a message goes out again on the road of its kind, marked forwarded; a file of the
// container goes out as a forwarded file.

namespace {

// The forwarded attribute; forwardFile also passes it where a forwarded message's id goes.
constexpr qint64 kForwarded = 1;

} // namespace

UserMessagesModel::SendResult UserMessagesModel::forwardMessage(qint64 messageId, qint64 chatId)
{
    QByteArray mimeType;
    if (getMessageMimeType(messageId, mimeType) != Done)
        return SendResult::NoMessage;
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return SendResult::NoMessage;
    if (!message->content.contentFileName.isEmpty())
        return sendChatMessageWithContent(chatId, message->text, message->content, messageId, 0);

    MessageDataInternal data;
    data.text = message->text;
    data.textEntities = message->textEntities;
    data.mimeType = mimeType.isNull() ? QString() : QString::fromUtf8(mimeType);
    data.attributes = kForwarded;
    data.replyToMessageId = 0;
    data.sourceMessage = message;
    data.generatePreview = false;
    return sendChatMessageInternal(chatId, data, nullptr);
}

UserMessagesModel::SendResult UserMessagesModel::forwardFile(const QString &path, qint64 chatId)
{
    if (!cryptoContainer_)
        return SendResult::NotStored;
    ContentFileInfo content;
    content.contentFileName = path;
    content.contentFileSize = cryptoContainer_->getFileSize(path).value;
    content.fileMimeType = cryptoContainer_->getFileType(path).value.toUtf8();
    content.thumbnail = cryptoContainer_->getThumbnail(path);
    content.thumbnailId = cryptoContainer_->getThumbnailId(path);
    return sendChatMessageWithContent(chatId, QString(), content, kForwarded, 0);
}
