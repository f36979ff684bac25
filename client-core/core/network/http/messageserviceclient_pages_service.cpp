/*
 * Asks for the service messages of many chats in batches and hands each batch's answer on as one
 * flat list of messages plus a read pointer per chat. Nothing is kept in the client between
 * request and answer: each batch's handler carries its own request id and a copy of the whole
 * query, so batches succeed or fail independently. The pointers are ids in text form, taken from
 * the newest message that arrived or, for a chat answered without messages, from the query.
 */
#include "core/network/http/message_service_results.h"
#include "core/network/http/messageserviceclient.h"
#include "serialization/smapi/smapi_client.h"
#include "serialization/smapi/smapi_query_records.h"

#include <memory>

namespace CoreApi::ApiV2 {

namespace {

using Messenger::Uuid;
using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClient;

// The service takes at most this many chats in one query.
constexpr int kServiceMessagesBatch = 25;

// Text that is no id, an empty one included, asks from the null id, which precedes every message.
Uuid serviceMessageId(const QString &text)
{
    // Goes through UTF-8 bytes, the same form in which the read pointers are later parsed back for
    // comparison.
    return Uuid(text.toUtf8());
}

// Asks from the later of the two ids an entry carries. With only the first one set, the last is
// the null id, sorts below it, and the first is used; with only the last one set, the last is
// used.
Messenger::GetChatServiceMessagesItemData_v1 queryItem(const ChatServiceMessagesQueryParam &entry)
{
    Messenger::GetChatServiceMessagesItemData_v1 item;
    item.chatId = entry.chatId;
    const Uuid first = serviceMessageId(entry.firstServiceMessageId);
    const Uuid last = serviceMessageId(entry.lastServiceMessageId);
    item.fromMessageId = last < first ? first : last;
    return item;
}

// A chat the answer brings no messages for keeps the pointer the query had for it; only the first
// query entry of a chat counts.
void fallbackReadPointer(qint64 chatId, const QList<ChatServiceMessagesQueryParam> &query,
                         QHash<qint64, QByteArray> *pointers)
{
    for (const ChatServiceMessagesQueryParam &entry : query) {
        // Entries are searched over the whole query, not just the batch, so a chat listed in two
        // batches resolves to its earliest entry in both.
        if (entry.chatId != chatId)
            continue;
        // The last id is preferred whenever it has text, and the first is used only when the last
        // is empty. With both empty the chat gets no pointer.
        if (!entry.lastServiceMessageId.isEmpty())
            pointers->insert(chatId, entry.lastServiceMessageId.toLatin1());
        else if (!entry.firstServiceMessageId.isEmpty())
            pointers->insert(chatId, entry.firstServiceMessageId.toLatin1());
        return;
    }
}

std::shared_ptr<GetMessagesResultData> serviceMessageData(const Messenger::SerializedChatServiceMessageData_v1 &message,
                                                          qint64 chatId)
{
    auto data = std::make_shared<GetMessagesResultData>();
    data->chatId = chatId;
    // Two ids change names here: the record's textMessageId becomes messageId, while its own
    // messageId, a Uuid, becomes serviceMessageId as text. Mixing them up would break the read
    // pointers, which are built from the Uuid.
    data->messageId = message.textMessageId;
    data->senderMessageId = message.senderMessageId;
    data->senderId = message.senderId;
    data->created = QDateTime::fromMSecsSinceEpoch(message.created);
    data->message = message.message;
    data->encrypted = message.encrypted;
    data->serviceMessageId = QString::fromUtf8(message.messageId.toString());
    return data;
}

QString pagesFailureText(const Messenger::Error &error)
{
    if (error == Messenger::CommonError::SerializeError)
        return QStringLiteral("requestServiceMessages serialize error data: ")
            + QString::fromLatin1(error.debugInformation().toBase64().constData());
    return QStringLiteral("requestServiceMessages error string: ")
        + QString::fromLatin1(error.errorString().constData());
}

// Whatever the outcome, messages that did arrive are handed on.
void readServiceMessages(const QString &name, const Messenger::GetChatServiceMessagesResponseData &response,
                         const QList<ChatServiceMessagesQueryParam> &query,
                         QList<std::shared_ptr<GetMessagesResultData>> *messages, QHash<qint64, QByteArray> *pointers)
{
    // Without a list of chats both outputs stay as they were, and the caller passes them on empty.
    if (!response.messagesByChat)
        return;
    qCDebug(lcMessageServiceClient) << name
                                    << "requestServiceMessages responce chats: " << response.messagesByChat->size();
    for (const Messenger::SerializedChatServiceMessagesByChatData_v1 &chat : *response.messagesByChat) {
        qCDebug(lcMessageServiceClient) << name << "requestServiceMessages responce  chat id: " << chat.chatId
                                        << "messages: " << chat.messages.size();
        if (chat.messages.isEmpty())
            fallbackReadPointer(chat.chatId, query, pointers);
        for (const Messenger::SerializedChatServiceMessageData_v1 &message : chat.messages) {
            // Messages of all chats share one list in the order they arrived; the chat id in each
            // record is what tells them apart.
            messages->append(serviceMessageData(message, chat.chatId));
            // The pointer names the newest message in id order, the order the next query asks from;
            // the texts of time-based ids do not sort that way.
            const auto current = pointers->constFind(chat.chatId);
            // Compared as parsed ids, so arrival order does not matter: for ids arriving as
            // middle, newest, oldest, the pointer is set, moved once, then kept. An equal id
            // changes nothing.
            if (current == pointers->constEnd() || Uuid(current.value()) < message.messageId)
                pointers->insert(chat.chatId, message.messageId.toString());
        }
    }
}

} // namespace

// Emits one callback per answered batch, not one for the whole call. With no client or an empty
// query there is no callback at all.
void MessageServiceClient::requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &serviceMessagesQueryList)
{
    qCDebug(lcMessageServiceClient) << objectName() << "requestServiceMessages"
                                    << "serviceMessagesQueryList.size:" << serviceMessagesQueryList.size();
    if (!smapiClient_)
        return;
    // 60 entries start at 0, 25 and 50 and go out as batches of 25, 25 and 10, since mid cuts the
    // last one at the end of the list.
    for (int start = 0; start < serviceMessagesQueryList.size(); start += kServiceMessagesBatch) {
        QList<Messenger::GetChatServiceMessagesItemData_v1> items;
        for (const ChatServiceMessagesQueryParam &entry : serviceMessagesQueryList.mid(start, kServiceMessagesBatch))
            items.append(queryItem(entry));

        // One context per batch, so that ending one batch's connection leaves the others
        // listening.
        auto *context = new QObject(this);
        auto ownRequest = std::make_shared<RequestId>(0);
        // The query is captured by value because the answer comes after the caller's list may be
        // gone; QList shares its data, so the copies are cheap.
        connect(smapiClient_, &SMAPIClient::getChatServiceMessagesResponse, context,
                [this, context, ownRequest,
                 query = serviceMessagesQueryList](RequestId requestId, Messenger::Error error,
                                                   const Messenger::GetChatServiceMessagesResponseData &response) {
                    // All open batches hear this signal, so each handler picks out its own answer
                    // by id.
                    if (requestId != *ownRequest)
                        return;
                    qCDebug(lcMessageServiceClient)
                        << objectName()
                        << "requestServiceMessages getChatServiceMessagesResponse:" << error.errorString();
                    const MessageServiceRequestResult result = messageServiceResultOf(error);
                    // Only Failed is reported as an error here; other unsuccessful outcomes reach
                    // the receiver through the result alone.
                    if (result == MessageServiceRequestResult::Failed)
                        reportUploadError(pagesFailureText(error), FileInfo());
                    logToFirebaseWhenError(QStringLiteral("requestServiceMessages"), error);
                    QList<std::shared_ptr<GetMessagesResultData>> messages;
                    // Starts empty for each answer, so a receiver has to merge these pointers into
                    // those it holds, not replace them.
                    QHash<qint64, QByteArray> pointers;
                    readServiceMessages(objectName(), response, query, &messages, &pointers);
                    emit callbackGetServiceMessagesResult(result, messages, pointers);
                    // Must stay the last step: it disconnects this handler, which has done its one
                    // job.
                    delete context;
                });
        *ownRequest = smapiClient_->getChatServiceMessages(items, 0);
        // A batch that was not sent has nobody to answer it; the others go on.
        if (*ownRequest == 0)
            delete context;
    }
}

} // namespace CoreApi::ApiV2
