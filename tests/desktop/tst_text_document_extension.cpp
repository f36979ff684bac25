/*
 * Exercises the rich-text editing model mostly on a bare QTextDocument, and on a TextArea in a QML
 * scene where target, cursor or read-only state matter. The usual path is to attach a document,
 * load text and entity JSON with setTextWithEntities, run an editing operation, then compare the
 * plain text and the entities read back from getTextEntitiesData. Cursor and anchor are passed in
 * by the test, as an editor would do. QTest runs a test slot once per row of its _data slot, and
 * each run builds a new document and extension.
 */
#include "core/utils/text/text_entity.h"
#include "desktop_test_kit.h"
#include "links/app_link_service.h"
#include "qmlhost/qml_text_document_extension.h"
#include "qmlhost/qml_text_formats.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

const QByteArray kArea = R"(
import QtQuick 2.12
import QtQuick.Controls 2.12

Item {
    width: 320
    height: 200
    TextArea { objectName: "area"; focus: true }
}
)";

// Uses TextEntity's own writer, so the rows follow its format. Rows that need malformed or foreign
// JSON spell out the bytes instead.
QByteArray entitiesJson(const QList<TextEntity> &entities)
{
    return TextEntity::listToJson(entities, TextEntity::Compact);
}

// Keeps the order in which the extension saved the entities. The comparisons depend on that order,
// which can differ from the order loaded.
QList<TextEntity> savedEntities(const TextDocumentExtension &extension)
{
    return TextEntity::listFromJson(extension.getTextEntitiesData());
}

// Gives a real QStringList, the exact type that a QStringList data column requires.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Describes the entities as "Type begin-end[ url]" for readable comparisons.
QStringList described(const QList<TextEntity> &entities)
{
    QStringList lines;
    for (const TextEntity &entity : entities) {
        QString line = QStringLiteral("%1 %2-%3")
                           .arg(QString::fromLatin1(QMetaEnum::fromType<TextEntity::Type>().valueToKey(entity.type)))
                           .arg(entity.begin)
                           .arg(entity.end);
        // A mention has no url here and shows as its range alone, so a wrong contact id would not
        // show up in these strings.
        if (!entity.url().isEmpty())
            line += QLatin1Char(' ') + entity.url();
        lines.append(line);
    }
    return lines;
}

// Types the text one key at a time at the end of the document, as the editor does.
void typeAtEnd(TextDocumentExtension &extension, QTextDocument &document, const QString &text)
{
    // Goes by UTF-16 unit, so a character outside the basic plane would arrive as two halves; the
    // callers type plain ASCII.
    for (QChar c : text) {
        // Worked out anew for each key, because a replacement can shorten the text: after "a--"
        // the document holds two characters, not three. characterCount includes the closing
        // paragraph separator, hence the minus one, which gives 0 for an empty document.
        const int end = document.characterCount() - 1;
        extension.processEditorKeyEvent(0, Qt::NoModifier, QString(c), end, end);
    }
}

void backspaceAtEnd(TextDocumentExtension &extension, QTextDocument &document)
{
    // Cursor and anchor are the same position, so there is no selection and the key acts on what
    // stands before the end.
    const int end = document.characterCount() - 1;
    extension.processEditorKeyEvent(Qt::Key_Backspace, Qt::NoModifier, QString(), end, end);
}

// An edit of the document as an editor makes it: removed characters at a position replaced by
// text; a position of -1 loads the text as the whole document.
struct Edit
{
    // Counted in UTF-16 units, with a block break as one; an emoji outside the basic plane takes
    // two.
    int at;
    // Has no effect when the whole document is loaded.
    int removed;
    QString text;
};
using Edits = QList<Edit>;

// Edits the document directly and not through the extension, so the extension has to follow
// changes it did not make itself.
void apply(QTextDocument &document, const Edit &edit)
{
    if (edit.at < 0) {
        document.setPlainText(edit.text);
        return;
    }
    QTextCursor cursor(&document);
    // The first call sets the anchor and the second stretches the selection, which insertText then
    // replaces. With nothing removed the selection is empty and the edit is a plain insertion.
    cursor.setPosition(edit.at);
    cursor.setPosition(edit.at + edit.removed, QTextCursor::KeepAnchor);
    cursor.insertText(edit.text);
}

// Which blocks keep their shaped glyphs past their layout.
QList<bool> keptShaping(const QTextDocument &document)
{
    // One flag per block in document order. An empty document still has one block and gives one
    // flag.
    QList<bool> kept;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        kept.append(block.layout()->cacheEnabled());
    return kept;
}

// Per block, its lines' widths and the cursor's place at its end, after the document's layout.
QList<qreal> laidOut(QTextDocument &document)
{
    // Asking for the size forces the layout to be finished; without it blocks could still have no
    // lines to measure.
    document.size();
    QList<qreal> figures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            figures.append(layout->lineAt(i).naturalTextWidth());
        // A block's length counts its separator, so length minus one is the place after its last
        // character.
        const QTextLine last = layout->lineForTextPosition(block.length() - 1);
        // The -1 marks a block without a line there, so such a block still adds a figure. A block
        // of two lines gives three figures, and a different line count therefore shows in the
        // comparison as well.
        figures.append(last.isValid() ? last.cursorToX(block.length() - 1) : -1);
    }
    return figures;
}

} // namespace

// Lets QTest carry the list in a data column. It has to stand at global scope and ahead of the
// first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(Edits)

