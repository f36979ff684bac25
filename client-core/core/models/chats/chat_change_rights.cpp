/*
 * Weighs a change against the sender's stored role, after letting the user's own account through
 * for every kind of change.
 */
#include "core/models/chats/chat_change_rights.h"

bool senderMayChange(ServiceMessageChange change, bool senderIsUser,
                     utility::optional<CoreApi::ChatMemberRole> senderRole)
{
    if (senderIsUser)
        return true;
    switch (change) {
    case ServiceMessageChange::RemoveMember:
    case ServiceMessageChange::SetRights:
    case ServiceMessageChange::CloseChat:
    case ServiceMessageChange::DeleteChatForAll:
    case ServiceMessageChange::DeleteOthersMessages:
        // An empty optional equals no role, so a sender who is no member fails here.
        return senderRole == CoreApi::ChatMemberRole::Admin;
    case ServiceMessageChange::MemberChange:
        return senderRole == CoreApi::ChatMemberRole::Admin || senderRole == CoreApi::ChatMemberRole::User;
    case ServiceMessageChange::UserLeft:
        // Only the user's own account can report this, and it was accepted above.
        return false;
    }
    return false;
}
