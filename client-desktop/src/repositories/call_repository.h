#pragma once

#include "interfaces/i_call_repository.h"
#include "repositories/core_side.h"
#include "repositories/lifetime_token.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/calls_generated_interface.h"

#include <memory>
#include <string>

// The core's calls area on the GUI side. Six of the area's events are relayed as this object's
// signals, through queued connections made once in the constructor: a repository made while the
// core offers no calls area relays nothing, ever. Every request is posted to the API root's thread,
// so the core sees them in the order they were made, and the posted work touches only what it
// carries; the area is asked for there at each use. Warnings go to
// "com.zorbel.models.CallRepository". GUI thread.
class CallRepository : public ICallRepository
{
    Q_OBJECT

public:
    explicit CallRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent = nullptr);
    ~CallRepository() override;

    void requestStartCall(long long chatId) override;
    void requestAcceptCall(long long chatId) override;
    void requestRejectCall(long long chatId) override;
    void requestHangupCall(long long chatId) override;
    void requestSetMicrophoneMute(long long chatId, bool mute) override;
    void requestGroupCallMembers(long long chatId) override;
    void requestCallRecordByServiceMessageData(
        const QString &data, Delegate<const utility::optional<CoreApi::CallRecordEntity> &> continuation) override;
    void requestCallList(const QString &filter, int count,
                         const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel,
                         const std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> &listener) override;
    void requestCallData(long long recordId, const std::shared_ptr<CoreApi::GetCallRecordListener> &listener) override;
    void requestDeleteCallRecord(long long recordId) override;
    void requestDeleteCallHistory(const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel) override;

public slots:
    void onIncomingCall(qlonglong chatId);
    void onGroupCallStarted(qlonglong chatId);
    void onGroupCallEnded(qlonglong chatId);
    void onGroupCallMemberConnected(qlonglong chatId, qlonglong contactId);
    void onGroupCallMemberDisconnected(qlonglong chatId, qlonglong contactId);
    void onCallStateChanged(qlonglong chatId, CoreApi::CallState prevState, CoreApi::CallState newState,
                            CoreApi::CalledPartyReturnCode code);

private:
    using Root = CoreApi::ApiGeneratedInterface;
    using Calls = CoreApi::CallsGeneratedInterface;

    void makeConnections();
    // A call control: work(calls) on the root's thread; nothing without the root, a warning
    // without the calls area.
    template<typename Work> void control(Work work) const;
    // A history request: the same, with a warning naming the operation when the root is gone here,
    // and another when it has gone by the time the work runs.
    template<typename Work> void historyRequest(const char *operation, Work work) const;

    const std::weak_ptr<Root> coreApi_;
    // Held by the group members' answer on its way here; ended first thing in the destructor.
    LifetimeToken lifetime_;
    const CoreSide<CallRepository> core_;
};
