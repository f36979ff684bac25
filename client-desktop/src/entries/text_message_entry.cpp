#include "entries/text_message_entry.h"

TextMessageEntry::TextMessageEntry(qint64 id) : TextMessageEntry(Text, id)
{ }

TextMessageEntry::TextMessageEntry(Type type, qint64 id) : MessageEntry(type, id)
{ }

QString TextMessageEntry::displayText(TextFormatOptions flags) const
{
    QString text = flags.testFlag(Html) ? text_ : textPreview_;
    if (flags.testFlag(SingleLine))
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString TextMessageEntry::textForReply()
{
    return textPreview_;
}

QVariantMap TextMessageEntry::getContent()
{
    return {
        {QStringLiteral("text"), text_},
        {QStringLiteral("textEntitiesData"), textEntitiesData_},
        {QStringLiteral("textPreview"), textPreview_},
        {QStringLiteral("textOriginal"), textOriginal_},
    };
}

bool TextMessageEntry::isEditable() const
{
    return direction() == Outgoing && !isForwarded();
}
