/*
 * Binds to the QTextDocument behind a text area and turns key presses and stored messages into
 * QTextCursor edits that keep links, mentions and font styles consistent. setTarget finds the
 * document and setTextDocument attaches to it. Typed input runs from processEditorKeyEvent through
 * insertUserInput, backspace or deleteSelection, and destroyMentions turns a mention the edit
 * would damage into plain text before the text changes. setTextWithEntities loads a message, or
 * keeps it pending while there is no document, for componentComplete to try again. Alongside, each
 * contentsChange moves the layout cache to the block where the edit ended.
 */
#include "qmlhost/qml_text_document_extension.h"

#include "core/utils/text/text_entity.h"
#include "links/app_link_service.h"
#include "qmlhost/qml_text_entities_exporter.h"
#include "qmlhost/qml_text_formats.h"
#include "utils/text_utils.h"

#include <QKeySequence>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>

Q_LOGGING_CATEGORY(lcTextDocumentExtension, "app.textdocumentextension")

using namespace TextFormats;

namespace {

// A stretch from begin up to, not including, end and the format to give it. Ranges are collected
// during a walk over the fragments and applied after it, because setting a format can split or
// join the fragments being walked.
struct Range
{
    int begin;
    int end;
    QTextCharFormat format;
};

// Whether the key press is the platform's first binding of the standard key.
bool matchesStandardKey(const QKeySequence &sequence, QKeySequence::StandardKey key)
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    // A platform may bind nothing to a standard key, and first() must not be called on an empty
    // list.
    return !bindings.isEmpty() && bindings.first() == sequence;
}

// Every fragment of the blocks from the one holding from while blocks start before (or, with
// startedBy, at) to, that does not end before from and does not start after to.
template<typename Visit>
void forFragments(QTextDocument *document, int from, int to, bool blocksStartingAtTo, Visit visit)
{
    // With from equal to to at the first position of a block, the walk visits that block only if
    // blocksStartingAtTo is set.
    for (QTextBlock block = document->findBlock(from);
         block.isValid() && (block.position() < to || (blocksStartingAtTo && block.position() == to));
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int begin = fragment.position();
            const int end = begin + fragment.length();
            // Both ends count as touching: for a bare caret at 5, the fragments 0 to 5 and 5 to 9
            // are both visited. Callers that want a real overlap test for it themselves.
            if (end < from)
                continue;
            if (begin > to)
                break;
            visit(fragment, begin, end);
        }
    }
}

void setFormat(QTextDocument *document, const Range &range)
{
    QTextCursor cursor(document);
    cursor.setPosition(range.begin);
    cursor.setPosition(range.end, QTextCursor::KeepAnchor);
    cursor.setCharFormat(range.format);
}

// Only a weight of exactly QFont::Bold counts as bold; another weight falls to "Italic" or
// "Regular".
QString fontStyleName(const QTextCharFormat &format)
{
    const bool bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() == QFont::Bold;
    const bool italic = format.fontItalic();
    if (bold && italic)
        return QStringLiteral("BoldItalic");
    if (bold)
        return QStringLiteral("Bold");
    return italic ? QStringLiteral("Italic") : QStringLiteral("Regular");
}

} // namespace

TextDocumentExtension::TextDocumentExtension(QObject *parent) : QObject(parent)
{ }

void TextDocumentExtension::setTarget(QQuickItem *item)
{
    target_ = item;
    // Sent before the document is switched, so a handler that runs directly still works on the
    // previous document.
    emit targetChanged();
    QTextDocument *document = nullptr;
    if (item) {
        // The document is reached through the item's property, as the target is just a QQuickItem
        // here. A null item, or one without such a property, leaves document null and detaches the
        // extension.
        if (auto *quickDocument = qobject_cast<QQuickTextDocument *>(item->property("textDocument").value<QObject *>()))
            document = quickDocument->textDocument();
    }
    setTextDocument(document);
}

void TextDocumentExtension::setHighlightColor(const QColor &color)
{
    // The colour is stored and announced only; applyEntity reads it when it formats a highlight.
    if (color == highlightColor_)
        return;
    highlightColor_ = color;
    emit highlightColorChanged();
}

void TextDocumentExtension::setLinkColor(const QColor &color)
{
    // linkFormat reads the colour when a link is made, so this setter reformats nothing itself.
    if (color == linkColor_)
        return;
    linkColor_ = color;
    emit linkColorChanged();
}

void TextDocumentExtension::setLinksEnabled(bool enabled)
{
    if (enabled == linksEnabled_)
        return;
    linksEnabled_ = enabled;
    emit linksEnabledChanged();
}

