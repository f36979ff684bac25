#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

UserExcluded readUserExcluded(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserExcluded excluded;
    readBytes(stream, excluded.initiatorHash);
    stream >> excluded.idOnServer;
    readBytes(stream, excluded.excludedHash);
    return excluded;
}

} // namespace servicepayload
