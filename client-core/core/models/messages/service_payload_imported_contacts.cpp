#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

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
    readBytes(stream, imported.leading);
    stream >> imported.leadingValue >> imported.sessionId;
    readList(stream, imported.cards, kMinCardBytes, [](QDataStream &s, QByteArray &card) { readBytes(s, card); });
    return imported;
}

} // namespace servicepayload
