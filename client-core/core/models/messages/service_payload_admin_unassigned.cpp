#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

RightsChanged readAdminUnassigned(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    RightsChanged changed;
    readBytes(stream, changed.memberHash);
    stream >> changed.idOnServer;
    return changed;
}

} // namespace servicepayload
