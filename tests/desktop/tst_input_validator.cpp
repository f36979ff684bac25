#include "test_registry.h"
#include "utils/core_utils.h"
#include "utils/input_validator.h"

#include <QSignalSpy>
#include <QTest>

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
        const int username = InputValidator::Username;
        const int email = InputValidator::Email;
        const int phone = InputValidator::PhoneNumber;
        const int name = InputValidator::DisplayName;
        QTest::newRow("username empty") << username << "" << int(InputValidator::TooShort);
        QTest::newRow("username 2") << username << "ab" << int(InputValidator::TooShort);
        QTest::newRow("username 3") << username << "abc" << int(InputValidator::Ok);
        QTest::newRow("username 250") << username << QString(250, QLatin1Char('a')) << int(InputValidator::Ok);
        QTest::newRow("username 251") << username << QString(251, QLatin1Char('a')) << int(InputValidator::TooLong);
        QTest::newRow("username digit first") << username << "1abc" << int(InputValidator::InvalidCharacters);
        QTest::newRow("username ends with _") << username << "abc_" << int(InputValidator::InvalidCharacters);
        QTest::newRow("email 6") << email << "a@b.co" << int(InputValidator::TooShort);
        QTest::newRow("email 8") << email << "ab@cd.ef" << int(InputValidator::Ok);
        QTest::newRow("email 255") << email << QString(245, QLatin1Char('a')) + QStringLiteral("@email.com")
                                   << int(InputValidator::Ok);
        QTest::newRow("email 256") << email << QString(246, QLatin1Char('a')) + QStringLiteral("@email.com")
                                   << int(InputValidator::TooLong);
        QTest::newRow("email two @") << email << "ab@@cd.ef" << int(InputValidator::InvalidCharacters);
        QTest::newRow("email no dot") << email << "abc@defgh" << int(InputValidator::TooShort);
        QTest::newRow("phone 8") << phone << "+1234567" << int(InputValidator::TooShort);
        QTest::newRow("phone 9") << phone << "+12345678" << int(InputValidator::Ok);
        QTest::newRow("phone 16") << phone << "+123456789012345" << int(InputValidator::Ok);
        QTest::newRow("phone 17") << phone << "+1234567890123456" << int(InputValidator::TooLong);
        QTest::newRow("phone without +") << phone << "123456789" << int(InputValidator::InvalidCharacters);
        QTest::newRow("phone letter") << phone << "+1234567a9" << int(InputValidator::InvalidCharacters);
        QTest::newRow("name 2") << name << "ab" << int(InputValidator::TooShort);
        QTest::newRow("name 3 after simplifying") << name << "  a  b  " << int(InputValidator::Ok);
        QTest::newRow("name 50") << name << QString(50, QLatin1Char('n')) << int(InputValidator::Ok);
        QTest::newRow("name 51") << name << QString(51, QLatin1Char('n')) << int(InputValidator::TooLong);
        QTest::newRow("name tab") << name << "ab\tcd" << int(InputValidator::InvalidCharacters);
        QTest::newRow("unknown format") << 9 << "" << int(InputValidator::Ok);
    }

    void validate()
    {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(int, result);
        QCOMPARE(int(InputValidator::validate(static_cast<InputValidator::Format>(format), text)), result);
    }

    void objectRecomputesOnChange()
    {
        InputValidator validator;
        QCOMPARE(validator.result(), InputValidator::TooShort);
        QSignalSpy results(&validator, &InputValidator::resultChanged);
        QSignalSpy texts(&validator, &InputValidator::inputTextChanged);
        QSignalSpy formats(&validator, &InputValidator::formatChanged);

        validator.setInputText(QStringLiteral("abc"));
        QCOMPARE(validator.result(), InputValidator::Ok);
        QCOMPARE(texts.count(), 1);
        QCOMPARE(results.count(), 1);

        validator.setInputText(QStringLiteral("abc"));
        QCOMPARE(texts.count(), 1);
        QCOMPARE(results.count(), 1);

        // Only the format changes, and the same text is judged again.
        validator.setFormat(InputValidator::Email);
        QCOMPARE(formats.count(), 1);
        QCOMPARE(validator.result(), InputValidator::TooShort);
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
        QVERIFY(InputValidator::containsExpression(QStringLiteral("ab1"), QStringLiteral("\\P{L}")));
        QVERIFY(!InputValidator::containsExpression(QStringLiteral("abc"), QStringLiteral("(")));
    }

    void adjustDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks kept when acceptable") << "  John   Smith  "
                                                     << "  John   Smith  ";
        QTest::newRow("tab removed, blanks simplified") << "John\tSmith  Jr"
                                                        << "JohnSmith Jr";
        QTest::newRow("too short stays too short") << " ab "
                                                   << "ab";
        QTest::newRow("too long cut") << QString(60, QLatin1Char('x')) << QString(50, QLatin1Char('x'));
    }

    void adjustDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        CoreUtils::adjustDisplayName(name);
        QCOMPARE(name, expected);
        QCOMPARE(CoreUtils::checkDisplayName(QStringLiteral("ab")), int(InputValidator::TooShort));
    }
};

ZORBEL_TEST(TstInputValidator)
#include "tst_input_validator.moc"
