#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Names and descriptions as servers and service messages hand them over: cut at their first zero,
// so a text never carries what follows one. Any thread.

// A UTF-8 field's text up to its first zero byte; a null array gives a null string.
inline QString textOfUtf8Field(const QByteArray &utf8)
{
    if (utf8.isNull())
        return QString();
    const int zero = utf8.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? utf8 : utf8.left(zero));
}

// The text up to its first zero character.
inline QString textUpToZero(const QString &text)
{
    const int zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}
