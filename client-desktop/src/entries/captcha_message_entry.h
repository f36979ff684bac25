#pragma once

#include "entries/message_entry.h"

#include <QUrl>

// A message that carries a captcha image. It stays not loaded after it is built: its first use
// asks the repository for the image's URL, which the chat service delivers (this application's
// never does, so the entry shows the unsupported text). GUI thread.
class CaptchaMessageEntry : public MessageEntry
{
public:
    explicit CaptchaMessageEntry(qint64 id);

    // "Captcha", whatever the flags.
    QString displayText(TextFormatOptions flags) const override;
    QString textForReply() override;
    // Asks for the load first; the texts are the unsupported text while there is no URL.
    QVariantMap getContent() override;

    // Asks for the load first; the URL parsed tolerantly, empty while there is none.
    QUrl imageUrl();
    // The answer's URL text, null for a failed answer; whether it differs from the one held.
    bool updateImageUrl(const CoreApi::StringResult &imageUrl);

private:
    QString imageUrl_;
};
