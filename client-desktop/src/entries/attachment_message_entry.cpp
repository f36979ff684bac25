#include "entries/attachment_message_entry.h"

#include "base/int64.h"
#include "interfaces/i_container_file_service.h"
#include "registry/client_root.h"
#include "utils/app_utils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The part number that stands for the whole file in the export queue.
constexpr int kWholeFile = -1;

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

} // namespace

AttachmentMessageEntry::AttachmentMessageEntry(qint64 id) : AttachmentMessageEntry(Attachment, id)
{ }

AttachmentMessageEntry::AttachmentMessageEntry(Type type, qint64 id) : MessageEntry(type, id)
{ }

AttachmentMessageEntry::~AttachmentMessageEntry() = default;

void AttachmentMessageEntry::setData(const GhostDataType &ghost)
{
    MessageEntry::setData(ghost);
    if (ghost.attachmentData)
        setAttachmentData(*ghost.attachmentData);
    if (type() != Voice)
        markLoaded();
}

QString AttachmentMessageEntry::displayText(TextFormatOptions) const
{
    return QCoreApplication::translate("MessageEntry", "Attachment");
}

QString AttachmentMessageEntry::textForReply()
{
    return getFileName();
}

QVariantMap AttachmentMessageEntry::getContent()
{
    return attachmentContent();
}

QVariantMap AttachmentMessageEntry::attachmentContent()
{
    load();
    return {
        {QStringLiteral("fileName"), fileName_},
        {QStringLiteral("fileSize"), QVariant::fromValue(Int64(fileSize_))},
        {QStringLiteral("fileContentState"), int(getState())},
        {QStringLiteral("fileProgress"), progress_},
        {QStringLiteral("thumbnailUrl"), thumbnailUrl_},
    };
}

QByteArray AttachmentMessageEntry::thumbnail() const
{
    return thumbnail_;
}

bool AttachmentMessageEntry::isForwardable() const
{
    return contentState_ == ContentAvailable;
}

MessageEntry::ContentState AttachmentMessageEntry::getState()
{
    load();
    return contentState_;
}

void AttachmentMessageEntry::setAttachmentData(const AttachmentData &data)
{
    updateFilePath(data.filePath);
    updateFileSize(data.fileSize);
    updateState(data.contentState);
    updateProgressPercents(data.progress);
    IContainerFileService *files = ClientRoot::containerFileService();
    if (files != nullptr && files->isExportInProgress(id(), kWholeFile))
        updateState(ContentExporting);
    updateThumbnail(data.thumbnail);
}

QString AttachmentMessageEntry::getFileName()
{
    load();
    return fileName_;
}

QString AttachmentMessageEntry::getFilePath()
{
    load();
    return filePath_;
}

qint64 AttachmentMessageEntry::getFileSize()
{
    load();
    return fileSize_;
}

double AttachmentMessageEntry::getFileProgress()
{
    load();
    return progress_;
}

QUrl AttachmentMessageEntry::thumbnailUrl()
{
    load();
    return thumbnailUrl_;
}

bool AttachmentMessageEntry::updateFilePath(const CoreApi::StringResult &filePath)
{
    const QString path = ok(filePath.result) ? filePath.value : QString();
    if (path == filePath_)
        return false;
    filePath_ = path;
    // Only ever shown: the name is the path's last component, whatever it holds.
    fileName_ = QFileInfo(path).fileName();
    // A URL made from the old path would name a file that is not the content any more.
    contentStateChangedEvent();
    return true;
}

void AttachmentMessageEntry::updateFileSize(const CoreApi::Int64Result &fileSize)
{
    fileSize_ = ok(fileSize.result) ? qMax<qint64>(0, fileSize.value) : 0;
}

bool AttachmentMessageEntry::updateState(const CoreApi::MessageContentStateResult &state)
{
    return updateState(mapContentState(state));
}

bool AttachmentMessageEntry::updateState(ContentState state)
{
    if (state == contentState_)
        return false;
    contentState_ = state;
    contentStateChangedEvent();
    return true;
}

void AttachmentMessageEntry::updateProgressPercents(const CoreApi::Int64Result &percent)
{
    // Bounded before it narrows, so that a value past 32 bits cannot wrap into range.
    updateProgressPercents(ok(percent.result) ? int(qBound<qint64>(0, percent.value, 100)) : 0);
}

void AttachmentMessageEntry::updateProgressPercents(int percent)
{
    progress_ = qBound(0, percent, 100) / 100.0;
}

void AttachmentMessageEntry::updateProgress(double progress)
{
    progress_ = progress;
}

bool AttachmentMessageEntry::updateThumbnail(const CoreApi::ByteArrayResult &thumbnail)
{
    thumbnail_ = ok(thumbnail.result) ? thumbnail.value : QByteArray();
    if (thumbnail_.isEmpty()) {
        thumbnailUrl_ = QUrl();
        return true;
    }
    // A cut thumbnail is no image: a larger one is read whole through the repository when shown.
    if (thumbnail_.size() > kMaxHeldThumbnail)
        thumbnail_.clear();
    thumbnailUrl_ = AppUtils::makeMessageThumbnailUrl(id(), !thumbnail_.isEmpty());
    return true;
}

MessageEntry::ContentState AttachmentMessageEntry::mapContentState(const CoreApi::MessageContentStateResult &state)
{
    if (!ok(state.result))
        return ContentAbsent;
    using Core = CoreApi::MessageContentState;
    switch (state.value) {
    case Core::Uploading:
        return ContentUploading;
    case Core::AvailableForDownload:
        return ContentAvailableForDownload;
    case Core::Downloading:
        return ContentDownloading;
    case Core::Available:
        return ContentAvailable;
    case Core::Canceled:
        return ContentCanceled;
    case Core::DownloadError:
        return ContentDownloadError;
    case Core::AvailableForUpload:
        return ContentAvailableForUpload;
    default:
        return ContentAbsent;
    }
}

bool AttachmentMessageEntry::isLocalFileState(ContentState state)
{
    switch (state) {
    case ContentUploading:
    case ContentAvailable:
    case ContentAvailableForUpload:
    case ContentExporting:
        return true;
    default:
        return false;
    }
}
