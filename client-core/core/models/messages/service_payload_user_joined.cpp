#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

UserJoined readUserJoined(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserJoined joined;
    FrameStream::readBytes(stream, joined.loginHash);
    FrameStream::readBytes(stream, joined.vCard);
    return joined;
}

} // namespace servicepayload
