#pragma once

#include "core/components/corecomponent.h"
#include "core/controllers/api/calls_listeners.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/controllers/api/contacts_listeners.h"
#include "core/datamodels/record_list_data_interface.h"
#include "core/types/call_state_types.h"
#include "core/types/call_types.h"
#include "core/utils/cancellation.h"
#include "core/utils/delegate.h"
#include "core/utils/optional.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace CoreApi {

// The public calls API: one-to-one and group voice calls addressed by chat id, calls announced by
// push, and the call history. A start answers its continuation once; a newer start of the same
// chat replaces an unanswered continuation, which is then never called.
//
// Lives on the core execution thread: the slots run there (the application queues them) and the
// signals are emitted there. The plain virtual functions run on the caller's thread.
class CallsGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using StartNewCallDelegate = Delegate<qint64, CoreApi::StartNewCallResult>;
    using GroupCallMembersDelegate = Delegate<const QList<qint64> &>;

    using CoreComponent::CoreComponent;

    // Any thread: registers every type the slots and signals carry across threads.
    static void registerMetaTypes();

    // Any thread.
    virtual bool checkCallStillExists(qint64 chatId) = 0;
    virtual QString getVoiceCallInternalInfo() = 0;
    virtual void cancelAllCallsRequests() = 0;
    // The record is delivered to the listener on UIInterchangeThread unless disposed first.
    virtual std::shared_ptr<CoreApi::Disposer>
    requestCallRecordData(qint64 callId, std::shared_ptr<CoreApi::GetCallRecordListener> listener) = 0;
    // The start of the chat's running group call; empty when it has none.
    virtual utility::optional<QDateTime> checkIfGroupCallExists(qint64 chatId) = 0;
    // The code both parties of the chat's established one-to-one call can read to each other;
    // empty while there is no such call.
    virtual utility::optional<quint16> getCallControlCode(qint64 chatId) = 0;

public slots:
    virtual void startNewVoiceCall(qint64 chatId, CoreApi::CallsGeneratedInterface::StartNewCallDelegate delegate) = 0;
    virtual void acceptVoiceCall(qint64 chatId) = 0;
    // Call ids are the push's decimal texts.
    virtual void acceptVoiceCallViaPush(QString callId) = 0;
    virtual void notifyAboutCallPush(QString callId) = 0;
    virtual void notifyAboutCallPush2(QString callId, QString callerSaltedHash) = 0;
    virtual void notifyAboutCallEndPush2(QString callId) = 0;
    virtual void rejectVoiceCall(qint64 chatId) = 0;
    virtual void rejectVoiceCallViaPush(QString callId, QString key, QString calleeDevId,
                                        utility::optional<QString> callEndHost)
        = 0;
    virtual void hangup(qint64 chatId) = 0;
    virtual void setMicrophoneMuteForCall(qint64 chatId, bool mute) = 0;
    virtual void setLoudspeakerForCall(qint64 chatId, bool on) = 0;
    virtual void eraseTotalMissedCount() = 0;
    virtual void requestCallsDataVM(CoreApi::CallSelectType selectType, int count,
                                    std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> listener)
        = 0;
    virtual void requestCallsDataVMFiltered(QString filter, CoreApi::CallSelectType selectType, int count,
                                            std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> listener)
        = 0;
    virtual void requestMore(int count, std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel) = 0;
    virtual void deleteCallHistoryRecord(qint64 callId) = 0;
    virtual void deleteAllHistoryRecords(std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel) = 0;
    virtual utility::optional<CoreApi::CallRecordEntity> getCallRecordByServiceMessageData(QString data) = 0;
    virtual CoreApi::CallRecordEntity getOrCreateCallRecordByServiceMessageData(QString data, qint64 messageId) = 0;
    virtual void getGroupCallMembers(qint64 chatId, CoreApi::CallsGeneratedInterface::GroupCallMembersDelegate delegate)
        = 0;

signals:
    void callbackStateVoiceChanged(qlonglong chatId, CoreApi::CallState prevState, CoreApi::CallState newState,
                                   CoreApi::CalledPartyReturnCode code);
    void callbackIncomingCall(qlonglong chatId);
    void callbackIncomingCallViaPush(qlonglong chatId);
    void callbackIncomingCallViaPushDropped(QString callId);
    void callbackTotalMissedCallsCountChanged(int count);
    void callbackGroupCallMemberDisconnected(qlonglong chatId, qlonglong contactId);
    void callbackGroupCallMemberConnected(qlonglong chatId, qlonglong contactId);
    void callbackGroupCallStarted(qlonglong chatId);
    void callbackGroupCallEnded(qlonglong chatId);
    void callbackStateVoiceChanged2(CoreApi::CallDirection direction, CoreApi::CallState2 prevState,
                                    CoreApi::CallState2 newState, CoreApi::CallError error, qlonglong chatId);
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::CallsGeneratedInterface::StartNewCallDelegate)
// GroupCallMembersDelegate is the contacts API's BlockedContactsListDelegate, declared there.
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::RecordListDataViewModel>)
// The call-end host of a push, which may be absent.
Q_DECLARE_METATYPE(utility::optional<QString>)
