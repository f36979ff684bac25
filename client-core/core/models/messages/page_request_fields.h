#pragma once

#include "core/api/messages/messagesendreceiverapiinterface.h"

#include <QList>
#include <QString>

#include <limits>

// A page fetch's fields under the names the messages model knows them by, over the names the send
// and receive service gives them: the service reads the server's side of the record and carries
// the rest, the model's own, unread. One place says which is which. Any thread.
namespace pagerequest {

using Params = CoreApi::ApiV2::GetChatMessagesRequestParams;

// What the model was asked for.
template<typename P> auto &count(P &params)
{
    return params.modelField1;
}
// From the newest message: minus the count.
template<typename P> auto &offset(P &params)
{
    return params.modelField2;
}
template<typename P> auto &chatId(P &params)
{
    return params.modelField3;
}
template<typename P> auto &requestId(P &params)
{
    return params.opaque;
}
// What the server is asked for.
template<typename P> auto &chatIdOnServer(P &params)
{
    return params.chatId;
}
// kNewest counts from the newest message.
template<typename P> auto &fromServerMessageId(P &params)
{
    return params.fromMessageId;
}
// The reference's local id; -1 when only its server id is known.
template<typename P> auto &fromMessageId(P &params)
{
    return params.reserved;
}
template<typename P> auto &serverCount(P &params)
{
    return params.count;
}
template<typename P> auto &serverOffset(P &params)
{
    return params.offset;
}
// The chat's horizon.
template<typename P> auto &firstServiceMessageId(P &params)
{
    return params.text;
}
template<typename P> auto &firstMessageId(P &params)
{
    return params.firstMessageId;
}
template<typename P> auto &unencryptedChannelFreeToJoin(P &params)
{
    return params.analytics;
}
template<typename P> auto &chatName(P &params)
{
    return params.channelName;
}
// The page the storage gave before the fetch, answered when the fetch fails.
template<typename P> auto &position(P &params)
{
    return params.trailingField1;
}
template<typename P> auto &messagesIds(P &params)
{
    return params.trailingField2;
}
// Both flags of that page share the service's one 16-bit field.
inline bool hasMoreBefore(const Params &params)
{
    return params.trailingField3 & 1;
}
inline bool hasMoreAfter(const Params &params)
{
    return params.trailingField3 & 2;
}
inline void setHasMore(Params &params, bool before, bool after)
{
    params.trailingField3 = qint16((before ? 1 : 0) | (after ? 2 : 0));
}

constexpr qint64 kNewest = std::numeric_limits<qint64>::max();

// The result a page of the timeline is answered with.
constexpr int kComplete = 0;
constexpr int kRefused = 1;
constexpr int kCancelled = 4;
// Read from the storage alone, the message service not asked or not answering.
constexpr int kFromCache = 5;
constexpr int kFailed = 6;

} // namespace pagerequest
