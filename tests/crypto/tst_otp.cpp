/*
 * Tests the Base32 coder, the time-based one-time codes and the otpauth links. The coder is
 * checked against fixed tables, with guard bytes to show how far it wrote. The codes are checked
 * against published vectors and take their key as Base32 text, so they pass through the decoding
 * rules as well. Links are compared byte for byte and then parsed back with QUrl. The tests share
 * nothing but constants and can run in any order.
 */
#include "core/utils/crypto/otp_utils.h"
#include "test_registry.h"

#include <QtTest>
#include <QUrl>
#include <QUrlQuery>

using namespace otputils;

namespace {

// The 20-byte ASCII seed "12345678901234567890" of the published SHA-1 TOTP vectors.
const QByteArray kSeedKey = QByteArrayLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Guard bytes after the used part of a buffer show whether a function wrote past its capacity.
const uint8_t kGuard = 0xA5;

// The pointer is borrowed and valid only while the array lives unchanged.
const uint8_t *otpBytes(const QByteArray &array)
{
    return reinterpret_cast<const uint8_t *>(array.constData());
}

// Returns the whole buffer, guard bytes included, so a test can look behind the text; the
// function's own return value goes to result.
QByteArray encode(const QByteArray &data, int capacity, int *result)
{
    QByteArray buffer(capacity + 4, char(kGuard));
    *result = base32_encode(otpBytes(data), data.size(), reinterpret_cast<uint8_t *>(buffer.data()), capacity);
    return buffer;
}

// The decoder gets no text length and stops at a NUL. It relies here on the NUL that QByteArray
// keeps behind its data.
QByteArray decode(const QByteArray &text, int capacity, int *result)
{
    QByteArray buffer(capacity + 4, char(kGuard));
    *result = base32_decode(otpBytes(text), reinterpret_cast<uint8_t *>(buffer.data()), capacity);
    return buffer;
}

} // namespace

