#pragma once

#include "core/types/enum_printing.h"

#include <QDebug>
#include <QMetaType>
#include <QtGlobal>

// What a caller opening a single chat through the server is told, with the chat's local id (0 on
// failure). Values; any thread.

namespace CoreApi {

enum class OpenSingleChatResult : qint32 {
    Ok = 0,
    // Kept for the public API's numbering; the chats model never reports it.
    UnknownError = 1,
    // The server refused or failed the creation, or the core went offline while it waited.
    ServerError = 2,
    // No local id could be reserved, or the chat the server made could not be stored.
    StorageError = 3,
};

inline QDebug operator<<(QDebug debug, OpenSingleChatResult value)
{
    static const char *const names[] = {"Ok", "UnknownError", "ServerError", "StorageError"};
    return printEnumByName(debug, value, "OpenSingleChatResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::OpenSingleChatResult)
