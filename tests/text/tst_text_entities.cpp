/*
 * Tests text entities, which are typed ranges over a text counted in UTF-16 units with the end
 * excluded. The first class covers their JSON form, including slicing and the exchange of mentions
 * between contact ids and hashes. The second covers finding links, emails and phone numbers in
 * plain text, and the third turns text plus entities into HTML. Most expectations are compared
 * through describe(), so a failure shows types and ranges as readable lines.
 */
#include "core/utils/text/text_entity.h"
#include "core/utils/text/text_entity_utils.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// The test tables hold lists of entities in their columns, and QTest needs a metatype for a
// column's type; declaring the element type also covers QList<TextEntity>.
Q_DECLARE_METATYPE(TextEntity)

namespace {

// Readable failure output: one "Kind begin-end" line per entity.
QStringList describe(const QList<TextEntity> &entities)
{
    // rawType() is printed rather than the enum value, so an unrecognised type still shows its own
    // name, and an entity without a type shows as a line starting with a space.
    QStringList lines;
    for (const TextEntity &entity : entities)
        lines.append(
            QStringLiteral("%1 %2-%3").arg(QString::fromLatin1(entity.rawType())).arg(entity.begin).arg(entity.end));
    return lines;
}

// Reads the array with Qt's JSON classes alone, so a test can look at members as they were
// written, without TextEntity's own reader in between. Unparsable input ends up as an empty array.
QJsonArray entitiesOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("entities")).toArray();
}

// Builds the input for the slicing and mention tests through the real writer, so an empty list
// gives a bare {} here too.
QByteArray documentOf(const QList<TextEntity> &entities)
{
    return TextEntity::listToJson(entities, TextEntity::Compact);
}

// Each processor gets the output of the one before it, so the order matters. Escaping comes first
// because it works on raw text; run later, it would also escape the tags that the link and format
// processors have added.
const QList<TextEntityUtils::ProcessorFunction> kHtmlProcessors {
    TextEntityUtils::HtmlEscapeFunction,
    TextEntityUtils::HtmlUrlProcessingFunction,
    TextEntityUtils::HtmlEmailPhoneProcessingFunction,
    TextEntityUtils::HtmlCharacterFormatProcessingFunction,
};

} // namespace

