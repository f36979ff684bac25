#pragma once

#include "core/api/groupchatserverapi/group_chat_server_api_interface.h"

#include <QtGlobal>

// How the group chat server API reads the 64-bit result codes of its answers. Any thread.
namespace GroupChatResultCodes {

constexpr quint64 kServerDbError = 0x4000000100000014ULL;
constexpr quint64 kUserNotExist = 0x400000020000001bULL;
constexpr quint64 kInsufficientPrivileges = 0x4000000200000029ULL;
constexpr quint64 kLastAdmin = 0x400000020000002aULL;
// Refusals of the chat-link look-ups; each look-up reads them its own way.
constexpr quint64 kLinkRefusal37 = 0x4000000200000037ULL;
constexpr quint64 kLinkRefusal38 = 0x4000000200000038ULL;
constexpr quint64 kLinkRefusal39 = 0x4000000200000039ULL;
// The server's link codes 1 to 5.
constexpr quint64 kUrlError1 = 0x4000002000000001ULL;
constexpr quint64 kUrlError4 = 0x4000002000000004ULL;
constexpr quint64 kUrlError5 = 0x4000002000000005ULL;
// Every code the connection makes itself has this bit; the server's never do.
constexpr quint64 kConnectionOwnCodeBit = 0x0000001000000000ULL;

// Lost, timed out, or not signed in.
bool isConnectionFailure(quint64 code);
// Any code the connection made itself: the server never saw the request or its answer was lost.
inline bool isConnectionOwnCode(quint64 code)
{
    return (code & kConnectionOwnCodeBit) != 0;
}

CoreApi::NewChatResult singleChatResult(quint64 code);
// A time-out is no network error here: the group may have been made.
CoreApi::NewChatResult groupCreationResult(quint64 code);
GroupChatServerApiInterface::GroupChatInfoResult groupChatInfoResult(quint64 code);
GroupChatServerApiInterface::CreateOrJoinNewGroupChatResult createOrJoinResult(quint64 code);
GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult linkedChatResult(quint64 code);
GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult commentsChatResult(quint64 code);
GroupChatServerApiInterface::JoinUrlResult joinUrlResult(quint64 code);
GroupChatServerApiInterface::JoinToChatResult joinToChatResult(quint64 code);
GroupChatServerApiInterface::WhichUrlResult whichUrlResult(quint64 code);

CoreApi::UpdateChatResult updateChatResult(quint64 code);
CoreApi::UpdateChatMembersResult updateChatMembersResult(quint64 code);
CoreApi::SetAdminResult setAdminResult(quint64 code);
CoreApi::CloseChatResult closeChatResult(quint64 code);
CoreApi::LeaveChatResult leaveChatResult(quint64 code);
CoreApi::ChatScreenshonTakenResult screenshotResult(quint64 code);

} // namespace GroupChatResultCodes
