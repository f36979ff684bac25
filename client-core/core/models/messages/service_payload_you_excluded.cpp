/*
 * Reads who excluded the user, then the group's server id; swapping the two reads would misread
 * the payload.
 */
#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

YouExcluded readYouExcluded(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    YouExcluded excluded;
    readBytes(stream, excluded.initiatorHash);
    stream >> excluded.idOnServer;
    return excluded;
}

} // namespace servicepayload
