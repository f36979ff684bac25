#pragma once

#include "core/types/enum_printing.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

#include <memory>

// The values the message-service client takes and hands back. Plain copyable values; any thread.
namespace CoreApi {

// The outcome of one message-service request, as the send and receive service acts on it.
enum class MessageServiceRequestResult : qint32 {
    Success = 0,
    NetworkProblem = 1, // transient: retried later without counting an attempt
    AuthorizationRequired = 2, // the access token was refused: renew it, then retry
    Failed = 3,
    CertsMismatch = 4, // encrypted for an outdated certificate set; the answer carried the current one
    Cancelled = 5,
    ConnectionClosed = 6,
};

inline QDebug operator<<(QDebug debug, MessageServiceRequestResult value)
{
    static const char *const names[] = {"Success",       "NetworkProblem", "AuthorizationRequired", "Failed",
                                        "CertsMismatch", "Cancelled",      "ConnectionClosed"};
    return printEnumByName(debug, value, "MessageServiceRequestResult", names);
}

// What a prepared upload answer says about where the file goes and how it will be known.
struct PrepareFileUploadData
{
    QByteArray uploadUrl;
    QByteArray downloadUrl;
    QByteArray fileId;
    qint64 chunkSize = 0;
    qint64 startFrom = 0;
    QList<QPair<QByteArray, QByteArray>> httpHeaders; // in answer order
    qint64 uploadExpire = 0;
};

struct GetHeaderRequestData
{
    qint64 chatId = 0;
    quint64 serverMessageId = 0; // only echoed back with the result
    QByteArray hash;
};

// One page of a chat's stored messages, counted from fromMessageId.
struct GetChatMessagesRequestData
{
    qint64 opaque = 0; // the caller's own tag, returned with the result
    qint64 chatId = 0;
    qint64 fromMessageId = 0;
    qint32 offset = 0;
    qint32 count = 0; // sent as unsigned: -1 asks for as many as the service gives
    qint32 firstMessageId = 0; // the chat's horizon for this user
};

// One message fetched from the message service.
struct GetMessagesResultData
{
    qint64 chatId = 0;
    qint64 messageId = 0;
    qint64 senderMessageId = 0;
    QByteArray senderId;
    QDateTime created;
    QByteArray message;
    QString serviceMessageId;
    QByteArray fileUrl; // of the first file
    qint64 fileSize = 0; // of the first file, whole: a file beyond 2 GiB keeps its size
    bool encrypted = true;
    QDateTime changed;
    QList<QPair<QByteArray, qint64>> files; // (url, size)
};

namespace ApiV2 {

// One outgoing message, or one attached file of it, as the send service describes it. The members
// without a name here belong to the send service; this client never reads them.
struct FileInfo
{
    qint64 chatId = 0;
    qint64 senderMessageId = 0;
    quint64 certificateListHash = 0; // exclusive-or of the CityHash64 of every certificate
    qint64 fileSize = 0;
    quint16 blocksCount = 0;
    QByteArray macXor;
    QByteArray headerHash; // SHA-256 of the public header
    QByteArray destination;
    quint64 certificatesTimeStamp = 0;
    QList<quint64> deviceIds;
    bool silent = false;
    QList<QPair<QByteArray, QList<quint64>>> userDevices;
    QByteArray downloadUrl; // empty when nothing was uploaded
    QByteArray contentHash;
    QByteArray fileId;
    qint64 editMessageId = 0; // 0 or less: not an edit
    QList<QByteArray> mentionList;
};

// One chat of a service-message query, with the ids the client already holds as their text form.
struct ChatServiceMessagesQueryParam
{
    qint64 chatId = 0;
    QString lastServiceMessageId; // may be empty
    QString firstServiceMessageId; // may be empty
};

} // namespace ApiV2

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::MessageServiceRequestResult)
Q_DECLARE_METATYPE(CoreApi::PrepareFileUploadData)
Q_DECLARE_METATYPE(CoreApi::ApiV2::FileInfo)
Q_DECLARE_METATYPE(CoreApi::GetChatMessagesRequestData)
Q_DECLARE_METATYPE(CoreApi::ApiV2::ChatServiceMessagesQueryParam)
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::GetMessagesResultData>)
