#include "fake_messages_chats_manager.h"

#include <QMutexLocker>

#include <utility>

namespace {

using CoreApi::APIResult;

template<typename Value> CoreApi::ApiValueResult<Value> ok(Value value)
{
    return {APIResult::Ok, std::move(value)};
}

} // namespace

FakeMessagesChatsManager::MessageRow FakeMessagesChatsManager::text(qint64 messageId, qint64 chatId,
                                                                    const QString &text, qint64 replyId)
{
    MessageRow row;
    row.info.messageId = messageId;
    row.info.chatId = chatId;
    row.info.contactId = 50;
    row.info.replyId = replyId;
    row.info.text = text;
    row.info.dateTime = QDateTime::fromSecsSinceEpoch(1700000000 + messageId, Qt::UTC);
    row.info.type = int(CoreApi::MessageType::Incoming);
    row.info.messageMimeType = int(CoreApi::MessageMimeType::TextMessage);
    row.info.deliveryStatus = int(CoreApi::MessageDeliveryStatus::Delivered);
    return row;
}

FakeMessagesChatsManager::MessageRow FakeMessagesChatsManager::file(qint64 messageId, qint64 chatId,
                                                                    CoreApi::MessageMimeType mime, const QString &path,
                                                                    qint64 size, CoreApi::MessageContentState state)
{
    MessageRow row = text(messageId, chatId, QString());
    row.info.messageMimeType = int(mime);
    row.info.contentFileName = path;
    row.info.contentFileSize = quint64(size);
    row.info.contentState = int(state);
    return row;
}

void FakeMessagesChatsManager::setMessage(const MessageRow &row)
{
    const QMutexLocker locker(&messagesLock_);
    messages_.insert(row.info.messageId, row);
}

void FakeMessagesChatsManager::removeMessage(qint64 messageId)
{
    const QMutexLocker locker(&messagesLock_);
    messages_.remove(messageId);
}

void FakeMessagesChatsManager::setChatMessages(qint64 chatId, const QList<qint64> &ids)
{
    const QMutexLocker locker(&messagesLock_);
    chatMessages_.insert(chatId, ids);
}

void FakeMessagesChatsManager::setUnreadAnchor(qint64 chatId, qint64 messageId)
{
    const QMutexLocker locker(&messagesLock_);
    unreadAnchors_.insert(chatId, messageId);
}

void FakeMessagesChatsManager::setNewDeviceInfo(qint64 messageId, const CoreApi::MessageNewDeviceInfoResult &info)
{
    const QMutexLocker locker(&messagesLock_);
    newDeviceInfos_.insert(messageId, info);
}

CoreApi::MessageNewDeviceInfoResult FakeMessagesChatsManager::getMessageNewDeviceInfo(qlonglong messageId)
{
    record(QStringLiteral("getMessageNewDeviceInfo"), {messageId});
    const QMutexLocker locker(&messagesLock_);
    return newDeviceInfos_.value(messageId);
}

bool FakeMessagesChatsManager::find(qint64 messageId, MessageRow *row) const
{
    const QMutexLocker locker(&messagesLock_);
    const auto found = messages_.constFind(messageId);
    if (found == messages_.constEnd())
        return false;
    *row = *found;
    return true;
}

CoreApi::MessageInfoResult FakeMessagesChatsManager::getMessageInfo(qlonglong messageId)
{
    record(QStringLiteral("getMessageInfo"), {messageId});
    MessageRow row;
    if (!find(messageId, &row))
        return {};
    return {APIResult::Ok, row.info};
}

CoreApi::StringResult FakeMessagesChatsManager::getMessageText(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return ok(row.info.text); });
}

CoreApi::ByteArrayResult FakeMessagesChatsManager::getMessageTextEntities(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return ok(row.info.textEntities); });
}

