#include "core/models/messages/service_payloads_groups.h"

#include "core/models/messages/service_payload_group_info.h"
#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

GroupInfo readGroupCreated(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    GroupInfo info;
    readGroupInfo(stream, info);
    return info;
}

} // namespace servicepayload
