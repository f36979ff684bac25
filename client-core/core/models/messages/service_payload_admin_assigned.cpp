#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

RightsChanged readAdminAssigned(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    RightsChanged changed;
    readBytes(stream, changed.memberHash);
    stream >> changed.idOnServer;
    // A pair is at least an empty byte array and the role byte.
    readList(stream, changed.membersNotAdminWithRole, 5, [](QDataStream &s, QPair<QByteArray, quint8> &pair) {
        readBytes(s, pair.first);
        s >> pair.second;
    });
    return changed;
}

} // namespace servicepayload
