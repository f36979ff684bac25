#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

ScreenshotTaken readScreenshotTaken(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    ScreenshotTaken taken;
    stream >> taken.groupIdOnServer;
    FrameStream::readBytes(stream, taken.takerHash);
    FrameStream::readBytes(stream, taken.partnerHash);
    return taken;
}

} // namespace servicepayload
