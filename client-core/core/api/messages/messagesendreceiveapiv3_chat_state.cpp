// Chat state: unread counts, the own read pointers of chats and of their service messages, the
// chats with unread service messages and the modified-chats timestamp. The read pointers are kept
// as cached-request rows until the server confirms them, so they survive a restart and go out
// again each time the core comes online.

#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/storage_batch.h"
#include "core/storages/local_cached_requests_storage_interface.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaObject>

namespace CoreApi::ApiV2 {

namespace {

using Tags = LocalCachedRequestsStorageInterface;

// chatMessagesApiResult turns these three codes into ConnectionError. A code added here changes
// nothing until it also gets a case there, and until then it counts as Error.
constexpr quint64 kNotSent = 0x4000001000000004ULL;
constexpr quint64 kFailedAfterSend = 0x4000001000000007ULL;
constexpr quint64 kNotSignedIn = 0x4000001000000011ULL;

// The smallest pair of a service-message row: a chat id and an empty byte array.
constexpr qint64 kMinServicePointerBytes = 8 + 4;

// The row is two 64-bit integers, 16 bytes in all, chat id first. The stream version is fixed here
// and in readChatReadPointerRow, so that rows stored before a Qt upgrade still read; changing the
// order or the version on one side alone breaks the rows already stored.
QByteArray chatReadPointerRow(qint64 chatId, qint64 messageId)
{
    QByteArray row;
    QDataStream stream(&row, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << chatId << messageId;
    return row;
}

// Returns false when the row ends before both numbers are read, and the outputs must not be used
// then. Bytes after the sixteenth go unnoticed.
bool readChatReadPointerRow(const QByteArray &row, qint64 *chatId, qint64 *messageId)
{
    QDataStream stream(row);
    stream.setVersion(QDataStream::Qt_5_15);
    stream >> *chatId >> *messageId;
    return stream.status() == QDataStream::Ok;
}

// Layout: a 32-bit count, then for each pointer the 8-byte chat id and a byte array led by its
// 4-byte length. Two pointers with 10-byte ids take 4 + 2 * (8 + 4 + 10) = 48 bytes.
QByteArray serviceReadPointersRow(const QList<QPair<qint64, QByteArray>> &pointers)
{
    QByteArray row;
    QDataStream stream(&row, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << qint32(pointers.size());
    for (const auto &pointer : pointers)
        stream << pointer.first << pointer.second;
    return row;
}

// A row that cannot be read whole gives no pointers.
QList<QPair<qint64, QByteArray>> readServiceReadPointersRow(const QByteArray &row)
{
    QDataStream stream(row);
    stream.setVersion(QDataStream::Qt_5_15);
    qint32 count = 0;
    stream >> count;
    // The bytes behind the count limit how many pointers can be there. A row of 52 bytes leaves
    // 48, room for at most 48 / 12 = 4, so a damaged count of 5 or of a billion is refused before
    // the loop starts.
    const qint64 left = row.size() - stream.device()->pos();
    if (stream.status() != QDataStream::Ok || count < 0 || count > left / kMinServicePointerBytes)
        return {};
    QList<QPair<qint64, QByteArray>> pointers;
    for (qint32 i = 0; i < count; ++i) {
        QPair<qint64, QByteArray> pointer;
        stream >> pointer.first >> pointer.second;
        if (stream.status() != QDataStream::Ok)
            return {};
        pointers.append(pointer);
    }
    return pointers;
}

} // namespace

// The result handlers share this mapping. They log a warning for Error only; a ConnectionError
// reaches the listener through the signal without one.
MessageSendReceiverApiInterface::ChatMessagesApiResult MessageSendReceiveHttpApi::chatMessagesApiResult(quint64 result)
{
    switch (result) {
    case 0:
        return ChatMessagesApiResult::Success;
    case kNotSent:
    case kFailedAfterSend:
    case kNotSignedIn:
        return ChatMessagesApiResult::ConnectionError;
    default:
        return ChatMessagesApiResult::Error;
    }
}

void MessageSendReceiveHttpApi::getChatUnreadMessageCount(qint64 chatId)
{
    auto *connection = frontendConnection_.get();
    if (!connection)
        return;
    // The chat id is the opaque: the answer names the chat by it.
    zorbel::invokeMethod(
        connection, [connection, chatId] { connection->getChatUnreadMessageCount(quint64(chatId), quint64(chatId)); });
}

// Casting the opaque back restores the chat id, negative ones too: -5 goes out as
// 18446744073709551611 and returns as -5. The count is passed on whatever the result, so a
// listener has to look at the mapped result first.
void MessageSendReceiveHttpApi::onGetChatUnreadMessageCountResult(qulonglong opaque, qulonglong result, qlonglong count)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onGetChatUnreadMessageCountResult" << opaque << Qt::hex << result;
    emit callbackChatUnreadMessageCount(qlonglong(opaque), chatMessagesApiResult(result), count);
}

// Sends fresh pointers and stored ones alike. Without a connection it does nothing, and a stored
// row then waits for fetchReadPointersFromCache.
void MessageSendReceiveHttpApi::sendChatLastReadPtr(quint64 opaque, quint64 chatId, qint64 messageId)
{
    auto *connection = frontendConnection_.get();
    if (!connection)
        return;
    zorbel::invokeMethod(connection, [connection, opaque, chatId, messageId] {
        connection->updateChatLastReadPtr(opaque, chatId, messageId);
    });
}

void MessageSendReceiveHttpApi::updateChatLastReadPtr(quint64 chatId, qint64 serverMessageId)
{
    // The row is written before the send because its id becomes the opaque, which lets the answer
    // name the row to remove. Zero means that there is no row, either because there is no storage
    // or because adding failed.
    quint64 opaque = 0;
    if (cachedRequestsStorage_)
        opaque = quint64(cachedRequestsStorage_->addNewRequest(Tags::ChatLastReadPointer,
                                                               chatReadPointerRow(qint64(chatId), serverMessageId)));
    if (opaque == 0) {
        // Sent all the same; only a restart before the answer loses it.
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "updateChatLastReadPtr"
                                                         << "the read pointer is not stored, chat id:" << chatId;
        opaque = getUniqueOpaque();
    }
    // Recorded before the send, so that the entry is there when the answer looks up its chat.
    readPtrRequests_.insert(opaque, qint64(chatId));
    sendChatLastReadPtr(opaque, chatId, serverMessageId);
}

void MessageSendReceiveHttpApi::onUpdateChatLastReadPtrResult(qulonglong opaque, qulonglong result)
{
    // The answer carries no chat id, so it comes from the entry made at sending. Taking it removes
    // the entry: an unknown opaque, or a second answer to the same one, gives chat id 0.
    const qint64 chatId = readPtrRequests_.take(opaque);
    const auto mapped = chatMessagesApiResult(result);
    if (mapped == ChatMessagesApiResult::Success) {
        // Success only marks the row as answered. While posts are unanswered the ids collect in
        // this list, to be removed together later. After any other result the row stays stored and
        // goes out again with the next fetch.
        answeredReadPointerRows_.append(qint64(opaque));
        if (unansweredPosts_.isEmpty())
            removeAnsweredReadPointerRows();
    } else if (mapped == ChatMessagesApiResult::Error) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onUpdateChatLastReadPtrResult error" << Qt::hex << result;
    }
    emit callbackUpdateChatLastReadPtrResult(chatId, mapped);
}

void MessageSendReceiveHttpApi::removeAnsweredReadPointerRows()
{
    if (cachedRequestsStorage_ && !answeredReadPointerRows_.isEmpty()) {
        // A row a kill brings back only sends its pointer again, which the service keeps as the
        // higher of the two: the removal may wait for the next commit.
        const StorageBatch batch(cachedRequestsStorage_.get(), StorageBatch::Commit::Deferred);
        // The batch object lives to the end of this block, so all the removals fall within it. The
        // list is cleared afterwards even without a storage.
        for (const qint64 rowId : qAsConst(answeredReadPointerRows_))
            cachedRequestsStorage_->removeRequestById(rowId);
    }
    answeredReadPointerRows_.clear();
}

void MessageSendReceiveHttpApi::fetchReadPointersFromCache()
{
    if (!cachedRequestsStorage_)
        return;
    // An answered pointer is not sent again.
    removeAnsweredReadPointerRows();
    // Must come after the removal above, since a row whose removal was still waiting for
    // unansweredPosts_ to empty would otherwise be read here as pending.
    const auto rows = cachedRequestsStorage_->getRequestsByTag(Tags::ChatLastReadPointer);
    for (const CachedRequest &row : rows) {
        qint64 chatId = 0;
        qint64 messageId = 0;
        if (!readChatReadPointerRow(row.request, &chatId, &messageId)) {
            // It could never be sent; keeping it would only repeat this line at every start.
            qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "fetchReadPointersFromCache"
                                                             << "unreadable row dropped, id:" << row.id;
            cachedRequestsStorage_->removeRequestById(row.id);
            continue;
        }
        // With the row id as opaque, the answer takes the same path as that of a fresh pointer.
        // Sending a row again before its answer overwrites the entry under the same key instead of
        // adding one.
        readPtrRequests_.insert(quint64(row.id), chatId);
        sendChatLastReadPtr(quint64(row.id), quint64(chatId), messageId);
    }
}

void MessageSendReceiveHttpApi::sendServiceMessageReadPointers(quint64 opaque,
                                                               const QList<QPair<qint64, QByteArray>> &pointers)
{
    auto *connection = frontendConnection_.get();
    if (!connection)
        return;
    zorbel::invokeMethod(connection, [connection, opaque, pointers] {
        connection->sendSetChatsLastReadServiceMessageForDevice(opaque, pointers);
    });
}

// onGetServiceMessagesResult calls this with the pointers of each answer. The whole set goes into
// one row under one opaque, so a single confirmation settles all of its chats. The hash holds a
// chat at most once, but gives the pointers in no particular order.
void MessageSendReceiveHttpApi::updateServiceMessageReadPointers(const QHash<qint64, QByteArray> &readPointers)
{
    QList<QPair<qint64, QByteArray>> pointers;
    for (auto it = readPointers.constBegin(); it != readPointers.constEnd(); ++it)
        pointers.append({it.key(), it.value()});
    quint64 opaque = 0;
    if (cachedRequestsStorage_)
        opaque = quint64(
            cachedRequestsStorage_->addNewRequest(Tags::ServiceMessageReadPointer, serviceReadPointersRow(pointers)));
    if (opaque == 0) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "updateServiceMessageReadPointers"
                                                         << "the read pointers are not stored";
        opaque = getUniqueOpaque();
    }
    sendServiceMessageReadPointers(opaque, pointers);
}

