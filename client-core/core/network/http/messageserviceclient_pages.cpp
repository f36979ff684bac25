#include "core/network/http/messageserviceclient.h"

#include <QNetworkReply>

namespace CoreApi::ApiV2 {

// Stand-ins until the operations are built: each answers as not sent, so the caller's own
// failure path runs instead of a wait for an answer that never comes.

void MessageServiceClient::getChatMessages(GetChatMessagesRequestData request)
{
    emit callbackGetChatMessagesResult(request.opaque, MessageServiceRequestResult::Failed, {});
}

bool MessageServiceClient::getMessageDataFromRawData(qint64, const QByteArray &,
                                                     std::shared_ptr<GetMessagesResultData> *)
{
    return false;
}

void MessageServiceClient::deinitializePages()
{
    pendingGetChatMessagesRequests_.clear();
}

} // namespace CoreApi::ApiV2
