/*
 * Pins down the HTML that message text and its entities turn into, and the forms a text entry
 * hands out. Table rows carry raw text, entity JSON and the exact expected HTML; the JSON goes
 * through the entity parser, and its result goes with the text through the processor. The entry
 * tests build a real entry from ghost data and read it back under different display flags, with a
 * registered repository in scope. The large text has no expected string, so properties of its
 * output are checked instead.
 */
#include "entries/message_entry.h"
#include "entries/message_processor.h"
#include "fake_message_repository.h"
#include "html_markup.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

#include <memory>

namespace message_processor_test {

using CoreApi::APIResult;

// The JSON list form around the given entity objects.
QByteArray entities(const QByteArray &list)
{
    return "{\"version\":1,\"entities\":[" + list + "]}";
}

// The text and its entity JSON each carry their own result code, both Ok here. An empty array
// gives an entry without entities. The caller owns the entry.
std::unique_ptr<MessageEntry> textEntry(const QString &text, const QByteArray &entityJson)
{
    MessageEntry::GhostDataType ghost;
    ghost.messageId = 1;
    ghost.type = MessageEntry::Text;
    ghost.text = {APIResult::Ok, text};
    ghost.textEntities = {APIResult::Ok, entityJson};
    return std::unique_ptr<MessageEntry>(MessageEntry::create(ghost));
}

} // namespace message_processor_test

using namespace message_processor_test;

