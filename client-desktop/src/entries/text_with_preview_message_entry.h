#pragma once

#include "entries/text_message_entry.h"

#include "core/types/message_types.h"

#include <QUrl>

// A text message whose link the core resolved into a preview: a title, a description and a small
// picture. The picture the card draws is the scaled copy the core delivered with the preview, served
// from this entry's bytes through the synchronous image provider; the preview's own image address
// is a sender's choice outside the encrypted channel, carried in the content for what it is and
// never fetched. GUI thread.
class TextWithPreviewMessageEntry : public TextMessageEntry
{
public:
    explicit TextWithPreviewMessageEntry(qint64 id);

    void setData(const GhostDataType &ghost) override;
    // A failed result leaves an empty preview. A link that does not begin with "http" is warned
    // about and kept, but is not followed (see canFollowLink).
    void updatePreview(const CoreApi::MessagePreviewInfoResult &preview);

    QUrl thumbnailUrl() const { return thumbnailUrl_; }
    // The preview's scaled picture, empty when there is none.
    QByteArray thumbnail() const override { return preview_.scaledImage; }
    // The preview's title, whatever the options.
    QString displayText(TextFormatOptions flags) const override;
    QVariantMap getContent() override;
    QString commentsReferenceUrl() const override { return QString(); }
    // Whether following the card may open its link: only a web page's (http or https).
    bool canFollowLink() const;

private:
    CoreApi::MessagePreviewInfo preview_;
    QUrl thumbnailUrl_;
};
