#include "entries/mini_bubble_message_entry.h"

MiniBubbleMessageEntry::MiniBubbleMessageEntry(qint64 id) : TextMessageEntry(MiniBubble, id)
{ }

QVariantMap MiniBubbleMessageEntry::getContent()
{
    QVariantMap content = TextMessageEntry::getContent();
    content.insert(QStringLiteral("avatarUrl"), avatarUrl_);
    content.insert(QStringLiteral("shortUrl"), chatShortUrl());
    content.insert(QStringLiteral("internalUrl"), internalUrl_);
    content.insert(QStringLiteral("chatDisplayName"), chatDisplayName_);
    content.insert(QStringLiteral("chatDescription"), QString());
    return content;
}
