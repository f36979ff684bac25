#pragma once

#include "core/api/messages/messagesendreceiverstructsV2.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A received message's fields under the names the messages model knows them by, over the names the
// send and receive service gives them. One place says which is which. Any thread.
namespace received {

using CoreApi::ApiV2::DownloadedMessage;

// The sender's file name; the name of the content file when no decrypted file came with it.
inline const QByteArray &fileReference(const DownloadedMessage &message)
{
    return message.fileName;
}
// The message data (text and tagged entries), or a service message's payload.
inline const QByteArray &data(const DownloadedMessage &message)
{
    return message.content;
}
inline qint64 attributes(const DownloadedMessage &message)
{
    return message.messageAttributes;
}
inline qint64 storageFileId(const DownloadedMessage &message)
{
    return message.serverMessageId;
}
// Also the send time: milliseconds since the epoch, or microseconds above kLastMillisecondsTime.
inline qint64 storageFileName(const DownloadedMessage &message)
{
    return message.downloadId;
}
inline qint64 encryptedFileSize(const DownloadedMessage &message)
{
    return message.fileSize;
}
inline qint64 senderMessageId(const DownloadedMessage &message)
{
    return message.metaSenderMessageId;
}
// 0 for a single chat.
inline qint64 serverChatId(const DownloadedMessage &message)
{
    return message.metaChatId;
}
inline quint16 blocksCount(const DownloadedMessage &message)
{
    return quint16(message.partNumber);
}
// Negative for the main content.
inline qint8 resizeIndex(const DownloadedMessage &message)
{
    return message.resizeNumber;
}
// The decrypted content file in the container; empty without one.
inline const QString &fileName(const DownloadedMessage &message)
{
    return message.filePath;
}
inline bool unencrypted(const DownloadedMessage &message)
{
    return message.nonSecret;
}
// The record carries the complete content.
inline bool full(const DownloadedMessage &message)
{
    return message.complete;
}
inline const QList<QByteArray> &receiverLogins(const DownloadedMessage &message)
{
    return message.receiversCopy;
}
inline qint64 serverMessageId(const DownloadedMessage &message)
{
    return message.serverMessageIdOnServer;
}
inline const QDateTime &editedDateTime(const DownloadedMessage &message)
{
    return message.messageTime;
}
// Non-zero for a placeholder made from a push notification.
inline quint8 pushType(const DownloadedMessage &message)
{
    return message.pushFlag1 ? 1 : 0;
}

// Send times up to this value are milliseconds; above it (after 2098) microseconds.
constexpr qint64 kLastMillisecondsTime = 4070908799999;

inline QDateTime sendTime(const DownloadedMessage &message)
{
    qint64 value = storageFileName(message);
    if (value > kLastMillisecondsTime)
        value /= 1000;
    // In UTC, as the storage reads every stored time back: a local time costs a look at the
    // time zone for each message received.
    return QDateTime::fromMSecsSinceEpoch(value, Qt::UTC);
}

// The per-device part a content request is made from, with the message's local chat id.
inline CoreApi::ApiV2::MessageMetaInfo metaInfo(const DownloadedMessage &message, qint64 localChatId)
{
    CoreApi::ApiV2::MessageMetaInfo meta;
    meta.serverMessageId = message.serverMessageId;
    meta.downloadId = message.downloadId;
    meta.fileSize = message.fileSize;
    meta.storageDevId = message.storageDevId;
    meta.senderMessageId = message.metaSenderMessageId;
    meta.chatId = message.metaChatId;
    meta.senderDevHash = message.senderDevHash;
    meta.partNumber = message.partNumber;
    meta.senderHash = message.senderHash;
    meta.storageAddr = message.storageAddr;
    meta.metaReserved = localChatId;
    meta.downloadUrl = message.downloadUrl;
    meta.files = message.files;
    meta.extraText1 = message.extraText1;
    meta.extraText2 = message.extraText2;
    meta.resizeNumber = message.resizeNumber;
    return meta;
}

} // namespace received