// Covers reading, writing, ordering and slicing of entity documents, and both directions of
// mention translation: contact ids become hashes on the way out, and hashes become ids, with the
// current name put in the text, on the way in.
class TstTextEntity : public QObject
{
    Q_OBJECT

private slots:
    // The last two rows are well-formed JSON with a usable entity in them; they read as empty
    // because the version is not 1.
    void emptyDocumentsReadAsEmptyList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("empty bytes") << QByteArray();
        QTest::newRow("unparsable") << QByteArray("{\"version\":1,");
        QTest::newRow("version 2") << QByteArray(R"({"version":2,"entities":[{"type":"Bold","begin":0,"end":2}]})");
        QTest::newRow("no version") << QByteArray(R"({"entities":[{"type":"Bold","begin":0,"end":2}]})");
    }

    // Every function must cope with such a document by returning nothing and changing nothing. The
    // callbacks hand out usable values, so a translation made by mistake would show up in the
    // bytes or the text.
    void emptyDocumentsReadAsEmptyList()
    {
        QFETCH(QByteArray, json);
        QVERIFY(TextEntity::listFromJson(json).isEmpty());
        // The functions write through a pointer. QByteArray detaches on write, so json keeps the
        // original bytes for the comparison below.
        QByteArray translated = json;
        QString text = QStringLiteral("text");
        QVERIFY(TextEntity::replaceMentionedContactIdsToHashes(&translated, [](qint64) {
                    return QByteArray("h");
                }).isEmpty());
        QVERIFY(TextEntity::processMentionedContacts(&translated, &text, [](const QByteArray &) {
                    return qMakePair(qint64(1), QStringLiteral("name"));
                }).isEmpty());
        QCOMPARE(translated, json);
        QCOMPARE(text, QStringLiteral("text"));
        QVERIFY(TextEntity::slice(json, 0, 4).isEmpty());
    }

    // An empty list is written without version or entities members, and the indented format adds
    // no line breaks, although QJsonDocument would put some into an empty object.
    void emptyListWritesEmptyObject()
    {
        QCOMPARE(TextEntity::listToJson({}, TextEntity::Compact), QByteArray("{}"));
        QCOMPARE(TextEntity::listToJson({}, TextEntity::Indented), QByteArray("{}"));
    }

    void writingAndReadingPreservesEveryMember()
    {
        // The custom entity carries a "type" key among its own data as well. The rawType() check
        // further down expects "Spoiler", so the type argument has to win over "replaced".
        const QList<TextEntity> entities {
            TextEntity::createTextUrl(0, 4, QStringLiteral("https://example.com/a\"b")),
            TextEntity::createContactMention(5, 9, 42),
            TextEntity(TextEntity::Strike, 9, 12),
            TextEntity::createCustomEntity("Spoiler", 12, 20,
                                           {{QStringLiteral("type"), QStringLiteral("replaced")},
                                            {QStringLiteral("colour"), QStringLiteral("red")}}),
        };
        // The format may change only the white space, so both have to read back as the same list.
        for (const auto format : {TextEntity::Compact, TextEntity::Indented}) {
            const QList<TextEntity> read = TextEntity::listFromJson(TextEntity::listToJson(entities, format));
            QCOMPARE(read, entities);
        }
        const QList<TextEntity> read = TextEntity::listFromJson(documentOf(entities));
        QCOMPARE(read.at(0).url(), QStringLiteral("https://example.com/a\"b"));
        QCOMPARE(read.at(1).mentionedContactId(), qint64(42));
        // A type name the enum lacks reads as Unknown, but the name and the extra data are kept,
        // so such an entity survives being read and written again.
        QCOMPARE(read.at(3).type, TextEntity::Unknown);
        QCOMPARE(read.at(3).rawType(), QByteArray("Spoiler"));
        QCOMPARE(read.at(3).data.value(QStringLiteral("colour")).toString(), QStringLiteral("red"));
        QVERIFY(!documentOf(entities).contains('\n'));
    }

    // Case matters when a name is mapped to the enum: "mention" stays Unknown. The mention
    // translation in the tests below nevertheless handles entities with that lower-case name, so
    // the two checks must not be merged.
    void typeNamesAreMatchedExactly()
    {
        const QList<TextEntity> read = TextEntity::listFromJson(
            R"({"version":1,"entities":[{"type":"mention","begin":0,"end":3},{"type":"Bold","begin":3,"end":4},)"
            R"({"begin":4,"end":5},"not an object"]})");
        // The reader gives one entity for each array element. A missing type leaves the name
        // empty, and an element that is not an object becomes an empty entity at 0-0 instead of
        // being skipped.
        QCOMPARE(describe(read),
                 (QStringList {QStringLiteral("mention 0-3"), QStringLiteral("Bold 3-4"), QStringLiteral(" 4-5"),
                               QStringLiteral(" 0-0")}));
        QCOMPARE(read.at(0).type, TextEntity::Unknown);
        QCOMPARE(read.at(1).type, TextEntity::Bold);
        QCOMPARE(read.at(2).type, TextEntity::Unknown);
    }

    // The begin decides first, then the end, then the type: Bold 2-3 comes before Bold 2-5, and
    // Italic 2-5 comes after Bold 2-5 by type alone.
    void sortOrdersByBeginEndAndType()
    {
        QList<TextEntity> entities {TextEntity(TextEntity::Italic, 2, 5), TextEntity(TextEntity::Bold, 2, 5),
                                    TextEntity(TextEntity::Bold, 2, 3), TextEntity(TextEntity::Bold, 0, 9)};
        TextEntity::sort(&entities);
        QCOMPARE(describe(entities),
                 (QStringList {QStringLiteral("Bold 0-9"), QStringLiteral("Bold 2-3"), QStringLiteral("Bold 2-5"),
                               QStringLiteral("Italic 2-5")}));
    }

    void slice_data()
    {
        QTest::addColumn<QList<TextEntity>>("entities");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("expected");
        // The stretch covers units 3 to 8, and what overlaps it is cut and moved back by 3. Bold
        // 0-4 keeps 3-4 and becomes 0-1, Italic 4-6 becomes 1-3, and Strike 7-12 is cut to 7-8 and
        // becomes 4-5. Underline 1-3 ends where the stretch starts and is dropped.
        QTest::newRow("stretch 3,5") << QList<TextEntity> {TextEntity(TextEntity::Bold, 0, 4),
                                                           TextEntity(TextEntity::Italic, 4, 6),
                                                           TextEntity(TextEntity::Strike, 7, 12),
                                                           TextEntity(TextEntity::Underline, 1, 3)}
                                     << 3 << 5
                                     << QStringList {QStringLiteral("Bold 0-1"), QStringLiteral("Italic 1-3"),
                                                     QStringLiteral("Strike 4-5")};
        // The end is exclusive, so an entity that begins at unit 5 shares nothing with the stretch
        // 0 to 5.
        QTest::newRow("starts at stretch end")
            << QList<TextEntity> {TextEntity(TextEntity::Bold, 5, 7)} << 0 << 5 << QStringList {};
        QTest::newRow("whole text") << QList<TextEntity> {TextEntity(TextEntity::Bold, 0, 7)} << 0 << 7
                                    << QStringList {QStringLiteral("Bold 0-7")};
        // An empty entity is dropped even though it lies well inside the stretch.
        QTest::newRow("empty entity inside")
            << QList<TextEntity> {TextEntity(TextEntity::Bold, 2, 2)} << 0 << 7 << QStringList {};
    }

    void slice()
    {
        QFETCH(QList<TextEntity>, entities);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QStringList, expected);
        const QByteArray sliced = TextEntity::slice(documentOf(entities), start, length);
        QCOMPARE(describe(TextEntity::listFromJson(sliced)), expected);
        // The array must remain even when no entity is left in it, unlike listToJson(), which
        // writes a bare {} for an empty list.
        QVERIFY(QJsonDocument::fromJson(sliced).object().value(QStringLiteral("entities")).isArray());
    }

    // Only the ranges change: with start 1, the link at 2-6 moves to 1-5 and keeps its url, and
    // the unrelated "extra" member of the document stays.
    void sliceKeepsOtherMembers()
    {
        const QByteArray sliced = TextEntity::slice(
            R"({"version":1,"extra":true,"entities":[{"type":"TextUrl","url":"https://a.io","begin":2,"end":6}]})", 1,
            10);
        const QJsonObject document = QJsonDocument::fromJson(sliced).object();
        QCOMPARE(document.value(QStringLiteral("extra")).toBool(), true);
        const QList<TextEntity> read = TextEntity::listFromJson(sliced);
        QCOMPARE(read, (QList<TextEntity> {TextEntity::createTextUrl(1, 5, QStringLiteral("https://a.io"))}));
    }

    void mentionsGoOutAsHashes()
    {
        // Four entities go in and three come out: the mention with contact id 0 is dropped, the
        // Bold one passes through, and the lower-case "mention" is translated like the other.
        QByteArray json = documentOf(
            {TextEntity::createContactMention(0, 3, 7), TextEntity(TextEntity::Bold, 3, 5),
             TextEntity::createContactMention(5, 8, 0),
             TextEntity::createCustomEntity(
                 "mention", 8, 10, {{QStringLiteral("mention"), QJsonObject {{QStringLiteral("contactId"), 9}}}})});
        // The callback returns raw bytes, which are stored as lower-case hex. For id 7 they are
        // the digit '7', which is 0x37, then 0xAB and 0xCD, giving "37abcd".
        const QList<qint64> ids = TextEntity::replaceMentionedContactIdsToHashes(
            &json, [](qint64 id) { return QByteArray::number(id) + QByteArray("\xAB\xCD", 2); });
        QCOMPARE(ids, (QList<qint64> {7, 9}));
        const QJsonArray array = entitiesOf(json);
        QCOMPARE(array.size(), 3);
        const QJsonObject first = array.at(0).toObject().value(QStringLiteral("mention")).toObject();
        QCOMPARE(first.value(QStringLiteral("contactHash")).toString(), QStringLiteral("37abcd"));
        QVERIFY(!first.contains(QStringLiteral("contactId")));
        QCOMPARE(array.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("Bold"));
        QCOMPARE(array.at(2).toObject().value(QStringLiteral("begin")).toInt(), 8);
    }

    // A new name changes the text's length, so later entities have to move with it. "@Al" becomes
    // "@Alice", 3 units longer, which takes Bold from 4-8 to 7-11 and Italic from 13-15 to 16-18.
    void receivedMentionsTakeCurrentNames()
    {
        const QByteArray wire = R"({"version":1,"entities":[)"
                                R"({"type":"Mention","begin":0,"end":3,"mention":{"contactHash":"AB01"}},)"
                                R"({"type":"Bold","begin":4,"end":8},)"
                                R"({"type":"Mention","begin":9,"end":12,"mention":{"contactHash":"ff"}},)"
                                R"({"type":"Italic","begin":13,"end":15}]})";
        QByteArray json = wire;
        QString text = QStringLiteral("@Al bold @Xy it");
        QList<QByteArray> asked;
        // The callback answers for one hash only. Id 0 stands for an unknown contact: that mention
        // is dropped from the document, while "@Xy" stays in the text as it was received.
        const QList<qint64> ids = TextEntity::processMentionedContacts(&json, &text, [&](const QByteArray &hash) {
            asked.append(hash);
            if (hash == QByteArray("\xAB\x01", 2))
                return qMakePair(qint64(3), QStringLiteral("Alice"));
            return qMakePair(qint64(0), QString());
        });
        // The callback gets decoded bytes, not hex text, and the hex is accepted in upper and
        // lower case.
        QCOMPARE(asked, (QList<QByteArray> {QByteArray("\xAB\x01", 2), QByteArray("\xFF")}));
        QCOMPARE(ids, QList<qint64> {3});
        QCOMPARE(text, QStringLiteral("@Alice bold @Xy it"));
        const QList<TextEntity> read = TextEntity::listFromJson(json);
        QCOMPARE(
            describe(read),
            (QStringList {QStringLiteral("Mention 0-6"), QStringLiteral("Bold 7-11"), QStringLiteral("Italic 16-18")}));
        QCOMPARE(read.at(0).mentionedContactId(), qint64(3));
        // The hash is replaced by the contact id, not kept beside it.
        QVERIFY(!read.at(0).data.value(QStringLiteral("mention")).toObject().contains(QStringLiteral("contactHash")));
    }

    // The contact is known in both rounds, so its id is returned and the mention stays. With an
    // empty name there is nothing to put in, and with "Al" the replacement equals what is there;
    // either way no range may move.
    void receivedMentionWithEmptyOrSameNameKeepsText()
    {
        for (const QString &name : {QString(), QStringLiteral("Al")}) {
            QByteArray json = R"({"version":1,"entities":[{"type":"mention","begin":1,"end":4,)"
                              R"("mention":{"contactHash":"01"}},{"type":"Bold","begin":5,"end":7}]})";
            QString text = QStringLiteral(" @Al xy");
            const QList<qint64> ids = TextEntity::processMentionedContacts(
                &json, &text, [&](const QByteArray &) { return qMakePair(qint64(5), name); });
            QCOMPARE(ids, QList<qint64> {5});
            QCOMPARE(text, QStringLiteral(" @Al xy"));
            QCOMPARE(describe(TextEntity::listFromJson(json)),
                     (QStringList {QStringLiteral("mention 1-4"), QStringLiteral("Bold 5-7")}));
        }
    }

    // The text these ranges are held against, "ab @Xy cd", has 9 units, so ends of 40 and 11 lie
    // past it. The 4-4 mention does fit the text, but it is empty and leaves no room for the
    // leading at sign.
    void receivedRangesAreChecked_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::newRow("mention past text")
            << QStringLiteral(R"({"type":"Mention","begin":5,"end":40,"mention":{"contactHash":"01"}})");
        QTest::newRow("mention reversed")
            << QStringLiteral(R"({"type":"Mention","begin":6,"end":5,"mention":{"contactHash":"01"}})");
        QTest::newRow("mention negative")
            << QStringLiteral(R"({"type":"Mention","begin":-3,"end":2,"mention":{"contactHash":"01"}})");
        QTest::newRow("mention without lead")
            << QStringLiteral(R"({"type":"Mention","begin":4,"end":4,"mention":{"contactHash":"01"}})");
        QTest::newRow("bold past text") << QStringLiteral(R"({"type":"Bold","begin":2,"end":11})");
        QTest::newRow("bold reversed") << QStringLiteral(R"({"type":"Bold","begin":3,"end":1})");
    }

    // The callback knows every hash, so an empty id list shows that the range itself ruled the
    // mention out. The Italic entity after it must survive unmoved, since a dropped entity changes
    // no text.
    void receivedRangesAreChecked()
    {
        QFETCH(QString, entity);
        QByteArray json = (QStringLiteral(R"({"version":1,"entities":[)") + entity
                           + QStringLiteral(R"(,{"type":"Italic","begin":0,"end":2}]})"))
                              .toUtf8();
        QString text = QStringLiteral("ab @Xy cd");
        // This also requires the warning: QTest fails the test when an expected message does not
        // arrive.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Dropping received entity with range")));
        const QList<qint64> ids = TextEntity::processMentionedContacts(
            &json, &text, [](const QByteArray &) { return qMakePair(qint64(8), QStringLiteral("Somebody")); });
        QVERIFY(ids.isEmpty());
        QCOMPARE(text, QStringLiteral("ab @Xy cd"));
        QCOMPARE(describe(TextEntity::listFromJson(json)), QStringList {QStringLiteral("Italic 0-2")});
    }

    // Bold 0-9 fits the 9 units received, so it passes the first check. Replacing "@Xavie" with
    // "@X" then shortens the text to 5 units, and the Bold range, which starts before the mention
    // and is not adjusted, reaches past the end. This can be noticed only after the replacement,
    // hence the separate warning.
    void enclosingEntityThatNoLongerFitsIsDropped()
    {
        QByteArray json = R"({"version":1,"entities":[{"type":"Bold","begin":0,"end":9},)"
                          R"({"type":"Mention","begin":3,"end":9,"mention":{"contactHash":"01"}}]})";
        QString text = QStringLiteral("hi @Xavie");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Dropping received entity that no longer fits")));
        TextEntity::processMentionedContacts(
            &json, &text, [](const QByteArray &) { return qMakePair(qint64(2), QStringLiteral("X")); });
        QCOMPARE(text, QStringLiteral("hi @X"));
        QCOMPARE(describe(TextEntity::listFromJson(json)), QStringList {QStringLiteral("Mention 3-5")});
    }

    // A range fits when 0 <= begin <= end <= length. Both limits are inclusive, so an empty entity
    // at the very end, 4-4 in a text of 4 units, still fits.
    void fitsText()
    {
        QVERIFY(TextEntity(TextEntity::Bold, 0, 4).fitsText(4));
        QVERIFY(TextEntity(TextEntity::Bold, 4, 4).fitsText(4));
        QVERIFY(!TextEntity(TextEntity::Bold, 0, 5).fitsText(4));
        QVERIFY(!TextEntity(TextEntity::Bold, 3, 2).fitsText(4));
        QVERIFY(!TextEntity(TextEntity::Bold, -1, 2).fitsText(4));
    }
};

