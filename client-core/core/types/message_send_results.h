#pragma once

#include "core/types/enum_printing.h"

#include <QList>
#include <QMetaType>

// The answers of the public API's sends, forwards, resize downloads and backups. Plain values:
// any thread.
namespace CoreApi {

// The first answer of a text send; the new message's id comes with Ok only.
enum class SendMessageResult : int {
    Ok = 0,
    InvalidReplyToMessageId = 1, // unknown, or of another chat
    InvalidChatId = 2,
    UserExcluded = 3,
    // 4 is not produced.
    NotSent = 5, // a command text handled on this device, or the messages model refused it
};

enum class ChatImageMessageV3Result : int {
    Ok = 0,
    InvalidChatId = 1,
    InvalidResizes = 2, // none given, or one of their files cannot be opened
    UnknownError = 3,
};

enum class MessageForwardResult : int {
    Ok = 0,
    ForwardFailed = 1,
    ChatUnavailable = 2, // unknown, or the user is excluded from it
    ContentNotAvailable = 3, // no resizes, and the content is not on this device
    FileForwardFailed = 4,
};

enum class ResizeDownloadingResult : int {
    Ok = 0,
    Failed = 1,
};

enum class SendBackupResult : int {
    Ok = 0,
    FileOpenError = 1,
    PackError = 2,
    // No own chat to carry the backup, or the messages model refused the file message.
    SendError = 3,
};

enum class RestoreBackupResult : int {
    Ok = 0,
    InvalidId = 1,
    NotBackupMessage = 2,
    ContentNotAvailable = 3,
    FileOpenError = 4,
    RestoreError = 5,
};

inline QDebug operator<<(QDebug debug, SendMessageResult value)
{
    static const char *const names[]
        = {"Ok", "InvalidReplyToMessageId", "InvalidChatId", "UserExcluded", nullptr, "NotSent"};
    return printEnumByName(debug, value, "SendMessageResult", names);
}

inline QDebug operator<<(QDebug debug, MessageForwardResult value)
{
    static const char *const names[]
        = {"Ok", "ForwardFailed", "ChatUnavailable", "ContentNotAvailable", "FileForwardFailed"};
    return printEnumByName(debug, value, "MessageForwardResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::SendMessageResult)
Q_DECLARE_METATYPE(CoreApi::ChatImageMessageV3Result)
Q_DECLARE_METATYPE(CoreApi::MessageForwardResult)
Q_DECLARE_METATYPE(QList<CoreApi::MessageForwardResult>)
Q_DECLARE_METATYPE(CoreApi::ResizeDownloadingResult)
Q_DECLARE_METATYPE(CoreApi::SendBackupResult)
Q_DECLARE_METATYPE(CoreApi::RestoreBackupResult)
