// The chat presenter's sending of files and images that an import put into the container.
#include "base/gui_affinity.h"
#include "presenters/chat_presenter.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "services/interfaces/i_chat_service.h"

namespace {

using SendRequest = void (IChatService::*)(qint64, const QString &, const QString &, qint64);

// The send goes without a text; an empty path sends nothing.
void sendContainerFile(const ChatPresenter *presenter, const char *operation, SendRequest request,
                       const QString &containerFilePath, qint64 replyMessageId)
{
    if (containerFilePath.isEmpty())
        return;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(presenter, operation, kNoChatService);
        return;
    }
    (service->*request)(presenter->chatId().value(), containerFilePath, QString(), replyMessageId);
}

} // namespace

void ChatPresenter::sendMessageWithFile(const QString &containerFilePath, Int64 replyMessageId)
{
    GUI_THREAD_ONLY();
    sendContainerFile(this, "sendMessageWithFile", &IChatService::requestSendChatMessageWithFile, containerFilePath,
                      replyMessageId.value());
}

void ChatPresenter::sendMessageWithImage(const QString &containerFilePath, Int64 replyMessageId)
{
    GUI_THREAD_ONLY();
    sendContainerFile(this, "sendMessageWithImage", &IChatService::requestSendChatMessageWithImage, containerFilePath,
                      replyMessageId.value());
}
