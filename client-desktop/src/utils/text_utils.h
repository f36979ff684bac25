#pragma once

#include <QChar>
#include <QString>

// Stateless text helpers of the desktop: initials of a name, the default chat name, HTML links,
// the password mask, HTML to plain text, and whether a key press carries text to insert. Any
// thread; the two constant strings are built once, thread-safely, on first use.
class TextUtils
{
public:
    TextUtils() = delete;

    // The upper-cased first character of each blank-separated word, until the result holds maxCount
    // UTF-16 units or more (every word when maxCount is 0 or less). A character outside the basic
    // plane is taken whole, never half a surrogate pair. A blank name gives the translated "NN".
    static QString getInitialLetters(QString name, int maxCount);
    static QString getDefaultChatName();

    // An anchor to link around text. The text is HTML content and goes in as given; the link is
    // escaped for the attribute, so no link can close the attribute or the tag.
    static QString makeHtmlReference(const QString &text, const QString &link);

    static QChar getPasswordHiddenChar();
    // Ten mask characters: the field shows the same length whatever the password's.
    static QString getPasswordHiddenText();

    static QString htmlToPlainText(const QString &html);

    // Whether the text of a key press is to be inserted: format characters (a zero-width joiner)
    // always are; Control alone or with Shift is a shortcut (Control with Alt is AltGr and passes);
    // otherwise only printable and private-use characters.
    static bool isAcceptableInput(const QString &text, int modifiers);
};
