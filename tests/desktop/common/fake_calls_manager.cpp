#include "fake_calls_manager.h"

using namespace CoreApi;

FakeCallsManager::FakeCallsManager() : CallsGeneratedInterface(false), FakeCoreObject(this)
{
    registerMetaTypes();
}

bool FakeCallsManager::checkCallStillExists(qint64 chatId)
{
    return recordAnswer(QStringLiteral("checkCallStillExists"), {chatId}, false);
}

void FakeCallsManager::cancelAllCallsRequests()
{
    record(QStringLiteral("cancelAllCallsRequests"), {});
}

std::shared_ptr<Disposer> FakeCallsManager::requestCallRecordData(qint64 callId,
                                                                  std::shared_ptr<GetCallRecordListener> listener)
{
    record(QStringLiteral("requestCallRecordData"), {callId, QVariant::fromValue(listener)});
    return nullptr;
}

void FakeCallsManager::startNewVoiceCall(qint64 chatId, StartNewCallDelegate delegate)
{
    record(QStringLiteral("startNewVoiceCall"), {chatId, delegate.hasFunction()}, respond(delegate),
           {QVariant::fromValue(chatId), QVariant::fromValue(StartNewCallResult::Ok)});
}

void FakeCallsManager::acceptVoiceCall(qint64 chatId)
{
    record(QStringLiteral("acceptVoiceCall"), {chatId});
}

void FakeCallsManager::acceptVoiceCallViaPush(QString callId)
{
    record(QStringLiteral("acceptVoiceCallViaPush"), {callId});
}

void FakeCallsManager::notifyAboutCallPush(QString callId)
{
    record(QStringLiteral("notifyAboutCallPush"), {callId});
}

void FakeCallsManager::notifyAboutCallPush2(QString callId, QString callerSaltedHash)
{
    record(QStringLiteral("notifyAboutCallPush2"), {callId, callerSaltedHash});
}

void FakeCallsManager::notifyAboutCallEndPush2(QString callId)
{
    record(QStringLiteral("notifyAboutCallEndPush2"), {callId});
}

void FakeCallsManager::rejectVoiceCall(qint64 chatId)
{
    record(QStringLiteral("rejectVoiceCall"), {chatId});
}

void FakeCallsManager::rejectVoiceCallViaPush(QString callId, QString key, QString calleeDevId,
                                              utility::optional<QString> callEndHost)
{
    record(QStringLiteral("rejectVoiceCallViaPush"), {callId, key, calleeDevId, callEndHost.value_or(QString())});
}

void FakeCallsManager::hangup(qint64 chatId)
{
    record(QStringLiteral("hangup"), {chatId});
}

void FakeCallsManager::setMicrophoneMuteForCall(qint64 chatId, bool mute)
{
    record(QStringLiteral("setMicrophoneMuteForCall"), {chatId, mute});
}

void FakeCallsManager::setLoudspeakerForCall(qint64 chatId, bool on)
{
    record(QStringLiteral("setLoudspeakerForCall"), {chatId, on});
}

void FakeCallsManager::eraseTotalMissedCount()
{
    record(QStringLiteral("eraseTotalMissedCount"), {});
}

void FakeCallsManager::requestCallsDataVM(CallSelectType selectType, int count,
                                          std::shared_ptr<GetRecordListDataViewModelListener> listener)
{
    record(QStringLiteral("requestCallsDataVM"), {int(selectType), count, QVariant::fromValue(listener)});
}

void FakeCallsManager::requestCallsDataVMFiltered(QString filter, CallSelectType selectType, int count,
                                                  std::shared_ptr<GetRecordListDataViewModelListener> listener)
{
    record(QStringLiteral("requestCallsDataVMFiltered"),
           {filter, int(selectType), count, QVariant::fromValue(listener)});
}

void FakeCallsManager::requestMore(int count, std::shared_ptr<RecordListDataViewModel> viewModel)
{
    record(QStringLiteral("requestMore"), {count, QVariant::fromValue(viewModel)});
}

void FakeCallsManager::deleteCallHistoryRecord(qint64 callId)
{
    record(QStringLiteral("deleteCallHistoryRecord"), {callId});
}

void FakeCallsManager::deleteAllHistoryRecords(std::shared_ptr<RecordListDataViewModel> viewModel)
{
    record(QStringLiteral("deleteAllHistoryRecords"), {QVariant::fromValue(viewModel)});
}

void FakeCallsManager::setCallRecord(const QString &data, const CallRecordEntity &record)
{
    const std::lock_guard<std::mutex> locker(recordsLock_);
    records_.insert(data, record);
}

utility::optional<CallRecordEntity> FakeCallsManager::getCallRecordByServiceMessageData(QString data)
{
    {
        const std::lock_guard<std::mutex> locker(recordsLock_);
        const auto found = records_.constFind(data);
        if (found != records_.constEnd()) {
            record(QStringLiteral("getCallRecordByServiceMessageData"), {data});
            return *found;
        }
    }
    const QVariant told = recordAnswer(QStringLiteral("getCallRecordByServiceMessageData"), {data}, QVariant());
    if (told.userType() != qMetaTypeId<CallRecordEntity>())
        return {};
    return told.value<CallRecordEntity>();
}

CallRecordEntity FakeCallsManager::getOrCreateCallRecordByServiceMessageData(QString data, qint64 messageId)
{
    return recordAnswer(QStringLiteral("getOrCreateCallRecordByServiceMessageData"), {data, messageId},
                        CallRecordEntity());
}

void FakeCallsManager::getGroupCallMembers(qint64 chatId, GroupCallMembersDelegate delegate)
{
    record(QStringLiteral("getGroupCallMembers"), {chatId}, respond(delegate), {QVariant::fromValue(QList<qint64>())});
}

#include "moc_fake_calls_manager.cpp"
