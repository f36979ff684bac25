#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// The first messages a device may see in a chat: its horizon. The frontend connection reads it
// from the server, the chats storage keeps it per chat.
struct ChatFirstMessagesInfo
{
    qint64 id = 0; // the chat's id on the server
    qint64 firstMessageId = 0;
    QString firstServiceMessageId;

    bool operator==(const ChatFirstMessagesInfo &other) const
    {
        return id == other.id && firstMessageId == other.firstMessageId
            && firstServiceMessageId == other.firstServiceMessageId;
    }
    bool operator!=(const ChatFirstMessagesInfo &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ChatFirstMessagesInfo)
Q_DECLARE_METATYPE(QList<ChatFirstMessagesInfo>)
