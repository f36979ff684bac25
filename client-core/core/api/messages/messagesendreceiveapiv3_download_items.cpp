// Download items and messages made from the server's records, and the block directory each gets.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

DownloadedMessage
MessageSendReceiveHttpApi::createDownloadedMessageFromMessageData(const GetChatMessagesRawResult::MessageData &)
{
    return {};
}

std::shared_ptr<FileForDeviceExInternal2>
MessageSendReceiveHttpApi::getPendingDownloadFromGetMessagesResultData(const std::shared_ptr<GetMessagesResultData> &)
{
    return std::make_shared<FileForDeviceExInternal2>();
}

std::shared_ptr<DownloadedMessage>
MessageSendReceiveHttpApi::getDownloadedMessageFromGetMessagesResultData(const std::shared_ptr<GetMessagesResultData> &)
{
    return std::make_shared<DownloadedMessage>();
}

QString MessageSendReceiveHttpApi::getHeaderUrl(const QString &, const QByteArray &)
{
    return {};
}

qint64 MessageSendReceiveHttpApi::uniqueDownloadId(qint64 downloadId, qint64) const
{
    return downloadId;
}

} // namespace CoreApi::ApiV2