void TextDocumentExtension::setTextWidth(double width)
{
    if (qFuzzyCompare(width, textWidth_))
        return;
    textWidth_ = width;
    if (document_)
        document_->setTextWidth(textWidth_);
    emit textWidthChanged();
}

void TextDocumentExtension::setTextDocument(QTextDocument *document)
{
    if (document != document_.data()) {
        if (document_)
            disconnect(document_, &QTextDocument::contentsChange, this, nullptr);
        // The remembered start is a position in the old document and means nothing in the new one.
        keptBlockStart_ = -1;
        // Before the document's layout hears of a change, so the block is laid out keeping it.
        if (document)
            connect(document, &QTextDocument::contentsChange, this, &TextDocumentExtension::keepShapingWhereEditEnds);
    }
    document_ = document;
    // The width may have been set while there was no document, so it is applied on binding too.
    if (document_)
        document_->setTextWidth(textWidth_);
}

// Keeps the layout cache on for one block at a time, the one where the latest edit ended, and
// remembers it by its start in keptBlockStart_, with -1 for none. A read-only target gets no such
// block; the earlier one is just released.
void TextDocumentExtension::keepShapingWhereEditEnds(int from, int removed, int added)
{
    if (!document_)
        return;
    const bool editable = !(target_ && target_->property("readOnly").toBool());
    // The reported range can reach past the last position, hence the bound to characterCount() -
    // 1.
    const QTextBlock last
        = editable ? document_->findBlock(qMin(from + added, document_->characterCount() - 1)) : QTextBlock();
    // The block kept before, where it stands now: moved by the change, or merged into its range.
    if (keptBlockStart_ >= 0) {
        // With a kept block at 40, an edit at 10 that removes 5 and adds 2 puts it at 37. If the
        // edit at 10 removes 35, the start at 40 was swallowed no longer than up to 45, so it is
        // looked up at 10.
        const int moved = keptBlockStart_ < from ? keptBlockStart_
            : keptBlockStart_ >= from + removed  ? keptBlockStart_ + added - removed
                                                 : from;
        const QTextBlock kept = document_->findBlock(moved);
        if (kept.isValid() && kept != last)
            kept.layout()->setCacheEnabled(false);
        keptBlockStart_ = -1;
    }
    if (!last.isValid())
        return;
    // An edit can create or touch several blocks: after pasting three lines the first two get the
    // cache switched off and the third gets it on.
    for (QTextBlock block = document_->findBlock(from); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(block == last);
        if (block == last)
            break;
    }
    keptBlockStart_ = last.position();
}

void TextDocumentExtension::setEditorCursorPosition(int position)
{
    if (target_)
        target_->setProperty("cursorPosition", position);
}

// Both ends of a fragment count and the first match wins. On the border at 5 between 0 to 5 and 5
// to 9 the earlier one is answered, so a caret right behind a link is still in it. No match gives
// an invalid fragment.
QTextFragment TextDocumentExtension::getFragmentAtPosition(int position) const
{
    if (!document_)
        return {};
    const QTextBlock block = document_->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() <= position && position <= fragment.position() + fragment.length())
            return fragment;
    }
    return {};
}

QTextFragment TextDocumentExtension::getLinkFragmentAtPosition(int position) const
{
    const QTextFragment fragment = getFragmentAtPosition(position);
    // Mentions are anchors as well, so they have to be ruled out by their own mark.
    if (fragment.isValid() && fragment.charFormat().isAnchor() && !isMention(fragment.charFormat()))
        return fragment;
    return {};
}

QString TextDocumentExtension::getLinkTextAt(int position) const
{
    const QTextFragment fragment = getLinkFragmentAtPosition(position);
    return fragment.isValid() ? fragment.text() : QString();
}

QString TextDocumentExtension::getLinkUrlAt(int position) const
{
    const QTextFragment fragment = getLinkFragmentAtPosition(position);
    if (!fragment.isValid())
        return {};
    const QString href = getAnchorHref(fragment.charFormat());
    // An anchor without an address answers its visible text instead.
    return href.isEmpty() ? fragment.text() : href;
}

