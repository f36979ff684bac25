#include "entries/attachment_message_entry.h"
#include "entries/captcha_message_entry.h"
#include "entries/image_message_entry.h"
#include "entries/voice_message_entry.h"
#include "interfaces/i_chat_service.h"
#include "messages/message_repository.h"
#include "registry/client_root.h"

#include "base/gui_affinity.h"

#include <QDebug>

#include <limits>

// The message repository's file side: the thumbnail and attachment reads that callers ask for,
// the ends of the second loading step of attachments and captchas, and the refresh of an image's
// resizes as the core reports them.

namespace {

using Chats = CoreApi::ChatsGeneratedInterface;

const char *const kNoChatsForFiles = "Chat manager is not available!";

} // namespace

void MessageRepository::requestMessageThumbnailData(qint64 messageId,
                                                    const Delegate<long long, const QByteArray &> &delegate) const
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestMessageThumbnailData" << kNoChatsForFiles;
        return;
    }
    // A link preview and an invitation card hold their pictures themselves: copied here, on the GUI
    // thread, and handed over from the chats area's thread as every answer is.
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    if (entry && (entry->type() == MessageEntry::MiniBubble || entry->type() == MessageEntry::TextWithPreview)) {
        QByteArray bytes = entry->thumbnail();
        bytes.detach();
        core_.run(CoreAreas::chats, [messageId, delegate, bytes](Chats *) { delegate(messageId, bytes); });
        return;
    }
    // Read anew each time: a failed read gives empty bytes.
    core_.run(CoreAreas::chats, [messageId, delegate](Chats *chats) {
        if (chats != nullptr)
            delegate(messageId, chats->getMessageThumbnail(messageId).value);
    });
}

void MessageRepository::requestAttachmentData(qint64 messageId, const Delegate<const AttachmentData &> &delegate) const
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestAttachmentData" << kNoChatsForFiles;
        return;
    }
    core_.run(CoreAreas::chats, [messageId, delegate](Chats *chats) {
        if (chats != nullptr)
            delegate(fetchAttachmentData_nonGUI(messageId, chats->getMessageInfo(messageId), *chats));
    });
}

AttachmentData MessageRepository::fetchAttachmentData_nonGUI(qint64 messageId, const CoreApi::MessageInfoResult &info,
                                                             CoreApi::ChatsGeneratedInterface &chats)
{
    const CoreApi::APIResult code = info.result;
    const CoreApi::MessageInfo &message = info.value;
    AttachmentData data;
    data.messageId = messageId;
    data.filePath = {code, message.contentFileName};
    // The size is unsigned in the core; one past the signed range reads as unknown (0), not negative.
    data.fileSize
        = {code,
           message.contentFileSize > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(message.contentFileSize)};
    data.contentState = {code, CoreApi::MessageContentState(message.contentState)};
    data.progress = {code, message.progress};
    data.thumbnail = chats.getMessageThumbnail(messageId);
    return data;
}

void MessageRepository::handleAttachmentDataResult(const AttachmentData &data)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<MessageEntry> entry = findMessage(data.messageId);
    if (!entry || entry->state() != Loadable::Loading)
        return;
    if (auto *attachment = dynamic_cast<AttachmentMessageEntry *>(entry.data()))
        attachment->setAttachmentData(data);
    if (entry->type() == MessageEntry::Voice)
        requestVoiceDurationAndLevels(entry);
    entry->markLoaded();
    emit messageChanged(data.messageId);
    // A reply shows what it quotes: each cached reply to the file reads it again.
    const QList<qint64> cached = cache_.keys();
    for (const qint64 id : cached) {
        const QSharedPointer<MessageEntry> *reply = cache_.object(id);
        if (reply != nullptr && (*reply)->replyMessageId() == data.messageId && id != data.messageId)
            emit messageChanged(id);
    }
}

void MessageRepository::requestVoiceDurationAndLevels(const QSharedPointer<MessageEntry> &entry)
{
    if (dynamic_cast<VoiceMessageEntry *>(entry.data()) == nullptr)
        return;
    IChatService *chatService = ClientRoot::chatService();
    if (chatService == nullptr)
        return;
    const QSharedPointer<VoiceMessageEntry> voice = entry.staticCast<VoiceMessageEntry>();
    // A voice message whose file is still on the service has nothing to read; its answer would only
    // announce the entry again, late, after what the file's arrival brought.
    if (voice->voiceUrl().isEmpty())
        return;
    // Held by the answer: an entry that left the cache meanwhile still takes it, for whoever shows it.
    chatService->requestVoiceMessageDurationAndLevels(
        voice->voiceUrl().path(QUrl::FullyDecoded), {this, [this, voice](long long duration, const QByteArray &levels) {
                                                         voice->updateDurationAndLevels(duration, levels);
                                                         emit messageChanged(voice->id());
                                                     }});
}

QUrl MessageRepository::loadedVoiceUrl(MessageEntry *entry)
{
    auto *voice = dynamic_cast<VoiceMessageEntry *>(entry);
    return voice != nullptr && voice->isLoaded() ? voice->voiceUrl() : QUrl();
}

void MessageRepository::readArrivedVoiceFile(const QSharedPointer<MessageEntry> &entry, const QUrl &voiceUrlBefore)
{
    // A sent message's upload ends on the file it had, which was read at the load.
    const QUrl voiceUrl = loadedVoiceUrl(entry.data());
    if (!voiceUrl.isEmpty() && voiceUrl != voiceUrlBefore)
        requestVoiceDurationAndLevels(entry);
}

void MessageRepository::handleCaptchaDataResult(const ImageData &data)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<MessageEntry> entry = findMessage(data.messageId);
    if (!entry || entry->state() != Loadable::Loading)
        return;
    if (auto *captcha = dynamic_cast<CaptchaMessageEntry *>(entry.data()))
        captcha->updateImageUrl(data.imageUrl);
    entry->markLoaded();
    emit messageChanged(data.messageId);
}

void MessageRepository::onMessageResizeStateChanged(qint64, qint64 messageId, qint8)
{
    requestImageResizes(messageId);
}

void MessageRepository::onMessageResizeProgressChanged(qint64, qint64 messageId, qint8)
{
    requestImageResizes(messageId);
}

void MessageRepository::requestImageResizes(qint64 messageId)
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << "requestImageResizes" << kNoChatsForFiles;
        return;
    }
    core_.request(
        CoreAreas::chats,
        [messageId](Chats *chats) -> std::optional<CoreApi::ImageMessageResizesResult> {
            if (chats == nullptr)
                return std::nullopt;
            CoreApi::ImageMessageResizesResult resizes = chats->getImageMessageResizes(messageId);
            if (resizes.result != CoreApi::APIResult::Ok)
                return std::nullopt;
            return resizes;
        },
        [messageId](MessageRepository &repository, const CoreApi::ImageMessageResizesResult &resizes) {
            const QSharedPointer<MessageEntry> entry = repository.findMessage(messageId);
            auto *image = entry && entry->type() == MessageEntry::Image
                ? dynamic_cast<ImageMessageEntry *>(entry.data())
                : nullptr;
            if (image == nullptr)
                return;
            image->updateImageResizes(resizes);
            emit repository.messageChanged(messageId);
        });
}
