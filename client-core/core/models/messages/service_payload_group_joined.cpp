#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_group_info.h"
#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

GroupJoined readGroupJoined(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    GroupJoined joined;
    readGroupInfo(stream, joined.group);
    qint64 unused = 0;
    stream >> unused >> joined.flag;
    return joined;
}

} // namespace servicepayload
