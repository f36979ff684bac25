#pragma once

#include <QByteArray>
#include <QHash>
#include <QVariantMap>

// The map the chat list shows under a chat's name for its last message: its keys, by the role
// numbers that name them, and the map of a chat without a last message. The last-message provider
// builds its maps with these keys; the chat list model answers the default map while there is no
// provider. Any thread once the program runs.
namespace LastMessageMap {

enum Role : int {
    MessageId = 506,
    Sender = 507,
    Direction = 508,
    Type = 509,
    DisplayDescription = 510,
    DeliveryStatus = 511,
    DateTime = 512,
};

// Role number to key: "messageId", "sender", "direction", "type", "displayDescription",
// "deliveryStatus" and "dateTime". Built when the program starts.
const QHash<int, QByteArray> &roleKeys();
// The key of one role; empty for a number outside the table.
QString key(Role role);

// The seven keys with neutral values: messageId 0 (qint64), empty sender and description, direction,
// type and delivery status 0 (int: no direction, unknown type, unknown status), an invalid date-time.
// Built at its first use; every call hands out a shared copy.
QVariantMap defaultMap();

} // namespace LastMessageMap
