// Sending: the three requests, fetching the queues, posting and the posting results.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::requestSendMessage(const MessageUploadAttributes &, const MessageDestinationInfo &,
                                                   bool)
{ }
void MessageSendReceiveHttpApi::requestSendFileMessage(const MessageUploadAttributes &, const MessageDestinationInfo &,
                                                       const QString &, bool)
{ }
void MessageSendReceiveHttpApi::requestSendImageMessage(const MessageUploadAttributes &, const MessageDestinationInfo &,
                                                        const QList<QString> &, const QString &, qint64)
{ }
void MessageSendReceiveHttpApi::removeAllScheduledMessagesByChatId(qint64)
{ }
void MessageSendReceiveHttpApi::onSendMessageResult(qlonglong, MessageServiceRequestResult, qlonglong, QDateTime)
{ }
void MessageSendReceiveHttpApi::fetchUploads()
{ }

void MessageSendReceiveHttpApi::fetchUpload(const std::shared_ptr<PendingUpload> &)
{ }
void MessageSendReceiveHttpApi::send(std::shared_ptr<PendingUpload>)
{ }
bool MessageSendReceiveHttpApi::uploadError(qint64, Result)
{
    return false;
}
void MessageSendReceiveHttpApi::removeUpload(qint64)
{ }
void MessageSendReceiveHttpApi::sendPreviewAsEdit(const std::shared_ptr<PendingUpload> &)
{ }

} // namespace CoreApi::ApiV2
