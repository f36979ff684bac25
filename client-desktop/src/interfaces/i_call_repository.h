#pragma once

#include "core/controllers/api/calls_generated_interface.h"
#include "core/controllers/api/calls_listeners.h"
#include "core/controllers/api/contacts_listeners.h"
#include "core/datamodels/record_list_data_interface.h"
#include "core/types/call_state_types.h"
#include "core/utils/delegate.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The GUI side's gateway to the core's calls: the call events as signals, the call controls, the
// members of a group call, the call history and the call a call's service message tells of. It
// keeps no state: a control's outcome shows only in callStateChanged. The application registers one
// under this type in the Registry. Every operation and signal: GUI thread. The history's listeners
// and view models are answered by the core on its own threads.
class ICallRepository : public QObject
{
    Q_OBJECT

public:
    explicit ICallRepository(QObject *parent = nullptr) : QObject(parent)
    {
        setObjectName(QStringLiteral("ICallRepository"));
    }

    // The controls of a chat's call; ids are passed to the core as they are.
    virtual void requestStartCall(long long chatId) = 0;
    virtual void requestAcceptCall(long long chatId) = 0;
    virtual void requestRejectCall(long long chatId) = 0;
    virtual void requestHangupCall(long long chatId) = 0;
    virtual void requestSetMicrophoneMute(long long chatId, bool mute) = 0;
    // Answered as groupCallMembers while this object lives.
    virtual void requestGroupCallMembers(long long chatId) = 0;
    // The history record of the call the service message's data names; the continuation is
    // answered exactly once, with no record when there is none or no core to ask.
    virtual void
    requestCallRecordByServiceMessageData(const QString &data,
                                          Delegate<const utility::optional<CoreApi::CallRecordEntity> &> continuation)
        = 0;
    // A filter starts a new list of the matching calls; else a view model is given count more
    // records; else a new list of the latest count calls.
    virtual void requestCallList(const QString &filter, int count,
                                 const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel,
                                 const std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> &listener)
        = 0;
    virtual void requestCallData(long long recordId, const std::shared_ptr<CoreApi::GetCallRecordListener> &listener)
        = 0;
    virtual void requestDeleteCallRecord(long long recordId) = 0;
    // The view model reloads once the history is gone.
    virtual void requestDeleteCallHistory(const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel) = 0;

signals:
    void incomingCall(qlonglong chatId);
    void groupCallStarted(qlonglong chatId);
    void groupCallEnded(qlonglong chatId);
    void groupCallMemberConnected(qlonglong chatId, qlonglong contactId);
    void groupCallMemberDisconnected(qlonglong chatId, qlonglong contactId);
    void groupCallMembers(qlonglong chatId, QList<qint64> memberIds);
    void callStateChanged(qlonglong chatId, CoreApi::CallState prevState, CoreApi::CallState newState,
                          CoreApi::CalledPartyReturnCode code);
};
