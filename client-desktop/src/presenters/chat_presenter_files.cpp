// The chat presenter's sending of files and images that an import put into the container, what a
// click on an attachment does in each of its states, and the word to the user when a downloaded
// file is not opened.
#include "base/gui_affinity.h"
#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_container_file_service.h"
#include "interfaces/i_message_repository.h"
#include "links/app_link_service.h"
#include "presenters/chat_presenter.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "utils/app_utils.h"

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

void ChatPresenter::handleAttachmentClicked(Int64 messageId)
{
    GUI_THREAD_ONLY();
    qCWarning(lcChatPresenter) << Q_FUNC_INFO;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(this, "handleAttachmentClicked", kNoMessageRepository);
        return;
    }
    const QSharedPointer<MessageEntry> message = messages->findMessage(messageId.value());
    auto *attachment = dynamic_cast<AttachmentMessageEntry *>(message.data());
    if (attachment == nullptr)
        return;
    int partIndex = -1;
    if (message->type() == MessageEntry::Image) {
        const int resizes = static_cast<ImageMessageEntry *>(attachment)->resizes().size();
        if (resizes > 0)
            partIndex = resizes - 1;
    }
    const qint64 id = messageId.value();
    // Pictures, clips and sounds that are here are shown in the app, never handed to the desktop.
    if (attachment->getState() == MessageEntry::ContentAvailable
        && (message->type() == MessageEntry::Image || AppUtils::isSupportedMultimedia(attachment->getFilePath()))) {
        if (AppLinkService *links = ClientRoot::appLinkService())
            emit links->openMultimediaViewer(messageId, chatId(), QString());
        return;
    }
    IChatService *chats = ClientRoot::chatService();
    IContainerFileService *files = ClientRoot::containerFileService();
    // A missing service makes the click do nothing.
    switch (attachment->getState()) {
    case MessageEntry::ContentUploading:
        if (chats != nullptr)
            chats->requestStopContentUploading(id);
        break;
    case MessageEntry::ContentAvailableForDownload:
        if (chats != nullptr)
            chats->requestStartContentDownloading(id, partIndex);
        break;
    case MessageEntry::ContentDownloading:
        if (chats != nullptr)
            chats->requestStopContentDownloading(id);
        break;
    case MessageEntry::ContentAvailable:
    case MessageEntry::ContentError:
        // Opened only when the exported copy is a document or media file (the service checks;
        // else exportNotOpened).
        if (files != nullptr)
            files->requestExportAndOpenFileFromContainer(id, chatId().value(), attachment->getFilePath());
        break;
    case MessageEntry::ContentAvailableForUpload:
        if (chats != nullptr)
            chats->requestStartContentUploading(id);
        break;
    case MessageEntry::ContentExporting:
        if (files != nullptr)
            files->cancelExportFileFromContainerRequest(id, -1);
        break;
    default:
        qCDebug(lcChatPresenter) << "handleAttachmentClicked"
                                 << "Not supported yet";
        break;
    }
}

void ChatPresenter::makeFileConnections()
{
    if (IContainerFileService *files = ClientRoot::containerFileService())
        connect(files, &IContainerFileService::exportNotOpened, this, &ChatPresenter::onExportNotOpened);
}

void ChatPresenter::onExportNotOpened(qlonglong messageId, qlonglong chatId, const QString &fileName)
{
    GUI_THREAD_ONLY();
    Q_UNUSED(messageId)
    if (chatId == 0 || chatId != this->chatId().value())
        return;
    emit attachmentNotOpened(
        tr("\"%1\" is not opened here, as it is not a document or a media file. Use \"Save as...\" to keep it.")
            .arg(fileName));
}
