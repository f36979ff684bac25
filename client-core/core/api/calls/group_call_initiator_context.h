#pragma once

#include "core/api/calls/group_call_context.h"

// A group call that this client starts: the server's answer to StartGroupCall makes it the
// initiator, which creates the session key, or a member of the call already running in the group.
// An initiator waits in Establishing until another login joins.
// The context's thread, as GroupCallContext.
class GroupCallInitiatorContext : public GroupCallContext
{
    Q_OBJECT
public:
    GroupCallInitiatorContext(CallEndPoint endPoint, const std::shared_ptr<GroupCallApiInterface> &api,
                              const std::shared_ptr<CoreThread> &thread, GroupCallContextTiming timing = {});

    // Before initialize: the account's own login hash, which does not count as another member.
    void setCurrentSessionLoginHash(QByteArray hash) { currentSessionLoginHash_ = std::move(hash); }
    void connectToFc(std::shared_ptr<FrontendConnectionInterface> connection) override;

public slots:
    void onStartGroupCallResult(qulonglong opaqueData, qlonglong resultCode, qlonglong serverGroupId);
    void onGroupCallInitiatorNotify(qulonglong callId, qlonglong groupId, QDateTime startDate);
    void onGroupCallMemberConnected(qulonglong callId, qlonglong groupId, QByteArray loginHash);

private:
    QByteArray currentSessionLoginHash_;
};
