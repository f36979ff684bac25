#pragma once

#include "core/api/calls/group_call_api_interface.h"
#include "core/api/calls/group_call_context.h"

#include <QHash>
#include <QMutex>

#include <memory>

class GroupCallKeyRecipientsInterface;
namespace CoreApi {
class AccountModelInternalInterface;
}

// The group call API: it starts group calls for a group chat, turns the server's GroupCallNotify
// into an incoming context, asks who is in a call, and passes on the server's notices of members
// and of a call's end. It keeps no list of its contexts: the call model owns them.
// The API's thread (the core execution thread), except startNewVoiceCall and getGroupCallMembers,
// which run wherever the call model calls them.
class GroupCallApi : public GroupCallApiInterface
{
    Q_OBJECT
public:
    // keyRecipients: who may receive a call's session key; every context asks it before wrapping.
    GroupCallApi(const std::shared_ptr<CoreThread> &apiThread, std::shared_ptr<CoreThread> contextThread,
                 std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                 std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
                 std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
                 std::shared_ptr<GroupCallKeyRecipientsInterface> keyRecipients, GroupCallContextTiming timing = {});

public slots:
    void startNewVoiceCall(CallEndPoint callEndPoint) override;
    void accept(const CallContextPtr &context) override;
    QString getVoiceCallInternalInfo() override;
    void getGroupCallMembers(qulonglong callId, qlonglong groupId) override;

    void onGroupCallNotify(qulonglong callId, qlonglong groupId, QByteArray loginHash, QDateTime startDate);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    void onActiveMembers(qulonglong opaqueData, QList<QByteArray> loginHashes);
    void prepare(GroupCallContext &context) const;

    std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel_;
    std::shared_ptr<GroupCallKeyRecipientsInterface> keyRecipients_;
    GroupCallContextTiming timing_;
    // Unanswered member requests by opaque. Touched by getGroupCallMembers on the caller's thread
    // and by the answer on the API's thread.
    QHash<quint64, utility::optional<qint64>> pendingMembers_;
    mutable QMutex pendingLock_;
};
