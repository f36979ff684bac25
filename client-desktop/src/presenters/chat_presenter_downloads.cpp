// The chat presenter's automatic downloads: a picture or a small enough file starts downloading
// as soon as its row is shown, as far as the user's preferences allow; a voice message always does.
#include "presenters/chat_presenter.h"

#include "base/gui_affinity.h"
#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_message_repository.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "settings/application_settings.h"

#include "core/types/message_types.h"

namespace {

// The resize to ask for when a displayed image should fetch its picture by itself, else -1.
int automaticImageResize(ImageMessageEntry &image, const ApplicationSettings &settings)
{
    if (!settings.autoDownloadImages())
        return -1;
    const int resize = image.resizePart();
    const QList<CoreApi::ResizeInfo> resizes = image.resizes();
    if (resize < 0 || resize >= resizes.size())
        return -1;
    return resizes.at(resize).state == int(CoreApi::MessageResizeState::NotDownloaded) ? resize : -1;
}

// Whether a displayed file should download by itself: it waits on the server and is no larger than
// the user's limit (64-bit on both sides, so limits and files beyond 2 GB compare as they are).
bool isAutomaticFileDownload(AttachmentMessageEntry &file, const ApplicationSettings &settings)
{
    return settings.autoDownloadFiles() && file.getState() == MessageEntry::ContentAvailableForDownload
        && file.getFileSize() <= settings.autoDownloadFileMaxSize();
}

} // namespace

void ChatPresenter::onMessageDisplayed(Int64 messageId)
{
    GUI_THREAD_ONLY();
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(this, "onMessageDisplayed", kNoMessageRepository);
        return;
    }
    // A message that is not cached is not asked for: the view shows only what it has.
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    if (!entry)
        return;
    IChatService *service = ClientRoot::chatService();
    ApplicationSettings *settings = ClientRoot::settings();
    if (service == nullptr || settings == nullptr)
        return;
    if (entry->type() == MessageEntry::Image) {
        if (auto *image = dynamic_cast<ImageMessageEntry *>(entry.data())) {
            const int resize = automaticImageResize(*image, *settings);
            if (resize >= 0)
                service->requestStartContentDownloading(messageId, resize);
        }
    } else if (entry->type() == MessageEntry::Attachment) {
        if (auto *file = dynamic_cast<AttachmentMessageEntry *>(entry.data());
            file != nullptr && isAutomaticFileDownload(*file, *settings))
            service->requestStartContentDownloading(messageId, -1);
    } else if (entry->type() == MessageEntry::Voice) {
        // A voice message's length and wave are read from its file: without it the bubble would
        // say 00:00 until played. A recording is small, so it comes whatever the file preferences.
        if (auto *voice = dynamic_cast<AttachmentMessageEntry *>(entry.data());
            voice != nullptr && voice->getState() == MessageEntry::ContentAvailableForDownload)
            service->requestStartContentDownloading(messageId, -1);
    }
}
