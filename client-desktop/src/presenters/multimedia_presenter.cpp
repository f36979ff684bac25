/*
 * Shows one picture or plays one media attachment of a chat, and steps through the list it belongs
 * to. The setters only store and signal; the slots wired to those signals build the list model,
 * and the model's own signals lead to setCurrentMultimedia, which fills the displayed fields. If
 * the content is not at hand, uploadAttachment starts a download or an export, and the exported
 * bytes go to the image cache or the player before setCurrentMultimedia runs again. The map
 * uploadingStates_ remembers per message how far this has come. Saving to disk runs beside it,
 * tracked by task ids in saveTasks_.
 */
#include "presenters/multimedia_presenter.h"

#include "base/gui_affinity.h"
#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_container_file_service.h"
#include "interfaces/i_image_cache.h"
#include "interfaces/i_message_repository.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "utils/app_utils.h"

#include <QDebug>
#include <QFileInfo>
#include <QtMath>

#include <atomic>

// With this threshold debug and info messages are off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcMultimediaViewerPresenter, "app.multimediaViewerPresenter", QtWarningMsg)

namespace {

// One counter for the whole process, so two presenters do not hand out the same made-up id.
std::atomic<qint64> fakeMessageIds {-1};

} // namespace

MultimediaPresenter::MultimediaPresenter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MultimediaPresenter"));
    makeConnections();
}

MultimediaPresenter::~MultimediaPresenter()
{
    // The player dies after this body and reports its own teardown; none of it may reach this
    // half-destroyed presenter, nor through it the QML that is going too.
    disconnect(&player_, nullptr, this, nullptr);
}

// The post-decrement returns the old value: the first call gives -1, the second -2.
qint64 MultimediaPresenter::getFakeMessageId()
{
    return fakeMessageIds--;
}

// The presenter listens to its own change signals, so the setters work only once this has run. The
// file service comes last: without it the list and the player are still wired.
void MultimediaPresenter::makeConnections()
{
    connect(this, &MultimediaPresenter::chatIdChanged, this, &MultimediaPresenter::onChatIdChanged);
    connect(this, &MultimediaPresenter::messageIdChanged, this, &MultimediaPresenter::onMessageIdChanged);
    connect(this, &MultimediaPresenter::fileNameChanged, this, &MultimediaPresenter::onFileNameChanged);
    connect(&model_, &FileListModel::countChanged, this, &MultimediaPresenter::onModelCountChanged);
    connect(&model_, &FileListModel::dataChanged, this, &MultimediaPresenter::onModelDataChanged);
    connect(&model_, &FileListModel::rowsRemoved, this, &MultimediaPresenter::onModelRowsRemoved);
    // A rebuilt list of the same length says so only by its reset.
    connect(&model_, &FileListModel::modelReset, this, &MultimediaPresenter::onModelCountChanged);
    connect(&player_, &MultimediaPlayer::stateChanged, this, &MultimediaPresenter::onPlayerStateChanged);
    connect(&player_, &MultimediaPlayer::volumeChanged, this, &MultimediaPresenter::multimediaVolumeChanged);
    connect(&player_, &MultimediaPlayer::durationChanged, this, &MultimediaPresenter::multimediaDurationChanged);
    connect(&player_, &MultimediaPlayer::positionChanged, this, &MultimediaPresenter::multimediaPositionChanged);
    connect(&player_, &MultimediaPlayer::error, this, &MultimediaPresenter::onPlayerError);
    IContainerFileService *files = ClientRoot::containerFileService();
    if (files == nullptr) {
        qCWarning(lcMultimediaViewerPresenter) << objectName() << "makeConnections"
                                               << "Container file service is not available!";
        return;
    }
    connect(files, &IContainerFileService::exportError, this, &MultimediaPresenter::onFileExportError);
    connect(files, &IContainerFileService::exportBinaryResult, this, &MultimediaPresenter::onFileExportFinished);
    connect(files, &IContainerFileService::exportProgressValueChanged, this,
            &MultimediaPresenter::onExportProgressValueChanged);
    connect(files, &IContainerFileService::exportFileByPathError, this, &MultimediaPresenter::onSaveError);
    // The signal may belong to a save somebody else asked for. removeAll both tests whether the
    // task is one of ours and forgets it, so one task is reported once.
    connect(files, &IContainerFileService::exportFileByPathFinished, this,
            [this](qlonglong taskId, const QString &systemFilePath) {
                if (saveTasks_.removeAll(taskId) > 0)
                    emit saved(tr("Saved as %1").arg(QFileInfo(systemFilePath).fileName()));
            });
}