class TstOneTimeCodes : public QObject
{
    Q_OBJECT

private slots:
    // The encoder writes no '=' padding and fills the last character with zero bits: "f" is
    // 01100110, split into 01100 (12, M) and 11000 (24, Y). Sixteen 0xFF bytes give 25 times 7,
    // and the three bits left over become 11100 (28, 4).
    void encodesRfc4648Vectors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("f") << QByteArrayLiteral("f") << QByteArrayLiteral("MY");
        QTest::newRow("fo") << QByteArrayLiteral("fo") << QByteArrayLiteral("MZXQ");
        QTest::newRow("foo") << QByteArrayLiteral("foo") << QByteArrayLiteral("MZXW6");
        QTest::newRow("foob") << QByteArrayLiteral("foob") << QByteArrayLiteral("MZXW6YQ");
        QTest::newRow("fooba") << QByteArrayLiteral("fooba") << QByteArrayLiteral("MZXW6YTB");
        QTest::newRow("foobar") << QByteArrayLiteral("foobar") << QByteArrayLiteral("MZXW6YTBOI");
        QTest::newRow("seed") << QByteArrayLiteral("12345678901234567890") << kSeedKey;
        QTest::newRow("16 bytes") << QByteArray(16, char(0xFF)) << QByteArrayLiteral("77777777777777777777777774");
    }

    void encodesRfc4648Vectors()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, text);
        int written = 0;
        const QByteArray buffer = encode(data, 64, &written);
        QCOMPARE(written, text.size());
        QCOMPARE(buffer.left(written), text);
        // With room to spare a NUL follows the text. It is not counted in the result, and nothing
        // is written after it.
        QCOMPARE(buffer.at(written), '\0');
        QCOMPARE(uint8_t(buffer.at(written + 1)), kGuard);
    }

    // Six bytes need 10 characters. A capacity of 10 holds them all but leaves no terminator, so a
    // caller who wants a C string from them must offer 11.
    void encodingStopsAtCapacity_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("none") << 0 << QByteArray();
        QTest::newRow("part") << 4 << QByteArrayLiteral("MZXW");
        QTest::newRow("exact, no room for NUL") << 10 << QByteArrayLiteral("MZXW6YTBOI");
    }

    void encodingStopsAtCapacity()
    {
        QFETCH(int, capacity);
        QFETCH(QByteArray, text);
        int written = 0;
        const QByteArray buffer = encode(QByteArrayLiteral("foobar"), capacity, &written);
        QCOMPARE(written, text.size());
        QCOMPARE(buffer.left(written), text);
        QCOMPARE(uint8_t(buffer.at(capacity)), kGuard);
    }

    // The limit of 2^28 bytes is itself accepted; a negative count and one byte more are refused.
    void encodingRefusesBadCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("result");
        QTest::newRow("negative") << -1 << -1;
        QTest::newRow("2^28 + 1") << (1 << 28) + 1 << -1;
        // Accepted, but with no room nothing of the data is read.
        QTest::newRow("2^28") << (1 << 28) << 0;
    }

    void encodingRefusesBadCounts()
    {
        QFETCH(int, count);
        QFETCH(int, result);
        const uint8_t data[1] = {0};
        uint8_t out[1] = {kGuard};
        // The data has one byte although count claims far more. The capacity of 0 is what keeps
        // the accepted row from reading beyond it.
        QCOMPARE(base32_encode(data, count, out, 0), result);
        QCOMPARE(out[0], kGuard);
    }

    // Letter case is ignored, and spaces, tabs, line breaks and hyphens are skipped. The digits 0,
    // 1 and 8, which Base32 does not use, are read as the letters they resemble.
    void decodesTolerantly_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("f") << QByteArrayLiteral("MY") << QByteArrayLiteral("f");
        QTest::newRow("fo") << QByteArrayLiteral("MZXQ") << QByteArrayLiteral("fo");
        QTest::newRow("foo") << QByteArrayLiteral("MZXW6") << QByteArrayLiteral("foo");
        QTest::newRow("foob") << QByteArrayLiteral("MZXW6YQ") << QByteArrayLiteral("foob");
        QTest::newRow("fooba") << QByteArrayLiteral("MZXW6YTB") << QByteArrayLiteral("fooba");
        QTest::newRow("foobar") << QByteArrayLiteral("MZXW6YTBOI") << QByteArrayLiteral("foobar");
        // One character carries 5 bits, too few for a byte, and that is not an error.
        QTest::newRow("bits short of a byte") << QByteArrayLiteral("M") << QByteArray();
        QTest::newRow("lower case") << QByteArrayLiteral("mzxw6ytboi") << QByteArrayLiteral("foobar");
        QTest::newRow("separators") << QByteArrayLiteral(" MZ-XW\t6Y\r\nTB OI-") << QByteArrayLiteral("foobar");
        QTest::newRow("0 as O") << QByteArrayLiteral("MZXW6YTB0I") << QByteArrayLiteral("foobar");
        QTest::newRow("8 as B") << QByteArrayLiteral("MZXW6YT8OI") << QByteArrayLiteral("foobar");
        // L is 11, or 01011. Two of them give 01011010, which is Z, and the two bits left over are
        // dropped even though they are not zero.
        QTest::newRow("1 as L") << QByteArrayLiteral("11") << QByteArrayLiteral("Z");
        QTest::newRow("l as L") << QByteArrayLiteral("ll") << QByteArrayLiteral("Z");
        // The size is given because the text contains a NUL; the exclamation marks behind it would
        // be refused if they were read.
        QTest::newRow("stops at NUL") << QByteArray("MZXW6\0!!", 8) << QByteArrayLiteral("foo");
    }

    void decodesTolerantly()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, data);
        int written = 0;
        const QByteArray buffer = decode(text, 32, &written);
        QCOMPARE(written, data.size());
        QCOMPARE(buffer.left(written), data);
        // The NUL after the data is not counted, just as in encoding.
        QCOMPARE(buffer.at(written), '\0');
    }

    // Only characters that are actually read can be refused, so the outcome may depend on the
    // capacity.
    void decodingRefusesBadCharacters_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("result");
        QTest::newRow("padding before full") << QByteArrayLiteral("MZXQ====") << 32 << -1;
        // The first four characters fill both bytes, and decoding stops before it meets the '='
        // that is refused with more room.
        QTest::newRow("padding after full") << QByteArrayLiteral("MZXQ====") << 2 << 2;
        // Unlike 0, 1 and 8, the digit 9 stands in for no letter.
        QTest::newRow("9") << QByteArrayLiteral("MZX9") << 32 << -1;
        QTest::newRow("punctuation") << QByteArrayLiteral("MZ.XQ") << 32 << -1;
        QTest::newRow("underscore") << QByteArrayLiteral("MZ_XQ") << 32 << -1;
        QTest::newRow("non-ASCII") << QByteArrayLiteral("MZX\xc3\x84") << 32 << -1;
    }

    void decodingRefusesBadCharacters()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, capacity);
        QFETCH(int, result);
        int written = 0;
        decode(text, capacity, &written);
        QCOMPARE(written, result);
    }

    // Five characters hold 25 bits, enough for the three bytes. The buffer is then full, and no
    // NUL is written behind it.
    void decodingStopsAtCapacity()
    {
        int written = 0;
        const QByteArray buffer = decode(QByteArrayLiteral("MZXW6YTBOI"), 3, &written);
        QCOMPARE(written, 3);
        QCOMPARE(buffer.left(3), QByteArrayLiteral("foo"));
        QCOMPARE(uint8_t(buffer.at(3)), kGuard);
    }

    // 128 bits at 5 per character need 26 characters, the last of them only partly used.
    void newKeysAreRandom128BitSecrets()
    {
        const QByteArray first = getNewBase32EncodedKey();
        const QByteArray second = getNewBase32EncodedKey();
        QCOMPARE(first.size(), 26);
        QVERIFY(first != second);

        // One byte more than the secret needs, so a result of 16 shows that the key ends there and
        // was not cut by the capacity.
        uint8_t secret[17];
        QCOMPARE(base32_decode(otpBytes(first), secret, sizeof secret), 16);
        // 128 bits fill the last character with three bits and two zero bits.
        const QByteArray alphabet = QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
        QCOMPARE(alphabet.indexOf(first.at(25)) & 0x3, 0);
        // 26 characters and the NUL, which the QByteArray constructor below needs to find the end.
        uint8_t text[27];
        QCOMPARE(base32_encode(secret, 16, text, sizeof text), 26);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(text)), first);
    }

    // Time 59 lies in step 1, as 59 / 30 rounds down. Six digits are the eight-digit code modulo
    // 1000000: 94287082 becomes 287082. Codes are returned as int, so leading zeros are lost:
    // 81804 stands for 081804, and whoever shows a code must pad it. The last time does not fit
    // into 32 bits.
    void codesMatchRfc6238Sha1Vectors_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("eightDigits");
        QTest::addColumn<int>("sixDigits");
        QTest::newRow("59") << qint64(59) << 94287082 << 287082;
        QTest::newRow("1111111109") << qint64(1111111109) << 7081804 << 81804;
        QTest::newRow("1111111111") << qint64(1111111111) << 14050471 << 50471;
        QTest::newRow("1234567890") << qint64(1234567890) << 89005924 << 5924;
        QTest::newRow("2000000000") << qint64(2000000000) << 69279037 << 279037;
        QTest::newRow("20000000000") << qint64(20000000000) << 65353130 << 353130;
    }

    void codesMatchRfc6238Sha1Vectors()
    {
        QFETCH(qint64, time);
        QFETCH(int, eightDigits);
        QFETCH(int, sixDigits);
        QCOMPARE(getValidationCodeForKeyAndTimeslot(kSeedKey, 0, time, 8), eightDigits);
        QCOMPARE(getValidationCodeForKeyAndTimeslot(kSeedKey, 0, time), sixDigits);
    }

    // The offset is added to the step number, not to the seconds: time 29 is in step 0, and with
    // offset 1 it gives the code of step 1, the same as time 30 with offset 0. Ten steps make up
    // for the 300 seconds in the last row.
    void stepOffsetSelectsNeighbouringWindows_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("code");
        QTest::newRow("start of the step") << qint64(30) << 0 << 94287082;
        QTest::newRow("next step") << qint64(29) << 1 << 94287082;
        QTest::newRow("previous step") << qint64(1111111111) << -1 << 7081804;
        QTest::newRow("following step") << qint64(1111111109) << 1 << 14050471;
        QTest::newRow("far ahead") << qint64(1234567890 - 300) << 10 << 89005924;
    }

    void stepOffsetSelectsNeighbouringWindows()
    {
        QFETCH(qint64, time);
        QFETCH(int, offset);
        QFETCH(int, code);
        QCOMPARE(getValidationCodeForKeyAndTimeslot(kSeedKey, offset, time, 8), code);
    }

    // The first two rows spell the seed differently and must give its code for time 59. The others
    // hold no usable key and give -1, which no valid code can be.
    void keyTextIsReadLikeDecoding_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("code");
        QTest::newRow("lower case") << kSeedKey.toLower() << 287082;
        QTest::newRow("grouped") << QByteArrayLiteral("gezd gnbv-gy3t qojq\ngezd gnbv gy3t qojq") << 287082;
        QTest::newRow("padded") << QByteArrayLiteral("MZXW6===") << -1;
        QTest::newRow("bad character") << QByteArrayLiteral("GEZDGNBV!") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("NUL first") << QByteArray("\0GEZDGNBV", 9) << -1;
        // Decodes without an error but to zero bytes, and an empty key is refused.
        QTest::newRow("no whole byte") << QByteArrayLiteral("G") << -1;
        // Every character is valid, so it is the length that is refused; 160 is still accepted.
        QTest::newRow("161 characters") << QByteArray(161, 'A') << -1;
    }

    void keyTextIsReadLikeDecoding()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, code);
        QCOMPARE(getValidationCodeForKeyAndTimeslot(key, 0, 59), code);
    }

    void longestKeyTextGivesACode()
    {
        const QByteArray key = QByteArray(160, 'A');
        const int code = getValidationCodeForKeyAndTimeslot(key, 0, 59);
        // The range of a six-digit code; it also excludes the -1 of a refused key.
        QVERIFY(code >= 0 && code <= 999999);
        // The whole 100-byte key takes part, not just a prefix of it.
        QVERIFY(code != getValidationCodeForKeyAndTimeslot(key.left(152), 0, 59));
    }

    // Ten digits would need a modulus of 10000000000, which is more than a 32-bit int holds. One
    // digit leaves the last of 94287082, which is 2.
    void unusableDigitCountsAreRefused()
    {
        QCOMPARE(getValidationCodeForKeyAndTimeslot(kSeedKey, 0, 59, 0), -1);
        QCOMPARE(getValidationCodeForKeyAndTimeslot(kSeedKey, 0, 59, 10), -1);
        QCOMPARE(getValidationCodeForKeyAndTimeslot(kSeedKey, 0, 59, 1), 2);
    }

    // The clock may enter a new step between the calls. The code must then match the time taken
    // before or the one taken after, so a change of step does not fail the test.
    void currentTimeIsUsedWithoutOne()
    {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const int code = getValidationCodeForKeyAndTimeslot(kSeedKey, 1);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QVERIFY(code == getValidationCodeForKeyAndTimeslot(kSeedKey, 1, before)
                || code == getValidationCodeForKeyAndTimeslot(kSeedKey, 1, after));
    }

    // The user goes into the path and the issuer into the query, both percent-encoded so that
    // their own delimiters do not split the link. An empty issuer leaves out the whole parameter.
    void linkEncodesUserAndIssuer_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("issuer");
        QTest::addColumn<QByteArray>("link");
        QTest::newRow("plain") << QByteArrayLiteral("alice") << QByteArrayLiteral("Zorbel")
                               << QByteArrayLiteral("otpauth://totp/alice?secret=MZXW6YTBOI&issuer=Zorbel");
        QTest::newRow("no issuer") << QByteArrayLiteral("alice") << QByteArray()
                                   << QByteArrayLiteral("otpauth://totp/alice?secret=MZXW6YTBOI");
        QTest::newRow("delimiters") << QByteArrayLiteral("Acme:alice & bob?") << QByteArrayLiteral("A&B: R?D #1")
                                    << QByteArrayLiteral("otpauth://totp/Acme%3Aalice%20%26%20bob%3F?secret=MZXW6YTBOI"
                                                         "&issuer=A%26B%3A%20R%3FD%20%231");
        // The percent sign itself must be escaped, or "50%" would begin a false escape. The plus
        // is escaped too, since many query parsers read a bare one as a space.
        QTest::newRow("escapes and plus") << QByteArrayLiteral("50%+x/y=z") << QByteArrayLiteral("a+b")
                                          << QByteArrayLiteral("otpauth://totp/50%25%2Bx%2Fy%3Dz?secret=MZXW6YTBOI"
                                                               "&issuer=a%2Bb");
        // Each byte of the UTF-8 form is escaped by itself, so one letter may take two or three
        // escapes.
        QTest::newRow("non-ASCII") << QByteArrayLiteral("J\xc3\xbcrgen")
                                   << QByteArrayLiteral("Z\xc3\xb6rbel \xe2\x82\xac")
                                   << QByteArrayLiteral("otpauth://totp/J%C3%BCrgen?secret=MZXW6YTBOI"
                                                        "&issuer=Z%C3%B6rbel%20%E2%82%AC");
    }

    void linkEncodesUserAndIssuer()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, issuer);
        QFETCH(QByteArray, link);
        const QByteArray key = QByteArrayLiteral("MZXW6YTBOI");
        const QByteArray made = generateUrlFromEncodedKeyUserAndHost(key, user, issuer);
        QCOMPARE(made, link);

        // What an authenticator application parses back out of the link.
        const QUrl url = QUrl::fromEncoded(made, QUrl::StrictMode);
        // StrictMode makes a badly escaped link invalid instead of repairing it, so the checks
        // after this see the link as it was written.
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("otpauth"));
        QCOMPARE(url.host(), QStringLiteral("totp"));
        // Full decoding also turns %2F back into a slash, which brings back a user name that
        // contains one.
        QCOMPARE(url.path(QUrl::FullyDecoded), QLatin1Char('/') + QString::fromUtf8(user));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("secret")), QString::fromLatin1(key));
        QCOMPARE(query.hasQueryItem(QStringLiteral("issuer")), !issuer.isEmpty());
        QCOMPARE(query.queryItemValue(QStringLiteral("issuer"), QUrl::FullyDecoded), QString::fromUtf8(issuer));
    }
};

ZORBEL_TEST(TstOneTimeCodes)
#include "tst_otp.moc"
