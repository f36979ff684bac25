#pragma once

#include "interfaces/i_call_repository.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

// A call history view model as the core keeps one: record ids in order and the listener it reports
// its changes to; the test changes the ids and calls the listener. Test thread.
class FakeCallViewModel : public CoreApi::RecordListDataViewModel
{
public:
    explicit FakeCallViewModel(QList<qint64> recordIds = {}) : ids(std::move(recordIds)) { }

    CoreApi::RecordListDataVMType type() const override { return CoreApi::RecordListDataVMType::Calls; }
    void setListener(std::shared_ptr<CoreApi::RecordListDataListener> newListener) override
    {
        listener = std::move(newListener);
    }
    qint64 getItemCount() const override { return ids.size(); }
    qint64 getSectionCount() const override { return 1; }
    utility::optional<CoreApi::ListRecordIndexPath> getRecordArrayIndexById(qint64 recordId) const override
    {
        const int row = ids.indexOf(recordId);
        if (row < 0)
            return {};
        return CoreApi::ListRecordIndexPath {0, row, row, recordId};
    }
    utility::optional<qint64> getRecordIdByAbsoluteIndex(qint64 index) const override
    {
        if (index < 0 || index >= ids.size())
            return {};
        return ids.at(int(index));
    }
    utility::optional<QString> getSectionNameBySectionIdx(qint64) const override { return QString(); }
    utility::optional<QString> getSectionNameByRecordPath(CoreApi::ListRecordIndexPath) const override
    {
        return QString();
    }
    QList<qint64> toRecordIdsArray() const override { return ids; }
    void invalidate(qint64) override { }
    void dropModel() override
    {
        ids.clear();
        listener.reset();
    }

    QList<qint64> ids;
    std::shared_ptr<CoreApi::RecordListDataListener> listener;
};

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
    // A new list ("list 'text' 50") waits in listAnswers; a page of a shown one is "more 50".
    void requestCallList(const QString &filter, int count,
                         const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel,
                         const std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> &listener) override
    {
        if (filter.isEmpty() && viewModel) {
            requests << QStringLiteral("more %1").arg(count);
            return;
        }
        requests << QStringLiteral("list '%1' %2").arg(filter).arg(count);
        listAnswers.append(listener);
    }
    void requestCallData(long long recordId, const std::shared_ptr<CoreApi::GetCallRecordListener> &listener) override
    {
        requests << QStringLiteral("record %1").arg(recordId);
        recordAnswers.insert(recordId, listener);
    }
    void requestDeleteCallRecord(long long recordId) override { requests << QStringLiteral("delete %1").arg(recordId); }
    void requestDeleteCallHistory(const std::shared_ptr<CoreApi::RecordListDataViewModel> &) override
    {
        requests << QStringLiteral("clear");
    }

    // Answers the list request of that place in the order they came with a view model of these ids.
    std::shared_ptr<FakeCallViewModel> answerList(int request, const QList<qint64> &recordIds)
    {
        auto viewModel = std::make_shared<FakeCallViewModel>(recordIds);
        listAnswers.at(request)->then(viewModel);
        return viewModel;
    }
    // Answers the newest request for that record.
    void answerRecord(const CoreApi::CallRecordEntity &record,
                      const std::shared_ptr<CoreApi::CancellationToken> &token = nullptr)
    {
        recordAnswers.value(record.id)->then(record, token);
    }

    void state(qlonglong chatId, CoreApi::CallState newState,
               CoreApi::CalledPartyReturnCode code = CoreApi::CalledPartyReturnCode::NoError)
    {
        emit callStateChanged(chatId, CoreApi::CallState::NoConnection, newState, code);
    }

    QStringList requests;
    QList<std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>> listAnswers;
    QHash<qint64, std::shared_ptr<CoreApi::GetCallRecordListener>> recordAnswers;
};
