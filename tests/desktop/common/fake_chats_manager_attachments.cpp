/*
 * Stands in for the attachment side of the chats manager: it logs what was asked and moves no file
 * or byte. Sends, uploads and downloads go no further than the call record, so a test checks the
 * recorded arguments instead of an effect. The one state kept here is the list of wanted image
 * resizes, which the test sets and the resize query reads back, both under the table lock.
 */
#include "fake_chats_manager.h"

CoreApi::MessageContentStateResult FakeChatsManager::getMessageContentState(qlonglong messageId)
{
    return recordAnswer<CoreApi::MessageContentStateResult>(QStringLiteral("getMessageContentState"), {messageId},
                                                            CoreApi::MessageContentStateResult());
}

void FakeChatsManager::setNeededImageResizes(const QList<CoreApi::ResizeInfoForSend> &resizes)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    // Replaces the whole list, so an earlier setting does not add up with this one; an empty list
    // means no resizes are wanted.
    neededResizes_ = resizes;
}

QList<CoreApi::ResizeInfoForSend> FakeChatsManager::getNeededImageResizes(qlonglong chatId, QString fileName,
                                                                          CoreApi::SendImageFormat format,
                                                                          bool hasAlpha, int width, int height,
                                                                          qlonglong size, qint8 bits)
{
    // Recorded before the lock is taken, so the table lock is not held during the record. The
    // format and bits go in as int, and expectations should compare against int values.
    record(QStringLiteral("getNeededImageResizes"),
           {chatId, fileName, int(format), hasAlpha, width, height, size, int(bits)});
    const std::lock_guard<std::mutex> locker(tableLock_);
    // The answer ignores the arguments: any picture gets the same list. It is copied out while the
    // lock is still held.
    return neededResizes_;
}

CoreApi::ChatImageMessageV3Result FakeChatsManager::sendChatImageMessageV3(qlonglong chatId, QString fileName,
                                                                           QString messageText,
                                                                           qlonglong replyToMessageId,
                                                                           QList<CoreApi::ResizeInfoForSend> resizes)
{
    QStringList paths;
    // Only the paths of the resizes reach the record, as one nested list: resizes at a.png and
    // b.png give a fifth argument of [a.png, b.png]. qAsConst keeps the loop from detaching the
    // shared list.
    for (const CoreApi::ResizeInfoForSend &resize : qAsConst(resizes))
        paths.append(resize.path);
    record(QStringLiteral("sendChatImageMessageV3"), {chatId, fileName, messageText, replyToMessageId, paths});
    return CoreApi::ChatImageMessageV3Result::Ok;
}

void FakeChatsManager::sendChatMessageWithFile(qlonglong chatId, QString fileName, QString messageText)
{
    record(QStringLiteral("sendChatMessageWithFile"), {chatId, fileName, messageText});
}

void FakeChatsManager::replyWithChatMessageWithFile(qlonglong messageId, QString fileName, QString messageText)
{
    // The first recorded argument is the id of the message replied to, not a chat id as in the
    // plain send above.
    record(QStringLiteral("replyWithChatMessageWithFile"), {messageId, fileName, messageText});
}

CoreApi::StartResizeDownloadingResult FakeChatsManager::startResizeDownloading(long long messageId,
                                                                               signed char resizeNumber)
{
    record(QStringLiteral("startResizeDownloading"), {messageId, int(resizeNumber)});
    return CoreApi::StartResizeDownloadingResult::Ok;
}

void FakeChatsManager::startContentUploading(qlonglong messageId)
{
    record(QStringLiteral("startContentUploading"), {messageId});
}

void FakeChatsManager::stopContentUploading(qlonglong messageId)
{
    record(QStringLiteral("stopContentUploading"), {messageId});
}

void FakeChatsManager::startContentDownloading(qlonglong messageId)
{
    record(QStringLiteral("startContentDownloading"), {messageId});
}

void FakeChatsManager::stopContentDownloading(qlonglong messageId)
{
    record(QStringLiteral("stopContentDownloading"), {messageId});
}
