#pragma once

#include "core/models/calls/call_history_interface.h"

#include <QLoggingCategory>

#include <memory>

class CoreThread;

Q_DECLARE_LOGGING_CATEGORY(lcCallHistoryModel)

// The call history over the calls storage, with no calls of its own: it reads and deletes the
// records that the calls left behind.
//
// Core execution thread, where the calls storage lives.
class CallHistoryModel : public CallHistoryInterface
{
    Q_OBJECT
public:
    CallHistoryModel(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<LocalCallsStorageInterface> storage);
    ~CallHistoryModel() override;

    utility::optional<CacheCallInfo> getCallInfoByInitiatoGeneratedId(const QString &callId) override;
    bool deleteCallHistoryRecord(qint64 recordId) override;
    bool deleteChatCallHistoryRecords(qint64 chatId) override;

protected:
    bool doInitialize() override;

private:
    const std::shared_ptr<LocalCallsStorageInterface> storage_;
};
