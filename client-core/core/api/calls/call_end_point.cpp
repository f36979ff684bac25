/*
 * Builds, prints, hashes and compares call end points, which keep either payload in one QVariant
 * while kind_ says how to read it. Each constructor sets both together. Equality and hash both
 * switch on the kind and read the payload through the same conversion, so equal end points hash
 * alike and can serve as QHash keys.
 */
#include "core/api/calls/call_end_point.h"

#include "core/utils/dcheck.h"

#include <QHash>

namespace {

// Every unset end point hashes alike; the number only has to differ from typical hashes.
constexpr uint kUnsetHash = 0x9E3779B9u;

} // namespace

CallEndPoint::CallEndPoint(const QByteArray &loginHash) : value_(loginHash), kind_(SingleUserCall)
{ }

CallEndPoint::CallEndPoint(qint64 groupChatServerId) : value_(groupChatServerId), kind_(GroupCall)
{ }

QByteArray CallEndPoint::loginHash() const
{
    DCHECK(kind_ == SingleUserCall) << "";
    return value_.toByteArray();
}

qint64 CallEndPoint::groupChatServerId() const
{
    return value_.toLongLong();
}

QString CallEndPoint::toString() const
{
    switch (kind_) {
    case SingleUserCall:
        return QStringLiteral("single_user_call:") + QString::fromLatin1(value_.toByteArray().toHex());
    case GroupCall:
        return QStringLiteral("group_call:") + QString::number(value_.toLongLong());
    default:
        return QString::fromUtf8("\xF0\x9F\xA4\xB7\xE2\x80\x8D");
    }
}

uint CallEndPoint::qhash() const
{
    switch (kind_) {
    case SingleUserCall:
        return ::qHash(value_.toByteArray(), 0);
    case GroupCall:
        return ::qHash(value_.toLongLong(), 0);
    default:
        return kUnsetHash;
    }
}

bool CallEndPoint::operator==(const CallEndPoint &other) const
{
    // Kinds are compared first, because the conversions below would also accept the other kind's
    // payload and could make a user equal to a group.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case SingleUserCall:
        return value_.toByteArray() == other.value_.toByteArray();
    case GroupCall:
        return value_.toLongLong() == other.value_.toLongLong();
    default:
        return true;
    }
}

uint qHash(const CallEndPoint &endPoint, uint seed)
{
    Q_UNUSED(seed)
    return endPoint.qhash();
}
