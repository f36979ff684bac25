/*
 * Passes lookups and deletions of call records on to the calls storage, and turns a missing
 * storage into an empty answer or false. A failed deletion is logged here and still returned to
 * the caller.
 */
#include "core/models/calls/call_history_model.h"

#include "core/utils/corethread.h"

Q_LOGGING_CATEGORY(lcCallHistoryModel, "c.calls.md")

CallHistoryModel::CallHistoryModel(const std::shared_ptr<CoreThread> &thread,
                                   std::shared_ptr<LocalCallsStorageInterface> storage)
    : CallHistoryInterface(true), storage_(std::move(storage))
{
    // Without a thread the object stays in the one that created it.
    if (thread)
        moveToThread(thread.get());
}

CallHistoryModel::~CallHistoryModel() = default;

bool CallHistoryModel::doInitialize()
{
    // The storage comes first: the base class is not initialized while its dependency is not
    // ready.
    if (!dependenciesReady(storage_))
        return false;
    return CallHistoryInterface::doInitialize();
}

utility::optional<CacheCallInfo> CallHistoryModel::getCallInfoByInitiatoGeneratedId(const QString &callId)
{
    if (!storage_)
        return {};
    return storage_->getCallInfoByInitiatoGeneratedId(callId);
}

bool CallHistoryModel::deleteCallHistoryRecord(qint64 recordId)
{
    if (!storage_)
        return false;
    // The id goes into the warning because the caller gets only a bool.
    const bool deleted = storage_->deleteCall(recordId);
    if (!deleted)
        qCWarning(lcCallHistoryModel).noquote() << objectName() << "deleteCallHistoryRecord failed, id=" << recordId;
    return deleted;
}

bool CallHistoryModel::deleteChatCallHistoryRecords(qint64 chatId)
{
    if (!storage_)
        return false;
    const bool deleted = storage_->deleteChatCalls(chatId);
    if (!deleted)
        qCWarning(lcCallHistoryModel).noquote() << objectName() << "deleteChatCallHistoryRecords failed, chatId="
                                                << chatId;
    return deleted;
}
