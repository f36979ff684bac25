#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

qint64 readGroupDeletedByAdmin(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    // The byte array after the id carries nothing the client uses: it is not read.
    qint64 idOnServer = 0;
    stream >> idOnServer;
    return idOnServer;
}

} // namespace servicepayload
