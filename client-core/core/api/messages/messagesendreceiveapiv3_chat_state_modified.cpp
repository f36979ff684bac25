// Modified chats: the answer to an explicit request (V4) and the one the login asks for (V6). Each
// chat's counters and pointers go to the messages model; its last messages are handed on at once
// when they are in clear, or queued for download and decryption when they are encrypted.

#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/modified_chats_files.h"
#include "core/api/messages/queuemanager.h"
#include "core/types/errors_reports_api_interface.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <algorithm>

namespace CoreApi::ApiV2 {

namespace {

// Looked for only in last messages that came in clear. On a match the V4 road skips that one
// message and still reports the chat, while the V6 road leaves out the chat's whole entry.
const QByteArray kServiceMarker = QByteArrayLiteral("service");

// Cuts zero padding: "ab" followed by two zero bytes gives "ab". Bytes without a zero come back
// whole, and bytes that start with one give an empty array.
QByteArray fileNameUpToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// The time is built in UTC, so that it does not take on the machine's zone.
QDateTime fromMSecs(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// Does nothing without a reports object. A caller with no sender or no chat to name passes an
// empty hash or 0 in that place.
void reportDownloadError(ErrorsReportsApiInterface *reports, const QString &text, const QByteArray &senderHash,
                         qint64 senderMessageId, qint64 chatId)
{
    if (!reports)
        return;
    zorbel::invokeMethod(reports, [reports, text, senderHash, senderMessageId, chatId] {
        reports->reportDownloadError(text, senderHash, qulonglong(senderMessageId), QByteArray(), chatId, 0, 0);
    });
}

} // namespace

void MessageSendReceiveHttpApi::emitLastMessageInClear(qint64 chatId, const GetChatMessagesRawResult::MessageData &data)
{
    // When no message can be made from the data, no signal goes out, but the caller still reports
    // the chat's counters. The chat id is set here because the callers fill the data without one.
    std::optional<DownloadedMessage> message = createDownloadedMessageFromMessageData(data);
    if (!message)
        return;
    message->chatId = chatId;
    message->metaChatId = chatId;
    message->serverMessageId = data.messageId;
    emit callbackLastMessageReceivedNotify(qulonglong(data.messageId), *message);
}

// Expects a finished item whose block directory may already exist on disk. Without a queue the
// item is simply let go.
void MessageSendReceiveHttpApi::enqueueLastMessageDownload(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    if (!messagesQueue_)
        return;
    // The notification's download of the same message names it by its time in microseconds, this
    // road in milliseconds: the copy and its directory go, so that the message is fetched once.
    const std::shared_ptr<FileForDeviceExInternal2> queued
        = messagesQueue_->getDownloadOfServerMessage(item->serverMessageId);
    // Only a copy under another download id loses its directory. With equal ids both items may
    // share one directory, as the V6 road names it by the id, and removing it would take the
    // queued item's data; that case is left for enqueue to refuse.
    if (queued && queued->downloadId != item->downloadId) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "enqueueLastMessageDownload"
                                                       << "already queued, server message id:" << item->serverMessageId;
        QueueManager::removeBlockDir(item->blockDir, QueueManager::RemoveWholeBlockDir);
        return;
    }
    // Enqueued before it is saved: a copy of a message the queue holds already would otherwise
    // leave a row that no item owns and that comes back at every start.
    if (messagesQueue_->enqueue(item))
        messagesQueue_->save(item);
}

// Handles the last messages first, queueing or emitting each, then fills in the counters and
// pointers. A skipped message therefore never costs the chat its entry.
ChatChangesInfo MessageSendReceiveHttpApi::chatChangesFromV4(const Messenger::ChatUserInfoData &chat)
{
    ChatChangesInfo info;
    // Stands in for an absent message list, so that such a chat passes the loop and still reports
    // its counters.
    const auto noMessages = QList<Messenger::SerializedChatMessageData_v2>();
    for (const auto &message : chat.lastMessages ? *chat.lastMessages : noMessages) {
        if (unusableMessageData(message.encrypted, message.message)) {
            reportDownloadError(errorsReportsApi_.get(),
                                QStringLiteral("onGetChatMessagesResult messageData->message.isEmpty, secret chat "
                                               "message: %1 sent timestamp: %2 server message id: %3")
                                    .arg(message.encrypted ? 1 : 0)
                                    .arg(message.created)
                                    .arg(message.messageId),
                                message.senderId, message.senderMessageId, 0);
            continue;
        }
        if (message.encrypted) {
            auto record = std::make_shared<GetMessagesResultData>();
            record->chatId = chat.chatId;
            record->messageId = message.messageId;
            record->senderMessageId = message.senderMessageId;
            record->senderId = message.senderId;
            record->created = fromMSecs(message.created);
            record->changed = fromMSecs(message.changed);
            record->message = message.message;
            // The first file also fills the record's single url and size, with the url cut at its
            // first zero byte. The list takes every file, the first included, with its url uncut.
            if (message.fileList && !message.fileList->isEmpty()) {
                record->fileUrl = fileNameUpToZero(message.fileList->first().url);
                record->fileSize = message.fileList->first().size;
                for (const auto &file : *message.fileList)
                    record->files.append({file.url, file.size});
            }
            auto item = getPendingDownloadFromGetMessagesResultData(record);
            // Set before the item is handed over, because the queue may save it at once.
            // lastMessageDownloadFromV6 sets the same value.
            item->origin = 3;
            enqueueLastMessageDownload(item);
            qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetModifiedChatsInfoV4Result"
                                                           << "changed: " << message.changed;
        } else if (message.message.contains(kServiceMarker)) {
            // Leaves the loop step before the sender fields below, so a service message does not
            // become the chat's last message. The search comes after the check for encryption and
            // so never runs on encrypted bytes.
            continue;
        } else {
            GetChatMessagesRawResult::MessageData data;
            data.messageId = message.messageId;
            data.senderHash = message.senderId;
            data.sentTimestamp = fromMSecs(message.created);
            data.senderMessageId = message.senderMessageId;
            data.serializedMessageData = message.message;
            emitLastMessageInClear(chat.chatId, data);
        }
        if (message.messageId > info.lastMessageSenderMessageId) {
            info.lastMessageSenderMessageId = message.senderMessageId;
            info.lastMessageSenderHash = message.senderId;
        }
    }
    info.chatId = chat.chatId;
    info.lastReadMessageId = chat.lastReadMessageId;
    info.maxReadMessageId = chat.maxReadMessageId;
    info.unreadMessageCount = chat.unreadMessageCount;
    info.lastServiceMessageId = QString::fromLatin1(chat.lastServiceMessageId.toString());
    info.firstServiceMessageId = QString::fromLatin1(chat.firstServiceMessageId.toString());
    info.changed = fromMSecs(chat.changed);
    info.firstMessageId = chat.firstMessageId;
    info.muted = chat.muted;
    // The report carries the value as it came, the listener gets zero: a counter of -3 is reported
    // as -3 and handed on as 0.
    if (info.unreadMessageCount < 0) {
        reportDownloadError(errorsReportsApi_.get(),
                            QStringLiteral("Negative unread messages counter, chat id: %1 first message id: %2 "
                                           "counter: %3")
                                .arg(chat.chatId)
                                .arg(chat.firstMessageId)
                                .arg(chat.unreadMessageCount),
                            QByteArray(), 0, chat.chatId);
        info.unreadMessageCount = 0;
    }
    return info;
}

void MessageSendReceiveHttpApi::onGetModifiedChatsInfoV4Result(qulonglong, qulonglong result,
                                                               std::optional<QList<Messenger::ChatUserInfoData>> chats)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onGetModifiedChatsInfoV4Result"
        << "result:" << Qt::hex << result << "chatsData.has_value:" << chats.has_value();
    const auto mapped = chatMessagesApiResult(result);
    if (mapped == ChatMessagesApiResult::Error)
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetModifiedChatsInfoV4Result"
                                                         << "error";
    QList<ChatChangesInfo> infos;
    if (chats) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "chatsData->size:" << chats->size();
        for (const auto &chat : *chats)
            infos.append(chatChangesFromV4(chat));
    }
    // Emitted after a failure too, usually with an empty list, so that the listener learns that
    // the request has ended.
    emit callbackModifiedChatsInfo(mapped, infos);
    // Called once, after the loop has queued the encrypted messages of all the chats, and whatever
    // the result was.
    fetchDownloads();
}

