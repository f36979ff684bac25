#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

ContactListUpdated readContactListUpdated(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    ContactListUpdated updated;
    readBytes(stream, updated.leading);
    stream >> updated.deviceId;
    return updated;
}

} // namespace servicepayload
