#include "core/controllers/chatscontroller.h"

#include <QThread>

// Marking messages read, and the uploads and downloads of their content: each is the messages
// model's, which reports progress and states through its signals.

namespace CoreApi {

void ChatsController::setMessageReadStatus(qlonglong messageId, bool readed)
{
    qint64 id = messageId;
    MessageType type = MessageType::Incoming;
    UserMessagesModelInterface::MessagesResult result = messagesModel_->getMessageType(id, type);
    if (result == UserMessagesModelInterface::Done) {
        // The read pointer covers incoming messages only: an own message stands for the last one
        // before it.
        if (type != MessageType::Incoming && type != MessageType::Service
            && !messagesModel_->getIncomingMessageIdBeforeThisMessageId(id))
            return;
        MessageDeliveryStatus status = MessageDeliveryStatus::Delivered;
        result = messagesModel_->getMessageDeliveryStatus(id, status);
        if (result == UserMessagesModelInterface::Done) {
            if ((status == MessageDeliveryStatus::Read && readed)
                || (status == MessageDeliveryStatus::Delivered && !readed))
                return;
            result = UserMessagesModelInterface::MessagesResult(messagesModel_->setMessageReadStatus(id, readed));
            if (result == UserMessagesModelInterface::Done)
                return;
        }
    }
    qCWarning(lcChatsController).noquote()
        << objectName() << "setMessageReadStatus failed, messageId=" << id << ", result=" << int(result);
}

void ChatsController::startContentUploading(qlonglong messageId)
{
    messagesModel_->startContentUploading(messageId);
}

void ChatsController::stopContentUploading(qlonglong messageId)
{
    messagesModel_->stopContentUploading(messageId);
}

void ChatsController::startContentDownloading(qlonglong messageId)
{
    qCDebug(lcChatsController).noquote() << objectName() << "startContentDownloading"
                                         << "current_thread:" << QThread::currentThreadId();
    // -1: the whole content, not one resize.
    messagesModel_->startContentDownloading(messageId, -1);
}

void ChatsController::stopContentDownloading(qlonglong messageId)
{
    qCDebug(lcChatsController).noquote() << objectName() << "stopContentDownloading";
    messagesModel_->stopContentDownloading(messageId);
}

void ChatsController::stopResizeDownloading(qlonglong messageId)
{
    qCDebug(lcChatsController).noquote() << objectName() << "stopResizeDownloading";
    // The model stops every download of the message, its resizes' with it.
    messagesModel_->stopContentDownloading(messageId);
}

} // namespace CoreApi
