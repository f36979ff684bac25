#include "core/models/chats/chatsmodel.h"

// Group information from the server: until this area is built its answers change nothing.

void ChatsModel::onCallbackGetGroupChatInfoV4Result(GroupChatServerApiInterface::GroupChatInfoResult, qlonglong,
                                                    qlonglong, GetGroupChatResultParamsV4)
{ }

void ChatsModel::onCallbackCheckAndGetChatInfoIfChangedResult(GroupChatServerApiInterface::GroupChatInfoResult,
                                                              qulonglong, uchar,
                                                              CheckAndGetChatInfoIfChangedResultParams)
{ }

void ChatsModel::onCallbackGetGroupChatBigAvatarV2Result(GroupChatServerApiInterface::GroupChatInfoResult, qlonglong,
                                                         qlonglong, QByteArray)
{ }

void ChatsModel::onCallbackGetUserGroupChatsResult(QList<quint64>, qulonglong)
{ }