// The HTML form of message text: escaped, with the entities' links, formatting and mentions, and
// nothing of the text or of the entities' data as markup; and the forms a text entry gives.
class TstMessageProcessor : public QObject
{
    Q_OBJECT

private slots:
    void processMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("entityJson");
        QTest::addColumn<QString>("html");
        QTest::newRow("no entities") << "a < b & \"c\"" << QByteArray() << "a &lt; b &amp; &quot;c&quot;";
        QTest::newRow("two lines") << "one\ntwo" << QByteArray() << "one<br>two";
        // Ranges are half-open and count UTF-16 units of the raw text: begin 3 and end 6 take
        // units 3, 4 and 5 of "Hi Ann".
        QTest::newRow("mention") << "Hi Ann"
                                 << entities(
                                        "{\"type\":\"Mention\",\"begin\":3,\"end\":6,\"mention\":{\"contactId\":42}}")
                                 << "Hi <a href=\"app://contact-details/42\">Ann</a>";
        // The piece is escaped once, by the first step.
        QTest::newRow("mention over markup")
            << "<i>&" << entities("{\"type\":\"Mention\",\"begin\":0,\"end\":4,\"mention\":{\"contactId\":42}}")
            << "<a href=\"app://contact-details/42\">&lt;i&gt;&amp;</a>";
        // Once the JSON is unescaped, the target holds plain quotes and angle brackets. They must
        // be escaped again for the attribute, or the first quote would end the href.
        QTest::newRow("text link whose target holds a quote")
            << "here"
            << entities("{\"type\":\"TextUrl\",\"begin\":0,\"end\":4,\"url\":\"https://a.example/\\\"x=\\\"<y>\"}")
            << "<a href=\"https://a.example/&quot;x=&quot;&lt;y&gt;\">here</a>";
        QTest::newRow("script link")
            << "click" << entities("{\"type\":\"TextUrl\",\"begin\":0,\"end\":5,\"url\":\"javascript:alert(1)\"}")
            << "click";
        // An InlineUrl has no url of its own; the covered text, units 4 to 19, serves as both
        // target and label.
        QTest::newRow("inline link") << "see http://a.example"
                                     << entities("{\"type\":\"InlineUrl\",\"begin\":4,\"end\":20}")
                                     << "see <a href=\"http://a.example\">http://a.example</a>";
        // The tel target keeps the plus sign and the digits and drops spaces, brackets and the
        // dash; the label stays as typed.
        QTest::newRow("e-mail and phone")
            << "a@b.example +1 (234) 567-89"
            << entities(
                   "{\"type\":\"Email\",\"begin\":0,\"end\":11},{\"type\":\"PhoneNumber\",\"begin\":12,\"end\":27}")
            << "<a href=\"mailto:a@b.example\">a@b.example</a> <a href=\"tel:+123456789\">+1 (234) 567-89</a>";
        // Offsets refer to the text before escaping. The i sits at 8 there but at 14 in the
        // escaped text, so cutting the escaped text by these offsets would mark the wrong piece.
        QTest::newRow("bold and italic")
            << "<b> and i"
            << entities("{\"type\":\"Bold\",\"begin\":0,\"end\":3},{\"type\":\"Italic\",\"begin\":8,\"end\":9}")
            << "<b>&lt;b&gt;</b> and <i>i</i>";
        QTest::newRow("malformed entities") << "a<b" << QByteArray("{\"version\":1,\"entities\":[") << "a&lt;b";
        QTest::newRow("another version")
            << "a<b" << QByteArray("{\"version\":2,\"entities\":[{\"type\":\"Bold\",\"begin\":0,\"end\":1}]}")
            << "a&lt;b";
        QTest::newRow("not a list") << "ab" << QByteArray("{\"version\":1,\"entities\":{\"type\":\"Bold\"}}") << "ab";
        // A bad range drops its entity and is not clamped; clamping end 10 to 3 would have given
        // bold around "bc".
        QTest::newRow("range past the text")
            << "abc" << entities("{\"type\":\"Bold\",\"begin\":1,\"end\":10}") << "abc";
        QTest::newRow("reversed range") << "abcdef" << entities("{\"type\":\"Bold\",\"begin\":4,\"end\":1}")
                                        << "abcdef";
        QTest::newRow("negative start") << "abcdef" << entities("{\"type\":\"Bold\",\"begin\":-2,\"end\":2}")
                                        << "abcdef";
        // Italic starts at 2, inside Bold's 0 to 3, so the later entity is dropped. Rendering both
        // would cross their tags.
        QTest::newRow("overlapping ranges")
            << "abcdef"
            << entities("{\"type\":\"Bold\",\"begin\":0,\"end\":3},{\"type\":\"Italic\",\"begin\":2,\"end\":5}")
            << "<b>abc</b>def";
        // A contact id must be above zero for a link; 0, a negative id and a missing one leave the
        // covered text plain.
        QTest::newRow("mention of id 0")
            << "@x" << entities("{\"type\":\"Mention\",\"begin\":0,\"end\":2,\"mention\":{\"contactId\":0}}") << "@x";
        QTest::newRow("mention of a negative id")
            << "@x" << entities("{\"type\":\"Mention\",\"begin\":0,\"end\":2,\"mention\":{\"contactId\":-7}}") << "@x";
        QTest::newRow("mention without an id")
            << "@x" << entities("{\"type\":\"Mention\",\"begin\":0,\"end\":2}") << "@x";
        QTest::newRow("unknown kind")
            << "<x>" << entities("{\"type\":\"Spoiler\",\"begin\":0,\"end\":3,\"url\":\"https://a.example\"}")
            << "&lt;x&gt;";
        // The text is four units: a, the two surrogates and z. End 2 falls between the surrogates,
        // so the closing tag splits them, and the expected string spells out both halves as single
        // QChars.
        QTest::newRow("a range through a surrogate pair")
            << QString::fromUtf8("a\xF0\x9F\x98\x80z") << entities("{\"type\":\"Bold\",\"begin\":0,\"end\":2}")
            << QStringLiteral("<b>a") + QChar(0xD83D) + QStringLiteral("</b>") + QChar(0xDE00) + QStringLiteral("z");
    }

    void processMessage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, entityJson);
        QFETCH(QString, html);
        const QString made = MessageProcessor().processMessage(text, TextEntity::listFromJson(entityJson));
        QCOMPARE(made, html);
        QVERIFY(holdsOnlyRenderedMarkup(made));
    }

    // Without the Html flag a newline turns into one space, whether or not SingleLine is set; with
    // Html it becomes a br tag, even combined with SingleLine.
    void textEntryForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("htmlSingleLine");
        QTest::newRow("less-than sign") << "1 < 2"
                                        << "1 &lt; 2"
                                        << "1 < 2"
                                        << "1 &lt; 2";
        QTest::newRow("two lines") << "one\ntwo"
                                   << "one<br>two"
                                   << "one two"
                                   << "one<br>two";
        // The newline alone is replaced. The carriage return before it stays in both the HTML and
        // the plain forms.
        QTest::newRow("windows line end") << "one\r\ntwo"
                                          << "one\r<br>two"
                                          << "one\r two"
                                          << "one\r<br>two";
    }

    void textEntryForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QFETCH(QString, htmlSingleLine);
        RegisteredMessageRepository repository;
        const auto entry = textEntry(text, QByteArray());
        QCOMPARE(entry->displayText(MessageEntry::Html), html);
        QCOMPARE(entry->displayText({}), plain);
        QCOMPARE(entry->displayText(MessageEntry::SingleLine), plain);
        QCOMPARE(entry->displayText(MessageEntry::Html | MessageEntry::SingleLine), htmlSingleLine);
        QCOMPARE(entry->getContent().value(QStringLiteral("textOriginal")).toString(), text);
    }

    // A megabyte of mixed line ends, markup and lone surrogates under entities of every kind.
    void aLargeHostileText()
    {
        // The chunk is 22 units long, and both surrogates stay unpaired: a newline follows the
        // high one and a bracket precedes the low one.
        QString chunk = QStringLiteral("<a href=\"x\">\r\n&\r");
        chunk += QChar(0xD800);
        chunk += QStringLiteral("\n\"'>");
        chunk += QChar(0xDFFF);
        QString text;
        while (text.size() < 1024 * 1024)
            text += chunk;
        QByteArray list;
        const QByteArray kinds[] = {"Bold", "Italic", "TextUrl", "InlineUrl", "Email", "PhoneNumber", "Mention"};
        // Starts are 500 apart and ranges 40 long, so none overlap, and the last ends at 999540,
        // inside the text. That lets all 2000 survive the range checks. Contact id 0 falls on a
        // Bold, so the mentions have positive ids.
        for (int i = 0; i < 2000; ++i) {
            const int begin = i * 500;
            list += (i ? "," : "") + QByteArray("{\"type\":\"") + kinds[i % 7]
                + "\",\"begin\":" + QByteArray::number(begin) + ",\"end\":" + QByteArray::number(begin + 40)
                + ",\"url\":\"https://a.example/\\\"><b>\",\"mention\":{\"contactId\":" + QByteArray::number(i) + "}}";
        }
        RegisteredMessageRepository repository;
        const auto entry = textEntry(text, entities(list));
        QCOMPARE(entry->textEntities().size(), 2000);
        const QString html = entry->displayText(MessageEntry::Html);
        QVERIFY(holdsOnlyRenderedMarkup(html));
        // Guards against an empty success: escaped text without a single link would also hold only
        // rendered markup.
        QVERIFY(html.count(QStringLiteral("<a href=\"app://contact-details/")) > 0);
        const QString plain = entry->displayText({});
        QCOMPARE(plain.size(), MessageEntry::kTextPreviewLength);
        QVERIFY(!plain.contains(QLatin1Char('\n')));
    }
};

ZORBEL_TEST(TstMessageProcessor)
#include "tst_message_processor.moc"
