/*
 * Asks the core what can be opened for a message's link and hands the caller the result together
 * with the message id. The ids and the chats area are checked on the GUI thread, then
 * requestIVForMessage is posted to the area with a delegate bound to this service. Its result goes
 * through onTextPreviewResolved_core, which converts it and passes it to the caller's delegate. A
 * zero id or a missing area ends the request with a log entry.
 */
#include "base/core_post.h"
#include "base/gui_affinity.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "services/chat_service_log.h"

#include "core/utils/async_utils.h"

#include <QMetaObject>

// The link preview of a message: what the core found to open for it.

void ChatService::resolveTextPreviewUrl(qint64 chatId, qint64 messageId,
                                        Delegate<long long, const ResolvedUrlInfo &> answer)
{
    GUI_THREAD_ONLY();
    // The chat id serves only for this check; the core is asked by the message id alone.
    if (chatId == 0) {
        critical("resolveTextPreviewUrl", "Chat ID is not valid!");
        return;
    }
    if (messageId == 0) {
        critical("resolveTextPreviewUrl", "Message ID is not valid!");
        return;
    }
    const auto chats = chats_();
    if (!chats) {
        qCWarning(lcChatService) << objectName() << "resolveTextPreviewUrl"
                                 << "No chat manager";
        return;
    }
    // Back here on the GUI thread, and only while this service lives.
    const Chats::IVForMessageResultDelegate resolved(
        this, [this, messageId, answer](CoreApi::IVForMessageResult result, const CoreApi::IVUrlInfo &info) {
            onTextPreviewResolved_core(messageId, result, info, answer);
        });
    CorePost::post(chats.get(), chats_,
                   [messageId, resolved](Chats &area) { area.requestIVForMessage(messageId, resolved); });
}

void ChatService::onTextPreviewResolved_core(qint64 messageId, CoreApi::IVForMessageResult result,
                                             const CoreApi::IVUrlInfo &info,
                                             Delegate<long long, const ResolvedUrlInfo &> answer)
{
    // Any result other than Success becomes an empty ResolvedUrlInfo, so the caller is answered
    // for a failed lookup too and has to look at the info itself.
    const ResolvedUrlInfo resolved
        = result == CoreApi::IVForMessageResult::Success ? ChatRepository::toResolvedUrlInfo(info) : ResolvedUrlInfo();
    zorbel::invokeMethod(this, [messageId, resolved, answer] { answer(messageId, resolved); });
}
