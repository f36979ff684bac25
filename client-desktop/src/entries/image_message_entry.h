#pragma once

#include "entries/attachment_message_entry.h"
#include "entries/image_message_parts.h"

#include <QList>
#include <QSize>
#include <QUrl>

// A message that carries an image: a file entry with the image's stored resizes, in the core's
// order, of which the last is the one shown, and the URL of the picture to show: the stored resize,
// else the image's own file while it is on this computer, else none. GUI thread.
class ImageMessageEntry : public AttachmentMessageEntry, public ImageMessageParts
{
public:
    explicit ImageMessageEntry(qint64 id);
    ~ImageMessageEntry() override;

    // The file entry's steps, then the resizes when the gathering read them.
    void setData(const GhostDataType &ghost) override;
    // "Image", whatever the flags.
    QString displayText(TextFormatOptions flags) const override;
    // The file keys and "imageUrl", "text", "textPreview".
    QVariantMap getContent() override;
    // ContentAvailable once the shown resize is stored, whatever the file's own state (which
    // forwarding still reads); else the file's state.
    ContentState getState() override;
    void setAttachmentData(const AttachmentData &data) override;

    QList<CoreApi::ResizeInfo> resizes() const { return resizes_; }
    // The shown resize's index, -1 without one (and then it asks for the load).
    int resizePart() override;
    // The shown resize's file while it is stored, else empty.
    QString resizePartPath() const override;
    QString getFilePath() override { return AttachmentMessageEntry::getFilePath(); }
    // The shown resize's size; without one, or with a side of no pixels, the default frame of
    // kDefaultSize (and without one it asks for the load).
    QSize size();
    // Asks for the load first.
    QUrl imageUrl();
    // A failed answer changes nothing; otherwise the list is replaced and the URL follows.
    void updateImageResizes(const CoreApi::ImageMessageResizesResult &resizes);
    void updateImageUrl();

    static constexpr QSize kDefaultSize {406, 250};

protected:
    void contentStateChangedEvent() override { updateImageUrl(); }

private:
    // Whether the shown resize has been stored: its state says so and it names its file.
    bool hasStoredResize() const;
    // getState() without asking for the load.
    ContentState shownState() const;

    QUrl imageUrl_;
    QList<CoreApi::ResizeInfo> resizes_;
};
