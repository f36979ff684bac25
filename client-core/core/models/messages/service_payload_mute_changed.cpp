#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

MuteChanged readMuteChanged(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    MuteChanged changed;
    stream >> changed.idOnServer >> changed.muted;
    return changed;
}

} // namespace servicepayload
