#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

QByteArray readSingleChatMessagesDeleted(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    QByteArray partnerHash;
    readBytes(stream, partnerHash);
    return partnerHash;
}

} // namespace servicepayload
