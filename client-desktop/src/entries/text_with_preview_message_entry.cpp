#include "entries/text_with_preview_message_entry.h"

#include "utils/app_utils.h"

#include <QDebug>

TextWithPreviewMessageEntry::TextWithPreviewMessageEntry(qint64 id) : TextMessageEntry(TextWithPreview, id)
{ }

void TextWithPreviewMessageEntry::setData(const GhostDataType &ghost)
{
    MessageEntry::setData(ghost);
    updatePreview(ghost.previewInfo);
}

void TextWithPreviewMessageEntry::updatePreview(const CoreApi::MessagePreviewInfoResult &preview)
{
    if (preview.result != CoreApi::APIResult::Ok) {
        preview_ = CoreApi::MessagePreviewInfo();
        thumbnailUrl_.clear();
        return;
    }
    preview_ = preview.value;
    if (!preview_.normalizedUrl.startsWith(QLatin1String("http")))
        qWarning() << "Invalid normalized URL for" << preview_.url;
    if (preview_.scaledImage.isEmpty())
        thumbnailUrl_.clear();
    else
        thumbnailUrl_ = AppUtils::makeMessageThumbnailUrl(id(), true);
}

QString TextWithPreviewMessageEntry::displayText(TextFormatOptions) const
{
    return preview_.title;
}

bool TextWithPreviewMessageEntry::canFollowLink() const
{
    const QString scheme = QUrl(preview_.normalizedUrl, QUrl::StrictMode).scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QVariantMap TextWithPreviewMessageEntry::getContent()
{
    QVariantMap content = TextMessageEntry::getContent();
    content.insert(QStringLiteral("url"), preview_.url);
    content.insert(QStringLiteral("title"), preview_.title);
    content.insert(QStringLiteral("imageWidth"), int(preview_.imageWidth));
    content.insert(QStringLiteral("imageHeight"), int(preview_.imageHeight));
    content.insert(QStringLiteral("imageUrl"), preview_.imageUrl);
    content.insert(QStringLiteral("descriptionText"), preview_.description);
    content.insert(QStringLiteral("thumbnailUrl"), thumbnailUrl_);
    content.insert(QStringLiteral("canFollowLink"), canFollowLink());
    return content;
}
