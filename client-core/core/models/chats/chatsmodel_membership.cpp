#include "core/models/chats/chatsmodel.h"

// Membership and admin rights: until this area is built the server's answers change nothing.

void ChatsModel::onCallbackAddNewGroupChatUserResult(qlonglong, CoreApi::UpdateChatResult)
{ }

void ChatsModel::onCallbackDeleteGroupChatUserResult(qlonglong, CoreApi::UpdateChatResult)
{ }

void ChatsModel::onCallbackSetChatAdminResult(qlonglong, CoreApi::SetAdminResult)
{ }

void ChatsModel::onCallbackUpdateGroupChatMembersResult(qulonglong, CoreApi::UpdateChatMembersResult)
{ }

void ChatsModel::onChatScreenshonTakenResult(qlonglong, CoreApi::ChatScreenshonTakenResult)
{ }
