/*
 * Reads the adding of the user to a group: the shared group block first, then this message's own
 * fields in wire order.
 */
#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_group_info.h"
#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

YouAdded readYouAdded(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    YouAdded added;
    readGroupInfo(stream, added.group);
    // Moves the stream past eight unread bytes.
    qint64 unused = 0;
    stream >> unused >> added.firstMessageId;
    readBytes(stream, added.firstServiceMessageId);
    stream >> added.flag;
    return added;
}

} // namespace servicepayload