// The rich-text model under the editor and the message text: typing, mentions, entity JSON.
class TstTextDocumentExtension : public QObject
{
    Q_OBJECT

private slots:
    void replacementsAndTheirUndo_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterBackspace");
        // The first Backspace after a replacement gives the typed pair back instead of erasing the
        // dash.
        QTest::newRow("em dash") << "a--"
                                 << "a\u2014"
                                 << "a--";
        QTest::newRow("left guillemet") << "<<"
                                        << "\u00ab"
                                        << "<<";
        QTest::newRow("right guillemet") << ">>"
                                         << "\u00bb"
                                         << ">>";
        // The hyphens are not adjacent, so nothing is replaced and Backspace takes one character
        // as usual.
        QTest::newRow("a blank between") << "- -"
                                         << "- -"
                                         << "- ";
        // Both signs can take part in a pair, but only two of the same kind are replaced.
        QTest::newRow("mixed endings") << "<>"
                                       << "<>"
                                       << "<";
    }

    void replacementsAndTheirUndo()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, afterBackspace);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        typeAtEnd(extension, document, typed);
        QCOMPARE(document.toPlainText(), shown);
        // Comes directly after the last typed key, while a replacement made by that key can still
        // be taken back.
        backspaceAtEnd(extension, document);
        QCOMPARE(document.toPlainText(), afterBackspace);
        // What came back is plain typed text: a second Backspace takes one character.
        backspaceAtEnd(extension, document);
        // For the dash this leaves "a-": the pair that came back is not treated as a unit again.
        QCOMPARE(document.toPlainText(), afterBackspace.chopped(1));
    }

    void undoGivesTheTypedEndingBack()
    {
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        typeAtEnd(extension, document, QStringLiteral("--"));
        QCOMPARE(document.toPlainText(), QStringLiteral("\u2014"));
        // The replacement is an undo step apart from the typing, so one undo stops at "--" and not
        // at a single hyphen.
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("--"));
    }

    void mentionsSurviveOnlyWhatLeavesThemWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mentionBegin");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("typed"); // empty: a Backspace at position
        QTest::addColumn<bool>("survives");
        // "Hi @Ann": the mention covers 3-7.
        QTest::newRow("letter after") << "Hi @Ann" << 3 << 7 << "x" << false;
        QTest::newRow("comma after") << "Hi @Ann" << 3 << 7 << "," << true;
        QTest::newRow("blank after") << "Hi @Ann" << 3 << 7 << " " << true;
        // Gives "Hi x@Ann": the mention's own characters are untouched, but it now hangs on a word
        // and is lost.
        QTest::newRow("letter in front") << "Hi @Ann" << 3 << 3 << "x" << false;
        QTest::newRow("blank in front") << "Hi @Ann" << 3 << 3 << " " << true;
        // The counterpart to the row with a letter in front: at position 0 the same letter leaves
        // the mention alive.
        QTest::newRow("letter at the line start") << "@Ann" << 0 << 0 << "x" << true;
        QTest::newRow("letter inside") << "Hi @Ann" << 3 << 5 << "x" << false;
        QTest::newRow("backspace of its last letter") << "Hi @Ann" << 3 << 7 << "" << false;
        // Takes the blank at 2 and leaves "Hi@Ann", so an edit outside the range can end the
        // mention too.
        QTest::newRow("backspace joining it to a word") << "Hi @Ann" << 3 << 3 << "" << false;
        // Takes the i at 1 and leaves "H @Ann", where a blank still parts the mention from the
        // word.
        QTest::newRow("backspace of the letter before a blank") << "Hi @Ann" << 3 << 2 << "" << true;
    }

    void mentionsSurviveOnlyWhatLeavesThemWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, mentionBegin);
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(bool, survives);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        // The mention is "@Ann" in each row, hence the fixed length of 4.
        QVERIFY(extension.setTextWithEntities(
            text, entitiesJson({TextEntity::createContactMention(mentionBegin, mentionBegin + 4, 42)})));
        if (typed.isEmpty())
            QVERIFY(extension.processEditorKeyEvent(Qt::Key_Backspace, Qt::NoModifier, QString(), position, position));
        else
            QVERIFY(extension.insertUserInput(typed, position, position));
        // Looks at the type and not the range, because an edit in front moves a surviving mention:
        // a blank typed at 3 shifts it from 3-7 to 4-8.
        bool found = false;
        for (const TextEntity &entity : savedEntities(extension))
            found = found || entity.type == TextEntity::Mention;
        QCOMPARE(found, survives);
        // Whatever happens to the mention, the text stays as typed.
        QCOMPARE(document.toPlainText().size(), text.size() + (typed.isEmpty() ? -1 : 1));
    }

    void entitiesRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QStringList>("saved");
        // Empty entity data is valid input and means unformatted text.
        QTest::newRow("unformatted") << "plain" << QByteArray() << QStringList();
        QTest::newRow("bold and italic") << "bold it"
                                         << entitiesJson({TextEntity(TextEntity::Bold, 0, 4),
                                                          TextEntity(TextEntity::Italic, 5, 7)})
                                         << lines({"Bold 0-4", "Italic 5-7"});
        QTest::newRow("inline link") << "see a.io" << entitiesJson({TextEntity(TextEntity::InlineUrl, 4, 8)})
                                     << lines({"InlineUrl 4-8"});
        QTest::newRow("text link") << "docs"
                                   << entitiesJson({TextEntity::createTextUrl(0, 4, QStringLiteral("https://a.io/d"))})
                                   << lines({"TextUrl 0-4 https://a.io/d"});
        // The type does not survive the trip: an email is held as a link and saved as a TextUrl
        // with a mailto address.
        QTest::newRow("email back as text link")
            << "a@b.io" << entitiesJson({TextEntity(TextEntity::Email, 0, 6)}) << lines({"TextUrl 0-6 mailto:a@b.io"});
        // The 13 shown characters stay as they are; blanks, parentheses and the hyphen are dropped
        // from the tel address alone, while the plus is kept.
        QTest::newRow("phone without fillers")
            << "+1 (555) 12-3" << entitiesJson({TextEntity(TextEntity::PhoneNumber, 0, 13)})
            << lines({"TextUrl 0-13 tel:+1555123"});
        QTest::newRow("mention") << "@Ann" << entitiesJson({TextEntity::createContactMention(0, 4, 42)})
                                 << lines({"Mention 0-4"});
        // A link listed after bold over the same text replaces the bold.
        QTest::newRow("link over bold") << "ab"
                                        << entitiesJson({TextEntity(TextEntity::Bold, 0, 2),
                                                         TextEntity(TextEntity::InlineUrl, 0, 2)})
                                        << lines({"InlineUrl 0-2"});
        // The entity itself is well formed, but the version makes the whole list be ignored. The
        // text still loads.
        QTest::newRow("other version") << "ab"
                                       << QByteArray(R"({"version":2,"entities":[{"type":"Bold","begin":0,"end":2}]})")
                                       << QStringList();
        QTest::newRow("not json") << "ab" << QByteArray("{bold") << QStringList();
    }

    void entitiesRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, loaded);
        QFETCH(QStringList, saved);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        // True also for the rows whose entity data is unusable: bad formatting does not stop the
        // text from loading.
        QVERIFY(extension.setTextWithEntities(text, loaded));
        QCOMPARE(document.toPlainText(), text);
        QCOMPARE(described(savedEntities(extension)), saved);
        // With a document attached, no entities are saved as an empty JSON object and not as an
        // empty byte array.
        if (saved.isEmpty())
            QCOMPARE(extension.getTextEntitiesData(), QByteArray("{}"));
    }

    // Ranges come from other clients: what lies outside the text is cut off, what is left empty dropped.
    void entitiesBeyondTheTextAreClipped_data()
    {
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("inside") << 1 << 3 << lines({"Bold 1-3"});
        // The text has four characters, so 500 becomes 4.
        QTest::newRow("past the end") << 2 << 500 << lines({"Bold 2-4"});
        // The start is raised to 0 and the end stays, leaving the first two characters bold.
        QTest::newRow("before the start") << -7 << 2 << lines({"Bold 0-2"});
        // Nothing of 10-20 is left once it is cut to the four characters.
        QTest::newRow("wholly outside") << 10 << 20 << QStringList();
        // A loaded range is not turned round, unlike the selections given to toggleBold or
        // replaceWithLink.
        QTest::newRow("reversed") << 3 << 1 << QStringList();
        QTest::newRow("empty") << 2 << 2 << QStringList();
    }

    void entitiesBeyondTheTextAreClipped()
    {
        QFETCH(int, begin);
        QFETCH(int, end);
        QFETCH(QStringList, saved);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("abcd"),
                                              entitiesJson({TextEntity(TextEntity::Bold, begin, end)})));
        QCOMPARE(document.toPlainText(), QStringLiteral("abcd"));
        QCOMPARE(described(savedEntities(extension)), saved);
    }

    void boldEndsAtABlank()
    {
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(
            QStringLiteral("ab"),
            entitiesJson({TextEntity(TextEntity::Bold, 0, 2), TextEntity(TextEntity::Italic, 0, 2)})));
        // Bold and italic cover the same two letters, so they form one fragment whose style name
        // joins both.
        QCOMPARE(document.begin().begin().fragment().charFormat().fontStyleName(), QStringLiteral("BoldItalic"));
        // The blank ends both formats, and the c typed after it stays plain as well.
        typeAtEnd(extension, document, QStringLiteral(" c"));
        QCOMPARE(document.toPlainText(), QStringLiteral("ab c"));
        // Loaded as bold then italic, saved the other way round: the order is not kept for
        // entities over the same range.
        QCOMPARE(described(savedEntities(extension)), lines({"Italic 0-2", "Bold 0-2"}));
        // Typed right after the bold run, a letter stays bold.
        extension.insertUserInput(QStringLiteral("x"), 2, 2);
        // The x lands between the b and the blank, giving "abx c", so both ranges grow from 2 to 3
        // and the blank stays outside.
        QCOMPARE(described(savedEntities(extension)), lines({"Italic 0-3", "Bold 0-3"}));
    }

    void linkLookups()
    {
        QTextDocument document;
        TextDocumentExtension extension;
        // Switched on before the text is loaded, so that the formats made during loading carry the
        // anchors checked at the end.
        extension.setLinksEnabled(true);
        extension.setTextDocument(&document);
        // The link "docs" covers 3-7 and the mention "@Ann" covers 8-12.
        QVERIFY(
            extension.setTextWithEntities(QStringLiteral("go docs @Ann"),
                                          entitiesJson({TextEntity::createTextUrl(3, 7, QStringLiteral("https://a.io")),
                                                        TextEntity::createContactMention(8, 12, 42)})));
        // A position inside the link gives its whole text, not the part up to the position.
        QCOMPARE(extension.getLinkTextAt(5), QStringLiteral("docs"));
        QCOMPARE(extension.getLinkUrlAt(5), QStringLiteral("https://a.io"));
        QCOMPARE(extension.getLinkUrlAt(1), QString());
        // A mention is no link for the single position, but its range gives the contact link.
        QCOMPARE(extension.getLinkUrlAt(10), QString());
        // The two arguments are exactly the mention's range.
        QCOMPARE(extension.getLinkUrlAt(8, 12), AppLinkService::makeContactUrl(42));
        QCOMPARE(extension.getLinkUrlAt(0, 2), QString());
        // With links enabled the targets are real anchors.
        QVERIFY(document.begin().begin().fragment().charFormat().anchorHref().isEmpty());
        QVERIFY(!extension.getFragmentAtPosition(5).charFormat().anchorHref().isEmpty());
    }

    void editingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("handled");
        // "one two"
        QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << 0 << 0 << "ne two" << true;
        // The cursor stands behind the anchor, so "one " is selected and goes as a whole instead
        // of the single character before the cursor.
        QTest::newRow("backspace of a selection") << int(Qt::Key_Backspace) << 0 << 4 << 0 << "two" << true;
        // From 4 the word ends at 7; the blank before the cursor stays.
        QTest::newRow("delete to the word's end")
            << int(Qt::Key_Delete) << int(Qt::ControlModifier) << 4 << 4 << "one " << true;
        // The platform's own binding: it differs between desktops.
        const int separator = QKeySequence::keyBindings(QKeySequence::InsertLineSeparator).value(0)[0];
        // The binding holds key and modifiers in one number, while the method takes them apart, so
        // the mask splits it. Reading with value(0) gives an empty sequence instead of failing on
        // a platform without a binding.
        QTest::newRow("line separator") << int(separator & ~Qt::KeyboardModifierMask)
                                        << int(separator & Qt::KeyboardModifierMask) << 3 << 3 << "one\n two" << true;
        // Not handled means that the key is left to the caller, for example as a shortcut, and the
        // text stays the same.
        QTest::newRow("a letter with control")
            << int(Qt::Key_B) << int(Qt::ControlModifier) << 3 << 3 << "one two" << false;
    }

    void editingKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, cursor);
        QFETCH(int, anchor);
        QFETCH(QString, result);
        QFETCH(bool, handled);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        extension.setTextWithEntities(QStringLiteral("one two"), {});
        // Keyboards send Control with B along with this control character as text. It must not be
        // taken for typed input and end up in the document.
        const QString text = key == Qt::Key_B ? QStringLiteral("\x02") : QString();
        QCOMPARE(extension.processEditorKeyEvent(key, modifiers, text, cursor, anchor), handled);
        // A line separator and a block break are compared alike, as a newline, so the row needs no
        // special character in its expected text.
        QCOMPARE(document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')), result);
    }

    // The block where an edit ends keeps its shaping for the cursor and the paint that follow the
    // layout; no other block does, and what is laid out is what a document without it lays out.
    void theBlockWhereAnEditEndsKeepsItsShaping_data()
    {
        // "*" stands for two colour emoji.
        const auto text = [](const char *typed) {
            return QString::fromUtf8(typed).replace(QLatin1Char('*'), QStringLiteral("\U0001F600\U0001F44D"));
        };
        // One flag per block, as they stand after the last edit of the row.
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QList<bool>>("kept");
        QTest::newRow("typed into a line") << Edits {{0, 0, text("*")}} << QList<bool> {true};
        // The edit spans three blocks, and the one where it ends gets the flag, not the one where
        // it began.
        QTest::newRow("pasted over lines") << Edits {{0, 0, text("*\n*\n*")}} << QList<bool> {false, false, true};
        QTest::newRow("loaded") << Edits {{-1, 0, text("a\n*")}} << QList<bool> {false, true};
        // The first edit ends at c and marks the third block; the second ends in the first block
        // and takes the mark from there.
        QTest::newRow("a later edit above takes it")
            << Edits {{0, 0, text("a\nb\nc")}, {0, 0, text("*")}} << QList<bool> {true, false, false};
        // Position 2 is the start of the b line, after "a" and its break, so the mark goes from
        // the third block to the second.
        QTest::newRow("an edit above moves the kept block")
            << Edits {{0, 0, text("a\nb\nc")}, {2, 0, text("**")}} << QList<bool> {false, true, false};
        // The removal covers positions 1 to 6: both breaks, the b and the first emoji, which is
        // two units long. What is left is a single block, "a" followed by three emoji, and the
        // mark must end up on it though the block that had it is gone.
        QTest::newRow("the kept block merged away")
            << Edits {{0, 0, text("a\nb\n**")}, {1, 5, QString()}} << QList<bool> {true};
        // Position 2 lies behind the first emoji. The edit ends after the new break, so the second
        // of the two blocks gets the mark.
        QTest::newRow("a line break typed")
            << Edits {{0, 0, text("**")}, {2, 0, text("\n")}} << QList<bool> {false, true};
    }

    void theBlockWhereAnEditEndsKeepsItsShaping()
    {
        QFETCH(Edits, edits);
        QFETCH(QList<bool>, kept);
        QTextDocument document;
        // Goes through the same edits without an extension and serves as the yardstick for the
        // layout.
        QTextDocument plain;
        TextDocumentExtension extension;
        // Set before the document is attached, so the extension must hand the width on. The plain
        // document gets the same width, as otherwise lines could break in different places.
        extension.setTextWidth(60);
        extension.setTextDocument(&document);
        plain.setTextWidth(60);
        for (const Edit &edit : edits) {
            apply(document, edit);
            apply(plain, edit);
            // Compared after each edit and not just at the end. The comparison also forces a
            // layout between edits, so a later edit meets blocks that were already laid out.
            QCOMPARE(laidOut(document), laidOut(plain));
        }
        QCOMPARE(keptShaping(document), kept);
    }

    void aReadOnlyViewKeepsNoShaping()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kArea), qPrintable(scene.errors()));
        QQuickItem *area = scene.item(QStringLiteral("area"));
        // Set before the extension gets its target, so it must read the state when attaching and
        // not just follow changes.
        area->setProperty("readOnly", true);
        TextDocumentExtension extension;
        extension.setTarget(area);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("a\nb"), QByteArray()));
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(keptShaping(*extension.document()), (QList<bool> {false, false}));
        area->setProperty("readOnly", false);
        // In "a\nb" position 3 is the end of the second block, so that block is the one to keep
        // its shaping once the area is editable.
        extension.insertUserInput(QStringLiteral("c"), 3, 3);
        QCOMPARE(keptShaping(*extension.document()), (QList<bool> {false, true}));
        // Read-only again: what was kept is let go.
        area->setProperty("readOnly", true);
        extension.insertUserInput(QStringLiteral("d"), 0, 0);
        // The edit was made in the first block, so this covers both sides: the new block gets no
        // mark and the second one loses the mark it had.
        QCOMPARE(keptShaping(*extension.document()), (QList<bool> {false, false}));
    }

    void loadingSetsTheTargetCursorAndLeavesNothingToUndo()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kArea), qPrintable(scene.errors()));
        QQuickItem *area = scene.item(QStringLiteral("area"));
        TextDocumentExtension extension;
        QSignalSpy changed(&extension, &TextDocumentExtension::targetChanged);
        extension.setTarget(area);
        extension.setTarget(area);
        // Setting the same target again is announced again, so listeners must cope with a signal
        // that brings no new target.
        QCOMPARE(changed.count(), 2);
        QVERIFY(extension.document());
        // Gives the load something to replace, and something that an undo could wrongly bring
        // back.
        area->setProperty("text", QStringLiteral("old"));
        QVERIFY(extension.setTextWithEntities(QStringLiteral("abc"), QByteArray()));
        QCOMPARE(area->property("text").toString(), QStringLiteral("abc"));
        // The cursor goes to the end of the loaded text.
        QCOMPARE(area->property("cursorPosition").toInt(), 3);
        // Otherwise a first undo in the editor would swap the loaded text for the previous one.
        QVERIFY(!extension.document()->isUndoAvailable());
    }

    // The target and its document belong to the scene; once they go, nothing here touches them.
    void aDestroyedTargetLeavesNoDocument()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kArea), qPrintable(scene.errors()));
        QmlTextDocumentExtension extension;
        extension.setTarget(scene.item(QStringLiteral("area")));
        QVERIFY(extension.setTextWithEntities(QStringLiteral("abc"), QByteArray()));
        // The item is deleted while the extension still has it as target; the lines that follow
        // call the extension without a document.
        delete scene.item(QStringLiteral("area"));
        QCOMPARE(extension.target(), nullptr);
        QCOMPARE(extension.document(), nullptr);
        // Without a document inserting reports true, while the key event below reports unhandled.
        // The two results are not interchangeable as a test for a document.
        QVERIFY(extension.insertUserInput(QStringLiteral("x"), 1, 1));
        QVERIFY(!extension.processEditorKeyEvent(Qt::Key_Backspace, 0, QString(), 1, 1));
        // An empty byte array here, not the "{}" that an attached document without entities gives.
        QCOMPARE(extension.getTextEntitiesData(), QByteArray());
        QCOMPARE(extension.getLinkUrlAt(0, 1), QString());
        // These two return nothing to compare; it is enough that they run without a document.
        extension.setTextWidth(100);
        extension.clearUndoRedoStacks();
        // False because there is no document to put the text in.
        QVERIFY(!extension.setTextWithEntities(QStringLiteral("later"), QByteArray()));
    }

    void pendingTextWaitsForTheComponent()
    {
        QmlTextDocumentExtension extension;
        // There is no document yet, so the call reports false, but text and entities are
        // remembered together.
        QVERIFY(
            !extension.setTextWithEntities(QStringLiteral("ab"), entitiesJson({TextEntity(TextEntity::Bold, 0, 2)})));
        // Declared after the extension and so destroyed before it: the extension must bear its
        // document going first.
        QTextDocument document;
        extension.setTextDocument(&document);
        // Attaching a document does not bring the waiting text in by itself; componentComplete
        // does.
        QCOMPARE(document.toPlainText(), QString());
        extension.componentComplete();
        QCOMPARE(document.toPlainText(), QStringLiteral("ab"));
        QCOMPARE(described(savedEntities(extension)), lines({"Bold 0-2"}));
        // Applied once: a later completion leaves the document alone.
        extension.insertUserInput(QStringLiteral("c"), 2, 2);
        // Had the waiting text been kept, this call would reset the document to "ab" and lose the
        // c.
        extension.componentComplete();
        QCOMPARE(document.toPlainText(), QStringLiteral("abc"));
    }

    void hostileTextLoads()
    {
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        // Right-to-left letters, an emoji joined from two by a zero-width joiner, and a very long
        // run without a blank to break at. Together they make 5000 + 7 + 100000 = 105007 units.
        const QString huge = QString(5000, QChar(0x05D0)) + QStringLiteral(" \U0001F469\u200D\U0001F4BB ")
            + QString(100000, QLatin1Char('w'));
        // The ranges overlap each other, and the italic one reaches far past the end of the text.
        QVERIFY(extension.setTextWithEntities(
            huge,
            entitiesJson({TextEntity::createTextUrl(0, 3, QStringLiteral("javascript:alert(1)")),
                          TextEntity(TextEntity::Bold, 2, 9), TextEntity(TextEntity::Italic, 1, 200000)})));
        QCOMPARE(document.toPlainText().size(), huge.size());
        // Typing must still work on the loaded text, including the replacement that looks at the
        // character before the new one.
        typeAtEnd(extension, document, QStringLiteral("--"));
        QVERIFY(document.toPlainText().endsWith(QChar(0x2014)));
    }
    void mentionTerms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position"); // -1 stands for the end
        QTest::addColumn<QString>("term");
        QTest::newRow("a name") << "Hi @Ann" << -1 << "@Ann";
        QTest::newRow("only the at") << "Hi @" << -1 << "@";
        // Punctuation may stand directly before the at sign, unlike the letter in "mail@Ann".
        QTest::newRow("after a parenthesis") << "(@Ann" << -1 << "@Ann";
        QTest::newRow("a digit after letters") << "@Ann2" << -1 << "@Ann2";
        // The term ends at the position and not at the end of the word: behind the A at 4 it is
        // "@A", though "nn" follows.
        QTest::newRow("the middle of a term") << "Hi @Ann" << 5 << "@A";
        // Keeps the second half of something like an email address from counting as a mention.
        QTest::newRow("a letter before") << "mail@Ann" << -1 << "";
        // Digits are accepted after a letter, as in "@Ann2", but not directly after the at sign.
        QTest::newRow("a digit first") << "@1Ann" << -1 << "";
        // A hyphen spoils the whole term; it does not shorten it to "@Ann" or start a new one.
        QTest::newRow("a hyphen") << "@Ann-Lee" << -1 << "";
        QTest::newRow("no at") << "Hi Ann" << -1 << "";
        QTest::newRow("an emoji") << "@Ann\U0001F600" << -1 << "";
        // The accent is a code point of its own here and is not a letter, so the decomposed form
        // gives no term.
        QTest::newRow("a combining mark") << "@Anne\u0301" << -1 << "";
        QTest::newRow("before the start") << "Hi @Ann" << -2 << "";
        QTest::newRow("past the end") << "Hi @Ann" << 100 << "";
        QTest::newRow("empty document") << "" << -1 << "";
    }

    void mentionTerms()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, term);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(text, QByteArray()));
        // The rows use -1 for the end, so a real -1 has to be written as -2: for "Hi @Ann", -1
        // becomes 7 and -2 becomes -1.
        QCOMPARE(extension.getMentionTermAt(position == -1 ? text.size() : position == -2 ? -1 : position), term);
    }

    void noMentionTermInsideALinkOrMention_data()
    {
        QTest::addColumn<QByteArray>("entities");
        QTest::newRow("link") << entitiesJson({TextEntity::createTextUrl(3, 7, QStringLiteral("https://a.example"))});
        QTest::newRow("mention") << entitiesJson({TextEntity::createContactMention(3, 7, 42)});
    }

    void noMentionTermInsideALinkOrMention()
    {
        QFETCH(QByteArray, entities);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("Hi @Ann"), entities));
        // Unformatted, the same text gives "@Ann" at 7 and "@A" at 5, as in mentionTerms. Here the
        // formatting suppresses both, at the range's end as well as inside it.
        QCOMPARE(extension.getMentionTermAt(7), QString());
        QCOMPARE(extension.getMentionTermAt(5), QString());
    }

    void completeMention_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // The typed "@An" is replaced as a whole by the at sign, the name and a blank, so typing
        // can go on outside the mention.
        QTest::newRow("a typed term") << "Hi @An"
                                      << "Ann Lee"
                                      << "Hi @Ann Lee ";
        QTest::newRow("only the at") << "@"
                                     << "Ann"
                                     << "@Ann ";
        // The name goes in as plain characters; its tags must not be read as markup.
        QTest::newRow("a name with markup") << "@x"
                                            << "<b>Ann</b>"
                                            << "@<b>Ann</b> ";
        QTest::newRow("a long name") << "Hi @A" << QString(2000, QLatin1Char('n'))
                                     << QStringLiteral("Hi @") + QString(2000, QLatin1Char('n')) + QLatin1Char(' ');
    }

    void completeMention()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(text, QByteArray()));
        // The position is the end of the text, right behind the term being completed.
        extension.completeMention(text.size(), Int64(42), name);
        QCOMPARE(document.toPlainText(), shown);
        const int begin = int(text.lastIndexOf(QLatin1Char('@')));
        const QList<TextEntity> entities = savedEntities(extension);
        QCOMPARE(entities.size(), 1);
        QCOMPARE(entities.first().type, TextEntity::Mention);
        QCOMPARE(entities.first().begin, begin);
        // Leaves out the closing blank: "Hi @Ann Lee " has 12 characters, so the mention ends at
        // 11.
        QCOMPARE(entities.first().end, shown.size() - 1);
        QCOMPARE(entities.first().mentionedContactId(), qint64(42));
        // One run, its text as inserted; the blank after it is plain.
        const QTextFragment mention = extension.getFragmentAtPosition(begin + 1);
        QCOMPARE(mention.text(), QLatin1Char('@') + name);
        QCOMPARE(mention.charFormat().stringProperty(TextFormats::MentionTextProperty), QLatin1Char('@') + name);
        // By the same rule the end position looks at the closing blank.
        QVERIFY(!extension.getFragmentAtPosition(shown.size()).charFormat().isAnchor());
    }

    void completeMentionRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no at") << "Hi Ann" << 6 << qint64(42) << "Unable to find the @ char";
        // The search runs back from the position, so the at sign at 3 is not found from 2.
        QTest::newRow("the at after the position") << "Hi @Ann" << 2 << qint64(42) << "Unable to find the @ char";
        QTest::newRow("no contact") << "Hi @Ann" << 7 << qint64(0) << "A mention needs a contact";
        // Positions outside the text are refused too, but without a warning, which the empty
        // column stands for.
        QTest::newRow("past the end") << "Hi @Ann" << 70 << qint64(42) << "";
        QTest::newRow("before the start") << "Hi @Ann" << -1 << qint64(42) << "";
    }

    void completeMentionRefusals()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(qint64, contactId);
        QFETCH(QString, warning);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(text, QByteArray()));
        // Registered only for rows that expect a message, because QTest fails a test whose
        // announced message does not come.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        extension.completeMention(position, Int64(contactId), QStringLiteral("Ann Lee"));
        QCOMPARE(document.toPlainText(), text);
        QCOMPARE(extension.getTextEntitiesData(), QByteArray("{}"));
    }

    void linksReplaceAndUpdate_data()
    {
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("entities");
        // "see site now": "site" is a link at 4-8 in the rows that load one.
        const QByteArray link = entitiesJson({TextEntity::createTextUrl(4, 8, QStringLiteral("https://old.example"))});
        QTest::newRow("replace a word") << QByteArray() << "replace" << 4 << 8 << "page"
                                        << "page.example"
                                        << "see page now" << lines({"TextUrl 4-8 http://page.example"});
        QTest::newRow("replace reversed") << QByteArray() << "replace" << 8 << 4 << "page"
                                          << "https://p.example"
                                          << "see page now" << lines({"TextUrl 4-8 https://p.example"});
        // Positions 2 to 6 hold "e si", so "te" of the old link is left over. It stays as text but
        // loses its link, and the new link covers "look" alone.
        QTest::newRow("replace over a link ends it whole")
            << link << "replace" << 2 << 6 << "look"
            << "https://l.example"
            << "selookte now" << lines({"TextUrl 2-6 https://l.example"});
        // The position lies inside the link, so its whole text and address are replaced, not just
        // the part behind the position.
        QTest::newRow("update a link in place") << link << "update" << 6 << 6 << "docs"
                                                << "https://new.example"
                                                << "see docs now" << lines({"TextUrl 4-8 https://new.example"});
        QTest::newRow("insert beside a link")
            << link << "update" << 9 << 9 << "x"
            << "https://x.example"
            << "see site x now" << lines({"TextUrl 4-8 https://old.example", "TextUrl 9-10 https://x.example"});
        // A blank is added behind the inserted link. With the one already there that makes two,
        // and the link covers 3-4 without either.
        QTest::newRow("insert into plain text") << QByteArray() << "update" << 3 << 3 << "x"
                                                << "x.example"
                                                << "seex  site now" << lines({"TextUrl 3-4 http://x.example"});
        QTest::newRow("empty url") << QByteArray() << "replace" << 4 << 8 << "page"
                                   << ""
                                   << "see site now" << QStringList();
        // A url of blanks counts as empty, and the existing link is kept rather than removed.
        QTest::newRow("update to an empty url") << link << "update" << 6 << 6 << "docs"
                                                << " "
                                                << "see site now" << lines({"TextUrl 4-8 https://old.example"});
        // The 17 characters of the address become the text and run from 4 to 21. As text and
        // address are the same, it is saved as an InlineUrl.
        QTest::newRow("empty text shows the url") << QByteArray() << "replace" << 4 << 8 << ""
                                                  << "https://p.example"
                                                  << "see https://p.example now" << lines({"InlineUrl 4-21"});
        // A range past the end is refused as a whole, not cut to the text as loaded entities are.
        QTest::newRow("out of range") << QByteArray() << "replace" << 4 << 80 << "page"
                                      << "https://p.example"
                                      << "see site now" << QStringList();
        QTest::newRow("update past the end") << QByteArray() << "update" << 80 << 80 << "x"
                                             << "https://x.example"
                                             << "see site now" << QStringList();
    }

    void linksReplaceAndUpdate()
    {
        QFETCH(QByteArray, loaded);
        QFETCH(QString, operation);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QFETCH(QStringList, entities);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("see site now"), loaded));
        // Updating takes a single position, so the rows' end value matters for replacing alone.
        if (operation == QLatin1String("replace"))
            extension.replaceWithLink(from, to, text, url);
        else
            extension.updateOrInsertLink(from, text, url);
        QCOMPARE(document.toPlainText(), shown);
        QCOMPARE(described(savedEntities(extension)), entities);
    }

    void aLinkIsOneUndoStep()
    {
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("see site now"), QByteArray()));
        extension.updateOrInsertLink(3, QStringLiteral("x"), QStringLiteral("https://x.example"));
        QCOMPARE(document.toPlainText(), QStringLiteral("seex  site now"));
        // The link and the blank behind it must go together; a second step would leave one of them
        // in the text.
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("see site now"));
    }

    void longLinks()
    {
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("ab"), QByteArray()));
        const QString text(10000, QLatin1Char('t'));
        const QString url = QStringLiteral("https://a.example/") + QString(10000, QLatin1Char('u'));
        // Equal positions replace nothing and insert between a and b. No blank is added here, so
        // the size is 1 + 10000 + 1 = 10002.
        extension.replaceWithLink(1, 1, text, url);
        QCOMPARE(document.toPlainText().size(), 10002);
        QCOMPARE(extension.getLinkUrlAt(5), url);
    }

    void toggleBoldAndItalic_data()
    {
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<QStringList>("entities");
        // "Hi @Ann and Bo": a mention at 3-7 in the rows that load one.
        const QByteArray mention = entitiesJson({TextEntity::createContactMention(3, 7, 42)});
        const QByteArray boldAnd = entitiesJson({TextEntity(TextEntity::Bold, 8, 11)});
        QTest::newRow("plain becomes bold") << QByteArray() << "bold" << 8 << 11 << lines({"Bold 8-11"});
        QTest::newRow("reversed selection") << QByteArray() << "bold" << 11 << 8 << lines({"Bold 8-11"});
        // The toggle removes the format only when the whole selection has it; the next row shows
        // what a mixed selection does.
        QTest::newRow("all bold becomes normal") << boldAnd << "bold" << 8 << 11 << QStringList();
        // The words already bold and newly bold come back as two entities that meet at 11;
        // neighbouring ranges are not joined.
        QTest::newRow("partly bold becomes all bold")
            << boldAnd << "bold" << 8 << 14 << lines({"Bold 8-11", "Bold 11-14"});
        // A mention is formatted as a unit, so the selection 4-5 is widened to 3-7.
        QTest::newRow("inside a mention takes it whole")
            << mention << "bold" << 4 << 5 << lines({"Mention 3-7", "Bold 3-7"});
        // No selection is needed inside a mention, while the same call in plain text, as in the
        // empty selection row, does nothing.
        QTest::newRow("a cursor inside a mention takes it whole")
            << mention << "bold" << 5 << 5 << lines({"Mention 3-7", "Bold 3-7"});
        // The end is widened from 5 to 7 and the start stays. The italic is saved in two parts
        // because the mention is a run of its own.
        QTest::newRow("into a mention takes it whole")
            << mention << "italic" << 0 << 5 << lines({"Italic 0-3", "Mention 3-7", "Italic 3-7"});
        QTest::newRow("italic") << QByteArray() << "italic" << 0 << 2 << lines({"Italic 0-2"});
        QTest::newRow("empty selection") << QByteArray() << "bold" << 2 << 2 << QStringList();
        // Refused as a whole; the selection is not cut to the text.
        QTest::newRow("out of range") << QByteArray() << "bold" << -3 << 200 << QStringList();
    }

    void toggleBoldAndItalic()
    {
        QFETCH(QByteArray, loaded);
        QFETCH(QString, which);
        QFETCH(int, cursor);
        QFETCH(int, anchor);
        QFETCH(QStringList, entities);
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("Hi @Ann and Bo"), loaded));
        if (which == QLatin1String("bold"))
            extension.toggleBold(cursor, anchor);
        else
            extension.toggleItalic(cursor, anchor);
        QCOMPARE(described(savedEntities(extension)), entities);
        QCOMPARE(document.toPlainText(), QStringLiteral("Hi @Ann and Bo"));
    }

    void toggledTextGetsItsStyleName()
    {
        QTextDocument document;
        TextDocumentExtension extension;
        extension.setTextDocument(&document);
        QVERIFY(extension.setTextWithEntities(QStringLiteral("abcd"), QByteArray()));
        // Bold covers a and b, italic then covers b and c, which leaves one letter for each of the
        // four styles.
        extension.toggleBold(0, 2);
        extension.toggleItalic(1, 3);
        QCOMPARE(extension.getFragmentAtPosition(0).charFormat().fontStyleName().toString(), QStringLiteral("Bold"));
        // The lookup takes the character before the position, so 2 means b, 3 means c and 4 means
        // d. Position 0 has none before it and gives the first fragment.
        QCOMPARE(extension.getFragmentAtPosition(2).charFormat().fontStyleName().toString(),
                 QStringLiteral("BoldItalic"));
        QCOMPARE(extension.getFragmentAtPosition(3).charFormat().fontStyleName().toString(), QStringLiteral("Italic"));
        QCOMPARE(extension.getFragmentAtPosition(4).charFormat().fontStyleName().toString(), QStringLiteral("Regular"));
        // Each toggle is its own undo step: this takes back the italic on b and c and leaves the
        // earlier bold alone.
        document.undo();
        QCOMPARE(described(savedEntities(extension)), lines({"Bold 0-2"}));
    }
};

ZORBEL_TEST(TstTextDocumentExtension)
#include "tst_text_document_extension.moc"
