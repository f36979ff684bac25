#pragma once

#include "core/types/message_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// The records and result values of the public API's message calls, as the messages model answers
// them. Plain values: any thread.
namespace CoreApi {

// How a text message is to be sent.
struct SendOptions
{
    QByteArray textEntities; // JSON; empty: detected from the text
    qint64 replyToMessageId = 0; // local id; 0 for none
    bool generatePreview = false; // ask for a link preview when the whole text is one link
};

enum class SendImageFormat : int {
    Unknown = 0,
    WithAlpha = 1,
    WithoutAlpha = 2,
};

// One reduced copy of an image that the caller renders before the image is sent.
struct ResizeInfoForSend
{
    qint32 width = 0;
    qint32 height = 0;
    qint32 format = 0; // 1 JPEG, 0 PNG
    qint8 quality = 0;
    QString path; // container path to write to
};

// One reduced copy of a stored image message.
struct ResizeInfo
{
    qint32 width = 0;
    qint32 height = 0;
    qint32 format = 0;
    QString path;
    qint32 state = 0; // MessageResizeState
    qint64 fileSize = 0;
    qint64 downloadSize = 0;
};

// What one message is, as the chats controller hands it on.
struct MessageInfo
{
    qint64 messageId = 0;
    qint64 contactId = 0;
    qint64 chatId = 0;
    qint64 replyId = 0;
    QString text;
    QByteArray textEntities;
    QDateTime dateTime;
    bool forwarded = false;
    qint32 groupOrChannel = 0;
    qint32 type = 0;
    qint32 messageMimeType = 0;
    qint32 serviceMessageType = 0;
    qint32 deliveryStatus = 0;
    qint32 contentState = 0;
    qint64 progress = 0;
    QString contentFileName;
    quint64 contentFileSize = 0;
    bool fromPush = false;
    bool pushType2 = false;
    bool mentioned = false;
};

// A device newly authorized on the account, as its service message describes it.
struct MessageNewDeviceInfo
{
    QString deviceName;
    QString ipAddress;
    QString details;
    qint64 deviceHash = 0;
};

// One page of a chat's messages.
struct MessagesIdsResultV2
{
    qint32 result = 0;
    qint64 requestId = 0;
    qint32 position = -1; // of the reference message in messagesIds; -1 when it is not there
    QList<qint64> messagesIds; // oldest first
    bool hasMoreBefore = false;
    bool hasMoreAfter = false;
};

enum class ChatFirstUnreadMessageResultV2 : int {
    Found = 0,
    NothingUnread = 1,
    NoChatOnServer = 2,
    NetworkError = 3,
    Error = 4,
};

enum class MessageMiniBubbleInfoResult : int {
    Success = 0,
    NotAsked = 1,
    Failed = 2,
};

enum class IVForMessageResult : int {
    Success = 0,
    NotAsked = 1,
    Failed = 2,
};

// The outcome for one message of a removal.
struct MessageRemoveResultStruct
{
    qint64 messageId = 0;
    int result = 0; // 0 removed, 2 not in this chat, 3 the storage or the edit failed
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::MessagesIdsResultV2)
Q_DECLARE_METATYPE(CoreApi::ChatFirstUnreadMessageResultV2)
Q_DECLARE_METATYPE(CoreApi::MessageMiniBubbleInfoResult)
Q_DECLARE_METATYPE(CoreApi::IVForMessageResult)
Q_DECLARE_METATYPE(CoreApi::MessageRemoveResultStruct)
Q_DECLARE_METATYPE(QList<CoreApi::MessageRemoveResultStruct>)
