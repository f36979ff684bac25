#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

GroupClosed readGroupClosed(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    GroupClosed closed;
    readBytes(stream, closed.initiatorHash);
    stream >> closed.idOnServer;
    return closed;
}

} // namespace servicepayload
