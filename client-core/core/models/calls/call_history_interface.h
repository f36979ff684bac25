#pragma once

#include "core/components/corecomponent.h"
#include "core/storages/local_calls_storage_interface.h"
#include "core/utils/optional.h"

#include <QString>

// The call history as the chats controller uses it: finding the call a missed-call notice names and
// deleting records with their messages and chats. The call model widens it.
//
// Core execution thread: every operation runs there, called directly.
class CallHistoryInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // The first record of the call whose initiator generated that id; nothing when none is stored.
    virtual utility::optional<CacheCallInfo> getCallInfoByInitiatoGeneratedId(const QString &callId) = 0;
    // Each answers whether the storage ran its statement.
    virtual bool deleteCallHistoryRecord(qint64 recordId) = 0;
    virtual bool deleteChatCallHistoryRecords(qint64 chatId) = 0;
};
