#pragma once

#include "core/types/enum_printing.h"

#include <QDebug>
#include <QMetaType>
#include <QtGlobal>

// What the chats model answers when a chat is reached by link, by URL or by its server id. Values;
// any thread. Failures carry chat id 0 beside them; only a chat the model holds is named.

namespace CoreApi {

// Joining a chat, getting or creating the chat of a page, joining a chat that was only looked at.
enum class GetChatResult : qint32 {
    Ok = 0,
    // A page's chat the server would not make (its answer 4).
    InvalidUrl = 1,
    // The chat to join is unknown, or it has nothing to join by.
    NotFound = 2,
    // The user already is a member; the chat's id comes with it.
    AlreadyJoined = 3,
    // The chat did not arrive in time, or the request did not get through.
    Timeout = 4,
    // The server refused, the chat could not be built, or it is no chat to join.
    Error = 5,
};

enum class ChatJoinUrlResult : qint32 {
    Ok = 0,
    ChatNotFound = 1,
    RequestError = 2,
};

// 1 is not produced.
enum class ChatByUrlResult : qint32 {
    Ok = 0,
    NotFound = 2,
    Error = 3,
};

// 1 is not produced.
enum class ChatCommentsInfoByUrlResult : qint32 {
    Ok = 0,
    NotFound = 2,
    Error = 3,
    UnknownError = 4,
};

inline QDebug operator<<(QDebug debug, GetChatResult value)
{
    static const char *const names[] = {"Ok", "InvalidUrl", "NotFound", "AlreadyJoined", "Timeout", "Error"};
    return printEnumByName(debug, value, "GetChatResult", names);
}

inline QDebug operator<<(QDebug debug, ChatJoinUrlResult value)
{
    static const char *const names[] = {"Ok", "ChatNotFound", "RequestError"};
    return printEnumByName(debug, value, "ChatJoinUrlResult", names);
}

inline QDebug operator<<(QDebug debug, ChatByUrlResult value)
{
    static const char *const names[] = {"Ok", nullptr, "NotFound", "Error"};
    return printEnumByName(debug, value, "ChatByUrlResult", names);
}

inline QDebug operator<<(QDebug debug, ChatCommentsInfoByUrlResult value)
{
    static const char *const names[] = {"Ok", nullptr, "NotFound", "Error", "UnknownError"};
    return printEnumByName(debug, value, "ChatCommentsInfoByUrlResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::GetChatResult)
Q_DECLARE_METATYPE(CoreApi::ChatJoinUrlResult)
Q_DECLARE_METATYPE(CoreApi::ChatByUrlResult)
Q_DECLARE_METATYPE(CoreApi::ChatCommentsInfoByUrlResult)
