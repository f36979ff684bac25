#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

GroupChanged readNameChanged(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    GroupChanged changed;
    readBytes(stream, changed.initiatorHash);
    stream >> changed.idOnServer;
    readBytes(stream, changed.value);
    return changed;
}

} // namespace servicepayload
