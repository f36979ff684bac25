#pragma once

#include "fake_core_object.h"

#include "core/controllers/api/calls_generated_interface.h"

#include <QHash>

#include <mutex>

// The calls API as the desktop sees it. Every operation is recorded with its arguments (the
// listeners and view models as the shared pointers given, a start's continuation as whether it
// has a function). Told nothing, the group members are none and a service message's data names no
// record; told a CoreApi::CallRecordEntity for getCallRecordByServiceMessageData, that is the record
// found for any data; setCallRecord fills a table by the message's data, which answers first. A
// start answers its continuation with the chat and Ok. The history's listeners and view
// models are not answered: the core answers them itself, past the desktop's repository. Lives on
// the kit's worker thread.
class FakeCallsManager : public CoreApi::CallsGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeCallsManager();

    // The record getCallRecordByServiceMessageData finds for that service message data. Any thread.
    void setCallRecord(const QString &data, const CoreApi::CallRecordEntity &record);

    bool checkCallStillExists(qint64 chatId) override;
    QString getVoiceCallInternalInfo() override { return {}; }
    void cancelAllCallsRequests() override;
    std::shared_ptr<CoreApi::Disposer>
    requestCallRecordData(qint64 callId, std::shared_ptr<CoreApi::GetCallRecordListener> listener) override;
    utility::optional<QDateTime> checkIfGroupCallExists(qint64) override { return {}; }
    utility::optional<quint16> getCallControlCode(qint64) override { return {}; }

public slots:
    void startNewVoiceCall(qint64 chatId, CoreApi::CallsGeneratedInterface::StartNewCallDelegate delegate) override;
    void acceptVoiceCall(qint64 chatId) override;
    void acceptVoiceCallViaPush(QString callId) override;
    void notifyAboutCallPush(QString callId) override;
    void notifyAboutCallPush2(QString callId, QString callerSaltedHash) override;
    void notifyAboutCallEndPush2(QString callId) override;
    void rejectVoiceCall(qint64 chatId) override;
    void rejectVoiceCallViaPush(QString callId, QString key, QString calleeDevId,
                                utility::optional<QString> callEndHost) override;
    void hangup(qint64 chatId) override;
    void setMicrophoneMuteForCall(qint64 chatId, bool mute) override;
    void setLoudspeakerForCall(qint64 chatId, bool on) override;
    void eraseTotalMissedCount() override;
    void requestCallsDataVM(CoreApi::CallSelectType selectType, int count,
                            std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> listener) override;
    void requestCallsDataVMFiltered(QString filter, CoreApi::CallSelectType selectType, int count,
                                    std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> listener) override;
    void requestMore(int count, std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel) override;
    void deleteCallHistoryRecord(qint64 callId) override;
    void deleteAllHistoryRecords(std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel) override;
    utility::optional<CoreApi::CallRecordEntity> getCallRecordByServiceMessageData(QString data) override;
    CoreApi::CallRecordEntity getOrCreateCallRecordByServiceMessageData(QString data, qint64 messageId) override;
    void getGroupCallMembers(qint64 chatId,
                             CoreApi::CallsGeneratedInterface::GroupCallMembersDelegate delegate) override;

private:
    mutable std::mutex recordsLock_;
    QHash<QString, CoreApi::CallRecordEntity> records_;
};