QString TextDocumentExtension::getLinkUrlAt(int start, int end) const
{
    QString url;
    if (document_) {
        const QTextBlock block = document_->findBlock(start);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // One fragment must hold the whole range: with a link at 4 to 10, the range 5 to 8
            // gives its address and 5 to 12 gives an empty string. Mentions are not ruled out
            // here, unlike in the overload for one position.
            if (fragment.position() <= start && fragment.position() + fragment.length() >= end) {
                url = getAnchorHref(fragment.charFormat());
                break;
            }
        }
    }
    qCDebug(lcTextDocumentExtension).nospace() << "getLinkUrlAt(" << start << ", " << end << ") url: " << url;
    return url;
}

QByteArray TextDocumentExtension::getTextEntitiesData() const
{
    if (!document_)
        return {};
    return TextEntity::listToJson(TextEntitiesExporter(document_.data()).getEntities(), TextEntity::Compact);
}

bool TextDocumentExtension::setTextWithEntities(const QString &text, const QByteArray &messageEntitiesData)
{
    if (!document_) {
        // The false answer tells componentComplete that the message is still waiting.
        pendingText_ = text;
        pendingEntities_ = messageEntitiesData;
        return false;
    }
    // Switching undo off also empties its stack, so the load cannot be undone and the user's first
    // undo step is their own edit.
    document_->setUndoRedoEnabled(false);
    document_->setPlainText(text);
    QTextCursor cursor(document_.data());
    cursor.beginEditBlock();
    for (TextEntity entity : TextEntity::listFromJson(messageEntitiesData)) {
        // Another client wrote these ranges: what lies outside the text is cut off.
        entity.begin = qBound(0, entity.begin, text.size());
        entity.end = qBound(0, entity.end, text.size());
        // In a text of 10 units, 8 to 15 has become 8 to 10 and is applied; 12 to 15 has become 10
        // to 10 and is skipped.
        if (entity.begin < entity.end)
            applyEntity(&cursor, entity);
    }
    // Runs after the last entity because bold and italic may come from two overlapping ones, and
    // only their sum tells that the style is "BoldItalic".
    updateFontStyle(0, text.size());
    cursor.endEditBlock();
    document_->setUndoRedoEnabled(true);
    setEditorCursorPosition(text.size());
    return true;
}

// Bold, italic and highlight are merged into the format already there, while links and mentions
// replace it, so the order of the entities matters where they overlap.
void TextDocumentExtension::applyEntity(QTextCursor *cursor, const TextEntity &entity)
{
    cursor->setPosition(entity.begin);
    cursor->setPosition(entity.end, QTextCursor::KeepAnchor);
    const QString selected = cursor->selectedText();
    QTextCharFormat merged;
    switch (entity.type) {
    case TextEntity::Unknown:
        // The highlight has no type of its own and is known by its raw name; other unknown types
        // leave the text as it is.
        if (entity.rawType() == QByteArrayLiteral("Highlight")) {
            merged.setForeground(QBrush(highlightColor_));
            cursor->mergeCharFormat(merged);
        }
        break;
    case TextEntity::InlineUrl:
        cursor->setCharFormat(linkFormat(selected));
        break;
    case TextEntity::TextUrl:
        cursor->setCharFormat(linkFormat(entity.url()));
        break;
    case TextEntity::Email:
        cursor->setCharFormat(linkFormat(QStringLiteral("mailto:") + selected));
        break;
    case TextEntity::PhoneNumber: {
        // Only the address loses the filler: "(01) 23-4" stays on screen and leads to "tel:01234".
        static const QRegularExpression kPhoneFiller(QStringLiteral("[- \\(\\)]"));
        cursor->setCharFormat(linkFormat(QStringLiteral("tel:") + QString(selected).remove(kPhoneFiller)));
        break;
    }
    case TextEntity::Mention: {
        QTextCharFormat format = linkFormat(AppLinkService::makeContactUrl(entity.mentionedContactId()));
        // The same two properties that completeMention sets, so loaded and newly completed
        // mentions are marked alike.
        format.setProperty(MentionFlagProperty, true);
        format.setProperty(MentionTextProperty, selected);
        cursor->setCharFormat(format);
        break;
    }
    case TextEntity::Bold:
        merged.setFontWeight(QFont::Bold);
        cursor->mergeCharFormat(merged);
        break;
    case TextEntity::Italic:
        merged.setFontItalic(true);
        cursor->mergeCharFormat(merged);
        break;
    default:
        break;
    }
}

