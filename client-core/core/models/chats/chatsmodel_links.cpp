#include "core/models/chats/chatsmodel.h"

// Joining chats by link and channels: until this area is built the server's answers change
// nothing and no channel is joined.

void ChatsModel::onCallbackGetLinkedChatInfoByUrlResult(GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult,
                                                        qlonglong, ChatInfoParams)
{ }

void ChatsModel::onCallbackJoinUrlResult(qlonglong, GroupChatServerApiInterface::JoinUrlResult, QString)
{ }

void ChatsModel::onCallbackJoinToChatResult(qulonglong, GroupChatServerApiInterface::JoinToChatResult)
{ }

void ChatsModel::onCallbackGetOrCreateChatByUrlResult(qulonglong,
                                                      GroupChatServerApiInterface::CreateOrJoinNewGroupChatResult,
                                                      qlonglong)
{ }

void ChatsModel::onCallbackGetChatCommentsInfoByUrlResult(GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult,
                                                          qulonglong, qlonglong, ChatCommentsInfoParams)
{ }

void ChatsModel::onCallbackWhichUrlResult(qulonglong, GroupChatServerApiInterface::WhichUrlResult, CoreApi::IVUrlInfo)
{ }

void ChatsModel::onCallbackChannelsToSubscribeReceived(QStringList)
{ }

void ChatsModel::doProcessAutoJoinChannelsList()
{ }

void ChatsModel::checkWaitingForChat(std::shared_ptr<_Chat>, qint64)
{ }
