// Receiving: notifications, header and content downloads, decryption results, progress and stopping.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::requestStopDownloadOperation(quint64, qint8, quint64)
{ }
void MessageSendReceiveHttpApi::requestReceiveFullMessage(const MessageMetaInfo &)
{ }
void MessageSendReceiveHttpApi::onChatMessageNotification(qlonglong, GetChatMessagesRawResult::MessageData)
{ }
void MessageSendReceiveHttpApi::onHeaderDownloadResult(qulonglong, MessageServiceRequestResult, QByteArray)
{ }
void MessageSendReceiveHttpApi::onMessageDownloadResult(qulonglong, signed char, MessageServiceRequestResult)
{ }
void MessageSendReceiveHttpApi::onDownloadProgress(qulonglong, signed char, qlonglong, qlonglong)
{ }
void MessageSendReceiveHttpApi::onProcessDownloadedMessageResult(std::shared_ptr<FileForDeviceExInternal2>, ParseResult,
                                                                 MessageDownloadAttributes, QString)
{ }
void MessageSendReceiveHttpApi::fetchDownloads()
{ }

void MessageSendReceiveHttpApi::processMessageDownloadResult(std::shared_ptr<FileForDeviceExInternal2> &,
                                                             MessageServiceRequestResult)
{ }

} // namespace CoreApi::ApiV2
