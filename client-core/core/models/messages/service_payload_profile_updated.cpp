#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

ProfileUpdated readProfileUpdated(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    ProfileUpdated updated;
    readBytes(stream, updated.loginHash);
    readBytes(stream, updated.vCard);
    stream >> updated.deviceId;
    return updated;
}

} // namespace servicepayload
