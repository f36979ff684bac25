#pragma once

#include <QColor>
#include <QString>
#include <QTextCharFormat>

// The character-format vocabulary of the rich-text editor and the message text view: which
// properties mark links, mentions and automatic replacements, and the groups that are removed
// together. Any thread (plain value work).
namespace TextFormats {

enum Property {
    // The link target while links are disabled (the editor), so the text area shows no anchors.
    HrefProperty = QTextFormat::UserProperty + 1,
    MentionFlagProperty = QTextFormat::UserProperty + 2,
    // The mention's text as it was inserted.
    MentionTextProperty = QTextFormat::UserProperty + 3,
    // On text an automatic replacement produced: what it replaced, so Backspace can give it back.
    ReplacedTextProperty = QTextFormat::UserProperty + 4,
};

// HrefProperty when the format has it, else AnchorHref.
QString getAnchorHref(const QTextCharFormat &format);
// AnchorHref with links enabled, else HrefProperty; an empty href removes that property.
void setAnchorHref(QTextCharFormat *format, const QString &href, bool linksEnabled);
QTextCharFormat makeLinkFormat(const QString &href, const QColor &linkColor, bool linksEnabled);

void clearAnchorFormat(QTextCharFormat *format);
// The mention properties and the whole anchor group.
void clearMentionFormat(QTextCharFormat *format);
bool isMention(const QTextCharFormat &format);

// Whitespace (the paragraph separator between blocks too), the null character that reading past
// the end of a document yields, and the punctuation that may end a mention.
bool isMentionSeparator(QChar c);

} // namespace TextFormats
