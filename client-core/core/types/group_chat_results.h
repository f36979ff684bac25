#pragma once

#include "core/types/enum_printing.h"

#include <QByteArray>
#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// The results the group chat server API reports to the chats model, and the records it takes and
// gives. Values; any thread. Several enums carry values the chats model produces by its own
// checks before anything is sent: they share the type so the caller reports one result either way.

namespace CoreApi {

enum class NewChatResult : qint32 {
    Ok = 0,
    UnknownError = 1,
    NetworkError = 2,
    UnacceptableGroupName = 3, // the chats model's own check
    AvatarOversize = 4, // the chats model's own check
};

// Rename, new avatar, one member added or removed.
enum class UpdateChatResult : qint32 {
    Ok = 0,
    InvalidId = 1,
    InsufficientPrivileges = 2,
    UnknownError = 3,
    NetworkError = 4,
    // The chat's previous change still waits for its answer.
    Pending = 5,
    NotForSingleChat = 6,
    InvalidChatName = 7,
    AvatarTooBig = 8,
};

enum class CloseChatResult : qint32 {
    Ok = 0,
    InvalidId = 1,
    InsufficientPrivileges = 2,
    UnknownError = 3,
    NetworkError = 4,
    NotForSingleChat = 5,
};

enum class LeaveChatResult : qint32 {
    Ok = 0,
    InvalidId = 1,
    // The last administrator may not leave.
    LastAdminError = 2,
    UnknownError = 3,
    NetworkError = 4,
    NotForSingleChat = 5,
};

enum class SetAdminResult : qint32 {
    Ok = 0,
    InvalidChatId = 1,
    InvalidContactId = 2,
    InsufficientPrivileges = 3,
    WrongCurrentRole = 4,
    UnknownError = 5,
    NetworkError = 6,
    Pending = 7,
    NotForSingleChat = 8,
};

// Members added or removed as lists. 2 and 6 are not used.
enum class UpdateChatMembersResult : qint32 {
    Ok = 0,
    InvalidId = 1,
    InsufficientPrivileges = 3,
    UnknownError = 4,
    NetworkError = 5,
    NotForSingleChat = 7,
};

enum class DeleteChatResult : qint32 {
    Ok = 0,
    InvalidId = 1,
    UnknownError = 2,
};

// Spelled as the public API spells it.
enum class ChatScreenshonTakenResult : qint32 {
    Ok = 0,
    UnknownError = 1,
    // The notice stays queued and goes out again at the next sign-in.
    NetworkError = 2,
};

// What a link resolves to. type 2 is a chat link whose query items "chid" and "key" carry the
// chat id and its key; the desktop shows kinds 0 and 1 as resolved links.
struct IVUrlInfo
{
    QString originalUrl;
    QString url;
    int type = 0;

    bool operator==(const IVUrlInfo &other) const
    {
        return originalUrl == other.originalUrl && url == other.url && type == other.type
            && originalUrl.isNull() == other.originalUrl.isNull() && url.isNull() == other.url.isNull();
    }
};

inline QDebug operator<<(QDebug debug, NewChatResult value)
{
    static const char *const names[]
        = {"Ok", "UnknownError", "NetworkError", "UnacceptableGroupName", "AvatarOversize"};
    return printEnumByName(debug, value, "NewChatResult", names);
}

inline QDebug operator<<(QDebug debug, UpdateChatResult value)
{
    static const char *const names[]
        = {"Ok",      "InvalidId",        "InsufficientPrivileges", "UnknownError", "NetworkError",
           "Pending", "NotForSingleChat", "InvalidChatName",        "AvatarTooBig"};
    return printEnumByName(debug, value, "UpdateChatResult", names);
}

inline QDebug operator<<(QDebug debug, CloseChatResult value)
{
    static const char *const names[]
        = {"Ok", "InvalidId", "InsufficientPrivileges", "UnknownError", "NetworkError", "NotForSingleChat"};
    return printEnumByName(debug, value, "CloseChatResult", names);
}

inline QDebug operator<<(QDebug debug, LeaveChatResult value)
{
    static const char *const names[]
        = {"Ok", "InvalidId", "LastAdminError", "UnknownError", "NetworkError", "NotForSingleChat"};
    return printEnumByName(debug, value, "LeaveChatResult", names);
}

inline QDebug operator<<(QDebug debug, SetAdminResult value)
{
    static const char *const names[]
        = {"Ok",           "InvalidChatId", "InvalidContactId", "InsufficientPrivileges", "WrongCurrentRole",
           "UnknownError", "NetworkError",  "Pending",          "NotForSingleChat"};
    return printEnumByName(debug, value, "SetAdminResult", names);
}

inline QDebug operator<<(QDebug debug, UpdateChatMembersResult value)
{
    static const char *const names[] = {"Ok",           "InvalidId",    nullptr, "InsufficientPrivileges",
                                        "UnknownError", "NetworkError", nullptr, "NotForSingleChat"};
    return printEnumByName(debug, value, "UpdateChatMembersResult", names);
}

inline QDebug operator<<(QDebug debug, DeleteChatResult value)
{
    static const char *const names[] = {"Ok", "InvalidId", "UnknownError"};
    return printEnumByName(debug, value, "DeleteChatResult", names);
}

inline QDebug operator<<(QDebug debug, ChatScreenshonTakenResult value)
{
    static const char *const names[] = {"Ok", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "ChatScreenshonTakenResult", names);
}

} // namespace CoreApi

// A screenshot notice as the chats model hands it over.
struct ChatScreenShotInfo
{
    qint64 localChatId = 0;
    qint64 serverGroupId = 0;
    // The user the notice concerns; the chats model passes a null array.
    QByteArray user;

    bool operator==(const ChatScreenShotInfo &other) const
    {
        return localChatId == other.localChatId && serverGroupId == other.serverGroupId && user == other.user
            && user.isNull() == other.user.isNull();
    }
};

Q_DECLARE_METATYPE(CoreApi::NewChatResult)
Q_DECLARE_METATYPE(CoreApi::UpdateChatResult)
Q_DECLARE_METATYPE(CoreApi::CloseChatResult)
Q_DECLARE_METATYPE(CoreApi::LeaveChatResult)
Q_DECLARE_METATYPE(CoreApi::SetAdminResult)
Q_DECLARE_METATYPE(CoreApi::UpdateChatMembersResult)
Q_DECLARE_METATYPE(CoreApi::DeleteChatResult)
Q_DECLARE_METATYPE(CoreApi::ChatScreenshonTakenResult)
Q_DECLARE_METATYPE(CoreApi::IVUrlInfo)
Q_DECLARE_METATYPE(ChatScreenShotInfo)
