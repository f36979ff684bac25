/*
 * Checks the input rules at three levels: the static validate() through tables of format, text and
 * expected result, the validator object that keeps a text and a format and signals changes of its
 * result, and the CoreUtils functions that repair or check a display name. The tables work on both
 * sides of each length limit, and rows about characters use texts of acceptable length, so that
 * length cannot be the cause of the refusal. Formats and results travel through the tables as int
 * and are cast at the call.
 */
#include "test_registry.h"
#include "utils/core_utils.h"
#include "utils/input_validator.h"

#include <QSignalSpy>
#include <QTest>

#include <iterator>

// The four form formats over the core's rules, at their length borders, the object QML binds to,
// and the display-name adjustment of names from the core.
class TstInputValidator : public QObject
{
    Q_OBJECT

private slots:
    void validate_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        // Copied into int variables because a value streamed into a row must have exactly the
        // column's type; the bare enumerator would not match.
        const int username = InputValidator::Username;
        const int email = InputValidator::Email;
        const int phone = InputValidator::PhoneNumber;
        const int name = InputValidator::DisplayName;
        QTest::newRow("username empty") << username << "" << int(InputValidator::TooShort);
        // User names may have 3 to 250 characters, and these four rows stand on both sides of the
        // two limits.
        QTest::newRow("username 2") << username << "ab" << int(InputValidator::TooShort);
        QTest::newRow("username 3") << username << "abc" << int(InputValidator::Ok);
        QTest::newRow("username 250") << username << QString(250, QLatin1Char('a')) << int(InputValidator::Ok);
        QTest::newRow("username 251") << username << QString(251, QLatin1Char('a')) << int(InputValidator::TooLong);
        // Four characters, so the length is fine: the digit is refused for its place at the start,
        // as the underscore in the next row is for its place at the end.
        QTest::newRow("username digit first") << username << "1abc" << int(InputValidator::InvalidCharacters);
        QTest::newRow("username ends with _") << username << "abc_" << int(InputValidator::InvalidCharacters);
        QTest::newRow("email 6") << email << "a@b.co" << int(InputValidator::TooShort);
        QTest::newRow("email 8") << email << "ab@cd.ef" << int(InputValidator::Ok);
        // The suffix "@email.com" has 10 characters, so 245 letters give 255, the longest accepted
        // address; one more letter gives 256.
        QTest::newRow("email 255") << email << QString(245, QLatin1Char('a')) + QStringLiteral("@email.com")
                                   << int(InputValidator::Ok);
        QTest::newRow("email 256") << email << QString(246, QLatin1Char('a')) + QStringLiteral("@email.com")
                                   << int(InputValidator::TooLong);
        QTest::newRow("email two @") << email << "ab@@cd.ef" << int(InputValidator::InvalidCharacters);
        QTest::newRow("email no dot") << email << "abc@defgh" << int(InputValidator::TooShort);
        // The plus sign counts towards the length: seven digits make 8 characters, one too few,
        // and 15 digits make 16, the most accepted.
        QTest::newRow("phone 8") << phone << "+1234567" << int(InputValidator::TooShort);
        QTest::newRow("phone 9") << phone << "+12345678" << int(InputValidator::Ok);
        QTest::newRow("phone 16") << phone << "+123456789012345" << int(InputValidator::Ok);
        QTest::newRow("phone 17") << phone << "+1234567890123456" << int(InputValidator::TooLong);
        QTest::newRow("phone without +") << phone << "123456789" << int(InputValidator::InvalidCharacters);
        QTest::newRow("phone letter") << phone << "+1234567a9" << int(InputValidator::InvalidCharacters);
        QTest::newRow("name 2") << name << "ab" << int(InputValidator::TooShort);
        // The length is taken after blanks are trimmed and collapsed: these eight characters
        // become "a b", which is 3 and just enough.
        QTest::newRow("name 3 after simplifying") << name << "  a  b  " << int(InputValidator::Ok);
        QTest::newRow("name 50") << name << QString(50, QLatin1Char('n')) << int(InputValidator::Ok);
        QTest::newRow("name 51") << name << QString(51, QLatin1Char('n')) << int(InputValidator::TooLong);
        // Characters must be checked on the raw text. Simplifying first would turn the tab into a
        // blank, and "ab cd" would pass.
        QTest::newRow("name tab") << name << "ab\tcd" << int(InputValidator::InvalidCharacters);
        // A number that is no known format puts no rule on the text, so even an empty one is
        // accepted.
        QTest::newRow("unknown format") << 9 << "" << int(InputValidator::Ok);
    }

    void validate()
    {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(int, result);
        QCOMPARE(int(InputValidator::validate(static_cast<InputValidator::Format>(format), text)), result);
    }

    // The name rule says "No control or formatting characters": every control character and every
    // formatting one is refused, while letters of any script and emoji, joined ones included, pass.
    void displayNameCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        const int ok = InputValidator::Ok;
        const int invalid = InputValidator::InvalidCharacters;
        // The length is the literal's, so that a NUL inside it stays in the name.
        const auto name = [](const auto &text) { return QString::fromUtf16(text, int(std::size(text)) - 1); };
        // The literal has six units with its terminator, so the name gets five. A conversion that
        // stopped at the NUL would leave "ab", and the row would report TooShort instead.
        QTest::newRow("NUL") << name(u"ab\u0000cd") << invalid;
        QTest::newRow("escape") << name(u"ab\u001Bcd") << invalid;
        QTest::newRow("backspace") << name(u"ab\u0008cd") << invalid;
        QTest::newRow("delete") << name(u"ab\u007Fcd") << invalid;
        QTest::newRow("C1 control") << name(u"ab\u0085cd") << invalid;
        QTest::newRow("zero-width space") << name(u"Ann\u200B") << invalid;
        QTest::newRow("left-to-right mark") << name(u"\u200EAnna") << invalid;
        QTest::newRow("right-to-left override") << name(u"Ann\u202Ea") << invalid;
        QTest::newRow("byte order mark") << name(u"An\uFEFFna") << invalid;
        QTest::newRow("soft hyphen") << name(u"An\u00ADna") << invalid;
        // U+200D is a formatting character, accepted only as part of an emoji sequence. Here it
        // stands between letters, and in the next row an emoji comes before it but a letter
        // follows, which is not enough.
        QTest::newRow("joiner between letters") << name(u"An\u200Dna") << invalid;
        QTest::newRow("joiner after an emoji, before a letter") << name(u"Ann \U0001F600\u200Da") << invalid;
        // Tag characters are accepted only after the black flag that opens the region flag
        // sequence below. They lie above U+FFFF and take two UTF-16 units each, so the rule has to
        // judge whole code points.
        QTest::newRow("tag without the flag") << name(u"Ann\U000E0067\U000E007F") << invalid;
        QTest::newRow("latin") << name(u"Anna Smith") << ok;
        QTest::newRow("cyrillic, greek, CJK") << name(u"\u0410\u043D\u043D\u0430 \u0391\u03B2 \u674E\u5A1C") << ok;
        QTest::newRow("arabic") << name(u"\u0639\u0644\u064A \u0623\u062D\u0645\u062F") << ok;
        // The accent is a code point of its own, but a combining mark and not a formatting
        // character, so decomposed names pass.
        QTest::newRow("accent as a combining mark") << name(u"Rene\u0301e") << ok;
        QTest::newRow("emoji") << name(u"Ann \U0001F600") << ok;
        QTest::newRow("emoji with skin tone") << name(u"Ann \U0001F44B\U0001F3FD") << ok;
        QTest::newRow("joined family emoji") << name(u"Ann \U0001F468\u200D\U0001F469\u200D\U0001F467") << ok;
        // The variation selector U+FE0F stands between the heart and the joiner, so looking just
        // one character back from the joiner would not find the emoji.
        QTest::newRow("joined emoji after the variation selector") << name(u"Ann \u2764\uFE0F\u200D\U0001F525") << ok;
        QTest::newRow("region flag") << name(
            u"Ann \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")
                                     << ok;
    }

    void displayNameCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QCOMPARE(int(InputValidator::validate(InputValidator::DisplayName, text)), result);
    }

    void objectRecomputesOnChange()
    {
        InputValidator validator;
        // A new validator already has a result for its empty text, before a setter is called.
        QCOMPARE(validator.result(), InputValidator::TooShort);
        QSignalSpy results(&validator, &InputValidator::resultChanged);
        QSignalSpy texts(&validator, &InputValidator::inputTextChanged);
        QSignalSpy formats(&validator, &InputValidator::formatChanged);

        validator.setInputText(QStringLiteral("abc"));
        QCOMPARE(validator.result(), InputValidator::Ok);
        QCOMPARE(texts.count(), 1);
        QCOMPARE(results.count(), 1);

        // Setting the same text again emits nothing, which keeps a two-way binding from going
        // round in circles.
        validator.setInputText(QStringLiteral("abc"));
        QCOMPARE(texts.count(), 1);
        QCOMPARE(results.count(), 1);

        // Only the format changes, and the same text is judged again.
        validator.setFormat(InputValidator::Email);
        QCOMPARE(formats.count(), 1);
        QCOMPARE(validator.result(), InputValidator::TooShort);
        // The result went from Ok to TooShort, since "abc" is long enough for the first format but
        // not for an address.
        QCOMPARE(results.count(), 2);

        // A new text with the same result: the text's signal, not the result's.
        validator.setInputText(QStringLiteral("abcd"));
        QCOMPARE(texts.count(), 2);
        QCOMPARE(results.count(), 2);
    }

    void containsExpression()
    {
        const QString upper = QStringLiteral("\\p{Lu}");
        QVERIFY(InputValidator::containsExpression(QStringLiteral("abC"), upper));
        QVERIFY(!InputValidator::containsExpression(QStringLiteral("abc"), upper));
        // The capital P negates the class, so the digit matches as something that is not a letter.
        // One match anywhere in the text is enough.
        QVERIFY(InputValidator::containsExpression(QStringLiteral("ab1"), QStringLiteral("\\P{L}")));
        // An unclosed group is no valid pattern; the answer is then false, not a failure.
        QVERIFY(!InputValidator::containsExpression(QStringLiteral("abc"), QStringLiteral("(")));
    }

    void adjustDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The name is valid once simplified, so it comes back exactly as it was, outer and double
        // blanks included.
        QTest::newRow("blanks kept when acceptable") << "  John   Smith  "
                                                     << "  John   Smith  ";
        // The tab is dropped before blanks are simplified. In the other order it would become a
        // blank and give "John Smith Jr".
        QTest::newRow("tab removed, blanks simplified") << "John\tSmith  Jr"
                                                        << "JohnSmith Jr";
        // Adjusting never pads a name, so the two letters left are still refused and the caller
        // has to check the result.
        QTest::newRow("too short stays too short") << " ab "
                                                   << "ab";
        QTest::newRow("too long cut") << QString(60, QLatin1Char('x')) << QString(50, QLatin1Char('x'));
    }

    void adjustDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Works in place on the fetched copy, so the same variable holds the outcome.
        CoreUtils::adjustDisplayName(name);
        QCOMPARE(name, expected);
        // checkDisplayName() answers with plain ints that must keep the numbering of the
        // validator's results.
        QCOMPARE(CoreUtils::checkDisplayName(QStringLiteral("ab")), int(InputValidator::TooShort));
    }
};

ZORBEL_TEST(TstInputValidator)
#include "tst_input_validator.moc"
