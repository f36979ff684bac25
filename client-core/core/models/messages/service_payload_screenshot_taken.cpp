#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

ScreenshotTaken readScreenshotTaken(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    ScreenshotTaken taken;
    stream >> taken.groupIdOnServer;
    readBytes(stream, taken.takerHash);
    readBytes(stream, taken.partnerHash);
    return taken;
}

} // namespace servicepayload
