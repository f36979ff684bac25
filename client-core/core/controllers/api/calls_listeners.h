#pragma once

#include "core/types/call_types.h"
#include "core/utils/cancellation.h"

#include <QDateTime>
#include <QMetaType>

#include <memory>

namespace CoreApi {

// One call of the history, as the application shows it. A plain value; any thread.
struct CallRecordEntity
{
    qint64 id = 0;
    qint64 chatId = 0;
    // 0: no chat message tells of the call.
    qint64 messageId = 0;
    QDateTime dateTime;
    // Milliseconds of talk time.
    qint32 duration = 0;
    bool isIncoming = true;
    CallResult callResult = CallResult::Failed;
};

// Implemented by the caller of requestCallRecordData; called on UIInterchangeThread, at most once
// per request, and not once the request's token reports cancellation.
class GetCallRecordListener
{
public:
    virtual ~GetCallRecordListener() = default;
    virtual void then(const CallRecordEntity &record, const std::shared_ptr<CancellationToken> &token) = 0;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::CallRecordEntity)
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::GetCallRecordListener>)