// Covers the search for links, emails and phone numbers, first in bare text and then around
// entities that the caller already has.
class TstTextEntityDetection : public QObject
{
    Q_OBJECT

private slots:
    void detect_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const auto none = QStringList {};
        QTest::newRow("too short") << QStringLiteral("+1234") << none;
        // A full stop that ends the sentence is not part of the link: the 19 units from 4 to 23
        // stop before it.
        QTest::newRow("full stop") << QStringLiteral("see https://example.com.")
                                   << QStringList {QStringLiteral("InlineUrl 4-23")};
        QTest::newRow("start of text") << QStringLiteral("HTTP://Example.com/a?b=1&c=2#top")
                                       << QStringList {QStringLiteral("InlineUrl 0-32")};
        // A scheme counts only where a word starts, so a letter, digit or underscore directly
        // before it prevents the match; an opening parenthesis, as in the row after these, does
        // not.
        QTest::newRow("preceded by letter") << QStringLiteral("xhttps://example.com") << none;
        QTest::newRow("preceded by digit") << QStringLiteral("1https://example.com") << none;
        QTest::newRow("preceded by underscore") << QStringLiteral("_https://example.com") << none;
        QTest::newRow("inside parentheses")
            << QStringLiteral("(https://example.com)") << QStringList {QStringLiteral("InlineUrl 1-20")};
        QTest::newRow("balanced path") << QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)")
                                       << QStringList {QStringLiteral("InlineUrl 0-39")};
        // A closing parenthesis belongs to the link only if its partner was opened inside the
        // link. Here the one after "bar" is taken and the last one, at unit 44, is left out.
        QTest::newRow("balanced path in parentheses") << QStringLiteral("(see https://en.wikipedia.org/wiki/Foo_(bar))")
                                                      << QStringList {QStringLiteral("InlineUrl 5-44")};
        QTest::newRow("own scheme") << QStringLiteral("open zorbel://chat/12 now")
                                    << QStringList {QStringLiteral("InlineUrl 5-21")};
        // With the tel: scheme in front, the number is reported as a link and not as a
        // PhoneNumber.
        QTest::newRow("tel link any case")
            << QStringLiteral("TeL:+123456789") << QStringList {QStringLiteral("InlineUrl 0-14")};
        QTest::newRow("bare number") << QStringLiteral("call +123456789 now")
                                     << QStringList {QStringLiteral("PhoneNumber 5-15")};
        QTest::newRow("grouped number") << QStringLiteral("+7 (495) 123-45-67")
                                        << QStringList {QStringLiteral("PhoneNumber 0-18")};
        // The number of digits alone does not decide: three digits parted by hyphens are accepted,
        // while the seven unbroken digits in the next row are not.
        QTest::newRow("shortest number") << QStringLiteral("at +1-2-3 go")
                                         << QStringList {QStringLiteral("PhoneNumber 3-9")};
        QTest::newRow("seven digits") << QStringLiteral("call +1234567 now") << none;
        QTest::newRow("no plus") << QStringLiteral("call 123456789012 now") << none;
        QTest::newRow("number glued to letters") << QStringLiteral("id+123456789x") << none;
        QTest::newRow("email") << QStringLiteral("write to john.doe@example.org!")
                               << QStringList {QStringLiteral("Email 9-29")};
        // Mail systems take at most 64 units before the at sign; longer runs are not searched through.
        QTest::newRow("local part of 64 units") << QString(64, QLatin1Char('a')) + QStringLiteral("@example.org")
                                                << QStringList {QStringLiteral("Email 0-76")};
        QTest::newRow("local part of 65 units")
            << QString(65, QLatin1Char('a')) + QStringLiteral("@example.org") << none;
        // The limit of 64 units applies to bare addresses only; after mailto: a user part of 255
        // is still taken. The end is 7 + 255 + 5 = 267.
        QTest::newRow("link user part of 255 units") << QStringLiteral("mailto:") + QString(255, QLatin1Char('a'))
                + QStringLiteral("@x.io") << QStringList {QStringLiteral("InlineUrl 0-267")};
        // The address inside the link must not be reported a second time as an Email.
        QTest::newRow("mailto is one link")
            << QStringLiteral("mailto:john@example.org") << QStringList {QStringLiteral("InlineUrl 0-23")};
        QTest::newRow("several kinds") << QStringLiteral("a@b.cd, https://x.io and +123456789")
                                       << QStringList {QStringLiteral("Email 0-6"), QStringLiteral("InlineUrl 8-20"),
                                                       QStringLiteral("PhoneNumber 25-35")};
    }

    void detect()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(TextEntityUtils::detectEntities(text, {})), expected);
    }

    void unpairedSurrogateHidesNothingAroundIt()
    {
        // Received text may carry a lone half of a surrogate pair; the units around it are searched
        // as usual and every position still counts the original units.
        const QString text = QStringLiteral("write to a@b.cd ") + QChar(0xD800) + QStringLiteral(" and https://x.io");
        // The text before the lone surrogate has 16 units, the surrogate is one more and " and "
        // adds 5, so the link starts at 22. Dropping the surrogate before the search would shift
        // it to 21.
        QCOMPARE(describe(TextEntityUtils::detectEntities(text, {})),
                 (QStringList {QStringLiteral("Email 9-15"), QStringLiteral("InlineUrl 22-34")}));
    }

    // Only the stretches between given entities are searched. This Bold covers all 19 units, so
    // the link inside it is not reported and the given list comes back unchanged.
    void givenEntitiesAreNotSearched()
    {
        const QString text = QStringLiteral("go https://a.io now");
        const QList<TextEntity> given {TextEntity(TextEntity::Bold, 0, 19)};
        QCOMPARE(TextEntityUtils::detectEntities(text, given), given);
    }

    // After sorting, Italic 0-10 comes before Bold 2-5, and the search goes on from the end of the
    // last one, unit 5, although Italic reaches further. That is why the link at 5-17 is found;
    // going on from the furthest end, 10, would cut off its scheme.
    void cursorFollowsEachEntityEnd()
    {
        const QString text = QStringLiteral("1234 http://ab.cd");
        const QList<TextEntity> result = TextEntityUtils::detectEntities(
            text, {TextEntity(TextEntity::Bold, 2, 5), TextEntity(TextEntity::Italic, 0, 10)});
        QCOMPARE(describe(result),
                 (QStringList {QStringLiteral("Italic 0-10"), QStringLiteral("Bold 2-5"),
                               QStringLiteral("InlineUrl 5-17")}));
    }

    // The misfitting entity stays in the result but does not move the search position. If it did,
    // the search would go on from unit 400 and miss the link.
    void rangesThatDoNotFitAreIgnored()
    {
        const QString text = QStringLiteral("go https://a.io");
        const TextEntity wrong(TextEntity::Bold, 2, 400);
        QCOMPARE(describe(TextEntityUtils::detectEntities(text, {wrong})),
                 (QStringList {QStringLiteral("Bold 2-400"), QStringLiteral("InlineUrl 3-15")}));
    }
};

