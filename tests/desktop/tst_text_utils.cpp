#include "test_registry.h"
#include "utils/text_metrics.h"
#include "utils/text_utils.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

namespace text_utils_test {

// Every character is one unit wide, so the wrapping can be followed by counting.
class CountingMetrics : public TextMetrics
{
public:
    double getStringWidth(const QString &text) const override { return text.size(); }
};

// The order of the change signals one setter emits.
QStringList emittedBy(TextMetrics &metrics, const std::function<void()> &change)
{
    QStringList names;
    QMetaObject::Connection connections[] = {
        QObject::connect(&metrics, &TextMetrics::fontChanged, [&names] { names << QStringLiteral("font"); }),
        QObject::connect(&metrics, &TextMetrics::textChanged, [&names] { names << QStringLiteral("text"); }),
        QObject::connect(&metrics, &TextMetrics::elideChanged, [&names] { names << QStringLiteral("elide"); }),
        QObject::connect(&metrics, &TextMetrics::elideWidthChanged,
                         [&names] { names << QStringLiteral("elideWidth"); }),
        QObject::connect(&metrics, &TextMetrics::metricsChanged, [&names] { names << QStringLiteral("metrics"); }),
    };
    change();
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    return names;
}

} // namespace text_utils_test

using namespace text_utils_test;

// The text measures QML binds to, the wrapping of link descriptions, and the static text helpers.
class TstTextUtils : public QObject
{
    Q_OBJECT

private slots:
    void measuresOfLines()
    {
        TextMetrics metrics;
        QCOMPARE(metrics.advanceWidth(), 0.0);
        QCOMPARE(metrics.lastLineAdvanceWidth(), 0.0);

        const QFontMetricsF reference(metrics.font());
        metrics.setText(QStringLiteral("Hello"));
        QVERIFY(metrics.advanceWidth() > 0);
        QCOMPARE(metrics.lastLineAdvanceWidth(), metrics.advanceWidth() + 4);

        metrics.setText(QStringLiteral("a much wider first line\nab"));
        QCOMPARE(metrics.advanceWidth(), reference.horizontalAdvance(QStringLiteral("a much wider first line")));
        QCOMPARE(metrics.lastLineAdvanceWidth(), reference.horizontalAdvance(QStringLiteral("ab")) + 4);

        // A line feed at the end leaves an empty last line, which gets no correction.
        metrics.setText(QStringLiteral("text\n"));
        QCOMPARE(metrics.lastLineAdvanceWidth(), 0.0);

        metrics.setText(QStringLiteral("a rather long text to elide"));
        metrics.setElide(Qt::ElideRight);
        metrics.setElideWidth(reference.horizontalAdvance(QStringLiteral("a rather")));
        QVERIFY(metrics.elidedText().size() < metrics.text().size());
        QVERIFY(metrics.elidedText().endsWith(QChar(0x2026)));
    }

    void settersEmitOnlyOnChange()
    {
        TextMetrics metrics;
        QFont bold = metrics.font();
        bold.setBold(true);
        QCOMPARE(emittedBy(metrics, [&] { metrics.setText(QStringLiteral("x")); }),
                 QStringList({QStringLiteral("text"), QStringLiteral("metrics")}));
        QCOMPARE(emittedBy(metrics, [&] { metrics.setText(QStringLiteral("x")); }), QStringList());
        QCOMPARE(emittedBy(metrics, [&] { metrics.setFont(bold); }),
                 QStringList({QStringLiteral("font"), QStringLiteral("metrics")}));
        QCOMPARE(emittedBy(metrics, [&] { metrics.setFont(bold); }), QStringList());
        QCOMPARE(emittedBy(metrics, [&] { metrics.setElide(Qt::ElideMiddle); }),
                 QStringList({QStringLiteral("elide"), QStringLiteral("metrics")}));
        QCOMPARE(emittedBy(metrics, [&] { metrics.setElide(Qt::ElideMiddle); }), QStringList());
        QCOMPARE(emittedBy(metrics, [&] { metrics.setElideWidth(12.5); }),
                 QStringList({QStringLiteral("elideWidth"), QStringLiteral("metrics")}));
        QCOMPARE(emittedBy(metrics, [&] { metrics.setElideWidth(12.5); }), QStringList());
    }

    void getWords_data()
    {
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<double>("extraCut");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no lines") << 100.0 << "a b" << 0 << 0.0 << "";
        QTest::newRow("negative lines") << 100.0 << "a b" << -1 << 0.0 << "";
        QTest::newRow("fits, simplified") << 20.0 << "  hello \n\t world  " << 1 << 0.0 << "hello world";
        QTest::newRow("one short word") << 10.0 << "oak" << 3 << 0.0 << "oak";
        QTest::newRow("empty") << 10.0 << "" << 2 << 0.0 << "";
        QTest::newRow("wraps at blanks") << 11.0 << "aaa bbb ccc ddd eee" << 2 << 0.0 << "aaa bbb ccc\nddd eee";
        QTest::newRow("last line keeps room for the mark")
            << 10.0 << "aaa bbb ccc ddd eee fff" << 2 << 0.0 << "aaa bbb\nccc ...";
        QTest::newRow("extra cut on the last line only") << 8.0 << "aaa bbbb" << 1 << 0.0 << "aaa bbbb";
        // The words before the final one fit with the mark, the final one does not: still marked.
        QTest::newRow("final word cut off") << 8.0 << "aaa bbbb" << 1 << 1.0 << "aaa ...";
        QTest::newRow("wide first word leaves no trace") << 5.0 << "abcdefgh ij" << 2 << 0.0 << " ...";
        QTest::newRow("wide word after a line leaves a line feed")
            << 5.0 << "ab abcdefgh cd" << 3 << 0.0 << "ab\n\n ...";
        QTest::newRow("surrogate pairs and combining marks stay whole")
            << 6.0 << QStringLiteral("\U0001F600\U0001F600 e\u0301e\u0301 x") << 2 << 0.0
            << QStringLiteral("\U0001F600\U0001F600\ne\u0301e\u0301 x");
    }