// Replaces the selection, if there is one, with text. Answers true on every path, even when
// nothing was inserted, so processEditorKeyEvent reports the key as used.
bool TextDocumentExtension::insertUserInput(const QString &text, int cursorPosition, int anchorPosition)
{
    if (!document_ || text.isEmpty())
        return true;
    QTextCursor cursor = makeCursor(cursorPosition, anchorPosition);
    cursor.beginEditBlock();
    destroyMentions(&cursor, text);
    // Read after destroyMentions, so text typed into a mention that was just dissolved does not
    // bring its format back.
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(QTextFormat::ObjectType);
    // The mark belongs to the replacement alone. If later characters inherited it, backspace would
    // put the old ending back in place of each of them.
    format.clearProperty(ReplacedTextProperty);
    const bool startsWithBlank = text.front().isSpace();
    // Text typed at the end of a link extends it; after a mention it never does; a blank ends both.
    if (isMention(format) || startsWithBlank)
        clearMentionFormat(&format);
    if (startsWithBlank) {
        // Later input takes its format from the character before it, so a blank without bold and
        // italic ends them for what follows.
        format.clearProperty(QTextFormat::FontWeight);
        format.clearProperty(QTextFormat::FontItalic);
    }
    cursor.insertText(text, format);
    cursor.endEditBlock();

    // Only single characters trigger a replacement; longer input stays as it came.
    if (text.size() != 1)
        return true;
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    for (const auto &[ending, replacement] : PossibleReplacements()) {
        if (!before.endsWith(ending))
            continue;
        // A step of its own, so that undo gives the typed ending back.
        QTextCharFormat replacedFormat = cursor.charFormat();
        // Typing the second "-" of "a--" selects both dashes and puts U+2014 there, with "--"
        // stored in its format for backspace to restore.
        replacedFormat.setProperty(ReplacedTextProperty, ending);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, ending.size());
        cursor.insertText(replacement, replacedFormat);
        break;
    }
    return true;
}

bool TextDocumentExtension::processEditorKeyEvent(int key, int modifiers, const QString &text, int cursorPosition,
                                                  int anchorPosition)
{
    if (!document_)
        return false;
    // Keypad keys then match the same bindings as the main ones.
    const int cleared = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const QKeySequence sequence(key | cleared);
    QTextCursor cursor = makeCursor(cursorPosition, anchorPosition);

    // An existing selection is deleted as it stands; otherwise the move makes one. At the end of
    // the document the move selects nothing, and the key still counts as handled.
    const auto deleteWith = [&](QTextCursor::MoveOperation move) {
        if (!cursor.hasSelection())
            cursor.movePosition(move, QTextCursor::KeepAnchor);
        deleteSelection(&cursor);
        return true;
    };
    if (matchesStandardKey(sequence, QKeySequence::InsertLineSeparator))
        return insertUserInput(QStringLiteral("\n"), cursorPosition, anchorPosition);
    // Plain Backspace counts even where the platform lists another binding first.
    if (matchesStandardKey(sequence, QKeySequence::Backspace) || (key == Qt::Key_Backspace && cleared == 0)) {
        backspace(&cursor);
        return true;
    }
    if (matchesStandardKey(sequence, QKeySequence::Delete))
        return deleteWith(QTextCursor::NextCharacter);
    if (matchesStandardKey(sequence, QKeySequence::DeleteEndOfWord))
        return deleteWith(QTextCursor::NextWord);
    if (matchesStandardKey(sequence, QKeySequence::DeleteStartOfWord))
        return deleteWith(QTextCursor::PreviousWord);
    if (matchesStandardKey(sequence, QKeySequence::DeleteEndOfLine)) {
        // Goes to the end of the paragraph, not of the wrapped line on screen.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        deleteSelection(&cursor);
        return true;
    }
    // Tested last, so that a key bound to one of the commands above is never typed as text.
    if (TextUtils::isAcceptableInput(text, modifiers))
        return insertUserInput(text, cursorPosition, anchorPosition);
    return false;
}

void TextDocumentExtension::backspace(QTextCursor *cursor)
{
    if (cursor->hasSelection()) {
        deleteSelection(cursor);
        return;
    }
    // Read before the cursor moves, as charFormat describes the character before the cursor.
    const QString replaced = cursor->charFormat().stringProperty(ReplacedTextProperty);
    cursor->movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    // At the start of the document there is nothing to select, and charFormat then speaks of the
    // character after the cursor. The restored ending gets an empty format, so after "--" has come
    // back the next backspace removes a single dash.
    if (!replaced.isEmpty() && cursor->hasSelection())
        cursor->insertText(replaced, QTextCharFormat());
    else
        deleteSelection(cursor);
}

