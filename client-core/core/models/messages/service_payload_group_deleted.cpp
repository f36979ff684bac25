#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

qint64 readGroupDeleted(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    qint64 idOnServer = 0;
    stream >> idOnServer;
    return idOnServer;
}

} // namespace servicepayload
