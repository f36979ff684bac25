/*
 * Chooses the picture that stands for an image message and keeps its URL in step. Attachment data,
 * resize answers and changes of the content state all end in updateImageUrl(), which prefers the
 * last resize to the file. hasStoredResize() is the one test behind the path, the state and the
 * URL, so the three agree.
 */
#include "entries/image_message_entry.h"

#include "utils/app_utils.h"

#include <QCoreApplication>

namespace {

// The core's resize state of a stored resize file.
constexpr qint32 kResizeStored = 2;

} // namespace

ImageMessageEntry::ImageMessageEntry(qint64 id) : AttachmentMessageEntry(Image, id)
{ }

ImageMessageEntry::~ImageMessageEntry() = default;

void ImageMessageEntry::setData(const GhostDataType &ghost)
{
    // The base step comes first, because the URL is built from the chat id and the file path that
    // it sets.
    AttachmentMessageEntry::setData(ghost);
    updateImageResizes(ghost.imageResizes);
}

QString ImageMessageEntry::displayText(TextFormatOptions) const
{
    return QCoreApplication::translate("MessageEntry", "Image");
}

QVariantMap ImageMessageEntry::getContent()
{
    // This has already asked for the load, so the members below are read directly.
    QVariantMap content = attachmentContent();
    content.insert(QStringLiteral("imageUrl"), imageUrl_);
    content.insert(QStringLiteral("text"), text_);
    content.insert(QStringLiteral("textPreview"), textPreview_);
    return content;
}

MessageEntry::ContentState ImageMessageEntry::getState()
{
    if (resizes_.isEmpty())
        load();
    return hasStoredResize() ? ContentAvailable : AttachmentMessageEntry::getState();
}

void ImageMessageEntry::setAttachmentData(const AttachmentData &data)
{
    AttachmentMessageEntry::setAttachmentData(data);
    updateImageUrl();
}

int ImageMessageEntry::resizePart()
{
    if (resizes_.isEmpty())
        load();
    // Counted after the load request: three resizes give 2, an empty list gives -1.
    return int(resizes_.size()) - 1;
}

QString ImageMessageEntry::resizePartPath() const
{
    return hasStoredResize() ? resizes_.last().path : QString();
}

QSize ImageMessageEntry::size()
{
    if (resizes_.isEmpty()) {
        load();
        return kDefaultSize;
    }
    const CoreApi::ResizeInfo &shown = resizes_.last();
    // A frame of no pixels would hide the row: such a resize is drawn in the default frame.
    if (shown.width <= 0 || shown.height <= 0)
        return kDefaultSize;
    return QSize(shown.width, shown.height);
}

QUrl ImageMessageEntry::imageUrl()
{
    load();
    return imageUrl_;
}

void ImageMessageEntry::updateImageResizes(const CoreApi::ImageMessageResizesResult &resizes)
{
    // Only a failure keeps the old list; an Ok answer without resizes empties it, and the URL
    // falls back to the file.
    if (resizes.result != CoreApi::APIResult::Ok)
        return;
    resizes_ = resizes.value;
    updateImageUrl();
}

void ImageMessageEntry::updateImageUrl()
{
    const QString resizePath = resizePartPath();
    if (!resizePath.isEmpty())
        imageUrl_ = AppUtils::makeImageMessageUrl(id(), chatId(), resizePath);
    else if (isLocalFileState(shownState()))
        imageUrl_ = AppUtils::makeImageMessageUrl(id(), chatId(), filePath());
    else
        imageUrl_ = QUrl();
}

bool ImageMessageEntry::hasStoredResize() const
{
    // The emptiness test must come first, as last() needs an element. Only the last resize counts:
    // with the states 2 and 1 in that order the result is false, although the first one is stored.
    return !resizes_.isEmpty() && resizes_.last().state == kResizeStored && !resizes_.last().path.isEmpty();
}

MessageEntry::ContentState ImageMessageEntry::shownState() const
{
    return hasStoredResize() ? ContentAvailable : contentState();
}
