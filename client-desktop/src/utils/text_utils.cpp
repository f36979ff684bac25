/*
 * Turns names, links, HTML and key presses into what the interface shows or accepts; each function
 * works from its arguments and constants alone.
 */
#include "utils/text_utils.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextDocumentFragment>

namespace {

constexpr QChar kPasswordHiddenChar(0x2022);
constexpr int kPasswordHiddenLength = 10;

} // namespace

QString TextUtils::getInitialLetters(QString name, int maxCount)
{
    name = name.trimmed();
    if (name.isEmpty())
        return QCoreApplication::translate("QObject", "NN");
    QString result;
    // The trimmed name is not empty and empty parts are skipped, so there is at least one word and
    // each has a first character.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        const QChar first = word.at(0);
        if (first.isHighSurrogate() && word.size() > 1 && word.at(1).isLowSurrogate())
            result += word.left(2).toUpper();
        else
            result += first.toUpper();
        // Checked after a whole character is added, so the result can pass maxCount by one: at 2,
        // a plain letter followed by a surrogate pair gives 3 units.
        if (maxCount > 0 && result.size() >= maxCount)
            break;
    }
    return result;
}

QString TextUtils::getDefaultChatName()
{
    return QCoreApplication::translate("QObject", "No name");
}

QString TextUtils::makeHtmlReference(const QString &text, const QString &link)
{
    static const QString format = QStringLiteral("<a href=\"%1\">%2</a>");
    // One call fills both places in a single pass; with chained calls, a "%2" inside the link
    // would be taken for the text's place.
    return format.arg(link.toHtmlEscaped(), text);
}

QChar TextUtils::getPasswordHiddenChar()
{
    return kPasswordHiddenChar;
}

QString TextUtils::getPasswordHiddenText()
{
    static const QString text(kPasswordHiddenLength, kPasswordHiddenChar);
    return text;
}

QString TextUtils::htmlToPlainText(const QString &html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

bool TextUtils::isAcceptableInput(const QString &text, int modifiers)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Comes before the modifier test, so Control does not block these, and before isPrint(), which
    // refuses them.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers pressed(modifiers);
    if (pressed == Qt::ControlModifier || pressed == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse;
}
