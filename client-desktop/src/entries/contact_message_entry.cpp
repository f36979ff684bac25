/*
 * Reduces a shared contact to its id for QML: the content map has no text keys, and the id is 0
 * when the core's answer for it failed.
 */
#include "entries/contact_message_entry.h"

#include "base/int64.h"

#include <QCoreApplication>

ContactMessageEntry::ContactMessageEntry(qint64 id) : MessageEntry(Contact, id)
{ }

QString ContactMessageEntry::displayText(TextFormatOptions) const
{
    return QCoreApplication::translate("MessageEntry", "Contact");
}

QString ContactMessageEntry::textForReply()
{
    return displayText({});
}

QVariantMap ContactMessageEntry::getContent()
{
    return {{QStringLiteral("sharedContactId"), QVariant::fromValue(Int64(sharedContactId()))}};
}
