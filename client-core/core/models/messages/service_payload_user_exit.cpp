#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

UserExit readUserExit(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserExit exit;
    readBytes(stream, exit.memberHash);
    stream >> exit.idOnServer >> exit.deviceId;
    return exit;
}

} // namespace servicepayload