QAbstractVideoSurface *MultimediaPresenter::videoSurface() const
{
    return player_.videoSurface();
}

void MultimediaPresenter::setChatId(qint64 chatId)
{
    if (chatId_ == chatId)
        return;
    chatId_ = chatId;
    emit chatIdChanged();
}

void MultimediaPresenter::setMessageId(qint64 messageId)
{
    if (messageId_ == messageId)
        return;
    messageId_ = messageId;
    emit messageIdChanged();
}

void MultimediaPresenter::setFileName(const QString &fileName)
{
    if (fileName_ == fileName)
        return;
    fileName_ = fileName;
    emit fileNameChanged();
}

void MultimediaPresenter::setMultimediaMode(bool multimediaMode)
{
    if (multimediaMode_ == multimediaMode)
        return;
    multimediaMode_ = multimediaMode;
    emit multimediaModeChanged();
}

void MultimediaPresenter::setVideoSurface(QAbstractVideoSurface *surface)
{
    if (player_.videoSurface() == surface)
        return;
    player_.setVideoSurface(surface);
    emit videoSurfaceChanged();
}

// Negative positions become 0, so -5 seeks to the start; no upper limit is applied here. Nothing
// is signalled either: the new position reaches QML through the player's positionChanged.
void MultimediaPresenter::setMultimediaPosition(int position)
{
    player_.setPosition(qMax(0, position));
}

void MultimediaPresenter::setMultimediaVolume(int volume)
{
    player_.setVolume(volume);
}

// Builds the list for the current chat in one of three ways: a named file, a single attachment, or
// the pictures of the chat. It works from the message id and file name already set, so on opening
// these come before the chat id; with neither set there is nothing to build.
void MultimediaPresenter::onChatIdChanged()
{
    GUI_THREAD_ONLY();
    // The count follows the rebuilt model, so an open viewer is not closed by the rebuild.
    uploadingStates_.clear();
    if (fileName_.isEmpty() && messageId_ == AppUtils::invalidId())
        return;
    if (!fileName_.isEmpty()) {
        // A file without a message still needs an id, because the rest of the presenter finds its
        // row by message id.
        if (messageId_ == AppUtils::invalidId())
            messageId_ = getFakeMessageId();
        model_.setMultimedia(chatId_, messageId_, fileName_);
        return;
    }
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCWarning(lcMultimediaViewerPresenter) << "onChatIdChanged"
                                               << "Message repository is not available!";
        return;
    }
    const QSharedPointer<MessageEntry> message = messages->findMessage(messageId_);
    if (message.isNull()) {
        qCCritical(lcMultimediaViewerPresenter) << "onChatIdChanged"
                                                << "Message not found!" << messageId_;
        return;
    }
    if (message->type() == MessageEntry::Attachment) {
        model_.setMultimedia(chatId_, messageId_, QString());
    } else if (model_.chatId() == chatId_ && model_.count() > 0 && model_.filter() == FileListModel::Image) {
        // The same chat: its list is current; a message it lacks reloads it.
        if (model_.getRowByMessageId(messageId_) < 0)
            model_.onChatIdChanged();
        else
            onModelCountChanged();
    } else {
        // The filter is set before the list is loaded, so the load already picks pictures.
        model_.setFilter(FileListModel::Image);
        if (model_.chatId() == chatId_)
            model_.onChatIdChanged();
        else
            model_.setChatId(chatId_);
    }
}

