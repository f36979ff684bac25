#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

UserJoined readUserJoined(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserJoined joined;
    readBytes(stream, joined.loginHash);
    readBytes(stream, joined.vCard);
    return joined;
}

} // namespace servicepayload
