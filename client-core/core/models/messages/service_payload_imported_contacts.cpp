#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"
#include "core/network/frame_stream_reading.h"

namespace servicepayload {

namespace {

// An empty card is its length alone.
constexpr qint64 kMinCardBytes = 4;

} // namespace

ImportedContacts readImportedContacts(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    ImportedContacts imported;
    FrameStream::readBytes(stream, imported.leading);
    stream >> imported.leadingValue >> imported.sessionId;
    FrameStream::readList(stream, imported.cards, kMinCardBytes,
                          [](QDataStream &s, QByteArray &card) { FrameStream::readBytes(s, card); });
    return imported;
}

} // namespace servicepayload