// Covers processText(), which cuts the text into entity pieces and the gaps between them, passes
// each piece through the processors and joins the results.
class TstTextEntityHtml : public QObject
{
    Q_OBJECT

private slots:
    // The brackets show the order, as the second processor wraps what the first returned. The
    // number is the type of the entity passed along: 6 for Bold, and 0 for a gap, which has no
    // entity of its own. Without entities the whole text is a single piece.
    void processorsApplyInOrderToWholeText()
    {
        const QList<TextEntityUtils::ProcessorFunction> processors {
            [](const QString &piece, const TextEntity &) -> QString {
                return QLatin1Char('[') + piece + QLatin1Char(']');
            },
            [](const QString &piece, const TextEntity &entity) -> QString {
                return QLatin1Char('{') + piece + QString::number(entity.type) + QLatin1Char('}');
            },
        };
        QCOMPARE(TextEntityUtils::processText(QStringLiteral("ab"), {}, processors), QStringLiteral("{[ab]0}"));
        QCOMPARE(TextEntityUtils::processText(QStringLiteral("abcd"), {TextEntity(TextEntity::Bold, 1, 2)}, processors),
                 QStringLiteral("{[a]0}{[b]6}{[cd]0}"));
        QCOMPARE(TextEntityUtils::processText(QStringLiteral("ab"), {}, {}), QStringLiteral("ab"));
    }

