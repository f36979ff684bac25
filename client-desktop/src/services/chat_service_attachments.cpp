// The chat service's attachments: file and image sends, the four content transfers with the
// download of one stored copy of an image, the updates of a file entry's state and progress in
// the message repository, and the container-file exports that drive them.
#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "interfaces/i_file_repository.h"
#include "interfaces/i_message_repository.h"
#include "registry/registry.h"
#include "services/chat_service.h"
#include "services/chat_service_log.h"

#include <limits>

namespace {

// The cached file entry of the message; null, said in the log, without a message repository.
AttachmentMessageEntry *cachedAttachment(IMessageRepository *messages, qint64 messageId,
                                         QSharedPointer<MessageEntry> *holder)
{
    // Without a repository the holder is left as the caller made it, and the null return says
    // there is nothing to update.
    if (messages == nullptr)
        return nullptr;
    *holder = messages->findMessage(messageId);
    // The holder keeps the entry alive while the caller works with the bare pointer, so it must
    // outlive that use. A message that is not cached and one of another kind both come out of the
    // cast as null.
    return dynamic_cast<AttachmentMessageEntry *>(holder->data());
}

// Tested by range, so it is right only while ContentAbsent stays the lowest state and ContentError
// the highest; a state added outside these two would be refused.
bool isContentState(int value)
{
    return value >= MessageEntry::ContentAbsent && value <= MessageEntry::ContentError;
}

} // namespace

// Only the source is kept here. It is asked for the service in connectContainerFiles, so a source
// set after that call has no effect until the next one.
void ChatService::setContainerFilesSource(ContainerFilesSource source)
{
    containerFiles_ = std::move(source);
}

void ChatService::connectContainerFiles()
{
    // Both an unset source and one that returns null are normal and leave the exports unconnected;
    // a later call can still connect them.
    IContainerFileService *files = containerFiles_ ? containerFiles_() : nullptr;
    if (files == nullptr)
        return;
    // Unique: every start connects again, and a service already connected takes nothing more.
    using Files = IContainerFileService;
    // Qt can recognise a repeated connection only when the slot is a member function, so a lambda
    // here would be connected again by each call. Unique alone still leaves the automatic choice
    // between a direct and a queued call.
    connect(files, &Files::exportStarted, this, &ChatService::onContainerFileExportStarted, Qt::UniqueConnection);
    connect(files, &Files::exportProgressValueChanged, this, &ChatService::onContainerFileExportProgressValueChanged,
            Qt::UniqueConnection);
    connect(files, &Files::exportCanceled, this, &ChatService::onContainerFileExportCanceled, Qt::UniqueConnection);
    connect(files, &Files::exportFinished, this, &ChatService::onContainerFileExportFinished, Qt::UniqueConnection);
    connect(files, &Files::exportError, this, &ChatService::onContainerFileExportError, Qt::UniqueConnection);
}

void ChatService::requestSendChatMessageWithFile(qint64 chatId, const QString &fileName, const QString &text,
                                                 qint64 replyMessageId)
{
    // The job takes copies of all the arguments, because it can run after the caller's strings are
    // gone.
    queueToChats([chatId, fileName, text, replyMessageId](Chats &chats) {
        // Zero stands for "not a reply". A reply is addressed by the message it answers, so chatId
        // goes unused in that branch.
        if (replyMessageId != 0)
            chats.replyWithChatMessageWithFile(replyMessageId, fileName, text);
        else
            chats.sendChatMessageWithFile(chatId, fileName, text);
    });
}

// The chats area is checked before the descriptor is touched: when the area is absent the image
// stays registered under its key and can still be sent later.
void ChatService::requestSendChatMessageWithImage(qint64 chatId, const QString &imageKey, const QString &text,
                                                  qint64 replyMessageId)
{
    auto *files = Registry::object<IFileRepository>();
    if (!chats_() || files == nullptr)
        return;
    // Taken out before the core is asked: a second send of the key finds nothing.
    const ImageDescriptor image = files->getImageDescriptor(imageKey);
    // The descriptor has been copied by now, and the job below carries that copy, so removing the
    // key does not take the image away from this send.
    files->unregisterImageDescriptor(imageKey);
    queueToChats([chatId, image, text, replyMessageId](Chats &chats) {
        chats.sendChatImageMessageV3(chatId, image.fileName, text, replyMessageId, image.resizes);
    });
}

// Runs one transfer call, given as a member pointer, if the core reports the needed state. The
// state is read in the same job that makes the call, not when the user asked, so a request that is
// out of date by then is dropped without a word.
void ChatService::queueTransfer(qint64 messageId, CoreApi::MessageContentState needed,
                                void (Chats::*transfer)(qlonglong))
{
    queueToChats([messageId, needed, transfer](Chats &chats) {
        const CoreApi::MessageContentStateResult state = chats.getMessageContentState(messageId);
        // For example, a stop that needs Downloading does nothing when the state read here is
        // already another one, or when it could not be read at all.
        if (state.result == CoreApi::APIResult::Ok && state.value == needed)
            (chats.*transfer)(messageId);
    });
}

