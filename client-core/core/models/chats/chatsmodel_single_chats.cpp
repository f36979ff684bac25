#include "core/models/chats/chatsmodel.h"

// Single chats and the device bot: until this area is built no single chat is opened (0 is no
// chat) and its service messages change nothing.

qint64 ChatsModel::requestOpenSingleChat(qint64)
{
    return 0;
}

void ChatsModel::onCallbackSingleChatMessagesDeletedByServiceMessage(QByteArray)
{ }

void ChatsModel::onCallbackUserJoinedMessengerServiceMessageRecieved(QByteArray, std::function<void()>)
{ }

void ChatsModel::onCallbackNewDeviceAuthorized(QByteArray, std::function<void()>)
{ }