// Moving inside the list needs no more than setCurrentMultimedia. A rebuild happens only if the
// list is filled, belongs to this chat, lacks the message and no file name is set. While the list
// is empty or of another chat, the new id has no row to show, and the change of chat builds the
// list.
void MultimediaPresenter::onMessageIdChanged()
{
    GUI_THREAD_ONLY();
    if (messageId_ != AppUtils::invalidId() && model_.getRowByMessageId(messageId_) < 0 && fileName_.isEmpty()
        && model_.count() > 0 && model_.chatId() == chatId_) {
        // A message of the chat that the list does not hold: the list is built anew.
        onChatIdChanged();
        return;
    }
    setCurrentMultimedia(messageId_);
}

// Refreshes the display for a message that has a row, and is run repeatedly for the same message:
// after a move, a change of the list or the row, and a finished export. Each run decides anew from
// the cache and uploadingStates_ whether to show the content, show the error or fetch it.
void MultimediaPresenter::setCurrentMultimedia(qint64 messageId)
{
    GUI_THREAD_ONLY();
    if (messageId == AppUtils::invalidId())
        return;
    const int row = model_.getRowByMessageId(messageId);
    if (row < 0)
        return;
    clear();
    // The position and the mode below must be set before uploadAttachment is reached, as it reads
    // both to pick the row and the expected type.
    setPosition(row);
    const QSharedPointer<AttachmentMessageEntry> entry = model_.getAttachment(row);
    if (entry.isNull())
        return;
    setMultimediaMode(entry->type() == MessageEntry::Attachment);
    setName(entry->getFileName());
    setSenderId(entry->contactId());
    setSize(entry->getFileSize());
    setDateTime(entry->dateTime());
    setThumbnailUrl(entry->thumbnailUrl());
    setDownloadProgress(entry->getFileProgress());
    // The limit concerns played media only, and a file of exactly kMaxPlayableSize still passes.
    // uploadAttachment applies the same test, so a larger file is neither downloaded nor exported
    // for playing.
    setTooLargeToPlay(multimediaMode_ && entry->getFileSize() > kMaxPlayableSize);
    IImageCache *cache = ClientRoot::imageCache();
    const QString key = IImageCache::messageKey(messageId);
    // For a picture the cache decides, not the Exported mark: one that has left the cache falls
    // through to uploadAttachment and is exported again.
    if (!multimediaMode_ && cache != nullptr && cache->contains(key) && !cache->getImage(key).isNull()) {
        setUrl(composeImageUrl(messageId));
    } else if (multimediaMode_ && uploadingState(messageId) == Exported) {
        // The player already received the bytes in onFileExportFinished, so the URL carries just
        // the file name.
        setUrl(QUrl(entry->getFileName()));
    } else if (uploadingState(messageId) == ExportFailed) {
        // No new attempt from here: this method runs on each change of the row, and a lasting
        // failure would be tried over and over. A direct call of uploadAttachment does try again,
        // as it does not look at the failed mark.
        setDownloadError(true);
    } else {
        uploadAttachment();
    }
}

// Empties displayed fields only. The message id, the position, the mode and the export states
// stay, because setCurrentMultimedia goes on working with them.
void MultimediaPresenter::clear()
{
    setName(QString());
    setUrl(QUrl());
    setSenderId(AppUtils::invalidId());
    setSize(0);
    setDateTime(QDateTime());
    setThumbnailUrl(QUrl());
    setDownloadError(false);
    setDownloadProgress(0.0);
}

QUrl MultimediaPresenter::composeImageUrl(qint64 messageId)
{
    return QUrl(
        QStringLiteral("image://%1/%2").arg(AppUtils::getImageProviderName(), IImageCache::messageKey(messageId)));
}

