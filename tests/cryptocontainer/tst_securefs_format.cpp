/*
 * Checks the stored encodings of a paged, encrypted database container against independent
 * references: an Argon2 command-line result, Qt's SHA-256, a CityHash table and direct OpenSSL
 * calls. The tests climb from the primitives (password key, page tweak, checksum, masked integers)
 * to what is built on them (size block, trailer, key header, encrypted page). Where a repeatable
 * master key is needed it comes from a fixed byte pattern, while the wrapping test draws a random
 * one. Each test fills its own buffers, so none relies on another having run.
 */
#include "core/cryptocontainer/securefs_format.h"
#include "core/utils/crypto/cityhash.h"
#include "test_registry.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace securefs;

namespace {

// Copies exactly the given length, zero bytes included, so that QCOMPARE compares and prints
// buffer contents rather than pointers.
QByteArray bytes(const uint8_t *data, int length)
{
    return QByteArray(reinterpret_cast<const char *>(data), length);
}

MasterKey sampleKey()
{
    MasterKey key;
    // The cast keeps the low eight bits: byte 0 is 11, byte 1 is 48 and byte 7 is 270 - 256 = 14.
    // As 37 is odd, no value repeats within 256 bytes, so a mask or key read from a slightly wrong
    // offset has different bytes.
    for (int i = 0; i < kMasterKeySize; ++i)
        key.bytes[i] = uint8_t(i * 37 + 11);
    return key;
}

} // namespace

class TstSecurefsFormat : public QObject
{
    Q_OBJECT

private slots:
    void passwordKeyMatchesTheArgon2CommandLine()
    {
        // echo -n "correct horse" | argon2 0123456789abcdef0123456789abcdef -i -t 3 -m 12 -p 1 -l 64 -r
        const QByteArray expected
            = QByteArray::fromHex("f4d0fe207e93f9a7c769587b25558e6a47e6dc9debf268b14d8d4be028127be2"
                                  "e50eadce1c8ee1c065af0963d873d0dd871f926c83af7e8db0b4260628dc73dc");
        // The 32 characters themselves are the salt, as on the command line; they are not decoded
        // from hex.
        const QByteArray salt("0123456789abcdef0123456789abcdef");
        // Only the password is set here, so the defaults must equal the command's 3 passes, 2^12 =
        // 4096 KiB and one lane.
        PasswordParameters parameters;
        parameters.password = "correct horse";
        uint8_t key[kPasswordKeySize];
        QCOMPARE(derivePasswordKey(parameters, reinterpret_cast<const uint8_t *>(salt.constData()), key), SQLITE_OK);
        QCOMPARE(bytes(key, kPasswordKeySize), expected);
    }

    void argon2OutOfRangeIsAnError()
    {
        PasswordParameters parameters;
        parameters.password = "x";
        parameters.m = 1; // below Argon2's minimum of 8 KiB per lane
        uint8_t salt[kSaltSize] = {};
        uint8_t key[kPasswordKeySize];
        QCOMPARE(derivePasswordKey(parameters, salt, key), SQLITE_ERROR);
    }