    void html_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextEntity>>("entities");
        QTest::addColumn<QString>("html");
        QTest::newRow("escaping") << QStringLiteral("a<b>&\n\"c\"") << QList<TextEntity> {}
                                  << QStringLiteral("a&lt;b&gt;&amp;<br>&quot;c&quot;");
        // The url is escaped as well as the visible text. A bare quote in it would end the href
        // attribute early.
        QTest::newRow("text url escaped")
            << QStringLiteral("x<\"y\"> z")
            << QList<TextEntity> {TextEntity::createTextUrl(0, 6, QStringLiteral("https://e.com/?q=\"a\"&b<c>"))}
            << QStringLiteral("<a href=\"https://e.com/?q=&quot;a&quot;&amp;b&lt;c&gt;\">x&lt;&quot;y&quot;&gt;</a> z");
        // The scheme is matched without regard to case but written to the href as it was given.
        QTest::newRow("text url upper case")
            << QStringLiteral("go")
            << QList<TextEntity> {TextEntity::createTextUrl(0, 2, QStringLiteral("HTTPS://e.com"))}
            << QStringLiteral("<a href=\"HTTPS://e.com\">go</a>");
        QTest::newRow("text url own scheme")
            << QStringLiteral("me")
            << QList<TextEntity> {TextEntity::createTextUrl(0, 2, QStringLiteral("zorbel:contact/1"))}
            << QStringLiteral("<a href=\"zorbel:contact/1\">me</a>");
        QTest::newRow("text url mailto") << QStringLiteral(
            "me") << QList<TextEntity> {TextEntity::createTextUrl(0, 2, QStringLiteral("mailto:a@b.c"))}
                                         << QStringLiteral("<a href=\"mailto:a@b.c\">me</a>");
        // A url whose scheme is not accepted produces no link at all. The visible text is still
        // written, escaped like any other text.
        QTest::newRow("text url script") << QStringLiteral(
            "<click>") << QList<TextEntity> {TextEntity::createTextUrl(0, 7, QStringLiteral("JavaScript:alert(\"x\")"))}
                                         << QStringLiteral("&lt;click&gt;");
        QTest::newRow("text url leading space")
            << QStringLiteral("click")
            << QList<TextEntity> {TextEntity::createTextUrl(0, 5, QStringLiteral(" javascript:alert(1)"))}
            << QStringLiteral("click");
        QTest::newRow("text url file") << QStringLiteral(
            "doc") << QList<TextEntity> {TextEntity::createTextUrl(0, 3, QStringLiteral("file:///etc/passwd"))}
                                       << QStringLiteral("doc");
        // A colon alone does not make a scheme: in "/a:b" a slash comes before it, so no link is
        // made.
        QTest::newRow("text url without scheme")
            << QStringLiteral("doc") << QList<TextEntity> {TextEntity::createTextUrl(0, 3, QStringLiteral("/a:b"))}
            << QStringLiteral("doc");
        QTest::newRow("inline url") << QStringLiteral("see https://a.io/?x=1&y=2")
                                    << QList<TextEntity> {TextEntity(TextEntity::InlineUrl, 4, 25)}
                                    << QStringLiteral(
                                           "see <a href=\"https://a.io/?x=1&amp;y=2\">https://a.io/?x=1&amp;y=2</a>");
        // Being marked as InlineUrl is not enough; the scheme is checked again when rendering, and
        // ftp stays plain text.
        QTest::newRow("inline ftp") << QStringLiteral("ftp://host.io/f")
                                    << QList<TextEntity> {TextEntity(TextEntity::InlineUrl, 0, 15)}
                                    << QStringLiteral("ftp://host.io/f");
        QTest::newRow("inline tel") << QStringLiteral("Tel:+123456789")
                                    << QList<TextEntity> {TextEntity(TextEntity::InlineUrl, 0, 14)}
                                    << QStringLiteral("<a href=\"Tel:+123456789\">Tel:+123456789</a>");
        QTest::newRow("email") << QStringLiteral("to a@b.io") << QList<TextEntity> {TextEntity(TextEntity::Email, 3, 9)}
                               << QStringLiteral("to <a href=\"mailto:a@b.io\">a@b.io</a>");
        // The href keeps only the plus sign and the digits, while the visible number keeps its
        // spaces, parentheses and hyphens.
        QTest::newRow("phone") << QStringLiteral("+7 (495) 123-45-67")
                               << QList<TextEntity> {TextEntity(TextEntity::PhoneNumber, 0, 18)}
                               << QStringLiteral("<a href=\"tel:+74951234567\">+7 (495) 123-45-67</a>");
        // Only Bold and Italic get tags from these processors; Underline and Strike come out as
        // plain text.
        QTest::newRow("formats") << QStringLiteral("b i u s")
                                 << QList<TextEntity> {TextEntity(TextEntity::Bold, 0, 1),
                                                       TextEntity(TextEntity::Italic, 2, 3),
                                                       TextEntity(TextEntity::Underline, 4, 5),
                                                       TextEntity(TextEntity::Strike, 6, 7)}
                                 << QStringLiteral("<b>b</b> <i>i</i> u s");
        // Italic 2-4 starts before Bold ends at 5, so it is skipped. Rendering it too would write
        // the letters "ll" twice.
        QTest::newRow("overlapping keeps first")
            << QStringLiteral("hello")
            << QList<TextEntity> {TextEntity(TextEntity::Bold, 0, 5), TextEntity(TextEntity::Italic, 2, 4)}
            << QStringLiteral("<b>hello</b>");
        // The range that does not fit is ignored as a whole rather than cut to the text's end, so
        // no bold tag appears, but the text is still escaped.
        QTest::newRow("range past text") << QStringLiteral("a<b")
                                         << QList<TextEntity> {TextEntity(TextEntity::Bold, 1, 100)}
                                         << QStringLiteral("a&lt;b");
    }

    void html()
    {
        QFETCH(QString, text);
        QFETCH(QList<TextEntity>, entities);
        QFETCH(QString, html);
        QCOMPARE(TextEntityUtils::processText(text, entities, kHtmlProcessors), html);
    }

    // Runs detection and rendering together. Both calls must get the same text, since the detected
    // positions count its units.
    void detectedTextRendersAsLinks()
    {
        const QString text = QStringLiteral("ftp://h.io/x or https://h.io/x");
        QCOMPARE(TextEntityUtils::processText(text, TextEntityUtils::detectEntities(text, {}), kHtmlProcessors),
                 QStringLiteral("ftp://h.io/x or <a href=\"https://h.io/x\">https://h.io/x</a>"));
    }

    // A type counts as content unless it is ruled out, so an unfamiliar one gives true. Service
    // types are ruled out by their beginning, as "serviceXYZ.joined" shows, but "removedmessage"
    // only as a whole, since "removedmessagehidden" gives true. Case matters, and an empty type
    // gives false.
    void haveContent_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("text") << QStringLiteral("com.zorbel.textmessage") << false;
        QTest::newRow("preview") << QStringLiteral("com.zorbel.textmessagewithpreview") << false;
        QTest::newRow("minibubble") << QStringLiteral("com.zorbel.minibubble") << false;
        QTest::newRow("sticker") << QStringLiteral("com.zorbel.stickermessage") << false;
        QTest::newRow("contact") << QStringLiteral("com.zorbel.contactmessage") << false;
        QTest::newRow("removed") << QStringLiteral("com.zorbel.removedmessage") << false;
        QTest::newRow("service") << QStringLiteral("com.zorbel.service") << false;
        QTest::newRow("service anything") << QStringLiteral("com.zorbel.serviceXYZ.joined") << false;
        QTest::newRow("image") << QStringLiteral("com.zorbel.imagemessage") << true;
        QTest::newRow("voice") << QStringLiteral("com.zorbel.voicemessage") << true;
        QTest::newRow("removed hidden") << QStringLiteral("com.zorbel.removedmessagehidden") << true;
        QTest::newRow("other case") << QStringLiteral("COM.zorbel.textmessage") << true;
    }

    void haveContent()
    {
        QFETCH(QString, type);
        QFETCH(bool, expected);
        QCOMPARE(CoreApi::haveContent(type), expected);
    }
};

// The three classes use Q_OBJECT inside a .cpp, so the moc output has to be included here, after
// their definitions.
ZORBEL_TEST(TstTextEntity)
ZORBEL_TEST(TstTextEntityDetection)
ZORBEL_TEST(TstTextEntityHtml)
#include "tst_text_entities.moc"
