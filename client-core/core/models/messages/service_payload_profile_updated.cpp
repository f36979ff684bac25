#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

ProfileUpdated readProfileUpdated(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    ProfileUpdated updated;
    FrameStream::readBytes(stream, updated.loginHash);
    FrameStream::readBytes(stream, updated.vCard);
    stream >> updated.deviceId;
    return updated;
}

} // namespace servicepayload
