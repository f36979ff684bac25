// History pages: the open requests, their answers, resends and the time-out.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::cancelAllChatMessagesRequests()
{ }
void MessageSendReceiveHttpApi::cancelChatMessagesRequest(quint64)
{ }
void MessageSendReceiveHttpApi::getChatMessages(std::shared_ptr<GetChatMessagesRequestParams> &)
{ }
void MessageSendReceiveHttpApi::onGetChatMessagesResult(qlonglong, MessageServiceRequestResult,
                                                        QList<std::shared_ptr<GetMessagesResultData>>)
{ }
void MessageSendReceiveHttpApi::fetchGetChatMessages()
{ }
void MessageSendReceiveHttpApi::onGetChatMessagesTimeout()
{ }

void MessageSendReceiveHttpApi::processGetChatMessagesResultMessage(const std::shared_ptr<FileForDeviceExInternal2> &,
                                                                    const DownloadedMessage &, bool)
{ }

} // namespace CoreApi::ApiV2
