#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

GroupCallEnded readGroupCallEnded(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    GroupCallEnded ended;
    stream >> ended.idOnServer >> ended.value;
    return ended;
}

} // namespace servicepayload