// Builds a download whose data is already at hand: the answer carries the message itself, which is
// written as block file 1 of the item's directory. The caller has already ruled out unusable data
// and a message id of 0.
std::shared_ptr<FileForDeviceExInternal2>
MessageSendReceiveHttpApi::lastMessageDownloadFromV6(const ModifiedChatsInfoV6Item &item)
{
    auto download = std::make_shared<FileForDeviceExInternal2>();
    // Milliseconds here, where the other roads take microseconds: the uniqueness rule keeps two
    // messages of one millisecond apart all the same.
    download->downloadId = uniqueDownloadId(item.lastMessageTime.toMSecsSinceEpoch(), item.lastMessageId);
    download->blockDir = downloadsPath_ + QLatin1Char('/') + QString::number(download->downloadId);
    // QFile creates the file but not its directory, so this has to come before the block is
    // opened.
    QDir().mkpath(download->blockDir);
    download->chatId = item.chatId;
    download->serverMessageId = item.lastMessageId;
    download->headerHash = item.lastMessageData.left(32);
    download->origin = 3;
    download->senderHash = item.lastMessageSenderHash;
    download->senderMessageId = item.lastMessageSenderMessageId;
    QList<Messenger::FileData_v1> files;
    // An empty list is normal and means a message without files. An unreadable one is only logged,
    // and the message is still queued for decryption.
    if (!item.lastMessageFiles.isEmpty() && !readModifiedChatsFiles(item.lastMessageFiles, &files))
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onGetModifiedChatsInfoV6Result"
            << "unreadable file list of message" << item.lastMessageId << "bytes:" << item.lastMessageFiles.size();
    if (!files.isEmpty()) {
        download->downloadUrl = QString::fromUtf8(fileNameUpToZero(files.first().url));
        download->fileSize = files.first().size;
        for (const auto &file : files)
            download->files.append({file.url, file.size});
    }
    QFile block(download->blockDir + QStringLiteral("/1"));
    // Writing is tried only if the file opened, and a short write counts as a failure too. The
    // download is returned either way. The file is closed when this function returns, so the block
    // is flushed before the caller enqueues the item.
    if (!block.open(QIODevice::WriteOnly) || block.write(item.lastMessageData) != item.lastMessageData.size())
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetModifiedChatsInfoV6Result"
                                                         << "block file not written:" << block.fileName();
    return download;
}

