#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

UserExit readUserExit(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    UserExit exit;
    FrameStream::readBytes(stream, exit.memberHash);
    stream >> exit.idOnServer >> exit.deviceId;
    return exit;
}

} // namespace servicepayload
