/*
 * Keeps the running calls in one hash by end point, with two more hashes that pair chats and end
 * points in both directions. A search by chat therefore takes two steps, chat to end point and end
 * point to call, and either can come up empty. Results are handed out as copies or shared
 * pointers, so they stay usable after the lock is released but do not follow later changes to the
 * table.
 */
#include "core/models/calls/call_model_utils.h"

#include <mutex>

using CallsMap = CallModelUtils::CallsMap;

CallContextPtr CallsMap::getCallByChatId(qint64 chatId) const
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    const auto endPoint = chatIdToEndPoint_.constFind(chatId);
    if (endPoint == chatIdToEndPoint_.constEnd())
        return {};
    // The pairing outlives the call, so an end point found above may have no entry here. An entry
    // without a context also gives an empty pointer.
    const auto call = calls_.constFind(*endPoint);
    return call == calls_.constEnd() ? CallContextPtr() : call->context;
}

utility::optional<qint64> CallsMap::getChatIdOf(const CallEndPoint &endPoint) const
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    const auto chatId = endPointToChatId_.constFind(endPoint);
    if (chatId == endPointToChatId_.constEnd())
        return {};
    return *chatId;
}

utility::optional<CallEndPoint> CallsMap::getEndPointOf(qint64 chatId) const
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    const auto endPoint = chatIdToEndPoint_.constFind(chatId);
    if (endPoint == chatIdToEndPoint_.constEnd())
        return {};
    return *endPoint;
}

CallContextPtr CallsMap::getCallByEndPoint(const CallEndPoint &endPoint) const
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    const auto call = calls_.constFind(endPoint);
    return call == calls_.constEnd() ? CallContextPtr() : call->context;
}

// Only the entries for the given keys are replaced. If chat 7 is paired with A and then with B,
// the chat leads to B, while A still leads back to 7.
void CallsMap::cacheCall(qint64 chatId, const CallEndPoint &endPoint)
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    endPointToChatId_.insert(endPoint, chatId);
    chatIdToEndPoint_.insert(chatId, endPoint);
}

// True as well for an entry that so far holds only a history record.
bool CallsMap::contains(const CallEndPoint &endPoint) const
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    return calls_.contains(endPoint);
}

bool CallsMap::anyIncomingRings() const
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    for (const Call &call : calls_) {
        // The context is tested first because an entry may have none.
        if (call.context && call.context->alive() && call.context->contextType() == CallContextType::Incoming
            && call.context->state() == CoreApi::CallState::Incoming)
            return true;
    }
    return false;
}

utility::optional<CacheCallInfo> CallsMap::getCallInfo(const CallEndPoint &endPoint) const
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    const auto call = calls_.constFind(endPoint);
    if (call == calls_.constEnd())
        return {};
    return call->info;
}

void CallsMap::upsertCallInfo(const CallEndPoint &endPoint, const CacheCallInfo &info)
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    // operator[] creates a missing entry and leaves the context of an existing one alone, so
    // record and context may be put in in either order.
    calls_[endPoint].info = info;
}

void CallsMap::upsertCallCtx(const CallEndPoint &endPoint, const CallContextPtr &context)
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    calls_[endPoint].context = context;
}

void CallsMap::remove(const CallEndPoint &endPoint)
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    // Record and context go together, so whatever still needs them has to read them before this.
    calls_.remove(endPoint);
}

void CallsMap::clear()
{
    const std::lock_guard<std::recursive_mutex> locker(mutex_);
    endPointToChatId_.clear();
    chatIdToEndPoint_.clear();
    calls_.clear();
}
