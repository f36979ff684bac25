/*
 * Holds LowerCaseSortKey to one rule: comparing two keys gives the same answer as comparing the
 * toLower() forms of their texts. A table of chosen pairs states the expected order and checks
 * both the keys and plain QString comparison against it. A seeded random run then compares 400
 * texts pairwise with QString as the reference, and a last test requires the key to share its
 * string's data.
 */
#include "core/utils/text/lower_case_sort_key.h"
#include "test_registry.h"

#include <QtTest>

#include <random>
#include <vector>

class TstLowerCaseSortKey : public QObject
{
    Q_OBJECT

private slots:
    // first: -1 when a sorts first, 1 when b does, 0 when neither.
    void ordersAsLowerCasedTexts_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("first");
        // The size is passed explicitly so that zero units stay inside the text: u"ab\0" with size
        // 3 keeps the written zero and leaves out the literal's own terminator.
        const auto text
            = [](const char16_t *units, int size) { return QString(reinterpret_cast<const QChar *>(units), size); };
        QTest::newRow("case only") << QStringLiteral("AbC") << QStringLiteral("aBc") << 0;
        QTest::newRow("first unit, case ignored") << QStringLiteral("b") << QStringLiteral("Ab") << 1;
        QTest::newRow("both empty") << QString() << QStringLiteral("") << 0;
        QTest::newRow("empty first") << QString() << QStringLiteral("a") << -1;
        QTest::newRow("a short text before the texts it begins")
            << QStringLiteral("abc") << QStringLiteral("ABCD") << -1;
        QTest::newRow("differing in the fifth to eighth units")
            << QStringLiteral("abcdez") << QStringLiteral("ABCDEA") << 1;
        QTest::newRow("eight units before the texts they begin")
            << QStringLiteral("abcdefgh") << QStringLiteral("ABCDEFGHa") << -1;
        QTest::newRow("differing past eight units")
            << QStringLiteral("abcdefghiz") << QStringLiteral("ABCDEFGHIA") << 1;
        QTest::newRow("equal past eight units") << QStringLiteral("abcdefghijk") << QStringLiteral("ABCDEFGHIJK") << 0;
        // If a missing unit were read as zero, these two would tie, so the length has to decide:
        // two units sort before three.
        QTest::newRow("a zero unit after the end") << QStringLiteral("ab") << text(u"ab\0", 3) << -1;
        QTest::newRow("a zero unit before a letter") << text(u"a\0z", 3) << QStringLiteral("aa") << -1;
        QTest::newRow("non-ASCII after ASCII") << QStringLiteral("\u00e4") << QStringLiteral("z") << 1;
        QTest::newRow("non-ASCII, case ignored") << QStringLiteral("\u00c4b") << QStringLiteral("\u00e4a") << 1;
        // UTF-16 order: a surrogate pair's first unit lies below U+E000.
        QTest::newRow("a surrogate pair before a high unit")
            << QString::fromUtf8("\xf0\x9f\x98\x80") << QStringLiteral("\ufffd") << -1;
        // The capital dotted I lower-cases to two units.
        QTest::newRow("lower-casing that lengthens the text")
            << QStringLiteral("\u0130z") << QStringLiteral("i\u0307a") << 1;
    }

    void ordersAsLowerCasedTexts()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, first);
        const LowerCaseSortKey keyA(a);
        const LowerCaseSortKey keyB(b);
        // Both directions are checked because a tie shows only as false twice; with first at 0,
        // neither key may be less than the other.
        QCOMPARE(keyA < keyB, first < 0);
        QCOMPARE(keyB<keyA, first> 0);
        // The order the keys stand for.
        QCOMPARE(a.toLower() < b.toLower(), first < 0);
        QCOMPARE(b.toLower() < a.toLower(), first > 0);
    }

    // Every pair of random texts over units chosen to meet at the packed units' edges.
    void randomTextsOrderAsLowerCasedTexts()
    {
        const QString units = QStringLiteral("aAbB\u00e4\u00c4\u0130\ufffd") + QChar(0) + QChar(0xd83d) + QChar(0xde00);
        // The fixed seed repeats the same texts from run to run, so the two indexes in a failure
        // message can be looked up again.
        std::mt19937 random(62);
        std::uniform_int_distribution<int> length(0, 12);
        std::uniform_int_distribution<int> unit(0, units.size() - 1);
        std::vector<QString> texts;
        for (int i = 0; i < 400; ++i) {
            QString text;
            for (int n = length(random); n > 0; --n)
                text.append(units.at(unit(random)));
            texts.push_back(text);
        }
        std::vector<LowerCaseSortKey> keys(texts.cbegin(), texts.cend());
        for (size_t i = 0; i < texts.size(); ++i) {
            for (size_t j = 0; j < texts.size(); ++j) {
                // The pairs include i == j, where both sides must be false, and each unequal pair
                // in both orders.
                if ((keys[i] < keys[j]) != (texts[i].toLower() < texts[j].toLower()))
                    QFAIL(qPrintable(QStringLiteral("%1 against %2").arg(i).arg(j)));
            }
        }
    }

    // Its holder tells a key that still stands by the text being shared with it.
    void keepsItsTextShared()
    {
        const QString name = QStringLiteral("Alice").repeated(2);
        const LowerCaseSortKey key(name);
        // An equal copy would fail here, since isSharedWith() asks for the same data block, not
        // the same characters.
        QVERIFY(key.text().isSharedWith(name));
    }
};

ZORBEL_TEST(TstLowerCaseSortKey)
#include "tst_lower_case_sort_key.moc"