void TextDocumentExtension::updateFontStyle(int from, int to)
{
    if (!document_)
        return;
    std::vector<Range> ranges;
    forFragments(document_.data(), from, to, false, [&](const QTextFragment &fragment, int begin, int end) {
        // forFragments also visits fragments that merely touch the range; these are dropped here.
        if (end > from && begin < to) {
            QTextCharFormat format;
            format.setFontStyleName(fontStyleName(fragment.charFormat()));
            ranges.push_back({begin, end, format});
        }
    });
    QTextCursor cursor(document_.data());
    cursor.beginEditBlock();
    for (const Range &range : ranges) {
        cursor.setPosition(range.begin);
        cursor.setPosition(range.end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
    cursor.endEditBlock();
}

void TextDocumentExtension::deleteSelection(QTextCursor *cursor)
{
    cursor->beginEditBlock();
    // Must come before the removal, while the mentions and the characters around the selection are
    // still in place.
    destroyMentions(cursor, QString());
    cursor->removeSelectedText();
    cursor->endEditBlock();
}

// Turns mentions that the coming edit would damage into plain text; their characters stay. text is
// what will replace the selection, empty for a deletion. Backspace at the end of a mention
// covering 5 to 10 selects 9 to 10, so the whole mention loses its format before its last
// character goes.
void TextDocumentExtension::destroyMentions(QTextCursor *cursor, const QString &text)
{
    if (!document_)
        return;
    const int anchor = cursor->anchor();
    const int position = cursor->position();
    const int start = qMin(anchor, position);
    const int end = qMax(anchor, position);
    qCDebug(lcTextDocumentExtension).nospace() << "destroyMentions(" << start << ", " << end << ", " << text << ")";

    // What will stand right after the start and right before the end once the edit is made.
    const QChar following = text.isEmpty() ? document_->characterAt(end) : text.front();
    const QChar preceding = text.isEmpty() ? document_->characterAt(start - 1) : text.back();
    std::vector<Range> destroyed;
    forFragments(document_.data(), start, end, false, [&](const QTextFragment &fragment, int begin, int fragmentEnd) {
        const QTextCharFormat format = fragment.charFormat();
        // A mention that ends where the edit starts survives if a separator will follow it.
        if (fragmentEnd == start && isMentionSeparator(following))
            return;
        // Likewise, one that begins where the edit ends survives if a separator will stand before
        // it.
        if (fragmentEnd != start && begin == end && isMentionSeparator(preceding))
            return;
        if (isMention(format)) {
            QTextCharFormat plain = format;
            clearMentionFormat(&plain);
            destroyed.push_back({begin, fragmentEnd, plain});
        }
    });
    for (const Range &range : destroyed)
        setFormat(document_.data(), range);
    if (!destroyed.empty()) {
        // Setting the anchor first and the position second keeps the direction of the selection.
        cursor->setPosition(anchor);
        cursor->setPosition(position, QTextCursor::KeepAnchor);
    }
}

// Pairs of a typed ending and what takes its place. The first match wins, so an ending that is the
// tail of a longer one has to come after it.
const std::vector<std::pair<QString, QString>> &TextDocumentExtension::PossibleReplacements()
{
    static const std::vector<std::pair<QString, QString>> replacements {
        {QStringLiteral("--"), QString(QChar(0x2014))},
        {QStringLiteral("<<"), QString(QChar(0x00AB))},
        {QStringLiteral(">>"), QString(QChar(0x00BB))},
    };
    return replacements;
}

void TextDocumentExtension::clearUndoRedoStacks()
{
    if (document_)
        document_->clearUndoRedoStacks();
}

QTextCharFormat TextDocumentExtension::linkFormat(const QString &href) const
{
    return makeLinkFormat(href, linkColor_, linksEnabled_);
}

// The caller must have checked document_. Positions are bounded: with 10 characters
// characterCount() is 11, so 25 becomes 10 and a negative value 0.
QTextCursor TextDocumentExtension::makeCursor(int cursorPosition, int anchorPosition) const
{
    QTextCursor cursor(document_.data());
    const int last = document_->characterCount() - 1;
    cursor.setPosition(qBound(0, anchorPosition, last));
    cursor.setPosition(qBound(0, cursorPosition, last), QTextCursor::KeepAnchor);
    return cursor;
}

void QmlTextDocumentExtension::componentComplete()
{
    if (pendingText_.isEmpty())
        return;
    // The pending members are passed by reference and read until the call returns, so they are
    // cleared only afterwards, and kept if there is still no document.
    if (setTextWithEntities(pendingText_, pendingEntities_)) {
        pendingText_.clear();
        pendingEntities_.clear();
    }
}

#include "moc_qml_text_document_extension.cpp"
