// Deletions, service-message fetches, link previews, instant views and mini bubbles.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::requestDeleteMessages(const QList<DeletedMessage> &, bool)
{ }
void MessageSendReceiveHttpApi::requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &)
{ }
void MessageSendReceiveHttpApi::requestPreviewForUrl(quint64, const QByteArray &, quint32)
{ }
void MessageSendReceiveHttpApi::requestIV(quint64, const QByteArray &, const QByteArray &)
{ }
void MessageSendReceiveHttpApi::requestMiniBubbleInfo(const QByteArray &)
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
void MessageSendReceiveHttpApi::sheduleSendDeleteMessages()
{ }

} // namespace CoreApi::ApiV2
