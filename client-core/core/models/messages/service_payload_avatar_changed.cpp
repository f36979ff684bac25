#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

GroupChanged readAvatarChanged(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    GroupChanged changed;
    FrameStream::readBytes(stream, changed.initiatorHash);
    stream >> changed.idOnServer;
    FrameStream::readBytes(stream, changed.value);
    return changed;
}

} // namespace servicepayload
