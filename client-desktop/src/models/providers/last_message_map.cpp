#include "models/providers/last_message_map.h"

#include <QDateTime>
#include <QString>

namespace LastMessageMap {

namespace {

// A namespace-scope table, so it is made before main runs and never rebuilt.
const QHash<int, QByteArray> kRoleKeys {
    {MessageId, QByteArrayLiteral("messageId")},
    {Sender, QByteArrayLiteral("sender")},
    {Direction, QByteArrayLiteral("direction")},
    {Type, QByteArrayLiteral("type")},
    {DisplayDescription, QByteArrayLiteral("displayDescription")},
    {DeliveryStatus, QByteArrayLiteral("deliveryStatus")},
    {DateTime, QByteArrayLiteral("dateTime")},
};

} // namespace

const QHash<int, QByteArray> &roleKeys()
{
    return kRoleKeys;
}

QString key(Role role)
{
    return QString::fromLatin1(kRoleKeys.value(role));
}

QVariantMap defaultMap()
{
    static const QVariantMap map {
        {key(MessageId), QVariant::fromValue(qint64(0))},
        {key(Sender), QString()},
        {key(Direction), 0},
        {key(Type), 0},
        {key(DisplayDescription), QString()},
        {key(DeliveryStatus), 0},
        {key(DateTime), QDateTime()},
    };
    return map;
}

} // namespace LastMessageMap