    void pageTweakIsTheHeadOfSha256_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::newRow("first page") << quint64(0);
        QTest::newRow("second page") << quint64(4096);
        QTest::newRow("first journal page") << quint64(4096);
        QTest::newRow("large offset") << quint64(0x123456789000ULL);
    }

    void pageTweakIsTheHeadOfSha256()
    {
        QFETCH(quint64, value);
        // The hash input is the value as eight big-endian bytes: 4096 becomes 00 00 00 00 00 00 10
        // 00. Hashing the host's own byte order would give another tweak on a little-endian
        // machine.
        QByteArray encoded(8, '\0');
        qToBigEndian(value, encoded.data());
        const QByteArray expected = QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).left(16);
        uint8_t tweak[16];
        pageTweak(value, tweak);
        QCOMPARE(bytes(tweak, 16), expected);
    }

    void checksumIsCityHash128BigEndianLowHalfFirst()
    {
        // The reference row for 4080 bytes: a page less its checksum.
        QFile file(QStringLiteral(ZORBEL_TEST_DATA_DIR "/cityhash-1.1.tsv"));
        QVERIFY2(file.open(QIODevice::ReadOnly),
                 qPrintable(file.fileName() + QStringLiteral(": ") + file.errorString()));
        QByteArray low;
        QByteArray high;
        while (!file.atEnd()) {
            const QList<QByteArray> columns = file.readLine().trimmed().split('\t');
            if (columns.size() == 6 && columns.at(0) == "4080" && columns.at(1) == "-") {
                low = QByteArray::fromHex(columns.at(4));
                high = QByteArray::fromHex(columns.at(5));
            }
        }
        // Still empty, and so failing here, if the table had no matching row.
        QCOMPARE(low.size(), 8);
        QByteArray page(4080, '\0');
        // Must reproduce the input behind the reference row: it starts 7, 138, 13, because 2 * 131
        // + 7 = 269 wraps to 13.
        for (int i = 0; i < page.size(); ++i)
            page[i] = char((i * 131 + 7) % 256);
        uint8_t sum[kChecksumSize];
        checksum(reinterpret_cast<const uint8_t *>(page.constData()), size_t(page.size()), sum);
        QCOMPARE(bytes(sum, kChecksumSize), low + high);
    }

    void maskedValuesRoundTrip_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("ten MiB") << qint64(10485760);
        QTest::newRow("negative") << qint64(-8192);
        // Has no positive counterpart in 64 bits, so code that worked on the magnitude would
        // overflow.
        QTest::newRow("minimum") << std::numeric_limits<qint64>::min();
    }

    void maskedValuesRoundTrip()
    {
        QFETCH(qint64, value);
        const uint8_t mask[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
        uint8_t encoded[8];
        encodeMasked(value, mask, encoded);
        QByteArray plain(8, '\0');
        qToBigEndian(value, plain.data());
        // A round trip alone would pass with any byte order shared by both directions, so the
        // stored bytes are checked too. 10485760 is 0xA00000, which makes byte 5 A0 ^ AB = 0B.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(uint8_t(encoded[i] ^ mask[i]), uint8_t(plain[i]));
        QCOMPARE(decodeMasked(encoded, mask), value);
    }

    void sizeBlockAndTrailerForms()
    {
        const MasterKey key = sampleKey();
        uint8_t block[kSizeBlockSize];
        encodeSizeBlock(key, 8192, 10485760, block);
        QCOMPARE(decodeMasked(block, key.sizeMask()), qint64(8192));
        // The second half holds what the file has beyond the database, 10485760 - 8192 = 10477568.
        // Decoding adds both halves to get the recorded file size.
        QCOMPARE(decodeMasked(block + 8, key.sizeMask()), qint64(10485760 - 8192));
        QCOMPARE(decodeSizeBlock(key, block).recordedFileSize, qint64(10485760));

        uint8_t trailer[kTrailerSize];
        encodeTrailer(key, 8192, 0, trailer);
        QCOMPARE(bytes(trailer, 8), bytes(block, 8)); // no journal: the size block's first half
        QCOMPARE(decodeMasked(trailer + 8, key.trailerMask()), qint64(8192));
        Trailer decoded = decodeTrailer(key, trailer, 10485760);
        QVERIFY(decoded.plausible);
        QCOMPARE(decoded.dbSize, qint64(8192));
        QCOMPARE(decoded.journalSize, qint64(0));

        // With a journal, the first half holds the journal size and the second the negated
        // database size, both under the trailer mask. The sign of the second half tells the
        // decoder which form it has.
        encodeTrailer(key, 8192, 12288, trailer);
        QCOMPARE(decodeMasked(trailer, key.trailerMask()), qint64(12288));
        QCOMPARE(decodeMasked(trailer + 8, key.trailerMask()), qint64(-8192));
        decoded = decodeTrailer(key, trailer, 10485760);
        QVERIFY(decoded.plausible);
        QCOMPARE(decoded.journalSize, qint64(12288));

        // A journal on an empty database is not recorded.
        encodeTrailer(key, 0, 12288, trailer);
        // The negative of 0 is 0, so the second half has no sign to mark a journal, and both sizes
        // read back as 0.
        decoded = decodeTrailer(key, trailer, 10485760);
        QCOMPARE(decoded.journalSize, qint64(0));
        QCOMPARE(decoded.dbSize, qint64(0));
    }

    void implausibleTrailers_data()
    {
        QTest::addColumn<qint64>("second"); // bytes 8-15, unmasked
        QTest::addColumn<qint64>("first"); // bytes 0-7 for a journal, unmasked
        QTest::addColumn<qint64>("fileSize");
        QTest::newRow("database not whole pages") << qint64(5000) << qint64(0) << qint64(10485760);
        QTest::newRow("database larger than the file") << qint64(20971520) << qint64(0) << qint64(10485760);
        QTest::newRow("journal of size zero") << qint64(-8192) << qint64(0) << qint64(10485760);
        QTest::newRow("journal not whole pages") << qint64(-8192) << qint64(100) << qint64(10485760);
        // The journal alone fills the file, so together with the 8192-byte database it is 8192
        // bytes too long.
        QTest::newRow("journal does not fit") << qint64(-8192) << qint64(10485760) << qint64(10485760);
    }

    void implausibleTrailers()
    {
        QFETCH(qint64, second);
        QFETCH(qint64, first);
        QFETCH(qint64, fileSize);
        const MasterKey key = sampleKey();
        uint8_t trailer[kTrailerSize];
        // Masking each half separately can store pairs that encodeTrailer does not produce, such
        // as a negated database size with a journal size of 0.
        encodeMasked(first, key.trailerMask(), trailer);
        encodeMasked(second, key.trailerMask(), trailer + 8);
        QVERIFY(!decodeTrailer(key, trailer, fileSize).plausible);
    }

    void wrapAndUnwrap()
    {
        MasterKey key;
        QCOMPARE(cryptoRandom(key.bytes, kMasterKeySize), SQLITE_OK);
        PasswordParameters parameters;
        parameters.password = "pässword";
        // One pass over 64 KiB is cheap and still above Argon2's minimum for one lane.
        parameters.t = 1;
        parameters.m = 64;
        uint8_t header[kKeyHeaderSize];
        QCOMPARE(wrapMasterKey(parameters, key, header), SQLITE_OK);
        QCOMPARE(header[0], kFormatByte);

        MasterKey unwrapped;
        QCOMPARE(unwrapMasterKey(parameters, header, unwrapped), SQLITE_OK);
        QCOMPARE(bytes(unwrapped.bytes, kMasterKeySize), bytes(key.bytes, kMasterKeySize));

        // The wrapped key is the master key under XTS with the password key and the header's tweak.
        uint8_t passwordKey[kPasswordKeySize];
        // The header starts with the format byte, followed by the salt at 1, the seed at 33, the
        // tweak at 65, the check value at 81 and the wrapped key at 113.
        QCOMPARE(derivePasswordKey(parameters, header + 1, passwordKey), SQLITE_OK);
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        uint8_t decrypted[kMasterKeySize];
        int length = 0;
        // AES-256-XTS takes a 64-byte key, made of two 32-byte keys, and receives its tweak
        // through the IV argument. It adds no padding, so the output is as long as the input.
        QVERIFY(EVP_DecryptInit_ex(context, EVP_aes_256_xts(), nullptr, passwordKey, header + 65) == 1);
        QVERIFY(EVP_DecryptUpdate(context, decrypted, &length, header + 113, kMasterKeySize) == 1);
        EVP_CIPHER_CTX_free(context);
        QCOMPARE(length, kMasterKeySize);
        QCOMPARE(bytes(decrypted, kMasterKeySize), bytes(key.bytes, kMasterKeySize));

        const QByteArray before = bytes(header, kKeyHeaderSize);
        parameters.password = "password";
        QCOMPARE(unwrapMasterKey(parameters, header, unwrapped), SQLITE_CORRUPT);
        parameters.password = "pässword";
        // The password is right again, but another pass count derives another password key, so
        // unwrapping must fail just the same.
        parameters.t = 2;
        QCOMPARE(unwrapMasterKey(parameters, header, unwrapped), SQLITE_CORRUPT);
        QCOMPARE(bytes(header, kKeyHeaderSize), before);

        // A second wrap renews salt, seed, tweak, check value and wrapped key.
        uint8_t again[kKeyHeaderSize];
        // Password and parameters are again those of the first wrap, so differences between the
        // headers come from freshly drawn values.
        parameters.t = 1;
        QCOMPARE(wrapMasterKey(parameters, key, again), SQLITE_OK);
        for (int offset : {1, 33, 65, 81, 113})
            QVERIFY(bytes(again + offset, 16) != bytes(header + offset, 16));
    }

    void pageCipherIsXtsWithThePageTweak()
    {
        const MasterKey key = sampleKey();
        PageCipher cipher;
        QCOMPARE(cipher.init(), SQLITE_OK);
        uint8_t plain[kPageSize];
        for (int i = 0; i < kPageSize; ++i)
            plain[i] = uint8_t(i);
        uint8_t encrypted[kPageSize];
        QCOMPARE(cipher.cryptPage(key, 8192, plain, encrypted, true), SQLITE_OK);

        uint8_t tweak[16];
        // The tweak comes from the byte offset of the page, 8192 for the third one, and not from
        // its index 2.
        pageTweak(8192, tweak);
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        uint8_t expected[kPageSize];
        int length = 0;
        QVERIFY(EVP_EncryptInit_ex(context, EVP_aes_256_xts(), nullptr, key.pageKey(), tweak) == 1);
        QVERIFY(EVP_EncryptUpdate(context, expected, &length, plain, kPageSize) == 1);
        EVP_CIPHER_CTX_free(context);
        QCOMPARE(bytes(encrypted, kPageSize), bytes(expected, kPageSize));

        uint8_t decrypted[kPageSize];
        QCOMPARE(cipher.cryptPage(key, 8192, encrypted, decrypted, false), SQLITE_OK);
        QCOMPARE(bytes(decrypted, kPageSize), bytes(plain, kPageSize));
    }
};

// Q_OBJECT in a .cpp file needs moc's output included below the class, where the class definition
// is already known.
ZORBEL_TEST(TstSecurefsFormat)
#include "tst_securefs_format.moc"
