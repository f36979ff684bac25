#pragma once

#include "core/types/api_result.h"
#include "core/types/chat_types.h"
#include "core/types/enum_printing.h"
#include "core/types/message_kinds.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// The answers of the chats API's page, search and chat getters. Values; any thread.

namespace CoreApi {

// The outcome of a page request, as the messages model fills MessagesIdsResultV2::result.
enum class GetChatMessagesResult : qint32 {
    Ok = 0,
    InvalidId = 1, // unknown chat or reference message, or arguments out of range
    NetworkError = 2,
    ChatNotFoundOnServer = 3,
    CancelRequest = 4, // cancelled, or replaced by a request with the same id
    ErrorResultFromCache = 5, // the server failed; the page is the local store's
    UnknownError = 6,
};

inline QDebug operator<<(QDebug debug, GetChatMessagesResult value)
{
    static const char *const names[]
        = {"Ok",          "InvalidId", "NetworkError", "ChatNotFoundOnServer", "CancelRequest", "ErrorResultFromCache",
           "UnknownError"};
    return printEnumByName(debug, value, "GetChatMessagesResult", names);
}

// What a page request counts from.
enum class RelativeMessageType : qint32 {
    MessageId = 0,
    LastMessage = 1,
    FirstUnreadMessage = 2,
    FistUnreadMentionMessage = 3,
};

// A search in one chat: by text when there is one, else by the kind of message.
struct SearchFilter
{
    QString searchText;
    MessageMimeType mimeType = MessageMimeType::TextMessage;
};

// The same twelve flags as the chat's type properties, under the newer requests' name.
using ChatProperties = ChatTypeProperties;

struct OptionalInt64Result
{
    APIResult result = APIResult::InvalidId;
    bool hasValue = false;
    qint64 value = 0;
};

using ChatTypeResult = ApiValueResult<ChatType>;
using ChatDraftV2Result = ApiValueResult<ChatDraftV2>;
using ChatMemberRoleResult = ApiValueResult<ChatMemberRole>;
using ChatMemberInfoResult = ApiValueResult<ChatMemberInfo>;

struct ChatTypeResultV2
{
    APIResult result = APIResult::InvalidId;
    ChatType type = ChatType::Single;
    ChatTypeProperties properties; // all false unless Ok
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::GetChatMessagesResult)
Q_DECLARE_METATYPE(CoreApi::RelativeMessageType)
Q_DECLARE_METATYPE(CoreApi::SearchFilter)
Q_DECLARE_METATYPE(CoreApi::OptionalInt64Result)
Q_DECLARE_METATYPE(CoreApi::ChatTypeResult)
Q_DECLARE_METATYPE(CoreApi::ChatTypeResultV2)
Q_DECLARE_METATYPE(CoreApi::ChatDraftV2Result)
Q_DECLARE_METATYPE(CoreApi::ChatMemberRoleResult)
Q_DECLARE_METATYPE(CoreApi::ChatMemberInfoResult)
