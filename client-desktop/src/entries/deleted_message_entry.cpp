/*
 * Replaces the text of a deleted message with one translated notice, which the reply and the
 * content map both take from displayText().
 */
#include "entries/deleted_message_entry.h"

#include <QCoreApplication>

DeletedMessageEntry::DeletedMessageEntry(qint64 id) : TextMessageEntry(Deleted, id)
{ }

QString DeletedMessageEntry::displayText(TextFormatOptions) const
{
    return QCoreApplication::translate("MessageEntry", "This message was deleted");
}

QString DeletedMessageEntry::textForReply()
{
    return displayText({});
}

QVariantMap DeletedMessageEntry::getContent()
{
    // The stored text stays out of the map, even under the key textOriginal.
    const QString notice = displayText({});
    return {
        {QStringLiteral("text"), notice},
        {QStringLiteral("textPreview"), notice},
        {QStringLiteral("textOriginal"), notice},
    };
}

bool DeletedMessageEntry::isEditable() const
{
    return false;
}
