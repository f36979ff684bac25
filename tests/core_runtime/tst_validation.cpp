/*
 * Checks the input validators and string helpers against tables of examples. QtTest runs each test
 * slot once per row of the function with the same name plus _data, so a new case usually needs
 * just a new row. The rows sit on both sides of the length limits and show which result wins when
 * an input breaks two rules. The functions are called without any set-up, and one test calls
 * several of them from eight threads at once.
 */
#include "core/utils/text/stringutils.h"
#include "core/utils/text/validation_utils.h"
#include "test_registry.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using CoreApi::ValidationUtils;

namespace {

// The letter is acceptable in names and domains, so in the rows built with it the length decides
// the result.
QString letters(int count)
{
    return QString(count, QLatin1Char('a'));
}

// Starts at 1 and wraps after 9: digits(11) gives "12345678901".
QString digits(int count)
{
    QString result;
    for (int i = 0; i < count; ++i)
        result += QLatin1Char(char('0' + (i + 1) % 10));
    return result;
}

} // namespace

class TstValidation : public QObject
{
    Q_OBJECT

private slots:
    // Accepted lengths run up to 250, and "ab" is too short. The order of the verdicts matters:
    // "a_" is as short as "ab" yet Invalid, while a 251-character name that begins with a digit is
    // TooLong, not Invalid.
    void username_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("two letters") << QStringLiteral("ab") << int(ValidationUtils::TooShort);
        QTest::newRow("letter and underscore") << QStringLiteral("a_") << int(ValidationUtils::Invalid);
        QTest::newRow("point and underscore inside, digit last")
            << QStringLiteral("jo.hn_doe7") << int(ValidationUtils::Valid);
        QTest::newRow("begins with a digit") << QStringLiteral("1abc") << int(ValidationUtils::Invalid);
        QTest::newRow("non-ASCII letter") << QStringLiteral("\u00e9lan") << int(ValidationUtils::Invalid);
        // In a regular expression "$" also matches before a final line feed, so a pattern that
        // merely ends in "$" would accept this name.
        QTest::newRow("trailing line feed") << QStringLiteral("abc\n") << int(ValidationUtils::Invalid);
        QTest::newRow("empty") << QString() << int(ValidationUtils::TooShort);
        QTest::newRow("250 characters") << letters(250) << int(ValidationUtils::Valid);
        QTest::newRow("251 characters") << letters(251) << int(ValidationUtils::TooLong);
        QTest::newRow("251 characters, invalid too")
            << QStringLiteral("1") + letters(250) << int(ValidationUtils::TooLong);
    }

    void username()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        QCOMPARE(ValidationUtils::checkUsername(name), result);
    }

    void email_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("result");
        QTest::newRow("six characters") << QStringLiteral("a@b.cc") << int(ValidationUtils::TooShort);
        QTest::newRow("valid") << QStringLiteral("ab@cd.ef") << int(ValidationUtils::Valid);
        QTest::newRow("subdomains") << QStringLiteral("j.doe+tag@mail.example.org") << int(ValidationUtils::Valid);
        QTest::newRow("no at sign") << QStringLiteral("abcd.efgh") << int(ValidationUtils::TooShort);
        QTest::newRow("two at signs") << QStringLiteral("ab@cd@ef.gh") << int(ValidationUtils::Invalid);
        QTest::newRow("two points in a row") << QStringLiteral("ab@cd..ef") << int(ValidationUtils::Invalid);
        QTest::newRow("digit in the top-level domain") << QStringLiteral("ab@cd.e1") << int(ValidationUtils::Invalid);
        QTest::newRow("one-letter local part") << QStringLiteral("a@cd.ef") << int(ValidationUtils::TooShort);
        QTest::newRow("no point in the domain") << QStringLiteral("a.b@cdef") << int(ValidationUtils::TooShort);
        QTest::newRow("blank in the local part") << QStringLiteral("a b@cd.ef") << int(ValidationUtils::Invalid);
        // Blanks and tabs around the address are ignored, unlike the blank inside the local part
        // one row above.
        QTest::newRow("blanks around") << QStringLiteral(" \tab@cd.ef  ") << int(ValidationUtils::Valid);
        // 3 + 250 + 3 characters.
        QTest::newRow("256 characters") << QStringLiteral("ab@") + letters(250) + QStringLiteral(".ef")
                                        << int(ValidationUtils::TooLong);
    }

    void email()
    {
        QFETCH(QString, email);
        QFETCH(int, result);
        QCOMPARE(ValidationUtils::checkEmail(email), result);
        // The bool version is held to the same rows, so the two cannot drift apart: it is true for
        // Valid and false for the other results.
        QCOMPARE(validations::checkEmail(email), result == ValidationUtils::Valid);
    }

    // The plus counts towards the length, so 9 to 16 characters mean 8 to 15 digits.
    void phoneNumber_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("result");
        const QString plus = QStringLiteral("+");
        QTest::newRow("empty") << QString() << int(ValidationUtils::TooShort);
        QTest::newRow("8 characters") << plus + digits(7) << int(ValidationUtils::TooShort);
        QTest::newRow("9 characters") << plus + digits(8) << int(ValidationUtils::Valid);
        QTest::newRow("16 characters") << plus + digits(15) << int(ValidationUtils::Valid);
        QTest::newRow("17 characters") << plus + digits(16) << int(ValidationUtils::TooLong);
        // Eleven characters are within the limits, so the missing plus alone makes this Invalid.
        // The next three rows are 11 characters long as well, for the same reason.
        QTest::newRow("no plus") << digits(11) << int(ValidationUtils::Invalid);
        QTest::newRow("letter among the digits") << QStringLiteral("+1234a56789") << int(ValidationUtils::Invalid);
        QTest::newRow("second plus") << QStringLiteral("+1234+56789") << int(ValidationUtils::Invalid);
        QTest::newRow("blank") << QStringLiteral("+1234 56789") << int(ValidationUtils::Invalid);
        // Decimal digits of other scripts are accepted, so a check narrowed to 0-9 would fail
        // here.
        QTest::newRow("Arabic-Indic digits")
            << QStringLiteral("+\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669")
            << int(ValidationUtils::Valid);
    }

    void phoneNumber()
    {
        QFETCH(QString, phone);
        QFETCH(int, result);
        QCOMPARE(ValidationUtils::checkPhoneNumber(phone), result);
        QCOMPARE(validations::checkPhone(phone), result == ValidationUtils::Valid);
    }

    // The length is taken after trimming and after runs of blanks shrink to one. "   ab  " counts
    // as 2 and is too short; "a    b" counts as 3 and just passes, though it would fail if inner
    // blanks were not counted.
    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("two letters") << QStringLiteral("ab") << int(ValidationUtils::TooShort);
        QTest::newRow("two letters, blanks around") << QStringLiteral("   ab  ") << int(ValidationUtils::TooShort);
        QTest::newRow("three letters") << QStringLiteral("abc") << int(ValidationUtils::Valid);
        QTest::newRow("inner blanks count once") << QStringLiteral("a    b") << int(ValidationUtils::Valid);
        // Control characters and line separators are refused here, whereas cleanupDisplayName
        // takes a tab or line feed out.
        QTest::newRow("tab") << QStringLiteral("abc\tdef") << int(ValidationUtils::Invalid);
        QTest::newRow("bell") << QStringLiteral("abc\adef") << int(ValidationUtils::Invalid);
        QTest::newRow("line separator") << QStringLiteral("abc\u2028def") << int(ValidationUtils::Invalid);
        QTest::newRow("next line") << QStringLiteral("abc\u0085def") << int(ValidationUtils::Invalid);
        QTest::newRow("50 letters") << letters(50) << int(ValidationUtils::Valid);
        QTest::newRow("51 letters") << letters(51) << int(ValidationUtils::TooLong);
    }

    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        QCOMPARE(ValidationUtils::checkDisplayName(name), result);
    }

    // Control characters have to go before blanks are simplified: the other way round the tab
    // would turn into a blank and "ab\tcd" would become "ab cd". A name that is too long is cut to
    // 50, the longest that checkDisplayName accepts.
    void cleanupDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("tab removed, not replaced") << QStringLiteral("ab\tcd") << QStringLiteral("abcd");
        QTest::newRow("blanks simplified") << QStringLiteral("  an \n  name  ") << QStringLiteral("an name");
        QTest::newRow("60 letters") << letters(60) << letters(50);
        QTest::newRow("only a line feed") << QStringLiteral("\n") << QString();
    }

    void cleanupDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QCOMPARE(ValidationUtils::cleanupDisplayName(name), cleaned);
    }

    // Needs its own test because QCOMPARE treats a null and an empty QString as equal, so the
    // table above cannot tell them apart.
    void cleanupOfAnEmptyNameIsNull()
    {
        QVERIFY(ValidationUtils::cleanupDisplayName(QString()).isNull());
        QVERIFY(ValidationUtils::cleanupDisplayName(QStringLiteral("")).isNull());
    }

    // The address and the phone number are valid in their own tables, yet neither passes as a
    // login; the user name rules apply, including the minimum length.
    void login_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("valid");
        QTest::newRow("e-mail address") << QStringLiteral("ab@cd.ef") << false;
        QTest::newRow("phone number") << QStringLiteral("+123456789") << false;
        QTest::newRow("user name") << QStringLiteral("john.doe") << true;
        QTest::newRow("too short a user name") << QStringLiteral("jd") << false;
    }

    void login()
    {
        QFETCH(QString, login);
        QFETCH(bool, valid);
        QCOMPARE(validations::checkLogin(login), valid);
    }

    // A password just has to be non-empty, and a single blank will do. Chat names share the upper
    // limit of 50 with display names but may be one character long.
    void passwordAndChatName()
    {
        QVERIFY(!validations::checkPassword(QString()));
        QVERIFY(validations::checkPassword(QStringLiteral(" ")));
        QVERIFY(!validations::checkChatName(QString()));
        QVERIFY(validations::checkChatName(QStringLiteral("x")));
        QVERIFY(validations::checkChatName(letters(50)));
        QVERIFY(!validations::checkChatName(letters(51)));
    }

    // Makes 8 x 500 = 4000 rounds to bring out state shared between calls. The threads only count
    // failures, because a QCOMPARE inside the lambda would return from the lambda and not from the
    // test.
    void checksFromManyThreads()
    {
        std::atomic<int> wrong {0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&wrong] {
                for (int i = 0; i < 500; ++i) {
                    if (ValidationUtils::checkEmail(QStringLiteral("ab@cd.ef")) != ValidationUtils::Valid
                        || ValidationUtils::checkUsername(QStringLiteral("a_")) != ValidationUtils::Invalid
                        || ValidationUtils::cleanupDisplayName(QStringLiteral("a\tb c")) != QLatin1String("ab c")
                        || stringutils::randString(8).size() != 8)
                        ++wrong;
                }
            });
        }
        // The threads hold a reference to the local counter, so they must be joined before it is
        // read and goes out of scope.
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
    }

    // A negative length gives an empty string rather than an error. The odd length matters because
    // writing two hex digits per byte would yield 4 or 6 characters instead of 5.
    void randString_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("size");
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("odd") << 5 << 5;
        QTest::newRow("even") << 32 << 32;
    }

    void randString()
    {
        QFETCH(int, length);
        QFETCH(int, size);
        const QString result = stringutils::randString(length);
        QCOMPARE(result.size(), size);
        // The star lets the empty results for zero and negative lengths pass; lower-case digits do
        // not match.
        const QRegularExpression hex(QStringLiteral("^[0-9A-F]*$"));
        QVERIFY2(hex.match(result).hasMatch(), qPrintable(result));
    }

    // With 32 hex digits there are 16^32 possible values, so an accidental match is out of the
    // question in practice.
    void randStringsDiffer() { QVERIFY(stringutils::randString(32) != stringutils::randString(32)); }

    // The number goes before the complete suffix, that is before the first point of the file name.
    // A number already in brackets is raised as a number, 9 to 10, whereas "(abc)" is part of the
    // name and gets "(1)" after it. A bare file name comes back with "./" in front.
    void nextSuitableNameForFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("next");
        QTest::newRow("first copy") << QStringLiteral("/docs/report.pdf") << QStringLiteral("/docs/report(1).pdf");
        QTest::newRow("counted up") << QStringLiteral("/docs/report(1).pdf") << QStringLiteral("/docs/report(2).pdf");
        QTest::newRow("counted past nine")
            << QStringLiteral("/docs/report(9).pdf") << QStringLiteral("/docs/report(10).pdf");
        QTest::newRow("complete suffix kept")
            << QStringLiteral("/a/archive.tar.gz") << QStringLiteral("/a/archive(1).tar.gz");
        QTest::newRow("no number in the brackets")
            << QStringLiteral("/a/name(abc).txt") << QStringLiteral("/a/name(abc)(1).txt");
        QTest::newRow("no suffix") << QStringLiteral("/a/README") << QStringLiteral("/a/README(1)");
        QTest::newRow("bare file name") << QStringLiteral("file.txt") << QStringLiteral("./file(1).txt");
    }

    void nextSuitableNameForFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, next);
        QCOMPARE(stringutils::nextSuitableNameForFile(path), next);
    }

    // The character is put at the end of the base name, before the first point: "set.tar.gz" with
    // '_' becomes "set_.tar.gz".
    void appendPostfix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<char>("postfix");
        QTest::addColumn<QString>("result");
        QTest::newRow("plural") << QStringLiteral("/pics/photo.jpg") << 's' << QStringLiteral("/pics/photos.jpg");
        QTest::newRow("complete suffix kept")
            << QStringLiteral("/pics/set.tar.gz") << '_' << QStringLiteral("/pics/set_.tar.gz");
        QTest::newRow("no suffix") << QStringLiteral("/pics/README") << 's' << QStringLiteral("/pics/READMEs");
    }

    void appendPostfix()
    {
        QFETCH(QString, path);
        QFETCH(char, postfix);
        QFETCH(QString, result);
        QCOMPARE(stringutils::appendPostfix(path, postfix), result);
    }

    void reverse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reversed");
        QTest::newRow("null") << QString() << QString();
        QTest::newRow("empty") << QStringLiteral("") << QString();
        QTest::newRow("one") << QStringLiteral("a") << QStringLiteral("a");
        QTest::newRow("word") << QStringLiteral("abc d") << QStringLiteral("d cba");
        // Reversal works on UTF-16 units, not on characters: the units 0061 D83D DE00 come back as
        // DE00 D83D 0061, with the two halves of the pair swapped.
        QTest::newRow("surrogate pair") << QStringLiteral("a\U0001F600")
                                        << QString(QChar(0xDE00)) + QChar(0xD83D) + QLatin1Char('a');
    }

    void reverse()
    {
        QFETCH(QString, text);
        QFETCH(QString, reversed);
        const QString result = stringutils::reverse(text);
        QCOMPARE(result, reversed);
        // Asked separately because the comparison above accepts null for empty; even a null input
        // must give a non-null result.
        QVERIFY(!result.isNull());
    }

    // Whitespace is taken off the end alone: leading and inner blanks stay, as " a  b" shows.
    void removeWhitespace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("null") << QString() << QString();
        QTest::newRow("only white space") << QStringLiteral(" \t\n") << QString();
        QTest::newRow("trailing only") << QStringLiteral(" a  b \t\r\n") << QStringLiteral(" a  b");
        QTest::newRow("none") << QStringLiteral("ab") << QStringLiteral("ab");
    }

    void removeWhitespace()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        const QString actual = stringutils::removeWhitespace(text);
        QCOMPARE(actual, result);
        QVERIFY(!actual.isNull());
    }

    // True requires at least one character and nothing but digits, so a sign or a leading blank
    // makes it false.
    void isNumber_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("digits") << QByteArray("0123456789") << true;
        QTest::newRow("letter") << QByteArray("12a") << false;
        QTest::newRow("sign") << QByteArray("-1") << false;
        QTest::newRow("blank") << QByteArray(" 1") << false;
    }

    void isNumber()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, number);
        QCOMPARE(stringutils::isNumber(text.toStdString()), number);
    }

    // Both ends are stripped, vertical tab included, and the blank between "a" and "b" stays.
    void trim_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("trimmed");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only white space") << QByteArray(" \t\n\v") << QByteArray();
        QTest::newRow("both ends") << QByteArray("\t a b \r\n") << QByteArray("a b");
        QTest::newRow("none") << QByteArray("ab") << QByteArray("ab");
    }

    void trim()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, trimmed);
        // trim() changes its argument in place, hence the local copy.
        std::string value = text.toStdString();
        stringutils::trim(value);
        QCOMPARE(QByteArray::fromStdString(value), trimmed);
    }
};

ZORBEL_TEST(TstValidation)
#include "tst_validation.moc"
