#pragma once

#include "core/models/messages/service_payloads_groups.h"

#include <QDataStream>

namespace servicepayload {

// The group-information block at the stream's position: hash, server id, name, avatar, members,
// properties, parent URL, referrer. Any thread.
void readGroupInfo(QDataStream &stream, GroupInfo &info);

} // namespace servicepayload