CoreApi::MessageDeliveryStatusResult FakeMessagesChatsManager::getMessageDeliveryStatus(qlonglong messageId)
{
    return field(messageId,
                 [](const MessageRow &row) { return ok(CoreApi::MessageDeliveryStatus(row.info.deliveryStatus)); });
}

CoreApi::DateTimeResult FakeMessagesChatsManager::getMessageDateTime(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return ok(row.info.dateTime); });
}

CoreApi::BoolResult FakeMessagesChatsManager::getMessageEditedFlag(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return row.edited; });
}

CoreApi::Int64Result FakeMessagesChatsManager::getContactMessageContactId(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return row.sharedContactId; });
}

CoreApi::StringResult FakeMessagesChatsManager::getReferrerToMessage(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return row.referrer; });
}

CoreApi::MessageContentStateResult FakeMessagesChatsManager::getMessageContentState(qlonglong messageId)
{
    return field(messageId,
                 [](const MessageRow &row) { return ok(CoreApi::MessageContentState(row.info.contentState)); });
}

CoreApi::StringResult FakeMessagesChatsManager::getMessageContentFileName(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return ok(row.info.contentFileName); });
}

CoreApi::Int64Result FakeMessagesChatsManager::getMessageFileProgress(qlonglong messageId)
{
    return field(messageId, [](const MessageRow &row) { return ok(row.info.progress); });
}

CoreApi::ByteArrayResult FakeMessagesChatsManager::getMessageThumbnail(qlonglong messageId)
{
    record(QStringLiteral("getMessageThumbnail"), {messageId});
    return field(messageId, [](const MessageRow &row) { return row.thumbnail; });
}

CoreApi::ImageMessageResizesResult FakeMessagesChatsManager::getImageMessageResizes(qlonglong messageId)
{
    record(QStringLiteral("getImageMessageResizes"), {messageId});
    return field(messageId, [](const MessageRow &row) { return row.resizes; });
}

void FakeMessagesChatsManager::requestChatMessagesFromMessageV5(qlonglong requestId, qlonglong chatId,
                                                                CoreApi::RelativeMessageType relativeMessage,
                                                                qlonglong messageId, int offset, int count,
                                                                ChatMessagesResultDelegateV4 delegate)
{
    const CoreApi::MessagesIdsResultV2 result = page(requestId, chatId, relativeMessage, messageId, offset, count);
    record(QStringLiteral("requestChatMessagesFromMessageV5"),
           {requestId, chatId, int(relativeMessage), messageId, offset, count},
           [delegate, result](const QVariantList &) { delegate(result); });
}

CoreApi::MessagesIdsResultV2 FakeMessagesChatsManager::page(qint64 requestId, qint64 chatId,
                                                            CoreApi::RelativeMessageType relativeMessage,
                                                            qint64 messageId, int offset, int count) const
{
    const QMutexLocker locker(&messagesLock_);
    CoreApi::MessagesIdsResultV2 result;
    result.requestId = requestId;
    const QList<qint64> ids = chatMessages_.value(chatId);
    int anchor = -1;
    switch (relativeMessage) {
    case CoreApi::RelativeMessageType::MessageId:
        anchor = ids.indexOf(messageId);
        break;
    case CoreApi::RelativeMessageType::LastMessage:
        anchor = ids.size() - 1;
        break;
    default:
        anchor = unreadAnchors_.contains(chatId) ? ids.indexOf(unreadAnchors_.value(chatId)) : ids.size() - 1;
        break;
    }
    if (anchor < 0 || count <= 0)
        return result;
    const qint64 first = qMax<qint64>(0, qint64(anchor) + offset);
    const qint64 last = qMin<qint64>(ids.size() - 1, qint64(anchor) + offset + count - 1);
    for (qint64 i = first; i <= last; ++i)
        result.messagesIds.append(ids.at(int(i)));
    result.position = anchor >= first && anchor <= last ? int(anchor - first) : -1;
    result.hasMoreBefore = first > 0;
    result.hasMoreAfter = last < ids.size() - 1;
    return result;
}
