#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

MessagesDeleted readMessagesDeleted(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    MessagesDeleted deleted;
    stream >> deleted.chatId >> deleted.flag;
    readList(stream, deleted.senderMessageIds, sizeof(qint64), [](QDataStream &s, qint64 &id) { s >> id; });
    return deleted;
}

} // namespace servicepayload
