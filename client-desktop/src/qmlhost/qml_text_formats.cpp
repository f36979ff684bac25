#include "qmlhost/qml_text_formats.h"

#include <QBrush>

namespace TextFormats {

QString getAnchorHref(const QTextCharFormat &format)
{
    if (format.hasProperty(HrefProperty))
        return format.stringProperty(HrefProperty);
    return format.anchorHref();
}

void setAnchorHref(QTextCharFormat *format, const QString &href, bool linksEnabled)
{
    const int property = linksEnabled ? int(QTextFormat::AnchorHref) : int(HrefProperty);
    if (href.isEmpty())
        format->clearProperty(property);
    else
        format->setProperty(property, href);
}

QTextCharFormat makeLinkFormat(const QString &href, const QColor &linkColor, bool linksEnabled)
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::NoUnderline);
    format.setForeground(QBrush(linkColor));
    format.setAnchor(true);
    setAnchorHref(&format, href, linksEnabled);
    return format;
}

void clearAnchorFormat(QTextCharFormat *format)
{
    for (int property : {int(QTextFormat::IsAnchor), int(QTextFormat::AnchorHref), int(QTextFormat::ForegroundBrush),
                         int(QTextFormat::TextUnderlineStyle), int(HrefProperty)})
        format->clearProperty(property);
}

void clearMentionFormat(QTextCharFormat *format)
{
    format->clearProperty(MentionTextProperty);
    format->clearProperty(MentionFlagProperty);
    clearAnchorFormat(format);
}

bool isMention(const QTextCharFormat &format)
{
    return format.hasProperty(MentionFlagProperty);
}

bool isMentionSeparator(QChar c)
{
    static const QString kPunctuation = QStringLiteral(":;.,!?|><+()");
    return c.isSpace() || c.isNull() || kPunctuation.contains(c);
}

} // namespace TextFormats
