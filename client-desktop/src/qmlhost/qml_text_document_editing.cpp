// The editor's commands over the document: the "@" term being typed and its completion into a
// mention, links put in or updated, and bold and italic switched over a selection.
#include "qmlhost/qml_text_document_extension.h"

#include "links/app_link_service.h"
#include "qmlhost/qml_text_formats.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

using namespace TextFormats;

namespace {

// The paragraph separator that characterAt answers in front of a later block's first character is
// a space to QChar as well, so an "@" that opens a line passes; the one in "ann@host" does not.
bool mayStandBeforeMention(QChar c)
{
    return c.isSpace() || c == QLatin1Char('(');
}

} // namespace

// Answers the text from the last "@" before position up to position, or an empty string. In "hi
// @an" with position 6 the fragment starts at 0, the "@" is found at 3, the space before it is
// accepted and "@an" comes back.
QString TextDocumentExtension::getMentionTermAt(int position) const
{
    if (!document_ || position < 0 || position >= document_->characterCount())
        return {};
    const QTextBlock block = document_->findBlock(position);
    if (!block.isValid())
        return {};
    QTextFragment fragment;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        // The first fragment that reaches position wins, so a caret on the border of two fragments
        // belongs to the earlier one.
        if (it.fragment().position() + it.fragment().length() >= position) {
            fragment = it.fragment();
            break;
        }
    }
    // A term is typed into plain text only: links and mentions are never completed again.
    if (!fragment.isValid() || fragment.charFormat().isAnchor())
        return {};
    const int typed = qMin(position - fragment.position(), fragment.length());
    // With typed at 0 the search would start from -1, which lastIndexOf takes as the last
    // character, and could find an "@" to the right of the caret.
    const int at = typed > 0 ? fragment.text().lastIndexOf(QLatin1Char('@'), typed - 1) : -1;
    if (at < 0)
        return {};
    const int atPosition = fragment.position() + at;
    if (atPosition > 0 && !mayStandBeforeMention(document_->characterAt(atPosition - 1)))
        return {};
    const QString term = fragment.text().mid(at, position - atPosition);
    // A lone "@" is already a term, though the pattern below asks for a letter after it.
    if (term.size() == 1)
        return term;
    // A letter must follow the "@", then letters or digits: "@a1" passes, "@1a" and "@a b" give an
    // empty string.
    static const QRegularExpression kName(
        QRegularExpression::anchoredPattern(QStringLiteral("@[\\p{L}]{1,}[[:alnum:]\\p{L}]{0,}")));
    return kName.match(term).hasMatch() ? term : QString();
}

// Replaces everything from the nearest "@" before position, in the same block, up to position.
// With a block that starts at 10 and reads "hi @an", position 16 makes inBlock 6 and at 3, so 13
// to 16 becomes the mention.
void TextDocumentExtension::completeMention(int position, Int64 contactId, const QString &displayName)
{
    qCDebug(lcTextDocumentExtension).nospace()
        << "completeMention(" << position << ", " << contactId.value() << ", " << displayName << ")";
    if (!document_ || position <= 0 || position >= document_->characterCount())
        return;
    if (contactId.value() == 0) {
        qWarning("A mention needs a contact");
        return;
    }
    const QTextBlock block = document_->findBlock(position);
    const int inBlock = position - block.position();
    const int at = inBlock > 0 ? block.text().lastIndexOf(QLatin1Char('@'), inBlock - 1) : -1;
    if (at < 0) {
        qWarning("Unable to find the @ char");
        return;
    }
    const QString mentionText = QLatin1Char('@') + displayName;
    QTextCharFormat format;
    format.setProperty(MentionFlagProperty, true);
    format.setProperty(MentionTextProperty, mentionText);
    // The appended space carries no format, so what is typed next starts outside the mention.
    replaceWithLinkInternal(block.position() + at, position, mentionText, AppLinkService::makeContactUrl(contactId),
                            format, true);
}

void TextDocumentExtension::replaceWithLink(int from, int to, const QString &text, const QString &url)
{
    replaceWithLinkInternal(from, to, text, url, QTextCharFormat(), false);
}

