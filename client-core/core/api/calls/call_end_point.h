#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

enum CallEndPointKind : int { SingleUserCall = 0, GroupCall = 1, Unset = 2 };

// The other party of a call: a user (by login hash) or a group call (by the group chat's server
// id). A plain value; any thread.
class CallEndPoint
{
public:
    CallEndPoint() = default;
    explicit CallEndPoint(const QByteArray &loginHash);
    explicit CallEndPoint(qint64 groupChatServerId);

    CallEndPointKind kind() const { return kind_; }
    const QVariant &value() const { return value_; }
    // Asked of another kind, a failed debug check, then the value's conversion all the same.
    QByteArray loginHash() const;
    qint64 groupChatServerId() const;
    // "single_user_call:<hex>", "group_call:<id>", or the shrug (U+1F937 U+200D) when unset.
    QString toString() const;
    uint qhash() const;

    bool operator==(const CallEndPoint &other) const;
    bool operator!=(const CallEndPoint &other) const { return !(*this == other); }

private:
    QVariant value_;
    CallEndPointKind kind_ = Unset;
};

uint qHash(const CallEndPoint &endPoint, uint seed = 0);

Q_DECLARE_METATYPE(CallEndPoint)
