/*
 * Feeds JSON to ReplyMarkup and compares the result as one line of text made by describe(), which
 * stands in for a field by field comparison. The data table covers parsing, from input that is no
 * object at all to single fields of the wrong kind. The last test goes the other way, from a
 * filled markup through the map and JSON forms and back. A field that describe() leaves out goes
 * unchecked in these comparisons, so a new one has to be added there too.
 */
#include "entries/reply_markup.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

namespace reply_markup_test {

// The markup's fields on one line, the buttons as text=data pairs.
QString describe(const ReplyMarkup &markup)
{
    // A button with neither text nor data still adds "=", so the number of buttons stays visible
    // in the line.
    QStringList buttons;
    for (const ReplyMarkup::Button &button : markup.buttons)
        buttons << button.text + QLatin1Char('=') + QString::fromUtf8(button.callbackData);
    // The two numbers fill %1 and %2 first. The three strings then go in with a single arg call,
    // which replaces %3 to %5 in one pass, so a percent sign and digit inside a placeholder text
    // is not taken for a marker.
    return QStringLiteral("flags %1 hints %2 placeholder '%3' data '%4' buttons [%5]")
        .arg(int(markup.flags))
        .arg(markup.inputMethodHints)
        .arg(markup.placeholderText, QString::fromUtf8(markup.callbackData), buttons.join(QLatin1Char(',')));
}

} // namespace reply_markup_test

using namespace reply_markup_test;

// The reply markup's JSON form: every key optional, every wrong kind of value its field's default,
// and the map and JSON forms giving back what they were made from.
class TstReplyMarkup : public QObject
{
    Q_OBJECT

private slots:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // What a default markup reads as; rows expecting it say that nothing of the input was
        // taken.
        const QString none = QStringLiteral("flags 0 hints 0 placeholder '' data '' buttons []");
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("not json") << QByteArray("{flags: 3") << none;
        // The object inside the list has valid flags, yet they are not picked up: only an object
        // at the top level counts.
        QTest::newRow("a list") << QByteArray("[{\"flags\":3}]") << none;
        QTest::newRow("a string") << QByteArray("\"flags\"") << none;
        QTest::newRow("a number") << QByteArray("3") << none;
        QTest::newRow("reply") << QByteArray("{\"flags\":3}") << "flags 3 hints 0 placeholder '' data '' buttons []"_s;
        // Text that reads as a number is converted, so "2" gives 2, while "x" in the next row
        // falls back to 0.
        QTest::newRow("flags as a number in text")
            << QByteArray("{\"flags\":\"2\"}") << "flags 2 hints 0 placeholder '' data '' buttons []"_s;
        QTest::newRow("flags as other text") << QByteArray("{\"flags\":\"x\"}") << none;
        QTest::newRow("flags as a list") << QByteArray("{\"flags\":[1]}") << none;
        QTest::newRow("every field") << QByteArray(
            "{\"flags\":5,\"inputMethodHints\":8,\"placeholderText\":\"Your code\",\"callbackData\":\"cb\","
            "\"buttons\":[{\"text\":\"Yes\",\"callbackData\":\"y\"},{\"text\":\"No\",\"callbackData\":\"n\"}]}")
                                     << "flags 5 hints 8 placeholder 'Your code' data 'cb' buttons [Yes=y,No=n]"_s;
        QTest::newRow("buttons not a list") << QByteArray("{\"buttons\":{\"text\":\"Yes\"}}") << none;
        QTest::newRow("buttons as text") << QByteArray("{\"buttons\":\"Yes\"}") << none;
        // Entries of the wrong kind are not dropped: 1, "Yes" and null each become an empty
        // button, so five values give five buttons and the later ones keep their positions.
        QTest::newRow("buttons holding other values")
            << QByteArray("{\"buttons\":[1,\"Yes\",null,{\"text\":\"Ok\"},{\"callbackData\":\"d\"}]}")
            << "flags 0 hints 0 placeholder '' data '' buttons [=,=,=,Ok=,=d]"_s;
    }

    void fromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(describe(ReplyMarkup::fromJson(json)), expected);
    }

    // The editor's two tests on the flags, as QML makes them with a bitwise and.
    void replyEnablesInputAndSubmit()
    {
        const ReplyMarkup markup = ReplyMarkup::fromJson("{\"flags\":3}");
        QVERIFY(markup.flags & ReplyMarkup::EnableInput);
        QVERIFY(markup.flags & ReplyMarkup::EnableSubmit);
        // 3 is binary 11 and 2 is binary 10, so EnableInput must rest on the lowest bit. The flags
        // come as text here, so the bit test also runs on a converted value.
        QVERIFY(!(ReplyMarkup::fromJson("{\"flags\":\"2\"}").flags & ReplyMarkup::EnableInput));
    }

    void mapAndJsonFormsGiveTheFieldsBack()
    {
        ReplyMarkup markup;
        markup.flags = ReplyMarkup::EnableSubmit | ReplyMarkup::SingleUse;
        markup.inputMethodHints = int(Qt::ImhDigitsOnly);
        // The quotes inside the text make toJson escape them; unescaped, they would end the JSON
        // string early and the way back would fail.
        markup.placeholderText = QStringLiteral("Code \"1\"");
        markup.callbackData = QByteArrayLiteral("step-2");
        markup.buttons
            = {{QStringLiteral("Yes"), QByteArrayLiteral("y")}, {QStringLiteral("No"), QByteArrayLiteral("n")}};
        const QVariantMap map = markup.toVariantMap();
        // QVariantMap keeps its keys sorted, so the expected list has to be in alphabetical order,
        // not in the order of the fields.
        QCOMPARE(map.keys(),
                 QStringList({"buttons"_s, "callbackData"_s, "flags"_s, "inputMethodHints"_s, "placeholderText"_s}));
        // The describe() comparisons see values only, so the types stored in the map are checked
        // here.
        QCOMPARE(map.value(QStringLiteral("flags")).userType(), int(QMetaType::Int));
        QCOMPARE(map.value(QStringLiteral("callbackData")).userType(), int(QMetaType::QByteArray));
        QCOMPARE(describe(ReplyMarkup::fromVariantMap(map)), describe(markup));
        QCOMPARE(describe(ReplyMarkup::fromJson(markup.toJson())), describe(markup));
        // The default markup survives both forms as well.
        QCOMPARE(describe(ReplyMarkup::fromJson(ReplyMarkup().toJson())), describe(ReplyMarkup()));
        // The default markup has no buttons and empty texts, so this covers the forms with nothing
        // to carry.
        QCOMPARE(describe(ReplyMarkup::fromVariantMap(ReplyMarkup().toVariantMap())), describe(ReplyMarkup()));
    }
};

ZORBEL_TEST(TstReplyMarkup)
#include "tst_reply_markup.moc"
