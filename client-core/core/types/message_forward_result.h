#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>

namespace CoreApi {

// The answer of a forward of a message or a container file into a chat.
enum class MessageForwardResult : qint32 {
    Ok = 0,
    ForwardFailed = 1,
    ChatUnavailable = 2,
    ContentNotAvailable = 3,
    // The file is not in the listing it was taken from, or the messages model did not send it.
    FileForwardFailed = 4,
};

inline QDebug operator<<(QDebug debug, MessageForwardResult value)
{
    static const char *const names[]
        = {"Ok", "ForwardFailed", "ChatUnavailable", "ContentNotAvailable", "FileForwardFailed"};
    return printEnumByName(debug, value, "MessageForwardResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::MessageForwardResult)
