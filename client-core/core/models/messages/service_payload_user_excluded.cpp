#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

UserExcluded readUserExcluded(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserExcluded excluded;
    FrameStream::readBytes(stream, excluded.initiatorHash);
    stream >> excluded.idOnServer;
    FrameStream::readBytes(stream, excluded.excludedHash);
    return excluded;
}

} // namespace servicepayload
