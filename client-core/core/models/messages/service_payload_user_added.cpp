#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

UserAdded readUserAdded(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserAdded added;
    readBytes(stream, added.initiatorHash);
    stream >> added.idOnServer;
    readBytes(stream, added.addedHash);
    readBytes(stream, added.description);
    return added;
}

} // namespace servicepayload
