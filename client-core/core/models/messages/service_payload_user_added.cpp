#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

UserAdded readUserAdded(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserAdded added;
    FrameStream::readBytes(stream, added.initiatorHash);
    stream >> added.idOnServer;
    FrameStream::readBytes(stream, added.addedHash);
    FrameStream::readBytes(stream, added.description);
    return added;
}

} // namespace servicepayload
