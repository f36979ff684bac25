/*
 * Fetches a page of chat messages through the SMAPI client and converts the wire records into
 * GetMessagesResultData, a conversion that raw message bytes also go through. Each request that
 * was sent is kept under its request id in pendingGetChatMessagesRequests_ until its answer takes
 * it out, so the chat id and the opaque value handed back come from the request and not from the
 * answer. Clearing that map makes answers still under way end without a callback.
 */
#include "core/network/http/message_service_results.h"
#include "core/network/http/messageserviceclient.h"
#include "serialization/qdatastream_serializer.h"
#include "serialization/smapi/smapi_client.h"

#include <memory>

namespace CoreApi::ApiV2 {

namespace {

using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClient;

// Uses only its arguments, so the raw decoder may run it on any thread.
std::shared_ptr<GetMessagesResultData> messageData(const Messenger::SerializedChatMessageData_v2 &message,
                                                   qint64 chatId)
{
    // Starts as a default record: with no file in the message, fileUrl, fileSize and files stay as
    // the constructor left them.
    auto data = std::make_shared<GetMessagesResultData>();
    // A stored 0 is the epoch itself, a valid time, not an unknown one.
    data->created = QDateTime::fromMSecsSinceEpoch(message.created);
    data->changed = QDateTime::fromMSecsSinceEpoch(message.changed);
    data->message = message.message;
    data->senderId = message.senderId;
    data->senderMessageId = message.senderMessageId;
    data->messageId = message.messageId;
    data->chatId = chatId;
    data->encrypted = message.encrypted;
    // The first file goes out twice, in fileUrl and fileSize and again as the first entry of
    // files: a message with two files gives two entries, and the single fields repeat entry 0.
    if (message.fileList && !message.fileList->isEmpty()) {
        data->fileUrl = message.fileList->first().url;
        data->fileSize = message.fileList->first().size;
        for (const Messenger::FileData_v1 &file : *message.fileList)
            data->files.append({file.url, file.size});
    }
    return data;
}

} // namespace

// The callback can come before this method returns: with no client, or when the request is not
// sent, Failed is emitted from inside the call with the request's opaque value.
void MessageServiceClient::getChatMessages(GetChatMessagesRequestData request)
{
    qCDebug(lcMessageServiceClient) << objectName() << "getChatMessages"
                                    << "chatId:" << request.chatId << "fromMessageId:" << request.fromMessageId
                                    << "offset:" << request.offset << "count:" << request.count
                                    << "firstMessageId:" << request.firstMessageId << "opaque:" << request.opaque;
    if (!smapiClient_) {
        emit callbackGetChatMessagesResult(request.opaque, MessageServiceRequestResult::Failed, {});
        return;
    }
    // The context bounds the life of the connection below: deleting it disconnects the handler,
    // and as a child of this object it goes at the latest with the client.
    auto *context = new QObject(this);
    // Shared because the handler is connected before the id exists: it sees 0 until the send
    // returns and the real id is stored.
    auto ownRequest = std::make_shared<RequestId>(0);
    connect(smapiClient_, &SMAPIClient::getChatMessagesByOffsetResponse, context,
            [this, context, ownRequest](RequestId requestId, Messenger::Error error,
                                        const Messenger::GetChatMessagesByOffsetResponseData &response) {
                // The signal reaches the handlers of all requests under way. With 7 and 8 open,
                // the answer to 8 also runs the handler of 7, which must leave it alone.
                if (requestId != *ownRequest)
                    return;
                qCDebug(lcMessageServiceClient)
                    << objectName() << "getChatMessages getChatMessagesByOffsetResponse" << error.errorString();
                const auto pending = pendingGetChatMessagesRequests_.find(requestId);
                if (pending == pendingGetChatMessagesRequests_.end()) {
                    qCDebug(lcMessageServiceClient)
                        << objectName() << "getChatMessages getChatMessagesByOffsetResponse"
                        << "!pendingGetChatMessagesRequests_.contains(requestId)" << requestId;
                    return;
                }
                // Copied before the erase, which invalidates the iterator; the copy is still
                // needed for the error text, the messages and the callback.
                const GetChatMessagesRequestData answered = pending.value();
                pendingGetChatMessagesRequests_.erase(pending);

                const MessageServiceRequestResult result = messageServiceResultOf(error);
                if (result == MessageServiceRequestResult::Failed) {
                    // The debug information is raw bytes, so it is reported as base64 to survive
                    // as text.
                    if (error == Messenger::CommonError::SerializeError)
                        reportUploadError(QStringLiteral("getChatMessages serialize error data: ")
                                              + QString::fromLatin1(error.debugInformation().toBase64().constData()),
                                          FileInfo());
                    else
                        reportUploadError(QStringLiteral("getChatMessages error string: ")
                                              + QString::fromUtf8(error.errorString().constData())
                                              + QStringLiteral("chat id: ") + QString::number(answered.chatId),
                                          FileInfo());
                }
                logToFirebaseWhenError(QStringLiteral("getChatMessages"), error);

                // Whatever the outcome, messages that did arrive are handed on.
                QList<std::shared_ptr<GetMessagesResultData>> messages;
                if (response.serializedMessages) {
                    for (const Messenger::SerializedChatMessageData_v2 &message : *response.serializedMessages)
                        messages.append(messageData(message, answered.chatId));
                }
                emit callbackGetChatMessagesResult(answered.opaque, result, messages);
                // Comes last, as it ends the connection: one request gets one answer.
                delete context;
            });
    *ownRequest = smapiClient_->getChatMessagesByOffset(request.chatId, request.fromMessageId, request.offset,
                                                        quint32(request.count), qint64(request.firstMessageId));
    // An id of 0 means nothing was sent, so no answer will remove the context or call back.
    if (*ownRequest == 0) {
        delete context;
        emit callbackGetChatMessagesResult(request.opaque, MessageServiceRequestResult::Failed, {});
        return;
    }
    // The handler drops an answer whose id has no entry here, so this has to happen before the
    // answer is delivered.
    pendingGetChatMessagesRequests_.insert(*ownRequest, request);
}

bool MessageServiceClient::getMessageDataFromRawData(qint64 chatId, const QByteArray &rawData,
                                                     std::shared_ptr<GetMessagesResultData> *result)
{
    // Bytes from outside: a refusal leaves the caller's record as it was, and the caller reports it.
    Messenger::SerializedChatMessageData_v2 message;
    Messenger::QDataStreamDeserializer reader;
    // The order matters: deserialize reads from a reader that initialize has already accepted.
    if (rawData.isEmpty() || !reader.initialize(rawData.constData(), rawData.size())
        || !message.deserialize(&reader, nullptr))
        return false;
    // A null result is allowed and makes the call a mere check that the bytes decode.
    if (result)
        *result = messageData(message, chatId);
    return true;
}

void MessageServiceClient::deinitializePages()
{
    // An answer that comes after this finds no entry and returns before the callback.
    pendingGetChatMessagesRequests_.clear();
}

} // namespace CoreApi::ApiV2
