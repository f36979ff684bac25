#pragma once

#include "core/api/calls/call_api_base.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// What the call model asks of the group call API beyond the call API's operations: who is in a
// call, and the server's notices of members and of a call's end.
// The API's thread.
class GroupCallApiInterface : public CallApiBase
{
    Q_OBJECT
public:
    using CallApiBase::CallApiBase;

public slots:
    // The answer comes as callbackGroupCallActiveMembers.
    virtual void getGroupCallMembers(qulonglong callId, qlonglong groupId) = 0;

signals:
    void callbackWeAreGroupCallInitiator(qlonglong groupId, QDateTime date);
    void callbackGroupCallActiveMembers(qlonglong groupId, QList<QByteArray> loginHashes);
    void callbackGroupCallEnded(qlonglong groupId);
    void callbackGroupCallMemberConnected(qulonglong callId, qlonglong groupId, QByteArray loginHash);
    void callbackGroupCallMemberDisconnected(qulonglong callId, qlonglong groupId, QByteArray loginHash);
};
