#pragma once

// Small items for the queue tests: uploads and download items with just the fields the queues
// read, and block directories on disk.

#include "account_storages_fixture.h"
#include "core/api/messages/messagesendreceiverstructsV2.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace queue_manager_test {

inline QString operator""_s(const char *text, size_t size)
{
    return QString::fromUtf8(text, int(size));
}

inline std::shared_ptr<CoreApi::ApiV2::PendingUpload> upload(qint64 senderMessageId, const QByteArray &mimeType,
                                                             const QString &filePath = {}, qint64 localChatId = 7)
{
    auto upload = std::make_shared<CoreApi::ApiV2::PendingUpload>();
    upload->attributes.senderMessageId = senderMessageId;
    upload->attributes.mimeType = mimeType;
    upload->attributes.localChatId = localChatId;
    upload->attributes.content = "hello";
    upload->destination.senderHash = QByteArray(32, 's');
    upload->destination.receivers = {QByteArray(32, 'r')};
    upload->filePath = filePath;
    return upload;
}

// A message without file content: the message queue's.
inline std::shared_ptr<CoreApi::ApiV2::PendingUpload> textUpload(qint64 senderMessageId, const QString &filePath = {},
                                                                 qint64 localChatId = 7)
{
    return upload(senderMessageId, "com.zorbel.textmessage", filePath, localChatId);
}

// A file of a message: the content queue's.
inline std::shared_ptr<CoreApi::ApiV2::PendingUpload> fileUpload(qint64 senderMessageId, const QString &filePath)
{
    return upload(senderMessageId, "image/png", filePath);
}

inline std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2> download(qint64 downloadId, qint8 resizeNumber,
                                                                          bool fullMessage = false)
{
    auto item = std::make_shared<CoreApi::ApiV2::FileForDeviceExInternal2>();
    item->downloadId = downloadId;
    item->serverMessageId = downloadId * 10;
    item->headerHash = QByteArray(32, 'h');
    item->resizeNumber = resizeNumber;
    item->fullMessage = fullMessage;
    return item;
}

// Makes the directory with one small file per name.
inline bool writeBlockFiles(const QString &path, const QStringList &names)
{
    if (!QDir().mkpath(path))
        return false;
    for (const QString &name : names) {
        QFile file(path + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(name.toUtf8()) != name.size())
            return false;
    }
    return true;
}

constexpr auto kUploads = LocalCachedRequestsStorageInterface::PendingUpload;
constexpr auto kDownloads = LocalCachedRequestsStorageInterface::PendingDownload;

// Each test starts without queue rows; the container is shared by a class's tests.
inline bool clearQueueRows(AccountStoragesFixture &storages)
{
    return storages.cachedRequests->removeRequestsByTag(kUploads)
        && storages.cachedRequests->removeRequestsByTag(kDownloads);
}

} // namespace queue_manager_test
