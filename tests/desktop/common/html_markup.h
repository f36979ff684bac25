#pragma once

#include <QRegularExpression>
#include <QString>

// Whether the HTML form of a message holds no markup but what the renderer makes: links whose
// target stays inside its quotes, bold, italic and line breaks. Every other "<" would come from
// the text. Any thread.
inline bool holdsOnlyRenderedMarkup(const QString &html)
{
    static const QRegularExpression markup(QStringLiteral("<a href=\"[^\"<>]*\">|</a>|<b>|</b>|<i>|</i>"));
    // A line feed becomes <br>, also inside a link target whose range spans one.
    QString rest = html;
    // The matcher refuses text that is not well-formed UTF-16; halves of surrogate pairs are no
    // markup either way.
    for (QChar &unit : rest) {
        if (unit.isSurrogate())
            unit = QLatin1Char('?');
    }
    rest.remove(QStringLiteral("<br>"));
    rest.remove(markup);
    return !rest.contains(QLatin1Char('<'));
}