    void getWords()
    {
        QFETCH(double, maxWidth);
        QFETCH(QString, input);
        QFETCH(int, maxLines);
        QFETCH(double, extraCut);
        QFETCH(QString, expected);
        const CountingMetrics metrics;
        QCOMPARE(metrics.getWords(maxWidth, input, maxLines, extraCut), expected);
    }

    void getWordsInThreeFormsFromQml()
    {
        CountingMetrics metrics;
        QString twoArguments;
        QVERIFY(QMetaObject::invokeMethod(&metrics, "getWords", Q_RETURN_ARG(QString, twoArguments), Q_ARG(double, 10),
                                          Q_ARG(QString, QStringLiteral("oak"))));
        QCOMPARE(twoArguments, QString());
        QString threeArguments;
        QVERIFY(QMetaObject::invokeMethod(&metrics, "getWords", Q_RETURN_ARG(QString, threeArguments),
                                          Q_ARG(double, 10), Q_ARG(QString, QStringLiteral("oak")), Q_ARG(int, 1)));
        QCOMPARE(threeArguments, QStringLiteral("oak"));
    }

    void initialLetters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three words, two") << "one two three" << 2 << "OT";
        QTest::newRow("three words, all") << "one two three" << 0 << "OTT";
        QTest::newRow("one letter") << "one two" << 1 << "O";
        QTest::newRow("runs of blanks") << "  a   b  " << 0 << "AB";
        QTest::newRow("tab stays in a word") << "a\tb c" << 0 << "AC";
        QTest::newRow("empty") << "" << 2 << "NN";
        QTest::newRow("blanks only") << "   " << 2 << "NN";
        QTest::newRow("emoji kept whole") << QStringLiteral("\U0001F600 smile") << 2 << QStringLiteral("\U0001F600");
        QTest::newRow("letter outside the basic plane upper-cased")
            << QStringLiteral("\U00010428x y") << 0 << QStringLiteral("\U00010400Y");
        QTest::newRow("combining mark left out") << QStringLiteral("e\u0301cole x") << 2 << "EX";
    }

    void initialLetters()
    {
        QFETCH(QString, name);
        QFETCH(int, maxCount);
        QFETCH(QString, expected);
        QCOMPARE(TextUtils::getInitialLetters(name, maxCount), expected);
    }

    void htmlReferenceEscapesTheLink()
    {
        QCOMPARE(TextUtils::makeHtmlReference(QStringLiteral("<b>Ann</b>"), QStringLiteral("app://contact-details/5")),
                 QStringLiteral("<a href=\"app://contact-details/5\"><b>Ann</b></a>"));
        // A link cannot close the attribute or start a tag of its own.
        const QString html
            = TextUtils::makeHtmlReference(QStringLiteral("x"), QStringLiteral("http://a/\"><img src=x>&"));
        QCOMPARE(html, QStringLiteral("<a href=\"http://a/&quot;&gt;&lt;img src=x&gt;&amp;\">x</a>"));
        QCOMPARE(TextUtils::htmlToPlainText(html), QStringLiteral("x"));
    }

    void constantTexts()
    {
        QCOMPARE(TextUtils::getDefaultChatName(), QStringLiteral("No name"));
        QCOMPARE(TextUtils::getPasswordHiddenChar(), QChar(0x2022));
        QCOMPARE(TextUtils::getPasswordHiddenText(), QString(10, QChar(0x2022)));
        QCOMPARE(TextUtils::htmlToPlainText(QStringLiteral("<p><b>a</b> &amp; b</p>")), QStringLiteral("a & b"));
    }

    void acceptableInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letter") << "a" << 0 << true;
        QTest::newRow("letter with shift") << "A" << int(Qt::ShiftModifier) << true;
        QTest::newRow("control") << "a" << int(Qt::ControlModifier) << false;
        QTest::newRow("control and shift") << "a" << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("control and alt (AltGr)") << "a" << int(Qt::ControlModifier | Qt::AltModifier) << true;
        QTest::newRow("zero-width joiner with control") << QStringLiteral("\u200d") << int(Qt::ControlModifier) << true;
        QTest::newRow("private use") << QStringLiteral("\ue000") << 0 << true;
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("tab") << "\t" << 0 << false;
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600") << 0 << false;
    }

    void acceptableInput()
    {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, accepted);
        QCOMPARE(TextUtils::isAcceptableInput(text, modifiers), accepted);
    }
};

ZORBEL_TEST(TstTextUtils)
#include "tst_text_utils.moc"