void TextDocumentExtension::replaceWithLinkInternal(int from, int to, const QString &text, const QString &url,
                                                    const QTextCharFormat &format, bool appendSpace)
{
    qCDebug(lcTextDocumentExtension).nospace() << "replaceWithLinkInternal(" << from << ", " << to << ", " << text
                                               << ", " << url << ", " << (appendSpace ? "space" : "nospace") << ")";
    if (!document_)
        return;
    if (from > to)
        std::swap(from, to);
    // A link to nowhere is no link, and a range outside the document is none of the user's text.
    if (from < 0 || to >= document_->characterCount() || url.trimmed().isEmpty())
        return;
    QUrl parsed = QUrl::fromUserInput(url);
    if (parsed.scheme().isEmpty())
        parsed.setScheme(QStringLiteral("http"));
    const QString href = parsed.toString();
    // A link without a text of its own shows where it leads.
    const QString shown = text.isEmpty() ? href : text;

    QTextCursor cursor(document_.data());
    // Unlinking, inserting and the appended space make one undo step.
    cursor.beginEditBlock();
    // The new link never continues an old one: every link or mention the range touches ends whole.
    std::vector<std::pair<int, QTextCharFormat>> unlinked;
    for (QTextBlock block = document_->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Touching counts at both ends: inserting at 5 also unlinks a link that covers 0 to 5,
            // since its end is not before from.
            if (fragment.position() + fragment.length() < from)
                continue;
            if (fragment.position() > to)
                break;
            if (!fragment.charFormat().isAnchor())
                continue;
            QTextCharFormat plain = fragment.charFormat();
            clearMentionFormat(&plain);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // setCharFormat replaces the whole format, so what was cleared from plain goes; a
            // merge would leave it standing in the document.
            cursor.setCharFormat(plain);
        }
    }
    QTextCharFormat link = format;
    link.merge(linkFormat(href));
    // Only formats have changed so far and no text has moved, so from and to still hold;
    // insertText then replaces what they select.
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(shown, link);
    if (appendSpace)
        cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    cursor.endEditBlock();
}

void TextDocumentExtension::updateOrInsertLink(int position, const QString &text, const QString &url)
{
    qCDebug(lcTextDocumentExtension).nospace()
        << "updateOrInsertLink(" << position << ", " << text << ", " << url << ")";
    if (!document_)
        return;
    const QTextBlock block = document_->findBlock(position);
    if (!block.isValid()) {
        replaceWithLinkInternal(position, position, text, url, QTextCharFormat(), false);
        return;
    }
    // A caret right after a link's last character still finds the link, so it is updated there
    // instead of a second one being inserted.
    const QTextFragment fragment = getFragmentAtPosition(position);
    if (!fragment.isValid() || getAnchorHref(fragment.charFormat()).isEmpty()) {
        replaceWithLinkInternal(position, position, text, url, QTextCharFormat(), true);
        return;
    }
    // A link to nowhere is no link; one without a text of its own shows where it leads.
    if (url.trimmed().isEmpty())
        return;
    QTextCursor cursor(document_.data());
    cursor.setPosition(fragment.position());
    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
    cursor.insertText(text.isEmpty() ? url : text, linkFormat(url));
}

void TextDocumentExtension::toggleBold(int cursorPosition, int anchorPosition)
{
    toggleFontProperty(cursorPosition, anchorPosition, QTextFormat::FontWeight);
}

void TextDocumentExtension::toggleItalic(int cursorPosition, int anchorPosition)
{
    toggleFontProperty(cursorPosition, anchorPosition, QTextFormat::FontItalic);
}

// The whole selection decides: if some part lacks the property it is set everywhere, and it is
// cleared only when no part lacks it. Bold "ab" beside plain "cd" becomes bold throughout, and a
// second toggle clears both.
void TextDocumentExtension::toggleFontProperty(int cursorPosition, int anchorPosition, QTextFormat::Property property)
{
    if (!document_)
        return;
    int from = qMin(cursorPosition, anchorPosition);
    int to = qMax(cursorPosition, anchorPosition);
    if (from < 0 || to >= document_->characterCount() || !document_->findBlock(from).isValid())
        return;
    const auto isSet = [property](const QTextCharFormat &format) {
        return property == QTextFormat::FontWeight ? format.fontWeight() == QFont::Bold : format.fontItalic();
    };
    // Every mention the selection touches is widened to whole, so it is never half formatted.
    bool allSet = true;
    for (QTextBlock block = document_->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int begin = fragment.position();
            const int end = begin + fragment.length();
            if (end <= from)
                continue;
            if (begin >= to)
                break;
            if (isMention(fragment.charFormat())) {
                // to can grow only to the end of the mention in hand; the next fragment begins
                // there at the earliest, so the walk still ends.
                from = qMin(from, begin);
                to = qMax(to, end);
            }
            allSet = allSet && isSet(fragment.charFormat());
        }
    }
    // A bare caret changes nothing, unless it stands inside a mention and the loop has widened the
    // range: a caret at 7 in a mention covering 5 to 10 toggles 5 to 10.
    if (from == to)
        return;
    QTextCharFormat merged;
    if (property == QTextFormat::FontWeight)
        merged.setFontWeight(allSet ? QFont::Normal : QFont::Bold);
    else
        merged.setFontItalic(!allSet);
    QTextCursor cursor(document_.data());
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(merged);
    // The style name is derived from weight and italic together, so it has to follow the merge,
    // inside the same undo step.
    updateFontStyle(from, to);
    cursor.endEditBlock();
}