// Despite the name nothing is uploaded: the content is brought to the viewer, in up to two rounds.
// The first asks for the download; when the row then changes to available, onModelDataChanged
// leads back here and the second round exports it from the container.
void MultimediaPresenter::uploadAttachment()
{
    GUI_THREAD_ONLY();
    if (position_ < 0 || position_ >= count_)
        return;
    const QSharedPointer<AttachmentMessageEntry> entry = model_.getAttachment(position_);
    if (entry.isNull() || !entry->isLoaded())
        return;
    const qint64 id = entry->id();
    // Only a running export blocks a second call. Downloading does not, since the export after the
    // download has to get past this point.
    if (uploadingState(id) == Exporting)
        return;
    const MessageEntry::Type wanted = multimediaMode_ ? MessageEntry::Attachment : MessageEntry::Image;
    if (entry->type() != wanted)
        return;
    if (multimediaMode_ && entry->getFileSize() > kMaxPlayableSize)
        return;
    setDownloadError(false);
    switch (entry->getState()) {
    case MessageEntry::ContentAvailableForDownload:
        if (IChatService *chats = ClientRoot::chatService()) {
            chats->requestStartContentDownloading(id, -1);
            uploadingStates_[id] = Downloading;
        }
        break;
    case MessageEntry::ContentAvailable:
        if (IContainerFileService *files = ClientRoot::containerFileService()) {
            // Marked before the request, because onFileExportFinished and onFileExportError ignore
            // a message that is not Exporting, even if the answer comes during the call.
            uploadingStates_[id] = Exporting;
            files->requestExportFileFromContainer(id, chatId_, entry->getFilePath(), QString(), QString());
        }
        break;
    // Nothing to start in these states; a later change of the row comes back here through
    // onModelDataChanged.
    case MessageEntry::ContentUploading:
    case MessageEntry::ContentDownloading:
    case MessageEntry::ContentAvailableForUpload:
    case MessageEntry::ContentExporting:
    case MessageEntry::ContentError:
        break;
    case MessageEntry::ContentDownloadError:
        // No endless load indicator: the error shows, and Enter tries again.
        markFailed(id);
        break;
    default:
        qCWarning(lcMultimediaViewerPresenter) << "uploadAttachment"
                                               << "Attachment state not supported!";
        break;
    }
}

// The failure is remembered for whichever message it concerns, but the error shows only if that
// message is the current one.
void MultimediaPresenter::markFailed(qint64 messageId)
{
    uploadingStates_[messageId] = ExportFailed;
    if (messageId == messageId_)
        setDownloadError(true);
}

// Takes the bytes only for a message in the list whose export this presenter started; results of
// other exports are ignored. The user may have moved on meanwhile: a picture is then cached and
// marked all the same, and shown at once when it is next selected.
void MultimediaPresenter::onFileExportFinished(qlonglong messageId, const QByteArray &data)
{
    GUI_THREAD_ONLY();
    const int row = model_.getRowByMessageId(messageId);
    if (row < 0 || uploadingState(messageId) != Exporting)
        return;
    const QSharedPointer<AttachmentMessageEntry> entry = model_.getAttachment(row);
    if (entry.isNull())
        return;
    if (multimediaMode_) {
        if (entry->type() != MessageEntry::Attachment)
            return;
        player_.setMultimedia(data);
    } else {
        auto *image = dynamic_cast<ImageMessageEntry *>(entry.data());
        IImageCache *cache = ClientRoot::imageCache();
        if (image == nullptr || cache == nullptr)
            return;
        // The size of the whole copy is known only where it was sent from, or while it is being
        // received: a picture received in an earlier run has none recorded (0), and is judged
        // by its bytes alone, as the cache reads them.
        const QList<CoreApi::ResizeInfo> resizes = image->resizes();
        // The last entry is taken as the whole copy. With 52000 bytes recorded, an export of 51000
        // is marked failed; with no entry or a recorded 0 the test is skipped.
        if (!resizes.isEmpty() && resizes.last().fileSize != 0 && resizes.last().fileSize != data.size()) {
            qCWarning(lcMultimediaViewerPresenter) << "onFileExportFinished"
                                                   << "The exported image has an unexpected size";
            markFailed(messageId);
            return;
        }
        // Any result but Added counts as a failure, so a picture the cache did not take is not
        // marked Exported.
        if (cache->addImage(IImageCache::messageKey(messageId), data) != IImageCache::AddResult::Added) {
            markFailed(messageId);
            return;
        }
    }
    // The mark comes before the refresh: with Exporting still in place, setCurrentMultimedia would
    // find no content for a media file, and uploadAttachment would return at once, leaving the URL
    // empty.
    uploadingStates_[messageId] = Exported;
    if (messageId == messageId_)
        setCurrentMultimedia(messageId);
}

