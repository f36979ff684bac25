#pragma once

#include "core/api/calls/call_context_interface.h"
#include "core/storages/local_calls_storage_interface.h"
#include "core/utils/optional.h"

#include <QHash>

#include <mutex>

// What the call model keeps about the calls that are going on.
class CallModelUtils
{
public:
    // One call: its live context (empty while the call has none) and the history record being built.
    struct Call
    {
        CallContextPtr context;
        CacheCallInfo info;
    };

    // The current calls by end point, and the pairing of chats with end points. The pairing is only
    // ever overwritten, so a chat keeps its last end point after its call has gone; whether a chat
    // has a call is decided by the calls alone. Lookups never create anything.
    //
    // Any thread: every operation holds the table's recursive lock, which the call model also takes
    // around its compound steps (lock()).
    class CallsMap
    {
    public:
        CallContextPtr getCallByChatId(qint64 chatId) const;
        utility::optional<qint64> getChatIdOf(const CallEndPoint &endPoint) const;
        // The end point the chat was last paired with.
        utility::optional<CallEndPoint> getEndPointOf(qint64 chatId) const;
        CallContextPtr getCallByEndPoint(const CallEndPoint &endPoint) const;
        void cacheCall(qint64 chatId, const CallEndPoint &endPoint);
        bool contains(const CallEndPoint &endPoint) const;
        // Whether a call of the table still rings here: an incoming one in state Incoming.
        bool anyIncomingRings() const;
        utility::optional<CacheCallInfo> getCallInfo(const CallEndPoint &endPoint) const;
        void upsertCallInfo(const CallEndPoint &endPoint, const CacheCallInfo &info);
        void upsertCallCtx(const CallEndPoint &endPoint, const CallContextPtr &context);
        // Drops the call; the chat pairing stays.
        void remove(const CallEndPoint &endPoint);
        void clear();

        std::recursive_mutex &lock() const { return mutex_; }

    private:
        QHash<CallEndPoint, qint64> endPointToChatId_;
        QHash<qint64, CallEndPoint> chatIdToEndPoint_;
        QHash<CallEndPoint, Call> calls_;
        mutable std::recursive_mutex mutex_;
    };
};
