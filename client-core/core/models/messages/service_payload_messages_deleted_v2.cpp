#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

namespace {

// An empty sender hash and the sender message id.
constexpr qint64 kMinEntryBytes = 12;

} // namespace

QList<DeletedMessage> readMessagesDeletedV2(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    QList<DeletedMessage> deleted;
    readList(stream, deleted, kMinEntryBytes, [](QDataStream &s, DeletedMessage &entry) {
        readBytes(s, entry.senderHash);
        s >> entry.senderMessageId;
    });
    return deleted;
}

} // namespace servicepayload
