#include "core/models/chats/chatsmodel.h"

// Group creation and management: until this area is built the server's answers change nothing.

void ChatsModel::onCallbackCreateGroupChatV3Result(qlonglong, qlonglong, CoreApi::NewChatResult)
{ }

void ChatsModel::onCallbackCloseGroupChatResult(qlonglong, CoreApi::CloseChatResult)
{ }

void ChatsModel::onCallbackLeaveGroupChatResult(qlonglong, CoreApi::LeaveChatResult)
{ }

void ChatsModel::onCallbackUpdateGroupChatNameResult(qlonglong, CoreApi::UpdateChatResult)
{ }

void ChatsModel::onCallbackUpdateGroupChatAvatarV2Result(qlonglong, CoreApi::UpdateChatResult)
{ }
