#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

MessagesDeleted readMessagesDeleted(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    MessagesDeleted deleted;
    stream >> deleted.chatId >> deleted.flag;
    FrameStream::readList(stream, deleted.senderMessageIds, sizeof(qint64));
    return deleted;
}

} // namespace servicepayload