void MessageSendReceiveHttpApi::onCallbacketSetChatsLastReadServiceMessageForDevice(qulonglong opaque,
                                                                                    qulonglong result)
{
    if (!cachedRequestsStorage_)
        return;
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onCallbacketSetChatsLastReadServiceMessageForDevice"
                                                   << "opaque:" << opaque << Qt::hex << result;
    // Any result but 0 keeps the row for the next fetch. No signal is emitted, so listeners do not
    // learn the outcome.
    if (result == 0)
        cachedRequestsStorage_->removeRequestById(qint64(opaque));
}

void MessageSendReceiveHttpApi::fetchServiceMessagesReadPointersFromCache()
{
    if (!cachedRequestsStorage_)
        return;
    const auto rows = cachedRequestsStorage_->getRequestsByTag(Tags::ServiceMessageReadPointer);
    // The row id serves as opaque again, so the confirmation removes exactly this row. An
    // unreadable row goes out as an empty list and stays until that request succeeds.
    for (const CachedRequest &row : rows)
        sendServiceMessageReadPointers(quint64(row.id), readServiceReadPointersRow(row.request));
}

void MessageSendReceiveHttpApi::onCallbackGetChatsWithUnreadServiceMessageForDeviceResult(qulonglong, qulonglong result,
                                                                                          QList<qint64> chatIds)
{
    const auto mapped = chatMessagesApiResult(result);
    if (mapped == ChatMessagesApiResult::Error)
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onCallbackGetChatsWithUnreadServiceMessageForDeviceResult UnknownError";
    // The ids are passed on whatever the result; the mapped result tells the listener whether to
    // use them.
    emit callbackChatsWithUnreadServiceMessageForDeviceResult(mapped, chatIds);
}

