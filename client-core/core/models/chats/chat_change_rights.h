#pragma once

#include "core/types/chat_types.h"
#include "core/utils/optional.h"

// Who may make a chat change that a service message brings. A service message is sent by a
// member's client, not by the server, so a change that needs a right is taken only from a sender
// who holds that right in the chat as this device has it stored, or from the user's own account
// (another of the user's devices, whose request the server has already allowed). The server's own
// answers (chat information, check-and-get, the user's group list) are no service messages and
// need no check. The changes any member may make (rename, avatar, adding, a screenshot) still need
// a member: an invited, excluded or unknown sender makes none.
//
// Any thread: a pure function of its arguments.

enum class ServiceMessageChange {
    RemoveMember, // a member removed, the user among them
    SetRights, // administrator rights given or taken
    CloseChat, // the chat closed for everyone
    DeleteChatForAll, // the chat deleted by an administrator
    UserLeft, // the user left the chat, on another device
    MemberChange, // a new name or avatar, a member added, a screenshot noticed
    DeleteOthersMessages, // other members' messages deleted for everyone
};

// senderIsUser: the message comes from the user's own account. senderRole: the sender's role in
// the chat as stored; nothing when the sender is no member.
bool senderMayChange(ServiceMessageChange change, bool senderIsUser,
                     utility::optional<CoreApi::ChatMemberRole> senderRole);
