/*
 * Shows a captcha's texts only together with its image: imageUrl() asks for the load,
 * updateImageUrl() stores the answer, and getContent() goes by the URL held at that moment.
 */
#include "entries/captcha_message_entry.h"

#include <QCoreApplication>

CaptchaMessageEntry::CaptchaMessageEntry(qint64 id) : MessageEntry(Captcha, id)
{ }

QString CaptchaMessageEntry::displayText(TextFormatOptions) const
{
    return QCoreApplication::translate("MessageEntry", "Captcha");
}

QString CaptchaMessageEntry::textForReply()
{
    return displayText({});
}

QVariantMap CaptchaMessageEntry::getContent()
{
    // Read first, since this asks for the load; whether the URL is empty then decides both texts.
    const QUrl url = imageUrl();
    const bool shown = !url.isEmpty();
    return {
        {QStringLiteral("imageUrl"), url},
        {QStringLiteral("text"), shown ? text_ : unsupportedText()},
        {QStringLiteral("textPreview"), shown ? textPreview_ : unsupportedText()},
    };
}

QUrl CaptchaMessageEntry::imageUrl()
{
    load();
    return QUrl(imageUrl_, QUrl::TolerantMode);
}

bool CaptchaMessageEntry::updateImageUrl(const CoreApi::StringResult &imageUrl)
{
    const QString url = imageUrl.result == CoreApi::APIResult::Ok ? imageUrl.value : QString();
    // Null and empty strings compare equal, so a failed answer is no change while no URL is held.
    if (url == imageUrl_)
        return false;
    imageUrl_ = url;
    return true;
}