// Takes any time, an earlier one too; updateModifiedChatsInfoTimestamp is the way to move only
// forward. The stored value is also what onGetModifiedChatsInfoV6Result looks at when an answer
// comes back empty.
void MessageSendReceiveHttpApi::setModifiedChatsInfoTimestamp(const QDateTime &timestamp)
{
    modifiedChatsInfoTimestamp_ = timestamp;
    // The connection asks the login's modified-chats question for this moment.
    if (auto *connection = frontendConnection_.get())
        zorbel::invokeMethod(connection,
                             [connection, timestamp] { connection->setModifiedChatsInfoTimestamp(timestamp); });
}

void MessageSendReceiveHttpApi::updateModifiedChatsInfoTimestamp(const QDateTime &timestamp)
{
    // An equal or earlier time changes nothing and is not passed to the connection: with 12:00
    // stored, 11:59 is ignored and 12:01 is taken.
    if (modifiedChatsInfoTimestamp_ < timestamp)
        setModifiedChatsInfoTimestamp(timestamp);
}

// Asks from the given time, not from the stored timestamp, and leaves that timestamp alone. The
// answer arrives in onGetModifiedChatsInfoV4Result.
void MessageSendReceiveHttpApi::getModifiedChatsInfoV2(const QDateTime &since)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "getModifiedChatsInfoV2";
    auto *connection = frontendConnection_.get();
    if (!connection)
        return;
    // The answer is the only one of its kind, so its opaque is not kept.
    const quint64 opaque = getUniqueOpaque();
    zorbel::invokeMethod(connection,
                         [connection, opaque, since] { connection->getModifiedChatsInfoV4(opaque, since); });
}

} // namespace CoreApi::ApiV2