void MultimediaPresenter::onFileExportError(qlonglong messageId, qlonglong chatId)
{
    GUI_THREAD_ONLY();
    if (model_.getRowByMessageId(messageId) < 0 || uploadingState(messageId) != Exporting)
        return;
    uploadingStates_[messageId] = ExportFailed;
    if (messageId == messageId_ && chatId == chatId_)
        setDownloadError(true);
}

void MultimediaPresenter::onExportProgressValueChanged(qlonglong messageId, qlonglong chatId, double progress)
{
    // Progress of exports running for other messages is left out, and values outside the range are
    // cut, so 1.2 shows as 1.0.
    if (messageId == messageId_ && chatId == chatId_)
        setDownloadProgress(qBound(0.0, progress, 1.0));
}

void MultimediaPresenter::onModelCountChanged()
{
    GUI_THREAD_ONLY();
    // The count goes first, because uploadAttachment gives up when the position is not below
    // count_.
    setCount(model_.count());
    setCurrentMultimedia(messageId_);
}

void MultimediaPresenter::onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                             const QVector<int> &)
{
    // Both ends of the range count: a change of rows 2 to 5 refreshes position 3 or 5, but not 6.
    if (topLeft.isValid() && bottomRight.isValid() && topLeft.row() <= position_ && position_ <= bottomRight.row())
        setCurrentMultimedia(messageId_);
}

// Moves to a neighbour when the shown row is among those removed. Qt sends rowsRemoved after the
// removal, so rows are already those of the shorter list.
void MultimediaPresenter::onModelRowsRemoved(const QModelIndex &, int first, int last)
{
    GUI_THREAD_ONLY();
    if (model_.count() == 0) {
        emit allItemsRemoved();
        return;
    }
    if (position_ < first || position_ > last)
        return;
    // The row before the gap is chosen, or the new first row if the gap began at the top: removing
    // row 3 shows row 2, removing row 0 shows the new row 0.
    const int next = first <= 0 ? 0 : first - 1;
    const QSharedPointer<AttachmentMessageEntry> entry = model_.getAttachment(next);
    if (!entry.isNull() && entry->id() != messageId_)
        setMessageId(entry->id());
}

// Only the message id is changed; onMessageIdChanged then finds the row and moves the position.
// There is no wrap-around: with 3 rows, position 2 is the end.
void MultimediaPresenter::nextAttachment()
{
    if (position_ + 1 >= count_)
        return;
    const QSharedPointer<AttachmentMessageEntry> entry = model_.getAttachment(position_ + 1);
    if (!entry.isNull() && entry->id() != messageId_)
        setMessageId(entry->id());
}

void MultimediaPresenter::previousAttachment()
{
    if (position_ <= 0)
        return;
    const QSharedPointer<AttachmentMessageEntry> entry = model_.getAttachment(position_ - 1);
    if (!entry.isNull() && entry->id() != messageId_)
        setMessageId(entry->id());
}

void MultimediaPresenter::applyPlayerState(MultimediaPlayer::State state)
{
    switch (state) {
    case MultimediaPlayer::Ready:
        // Playback starts by itself as soon as the media is ready. The audio and video properties
        // are announced here too, so that QML reads them again for the new media.
        player_.play();
        emit multimediaHasAudioChanged();
        emit multimediaHasVideoChanged();
        break;
    case MultimediaPlayer::Playing:
        setPlayingMultimedia(true);
        break;
    case MultimediaPlayer::Paused:
        setPlayingMultimedia(false);
        break;
    case MultimediaPlayer::Stopped:
        // Sent before the playing flag falls, so a handler of this signal still reads it as true.
        emit videoPlaybackFinished();
        setPlayingMultimedia(false);
        break;
    // The flag is left alone, so a seek during playback does not look like a pause.
    case MultimediaPlayer::Seeking:
        break;
    case MultimediaPlayer::Idle:
    case MultimediaPlayer::Error:
        setPlayingMultimedia(false);
        break;
    }
}

