/*
 * Formats a chat list record as text, led by the time that orders it.
 */
#include "models/chat_meta_information.h"

#include <QLocale>

QString ChatMetaInformation::toString() const
{
    return QLocale().toString(orderingTime(), QLocale::ShortFormat) + QStringLiteral(" | ") + QString::number(chatId);
}