void ChatService::requestStartContentDownloading(qint64 messageId, int resizeNumber)
{
    // A negative number means the message's content as a whole; zero and above is the index of one
    // stored copy of an image.
    if (resizeNumber < 0) {
        queueTransfer(messageId, CoreApi::MessageContentState::AvailableForDownload, &Chats::startContentDownloading);
        return;
    }
    // The entry is the GUI thread's: it is read here, before anything goes to the core.
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcChatService) << "operator()"
                                  << "Message repository is not available!";
        return;
    }
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    // Stored copies belong to images alone, so a number given for another kind of message, or for
    // one that is not cached, ends here.
    if (!entry || entry->type() != MessageEntry::Image)
        return;
    const auto *image = dynamic_cast<const ImageMessageEntry *>(entry.data());
    if (image == nullptr)
        return;
    // The index is checked against this list and against 127, the largest signed byte. With three
    // copies, 0 to 2 pass and 3 is dropped; with 200 copies, 127 passes and 128 is dropped, since
    // the cast below would turn it negative.
    const QList<CoreApi::ResizeInfo> resizes = image->resizes();
    // The core numbers the copies in a signed byte.
    if (resizeNumber >= resizes.size() || resizeNumber > std::numeric_limits<qint8>::max())
        return;
    // This state comes from the cached entry and not from the core, unlike the check in
    // queueTransfer. A copy in a state other than NotDownloaded is not asked for again.
    if (resizes.at(resizeNumber).state != int(CoreApi::MessageResizeState::NotDownloaded))
        return;
    // The narrowing loses nothing, as the number is known to lie between 0 and 127 here. Only the
    // two numbers go into the job, so the entry is not touched from the core's thread.
    queueToChats(
        [messageId, resizeNumber](Chats &chats) { chats.startResizeDownloading(messageId, qint8(resizeNumber)); });
}

void ChatService::requestStopContentDownloading(qint64 messageId)
{
    // Acts only while the core still reports Downloading; a download that has ended before the job
    // runs is left as it is.
    queueTransfer(messageId, CoreApi::MessageContentState::Downloading, &Chats::stopContentDownloading);
}

void ChatService::requestStartContentUploading(qint64 messageId)
{
    // The state needed differs from the one for stopping, so a second start while the upload is
    // already in the Uploading state makes no call.
    queueTransfer(messageId, CoreApi::MessageContentState::AvailableForUpload, &Chats::startContentUploading);
}

void ChatService::requestStopContentUploading(qint64 messageId)
{
    queueTransfer(messageId, CoreApi::MessageContentState::Uploading, &Chats::stopContentUploading);
}

void ChatService::setAttachmentMessageContentProgress(qint64 messageId, double progress)
{
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        critical("setAttachmentMessageContentProgress", "Message repository is not available!");
        return;
    }
    QSharedPointer<MessageEntry> holder;
    AttachmentMessageEntry *attachment = cachedAttachment(messages, messageId, &holder);
    if (attachment == nullptr)
        return;
    // Each progress value is announced, even one equal to the last, while a state is announced
    // only when updateState reports true.
    attachment->updateProgress(progress);
    emit messages->messageChanged(messageId);
}

void ChatService::setAttachmentMessageContentState(qint64 messageId, int contentState)
{
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        critical("setAttachmentMessageContentState", "Message repository is not available!");
        return;
    }
    // The state arrives as a plain int and is cast to the enum further down, so a number outside
    // the range has to be stopped before that.
    if (!isContentState(contentState)) {
        qCWarning(lcChatService) << objectName() << "setAttachmentMessageContentState"
                                 << "no such content state" << contentState;
        return;
    }
    QSharedPointer<MessageEntry> holder;
    AttachmentMessageEntry *attachment = cachedAttachment(messages, messageId, &holder);
    // Listeners hear of the message only if updateState returned true, which spares them a refresh
    // for a call that left the entry as it was.
    if (attachment != nullptr && attachment->updateState(MessageEntry::ContentState(contentState)))
        emit messages->messageChanged(messageId);
}

// An export moves the entry to ContentExporting here, then through progress values, and ends in
// ContentAvailable or ContentError. The entry is found by the message id alone.
void ChatService::onContainerFileExportStarted(qlonglong messageId, qlonglong chatId)
{
    Q_UNUSED(chatId)
    setAttachmentMessageContentState(messageId, MessageEntry::ContentExporting);
}

void ChatService::onContainerFileExportProgressValueChanged(qlonglong messageId, qlonglong chatId, double progress)
{
    Q_UNUSED(chatId)
    setAttachmentMessageContentProgress(messageId, progress);
}

// A cancelled export ends in the same state as a finished one: the content itself is still there
// and can be exported again.
void ChatService::onContainerFileExportCanceled(qlonglong messageId, qlonglong chatId)
{
    Q_UNUSED(chatId)
    setAttachmentMessageContentState(messageId, MessageEntry::ContentAvailable);
}

// The path of the exported file is not kept in the entry; only the state changes.
void ChatService::onContainerFileExportFinished(qlonglong messageId, qlonglong chatId, const QString &systemFilePath)
{
    Q_UNUSED(chatId)
    Q_UNUSED(systemFilePath)
    setAttachmentMessageContentState(messageId, MessageEntry::ContentAvailable);
}

void ChatService::onContainerFileExportError(qlonglong messageId, qlonglong chatId)
{
    Q_UNUSED(chatId)
    setAttachmentMessageContentState(messageId, MessageEntry::ContentError);
}
