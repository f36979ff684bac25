// The operations and handlers of sending, recipient certificates, receiving, history pages,
// chat state, deletions, service messages and previews: connected and callable, and not doing
// their work yet.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::requestStopUploadOperation(quint64)
{ }
void MessageSendReceiveHttpApi::requestStopDownloadOperation(quint64, qint8, quint64)
{ }
void MessageSendReceiveHttpApi::requestSendMessage(const MessageUploadAttributes &, const MessageDestinationInfo &,
                                                   bool)
{ }
void MessageSendReceiveHttpApi::requestSendFileMessage(const MessageUploadAttributes &, const MessageDestinationInfo &,
                                                       const QString &, bool)
{ }
void MessageSendReceiveHttpApi::requestSendImageMessage(const MessageUploadAttributes &, const MessageDestinationInfo &,
                                                        const QList<QString> &, const QString &, qint64)
{ }
void MessageSendReceiveHttpApi::requestReceiveFullMessage(const MessageMetaInfo &)
{ }
void MessageSendReceiveHttpApi::requestPreviewForUrl(quint64, const QByteArray &, quint32)
{ }
void MessageSendReceiveHttpApi::requestIV(quint64, const QByteArray &, const QByteArray &)
{ }
void MessageSendReceiveHttpApi::requestMiniBubbleInfo(const QByteArray &)
{ }
void MessageSendReceiveHttpApi::removeAllScheduledMessagesByChatId(qint64)
{ }
void MessageSendReceiveHttpApi::cancelAllChatMessagesRequests()
{ }
void MessageSendReceiveHttpApi::cancelChatMessagesRequest(quint64)
{ }
void MessageSendReceiveHttpApi::getChatMessages(std::shared_ptr<GetChatMessagesRequestParams> &)
{ }
void MessageSendReceiveHttpApi::getChatUnreadMessageCount(qint64)
{ }
void MessageSendReceiveHttpApi::updateChatLastReadPtr(quint64, qint64)
{ }
void MessageSendReceiveHttpApi::getModifiedChatsInfoV2(const QDateTime &)
{ }
void MessageSendReceiveHttpApi::setModifiedChatsInfoTimestamp(const QDateTime &)
{ }
void MessageSendReceiveHttpApi::updateModifiedChatsInfoTimestamp(const QDateTime &)
{ }
void MessageSendReceiveHttpApi::requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &)
{ }
void MessageSendReceiveHttpApi::updateServiceMessageReadPointers(const QHash<qint64, QByteArray> &)
{ }
void MessageSendReceiveHttpApi::processMessageEditedRawData(qint64, const QByteArray &)
{ }
bool MessageSendReceiveHttpApi::processPushMessage(const QByteArray &, PushMessageDecrypted &)
{
    return false;
}
void MessageSendReceiveHttpApi::requestDeleteMessages(const QList<DeletedMessage> &, bool)
{ }

void MessageSendReceiveHttpApi::onCallbackEncryptionCertsV4Result(qulonglong, qulonglong, QList<QByteArray>, int)
{ }
void MessageSendReceiveHttpApi::onCallbackGetGroupEncryptionCertsV4Result(qulonglong, qulonglong, qlonglong,
                                                                          QList<QByteArray>, int)
{ }
void MessageSendReceiveHttpApi::onGetContentCertResult(qulonglong, qulonglong, QByteArray)
{ }
void MessageSendReceiveHttpApi::onSplitFileResult(Result, std::shared_ptr<PendingUpload>)
{ }
void MessageSendReceiveHttpApi::onReencryptFinished(Result, std::shared_ptr<PendingUpload>)
{ }

void MessageSendReceiveHttpApi::onSendMessageResult(qlonglong, MessageServiceRequestResult, qlonglong, QDateTime)
{ }
void MessageSendReceiveHttpApi::onUploadProgress(qlonglong, qlonglong, qlonglong)
{ }
void MessageSendReceiveHttpApi::onSendFileResult(qlonglong, MessageServiceRequestResult)
{ }
void MessageSendReceiveHttpApi::onPrepareFileUploadDataResult(qlonglong, MessageServiceRequestResult,
                                                              PrepareFileUploadData)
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

void MessageSendReceiveHttpApi::onGetChatMessagesResult(qlonglong, MessageServiceRequestResult,
                                                        QList<std::shared_ptr<GetMessagesResultData>>)
{ }
void MessageSendReceiveHttpApi::fetchGetChatMessages()
{ }
void MessageSendReceiveHttpApi::onGetChatMessagesTimeout()
{ }

void MessageSendReceiveHttpApi::onGetChatUnreadMessageCountResult(qulonglong, qulonglong, qlonglong)
{ }
void MessageSendReceiveHttpApi::onUpdateChatLastReadPtrResult(qulonglong, qulonglong)
{ }
void MessageSendReceiveHttpApi::onGetModifiedChatsInfoV4Result(qulonglong, qulonglong,
                                                               std::optional<QList<Messenger::ChatUserInfoData>>)
{ }
void MessageSendReceiveHttpApi::onGetModifiedChatsInfoV6Result(qulonglong, qulonglong, QList<ModifiedChatsInfoV6Item>)
{ }
void MessageSendReceiveHttpApi::onCallbackGetChatsWithUnreadServiceMessageForDeviceResult(qulonglong, qulonglong,
                                                                                          QList<qint64>)
{ }
void MessageSendReceiveHttpApi::onCallbacketSetChatsLastReadServiceMessageForDevice(qulonglong, qulonglong)
{ }

void MessageSendReceiveHttpApi::on_requestDeleteMessagesResult(qulonglong, qulonglong)
{ }
void MessageSendReceiveHttpApi::onGetServiceMessagesResult(MessageServiceRequestResult,
                                                           QList<std::shared_ptr<GetMessagesResultData>>,
                                                           QHash<qint64, QByteArray>)
{ }
void MessageSendReceiveHttpApi::onCallbackRequestPreviewForUrlResult(qulonglong, qulonglong, QByteArray)
{ }
void MessageSendReceiveHttpApi::onCallbackRequestIVResult(qulonglong, qulonglong, int, QByteArray)
{ }
void MessageSendReceiveHttpApi::onCallbackGetChatInfoByChatUrlResult(qulonglong, qulonglong, QByteArray, QByteArray,
                                                                     QByteArray)
{ }

void MessageSendReceiveHttpApi::fetchUploads()
{ }
void MessageSendReceiveHttpApi::fetchDownloads()
{ }
void MessageSendReceiveHttpApi::sheduleSendDeleteMessages()
{ }
void MessageSendReceiveHttpApi::fetchReadPointersFromCache()
{ }
void MessageSendReceiveHttpApi::fetchServiceMessagesReadPointersFromCache()
{ }

} // namespace CoreApi::ApiV2
