#include "core/models/chats/chatsmodel.h"

#include "core/api/service_info_api/service_info_api_interface.h"

// The chat-created event every path that makes a chat sends; without the service-information API
// nothing is counted.
void ChatsModel::sendChatCreatedToAnalytics(qint64 chatId)
{
    if (!serviceInfoApi_)
        return;
    // The private chat and unknown chats count with the groups.
    const QString chatType = isChatSingle(chatId) ? QStringLiteral("Single Secret") : QStringLiteral("Group Secret");
    serviceInfoApi_->addAnalyticsEvent(CoreApi::AnalyticsEventType::ChatCreated,
                                       QStringLiteral("{\"Chat Type\": \"%1\"}").arg(chatType), QString());
}
