#include "serialization/json_serializer.h"
#include "serialization/serialized_data.h"
#include "serialization/smapi/smapi_client.h"
#include "serialization/smapi/smapi_query_records.h"

namespace Messenger::smapi::client {

RequestId SMAPIClient::getChatMessagesByOffset(qint64 chatId, qint64 fromMessageId, qint32 offset, quint32 count,
                                               qint64 horizon)
{
    // The count goes before the offset: the service's path order, not the record's field order.
    const QByteArray path = "/chat_messages_by_offset/" + QByteArray::number(chatId) + '/'
        + QByteArray::number(fromMessageId) + '/' + QByteArray::number(count) + '/' + QByteArray::number(offset) + '/'
        + QByteArray::number(horizon);
    return getCommand(path.constData(), &SMAPIClient::getChatMessagesByOffsetResponse);
}

RequestId SMAPIClient::getChatServiceMessages(const QList<GetChatServiceMessagesItemData_v1> &items, unsigned int count)
{
    // The item count travels as 16 bits; a longer query would name other chats than it lists.
    if (items.size() > kMaxListItems)
        return 0;
    // The path carries the chat list alone, always as streamed JSON whatever the answers use; the
    // transport percent-encodes what a path cannot hold.
    JsonStreamSerializer writer;
    if (writer.initialize() && writer.beginGroup(nullptr) && writer.serialize("count", quint16(items.size()))) {
        bool written = true;
        for (int i = 0; written && i < items.size(); ++i)
            written = items.at(i).serialize(&writer, Messenger::detail::ItemName(i).text);
        if (written)
            writer.endGroup();
    }
    const QByteArray path
        = "/chat_service_messages/" + QByteArray(writer.data(), int(writer.size())) + '/' + QByteArray::number(count);
    return getCommand(path.constData(), &SMAPIClient::getChatServiceMessagesResponse);
}

} // namespace Messenger::smapi::client
