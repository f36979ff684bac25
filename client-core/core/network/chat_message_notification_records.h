#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>

// What the server pushes about one new message of a chat. Values; filled on the connection
// thread, copied to the listeners' threads.
struct GetChatMessagesRawResult
{
    struct MessageData
    {
        qint64 messageId = 0; // the message's id on the server
        QByteArray senderHash; // the sender's login hash
        // For a secret chat the encrypted form; otherwise the inline body of the message service.
        QByteArray serializedMessageData;
        QDateTime sentTimestamp;
        qint64 senderMessageId = 0; // the sender's own id of the message
        bool secretChatMessage = false;
        QByteArray serviceMessageId;
        QList<QPair<QByteArray, qint64>> files; // (url, size) per attached file, in the server's order
    };
};

Q_DECLARE_METATYPE(GetChatMessagesRawResult::MessageData)
