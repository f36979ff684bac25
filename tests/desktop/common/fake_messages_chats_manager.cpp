#include "fake_messages_chats_manager.h"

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
    const std::lock_guard<std::mutex> locker(messagesLock_);
    messages_.insert(row.info.messageId, row);
}

void FakeMessagesChatsManager::removeMessage(qint64 messageId)
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
    messages_.remove(messageId);
}

void FakeMessagesChatsManager::setChatMessages(qint64 chatId, const QList<qint64> &ids)
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
    chatMessages_.insert(chatId, ids);
}

void FakeMessagesChatsManager::setUnreadAnchor(qint64 chatId, qint64 messageId)
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
    unreadAnchors_.insert(chatId, messageId);
}

void FakeMessagesChatsManager::setUnplacedUnreadAnchor(qint64 chatId, qint64 messageId)
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
    unreadAnchors_.insert(chatId, messageId);
    unplacedAnchors_.insert(chatId);
}

void FakeMessagesChatsManager::setNewDeviceInfo(qint64 messageId, const CoreApi::MessageNewDeviceInfoResult &info)
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
    newDeviceInfos_.insert(messageId, info);
}

CoreApi::MessageNewDeviceInfoResult FakeMessagesChatsManager::getMessageNewDeviceInfo(qlonglong messageId)
{
    record(QStringLiteral("getMessageNewDeviceInfo"), {messageId});
    const std::lock_guard<std::mutex> locker(messagesLock_);
    return newDeviceInfos_.value(messageId);
}

bool FakeMessagesChatsManager::find(qint64 messageId, MessageRow *row) const
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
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
           [delegate, result](const QVariantList &told) {
               if (told.isEmpty()) {
                   delegate(result);
                   return;
               }
               // The page read from the store when the server failed, or the core's answer of a
               // page it could not give: no ids, both flags false, and no request id when cancelled.
               using Outcome = CoreApi::GetChatMessagesResult;
               const qint32 code = told.first().toInt();
               CoreApi::MessagesIdsResultV2 answer = result;
               if (code != qint32(Outcome::Ok) && code != qint32(Outcome::ErrorResultFromCache)) {
                   answer = CoreApi::MessagesIdsResultV2();
                   answer.requestId = code == qint32(Outcome::CancelRequest) ? 0 : result.requestId;
                   answer.position = 0;
               }
               answer.result = code;
               delegate(answer);
           });
}

CoreApi::MessagesIdsResultV2 FakeMessagesChatsManager::page(qint64 requestId, qint64 chatId,
                                                            CoreApi::RelativeMessageType relativeMessage,
                                                            qint64 messageId, int offset, int count) const
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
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
    const bool unplaced
        = relativeMessage == CoreApi::RelativeMessageType::FirstUnreadMessage && unplacedAnchors_.contains(chatId);
    result.position = anchor >= first && anchor <= last && !unplaced ? int(anchor - first) : -1;
    result.hasMoreBefore = first > 0;
    result.hasMoreAfter = last < ids.size() - 1;
    return result;
}

namespace {

// The search's answer: the values told or released in place of the table's, when there are any.
void answerFakeSearch(const FakeMessagesChatsManager::SearchChatMessagesDelegate &delegate, const QVariantList &told,
                      CoreApi::IntResult result, QList<qint64> ids, qint64 chatId, qint64 fromMsgId, qint64 limit)
{
    if (told.size() >= 2) {
        result.result = APIResult(told.at(0).toInt());
        ids = told.at(1).value<QList<qint64>>();
        result.value = ids.size();
    }
    delegate(result, chatId, fromMsgId, limit, ids);
}

} // namespace

void FakeMessagesChatsManager::requestSearchChatMessages(qlonglong chatId, QString searchText, qlonglong fromMsgId,
                                                         qlonglong limit, SearchChatMessagesDelegate delegate)
{
    const SearchAnswer answer = search(chatId, {searchText, CoreApi::MessageMimeType::TextMessage}, fromMsgId, limit);
    record(QStringLiteral("requestSearchChatMessages"), {chatId, searchText, fromMsgId, limit},
           [delegate, answer, chatId, fromMsgId, limit](const QVariantList &told) {
               answerFakeSearch(delegate, told, answer.result, answer.ids, chatId, fromMsgId, limit);
           });
}

void FakeMessagesChatsManager::requestSearchChatMessagesV2(qlonglong chatId, const CoreApi::SearchFilter &filter,
                                                           qlonglong fromMsgId, qlonglong limit,
                                                           SearchChatMessagesDelegate delegate)
{
    const SearchAnswer answer = search(chatId, filter, fromMsgId, limit);
    record(QStringLiteral("requestSearchChatMessagesV2"),
           {chatId, filter.searchText, int(filter.mimeType), fromMsgId, limit},
           [delegate, answer, chatId, fromMsgId, limit](const QVariantList &told) {
               answerFakeSearch(delegate, told, answer.result, answer.ids, chatId, fromMsgId, limit);
           });
}

FakeMessagesChatsManager::SearchAnswer FakeMessagesChatsManager::search(qint64 chatId,
                                                                        const CoreApi::SearchFilter &filter,
                                                                        qint64 fromMsgId, qint64 limit) const
{
    const std::lock_guard<std::mutex> locker(messagesLock_);
    SearchAnswer answer;
    if (!chatMessages_.contains(chatId)) {
        answer.result.result = APIResult::InvalidId;
        return answer;
    }
    answer.result.result = APIResult::Ok;
    for (const qint64 id : chatMessages_.value(chatId)) {
        if (qint64(answer.ids.size()) >= limit)
            break;
        const auto row = messages_.constFind(id);
        if (id <= fromMsgId || row == messages_.constEnd())
            continue;
        const bool matches = !filter.searchText.isEmpty()
            ? row->info.text.contains(filter.searchText, Qt::CaseInsensitive)
            : row->info.messageMimeType == int(filter.mimeType);
        if (matches)
            answer.ids.append(id);
    }
    answer.result.value = answer.ids.size();
    return answer;
}

#include "moc_fake_messages_chats_manager.cpp"