// Returns false only for a service message in clear, and then before anything is written to info,
// so the caller has to drop the entry. In all other cases info is filled.
bool MessageSendReceiveHttpApi::chatChangesFromV6(const ModifiedChatsInfoV6Item &item, ChatChangesInfo *info)
{
    // An id of 0 means that the chat came without a last message: the sender fields keep their
    // defaults and only the counters and pointers are filled.
    if (item.lastMessageId != 0) {
        // lastMessageInline chooses the road here as the encrypted flag does in chatChangesFromV4.
        // Unlike there, an unusable message still supplies the sender fields below.
        if (item.lastMessageInline && unusableMessageData(true, item.lastMessageData)) {
            // The chat's counters still count; only its last message cannot be fetched.
            qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetModifiedChatsInfoV6Result"
                                                             << "unusable last message:" << item.lastMessageId;
        } else if (item.lastMessageInline) {
            enqueueLastMessageDownload(lastMessageDownloadFromV6(item));
            qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetModifiedChatsInfoV6Result"
                                                           << "message: " << item.lastMessageId;
        } else if (item.lastMessageData.contains(kServiceMarker)) {
            return false;
        } else {
            GetChatMessagesRawResult::MessageData data;
            data.messageId = item.lastMessageId;
            data.senderHash = item.lastMessageSenderHash;
            data.sentTimestamp = item.lastMessageTime;
            data.senderMessageId = item.lastMessageSenderMessageId;
            data.serializedMessageData = item.lastMessageData;
            emitLastMessageInClear(item.chatId, data);
        }
        info->lastMessageSenderMessageId = item.lastMessageSenderMessageId;
        info->lastMessageSenderHash = item.lastMessageSenderHash;
    }
    info->chatId = item.chatId;
    info->lastReadMessageId = item.value1;
    info->maxReadMessageId = 0;
    // A negative counter becomes 0, so -2 gives 0, without the report that the V4 road sends. The
    // explicit type lets the counter be compared with the literal whatever integer type it has.
    info->unreadMessageCount = std::max<qint64>(item.count1, 0);
    info->unreadMentionCount = item.count2;
    info->unreadMentionMessageIds = item.ids;
    info->lastServiceMessageId = QString::fromLatin1(fileNameUpToZero(item.data2));
    info->firstMessageId = item.value2;
    info->firstServiceMessageId = QString::fromUtf8(fileNameUpToZero(item.data1));
    // The last message's time serves as the time of change, where V4 brings a separate one. The
    // muted flag is not set on this road and keeps its default.
    info->changed = item.lastMessageTime;
    return true;
}

void MessageSendReceiveHttpApi::onGetModifiedChatsInfoV6Result(qulonglong, qulonglong result,
                                                               QList<ModifiedChatsInfoV6Item> chats)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onGetModifiedChatsInfoV6Result"
        << "result:" << Qt::hex << result << Qt::dec << "chats count:" << chats.size();
    const auto mapped = chatMessagesApiResult(result);
    if (mapped == ChatMessagesApiResult::Error)
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetModifiedChatsInfoV6Result UnknownError";
    QList<ChatChangesInfo> infos;
    // A null time stands for the start too, and is not asked for its milliseconds: Qt reads a null
    // time as local time, so the answer would change with the machine's zone.
    const qint64 storedMs = modifiedChatsInfoTimestamp_.isValid() ? modifiedChatsInfoTimestamp_.toMSecsSinceEpoch() : 0;
    // All three conditions are needed. A failed answer, or an empty one when a later time is
    // stored, goes to the other branch and gives an empty list there.
    if (chats.isEmpty() && result == 0 && storedMs == 0) {
        // Nothing changed since the very start: one entry carries the moment to ask from next.
        ChatChangesInfo info;
        // storedMs is 0 here, so the entry carries one second past the epoch and no chat data.
        // Once that moment is stored, storedMs is 1000 and the next empty answer no longer comes
        // this way.
        info.changed = fromMSecs(storedMs + 1000);
        infos.append(info);
    } else {
        for (const auto &item : chats) {
            ChatChangesInfo info;
            if (chatChangesFromV6(item, &info))
                infos.append(info);
        }
    }
    emit callbackModifiedChatsInfo(mapped, infos);
    // Comes after the loop, so that the downloads queued by chatChangesFromV6 are in place; it
    // runs after a failed or empty answer as well.
    fetchDownloads();
}

} // namespace CoreApi::ApiV2
