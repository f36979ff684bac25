/*
 * Answers questions about a single message by reading the messages model and pairing the value
 * with a result code. Most getters go through messageValue, which converts the model's answer and
 * hands out a blank value unless it is Ok. Some convert by hand, such as the reply id, where
 * having none is a valid answer, and the full message info, which also needs the chat's type.
 * Nothing is cached here: each call asks the model again, so two getters called in turn may
 * reflect different moments.
 */
#include "core/controllers/chatscontroller.h"

#include "core/models/chats/chatsmodel_interface.h"

#include <iterator>

// What the application reads of one message: each property from the messages model, wrapped with
// the getters' result code.

namespace CoreApi {

namespace {

using Messages = UserMessagesModelInterface;

// Presets the value, lets the model fill it and keeps it only with Ok.
template<typename Value, typename Read> ApiValueResult<Value> messageValue(Read &&read)
{
    // The empty braces give plain types a defined start, 0 for a qint64 and false for a bool, so
    // even a read that writes nothing leaves no random value.
    Value value {};
    const APIResult result = ChatsController::messagesResultToApiResult(read(value));
    // Whatever the read wrote before it failed is dropped. A caller that overlooks the code gets 0
    // or an empty string, not a half-filled value.
    if (result != APIResult::Ok)
        return {result, Value {}};
    return {APIResult::Ok, std::move(value)};
}

} // namespace

MessageTypeResult ChatsController::getMessageType(qlonglong messageId)
{
    return messageValue<MessageType>(
        [&](MessageType &type) { return messagesModel_->getMessageType(messageId, type); });
}

StringResult ChatsController::getMessageText(qlonglong messageId)
{
    return messageValue<QString>([&](QString &text) { return messagesModel_->getMessageText(messageId, text); });
}

ByteArrayResult ChatsController::getMessageTextEntities(qlonglong messageId)
{
    return messageValue<QByteArray>(
        [&](QByteArray &entities) { return messagesModel_->getMessageTextEntities(messageId, entities); });
}

StringResult ChatsController::getMessageData(qlonglong messageId)
{
    // Data and text are the same field here, so both getters give equal values and equal result
    // codes.
    return getMessageText(messageId);
}

DateTimeResult ChatsController::getMessageDateTime(qlonglong messageId)
{
    return messageValue<QDateTime>(
        [&](QDateTime &date) { return messagesModel_->getMessageDateTime(messageId, date); });
}

DateTimeResult ChatsController::getMessageDestructionDateTime(qlonglong messageId)
{
    return messageValue<QDateTime>(
        [&](QDateTime &date) { return messagesModel_->getMessageDestructionDateTime(messageId, date); });
}

StringResult ChatsController::getMessageContentFileName(qlonglong messageId)
{
    return messageValue<QString>(
        [&](QString &name) { return messagesModel_->getMessageContentFileName(messageId, name); });
}

Int64Result ChatsController::getMessageContentFileSize(qlonglong messageId)
{
    return messageValue<qint64>([&](qint64 &size) {
        // The model fills an unsigned number and the interface returns a signed one, and a
        // reference to one cannot bind to the other, hence the local variable. The model's result
        // is returned from the lambda so that messageValue can still judge the read.
        unsigned long long stored = 0;
        const Messages::MessagesResult result = messagesModel_->getMessageContentFileSize(messageId, stored);
        size = qint64(stored);
        return result;
    });
}

ByteArrayResult ChatsController::getMessageMimeType(qlonglong messageId)
{
    return messageValue<QByteArray>(
        [&](QByteArray &mimeType) { return messagesModel_->getMessageMimeType(messageId, mimeType); });
}

Int64Result ChatsController::getMessageFileProgress(qlonglong messageId)
{
    return messageValue<qint64>([&](qint64 &progress) {
        // The model's int needs a local variable of its own for the same reason as the file size;
        // widening it to qint64 loses nothing.
        int stored = 0;
        const Messages::MessagesResult result = messagesModel_->getMessageFileProgress(messageId, stored);
        progress = stored;
        return result;
    });
}

Int64Result ChatsController::getMessageChatId(qlonglong messageId)
{
    return messageValue<qint64>([&](qint64 &chatId) { return messagesModel_->getMessageChatId(messageId, chatId); });
}

Int64Result ChatsController::getMessageContactId(qlonglong messageId)
{
    return messageValue<qint64>(
        [&](qint64 &contactId) { return messagesModel_->getMessageContactId(messageId, contactId); });
}

MessageDeliveryStatusResult ChatsController::getMessageDeliveryStatus(qlonglong messageId)
{
    return messageValue<MessageDeliveryStatus>(
        [&](MessageDeliveryStatus &status) { return messagesModel_->getMessageDeliveryStatus(messageId, status); });
}

MessageContentStateResult ChatsController::getMessageContentState(qlonglong messageId)
{
    return messageValue<MessageContentState>(
        [&](MessageContentState &state) { return messagesModel_->getMessageContentState(messageId, state); });
}

BoolResult ChatsController::getMessageEditedFlag(qlonglong messageId)
{
    return messageValue<bool>([&](bool &edited) { return messagesModel_->getMessageEditedFlag(messageId, edited); });
}

DateTimeResult ChatsController::getMessageEditedDateTime(qlonglong messageId)
{
    return messageValue<QDateTime>(
        [&](QDateTime &date) { return messagesModel_->getMessageEditedDateTime(messageId, date); });
}

BoolResult ChatsController::getMessageForwardedFlag(qlonglong messageId)
{
    return messageValue<bool>(
        [&](bool &forwarded) { return messagesModel_->getMessageForwardedFlag(messageId, forwarded); });
}

Int64Result ChatsController::getMessageReplyId(qlonglong messageId)
{
    // Its own conversion: a message that answers nothing is no fault, and nothing is logged.
    qint64 replyId = 0;
    // A found reply gives Ok with its id, a message that answers nothing gives Ok with -1, and any
    // other answer gives InvalidId with 0. Callers must therefore check for -1 even after Ok.
    switch (messagesModel_->getMessageReplyId(messageId, replyId)) {
    case Messages::Done:
        return {APIResult::Ok, replyId};
    case Messages::ReplyNotFound:
        return {APIResult::Ok, -1};
    default:
        return {APIResult::InvalidId, 0};
    }
}

Int64Result ChatsController::getContactMessageContactId(qlonglong messageId)
{
    return messageValue<qint64>(
        [&](qint64 &contactId) { return messagesModel_->getContactMessageContactId(messageId, contactId); });
}

ByteArrayResult ChatsController::getMessageThumbnail(qlonglong messageId)
{
    return messageValue<QByteArray>(
        [&](QByteArray &thumbnail) { return messagesModel_->getMessageThumbnail(messageId, thumbnail); });
}

MessageInfoResult ChatsController::getMessageInfo(qlonglong messageId)
{
    // Both early returns leave info.result as it was constructed; Ok is set only once the message
    // and its chat have both been read.
    MessageInfoResult info;
    QByteArray mimeType;
    if (messagesResultToApiResult(messagesModel_->getMessageInfo(messageId, info.value, mimeType)) != APIResult::Ok)
        return info;
    // The model's fields stay filled when the chat is gone; the result says not to use them.
    ChatType type = Single;
    // Needed only because getChatType fills it; the type alone is used below.
    ChatTypeProperties properties;
    if (chatsModel_->getChatType(info.value.chatId, type, properties) != ChatsModelResult::Ok)
        return info;
    info.result = APIResult::Ok;
    // The kind of service message depends on whether the chat is a channel as well as on the mime
    // type, which is why the chat's type is read at all.
    info.value.serviceMessageType = int(getServiceMessageType(mimeType, type == Channel));
    // This overload classifies a mime type already at hand; the getter of the same name above
    // reads one by message id.
    info.value.messageMimeType = int(getMessageMimeType(mimeType));
    return info;
}

ImageMessageResizesResult ChatsController::getImageMessageResizes(qlonglong messageId)
{
    return messageValue<QList<ResizeInfo>>(
        [&](QList<ResizeInfo> &resizes) { return messagesModel_->getImageMessageResizes(messageId, resizes); });
}

MessageNewDeviceInfoResult ChatsController::getMessageNewDeviceInfo(qlonglong messageId)
{
    MessageNewDeviceInfoResult info;
    // The model writes straight into info.value, so a failed read is wiped by hand below, as
    // messageValue does for the other getters.
    const APIResult result = messagesResultToApiResult(messagesModel_->getMessageNewDeviceInfo(messageId, info.value));
    if (result == APIResult::Ok)
        info.result = APIResult::Ok;
    else
        info.value = MessageNewDeviceInfo();
    return info;
}

StartResizeDownloadingResult ChatsController::startResizeDownloading(long long messageId, signed char resizeNumber)
{
    using R = StartResizeDownloadingResult;
    // Indexed by the messages model's answer.
    static const R kByAnswer[] = {R::Ok,           R::InvalidId,    R::UnknownError,
                                  R::UnknownError, R::UnknownError, R::NotImageMessage,
                                  R::UnknownError, R::UnknownError, R::InvalidResizeNumber};
    // The answer is used as a number: 1 gives InvalidId, 5 gives NotImageMessage and 8 gives
    // InvalidResizeNumber. The table relies on the order of the model's results, so a result
    // inserted or moved there requires the same change here.
    const int answer = messagesModel_->startResizeDownloading(messageId, resizeNumber);
    // The nine entries cover answers 0 to 8. A negative answer, or 9 and above, becomes
    // UnknownError instead of reading outside the table.
    if (answer < 0 || answer >= int(std::size(kByAnswer)))
        return R::UnknownError;
    return kByAnswer[answer];
}

} // namespace CoreApi