void MultimediaPresenter::saveToDisk(const QString &filePath)
{
    GUI_THREAD_ONLY();
    const int row = model_.getRowByMessageId(messageId_);
    const QSharedPointer<AttachmentMessageEntry> entry = row < 0 ? nullptr : model_.getAttachment(row);
    if (entry.isNull())
        return;
    const QUrl url(filePath);
    const QString target = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(target);
    IContainerFileService *files = ClientRoot::containerFileService();
    // The original bytes from the container, as the timeline saves them: no re-encoding.
    if (target.isEmpty() || info.isDir() || info.fileName().isEmpty() || files == nullptr
        || entry->getState() != MessageEntry::ContentAvailable) {
        emit saveError(tr("Unable to save the file."));
        return;
    }
    const qint64 task = files->requestExportFileFromContainerByPath(entry->getFilePath(), info.absolutePath(),
                                                                    info.fileName(), false, true);
    // An id of 0 or less is taken as a refusal and reported at once; a positive one is kept, and
    // its outcome comes later through the service's signals.
    if (task <= 0) {
        emit saveError(tr("Unable to save the file."));
        return;
    }
    saveTasks_.append(task);
}

void MultimediaPresenter::onSaveError(qlonglong taskId)
{
    // Errors of tasks that are not in the list belong to other callers and are not shown here.
    if (saveTasks_.removeAll(taskId) > 0)
        emit saveError(tr("Unable to save the file."));
}

// Generates a setter that signals only a real change. The field is written before the signal, so a
// handler that reads the property gets the new value.
#define ZORBEL_VIEWER_SETTER(Setter, field, Type, signal)                                                              \
    void MultimediaPresenter::Setter(Type value)                                                                       \
    {                                                                                                                  \
        if (field == value)                                                                                            \
            return;                                                                                                    \
        field = value;                                                                                                 \
        emit signal();                                                                                                 \
    }

ZORBEL_VIEWER_SETTER(setCount, count_, int, countChanged)
ZORBEL_VIEWER_SETTER(setPosition, position_, int, positionChanged)
ZORBEL_VIEWER_SETTER(setName, name_, const QString &, nameChanged)
ZORBEL_VIEWER_SETTER(setSenderId, senderId_, qint64, senderIdChanged)
ZORBEL_VIEWER_SETTER(setSize, size_, qint64, sizeChanged)
ZORBEL_VIEWER_SETTER(setDateTime, dateTime_, const QDateTime &, dateTimeChanged)
ZORBEL_VIEWER_SETTER(setThumbnailUrl, thumbnailUrl_, const QUrl &, thumbnailUrlChanged)
ZORBEL_VIEWER_SETTER(setDownloadError, downloadError_, bool, downloadErrorChanged)
ZORBEL_VIEWER_SETTER(setPlayingMultimedia, playingMultimedia_, bool, playingMultimediaChanged)
ZORBEL_VIEWER_SETTER(setTooLargeToPlay, tooLargeToPlay_, bool, tooLargeToPlayChanged)

void MultimediaPresenter::setUrl(const QUrl &url)
{
    // The refresh empties the URL first, so QML sees a change even for the same picture.
    if (url_ == url)
        return;
    url_ = url;
    emit urlChanged();
}

void MultimediaPresenter::setDownloadProgress(double progress)
{
    // qFuzzyCompare is of no use next to 0, so 1 is added to both sides: 0 and 1e-15 then count as
    // equal. If either value is NaN the comparison is skipped, and the new value is stored and
    // signalled.
    if (!qIsNaN(progress) && !qIsNaN(downloadProgress_) && qFuzzyCompare(1.0 + progress, 1.0 + downloadProgress_))
        return;
    downloadProgress_ = progress;
    emit downloadProgressChanged();
}

#include "moc_multimedia_presenter.cpp"
