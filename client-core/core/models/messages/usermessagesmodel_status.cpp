#include "core/models/messages/usermessagesmodel.h"

// Delivery statuses: written to the storage first, then shown. Read is final.

void UserMessagesModel::setDeliveryStatus(MessagePtr message, CoreApi::MessageDeliveryStatus status)
{
    if (!message || message->deliveryStatus == CoreApi::MessageDeliveryStatus::Read)
        return;
    if (!localMessagesStorage_->updateDeliveryStatus(message->senderMessageId, message->senderHash,
                                                     QDateTime::currentDateTime(), status))
        return;
    message->deliveryStatus = status;
    emit callbackMessageDeliveryStatusChanged(message->chatId, message->id);
    const auto last = lastMessageChats_.constFind(message->id);
    if (last != lastMessageChats_.constEnd())
        emit callbackChatLastMessageStatusChanged(last.value(), message->id);
}
