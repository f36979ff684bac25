#pragma once

// Reaches the service's converters of server records, its download queues and its open history
// pages, for the tests of those areas. A history record or notification is made by
// historyRecord / clearNotification; their bytes are what the message service sends.

#include "message_records_fixture.h"
#include "message_send_receive_fixture.h"

#include "core/api/messages/queuemanager.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace CoreApi::ApiV2 {

// The service names it its friend.
class DownloadItemsProbe
{
public:
    using Api = CoreApi::ApiV2::MessageSendReceiveHttpApi;
    using Item = std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>;
    using Record = std::shared_ptr<CoreApi::GetMessagesResultData>;

    explicit DownloadItemsProbe(Api &api) : api_(api) { }

    std::optional<CoreApi::ApiV2::DownloadedMessage> fromNotification(const GetChatMessagesRawResult::MessageData &data)
    {
        return api_.createDownloadedMessageFromMessageData(data);
    }
    Item pendingDownload(const Record &record) { return api_.getPendingDownloadFromGetMessagesResultData(record); }
    std::shared_ptr<CoreApi::ApiV2::DownloadedMessage> clearMessage(const Record &record)
    {
        return api_.getDownloadedMessageFromGetMessagesResultData(record);
    }
    static QString headerUrl(const QString &url, const QByteArray &name) { return Api::getHeaderUrl(url, name); }
    qint64 uniqueDownloadId(qint64 downloadId, qint64 serverMessageId)
    {
        return api_.uniqueDownloadId(downloadId, serverMessageId);
    }

    CoreApi::ApiV2::QueueManager &messagesQueue() { return *api_.messagesQueue_; }
    CoreApi::ApiV2::QueueManager &filesQueue() { return *api_.filesQueue_; }

    void pageItemEnded(const Item &item, const CoreApi::ApiV2::DownloadedMessage &message, bool success)
    {
        api_.processGetChatMessagesResultMessage(item, message, success);
    }
    int openPages() const { return api_.hashGetChatMessagesRequests_.size(); }
    bool timeoutArmed() const
    {
        return api_.getChatMessagesTimeoutTimer_ && api_.getChatMessagesTimeoutTimer_->isActive();
    }
    // The service's own copy of the open page of that caller's opaque; null when none is open.
    std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> openPage(quint64 callerOpaque) const
    {
        for (const auto &entry : api_.hashGetChatMessagesRequests_) {
            if (entry.second == callerOpaque)
                return entry.first;
        }
        return nullptr;
    }

private:
    Api &api_;
};

} // namespace CoreApi::ApiV2

using CoreApi::ApiV2::DownloadItemsProbe;

namespace download_items_test {

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QDateTime utcMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Encrypted data as far as the service reads it: the header hash in front of the body.
inline QByteArray encryptedData(char hashByte, const QByteArray &body = QByteArray("sealed body"))
{
    return QByteArray(32, hashByte) + body;
}

inline std::shared_ptr<CoreApi::GetMessagesResultData> historyRecord(qint64 messageId, qint64 createdMs, bool encrypted,
                                                                     const QByteArray &message)
{
    auto record = std::make_shared<CoreApi::GetMessagesResultData>();
    record->chatId = 31;
    record->messageId = messageId;
    record->senderMessageId = 5000 + messageId;
    // The sender the inline fixtures' bodies name.
    record->senderId = "me-hash";
    record->created = utcMs(createdMs);
    record->message = message;
    record->encrypted = encrypted;
    return record;
}

inline std::shared_ptr<CoreApi::GetMessagesResultData> clearHistoryRecord(qint64 messageId, qint64 createdMs)
{
    return historyRecord(messageId, createdMs, false, messagerecordsfixture::fixture("inline_text_single_chat.bin"));
}

} // namespace download_items_test
