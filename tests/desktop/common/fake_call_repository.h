#pragma once

#include "repositories/interfaces/i_call_repository.h"

#include <QStringList>

// The call repository as the presenters and the call list see it, without a core: each request is
// recorded as a line ("start 7", "mute 7 on"); the relays are emitted by the test. Test thread.
class FakeCallRepository : public ICallRepository
{
    Q_OBJECT

public:
    void requestStartCall(long long chatId) override { requests << QStringLiteral("start %1").arg(chatId); }
    void requestAcceptCall(long long chatId) override { requests << QStringLiteral("accept %1").arg(chatId); }
    void requestRejectCall(long long chatId) override { requests << QStringLiteral("reject %1").arg(chatId); }
    void requestHangupCall(long long chatId) override { requests << QStringLiteral("hangup %1").arg(chatId); }
    void requestSetMicrophoneMute(long long chatId, bool mute) override
    {
        requests << QStringLiteral("mute %1 %2").arg(chatId).arg(mute ? QStringLiteral("on") : QStringLiteral("off"));
    }
    void requestGroupCallMembers(long long chatId) override { requests << QStringLiteral("members %1").arg(chatId); }
    void requestCallRecordByServiceMessageData(
        const QString &, Delegate<const utility::optional<CoreApi::CallRecordEntity> &> continuation) override
    {
        continuation(utility::optional<CoreApi::CallRecordEntity>());
    }
    void requestCallList(const QString &filter, int count, const std::shared_ptr<CoreApi::RecordListDataViewModel> &,
                         const std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> &) override
    {
        requests << QStringLiteral("list '%1' %2").arg(filter).arg(count);
    }
    void requestCallData(long long recordId, const std::shared_ptr<CoreApi::GetCallRecordListener> &) override
    {
        requests << QStringLiteral("record %1").arg(recordId);
    }
    void requestDeleteCallRecord(long long recordId) override { requests << QStringLiteral("delete %1").arg(recordId); }
    void requestDeleteCallHistory(const std::shared_ptr<CoreApi::RecordListDataViewModel> &) override
    {
        requests << QStringLiteral("clear");
    }

    void state(qlonglong chatId, CoreApi::CallState newState,
               CoreApi::CalledPartyReturnCode code = CoreApi::CalledPartyReturnCode::NoError)
    {
        emit callStateChanged(chatId, CoreApi::CallState::NoConnection, newState, code);
    }

    QStringList requests;
};
