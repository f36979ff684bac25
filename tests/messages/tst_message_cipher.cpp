/*
 * Checks MessageEncryptor and MessageDecryptor against each other directly, with no task, thread
 * or container between them. An encryptor brings its own key and AAD, and its IV and tag are read
 * after encrypting; the decryptor needs key, AAD and IV set before reinitCypher(), and the tag at
 * the end. Content can go through in one call or in parts, and both ways must agree. Further tests
 * fill the decryptor's key and AAD by unwrapping a 48-byte secret with an EC or RSA private key,
 * and check what failures leave behind.
 */
#include "core/api/messages/message_decryptor.h"
#include "core/api/messages/message_encryptor.h"
#include "log_capture.h"
#include "message_crypto_fixture.h"
#include "test_registry.h"

#include <QtTest>

#include <openssl/x509.h>

using CoreApi::ApiV2::EncryptionParams;
using CoreApi::ApiV2::MessageDecryptor;
using CoreApi::ApiV2::MessageEncryptor;
using namespace message_crypto_test;

namespace {

// Repeatable test bytes: byte i is (i * 31 + seed) modulo 256, so seed 7 gives 7, 38, 69 and so
// on. As 31 is odd, the sequence takes 256 bytes to repeat, and another seed gives other bytes at
// each position.
QByteArray messageCipherPattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xff);
    return bytes;
}

// A decryptor ready for the encryptor's last piece.
void prepare(MessageDecryptor &decryptor, const MessageEncryptor &encryptor)
{
    decryptor.setKey(encryptor.key());
    decryptor.setAad(encryptor.aad());
    // The IV belongs to the latest piece, so this has to be read after the encryption whose output
    // is to be opened; the next encryptBlock() replaces it.
    decryptor.setIv(encryptor.iv());
    // A failed QVERIFY marks the test as failed but returns from this helper alone; the calling
    // test goes on to its own checks.
    QVERIFY(decryptor.reinitCypher());
}

} // namespace

class TstMessageCipher : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one block") << 16;
        QTest::newRow("one piece") << 131040;
    }

    void roundTrip()
    {
        QFETCH(int, size);
        const QByteArray plain = messageCipherPattern(size, 7);
        MessageEncryptor encryptor;
        QCOMPARE(encryptor.key().size(), 32);
        QCOMPARE(encryptor.aad().size(), 16);
        const QByteArray cipher = encryptor.encryptBlock(plain);
        // The ciphertext is as long as the plaintext, with no padding. The IV and the tag are
        // fetched separately and exist for an empty piece as well.
        QCOMPARE(cipher.size(), size);
        QCOMPARE(encryptor.iv().size(), 16);
        QCOMPARE(encryptor.tag().size(), 16);
        if (size > 0)
            QVERIFY(cipher != plain);

        MessageDecryptor whole;
        prepare(whole, encryptor);
        QCOMPARE(whole.decryptBlock(cipher, encryptor.tag()), plain);

        // The reader of large content feeds a piece in parts and checks the tag at its end.
        MessageDecryptor parts;
        prepare(parts, encryptor);
        // For one byte, half is 0: the first part is empty and the second carries the byte, so an
        // empty part must not upset the stream.
        const int half = size / 2;
        QByteArray joined = parts.decryptData(cipher.left(half));
        joined += parts.decryptData(cipher.mid(half));
        QCOMPARE(joined, plain);
        // decryptData() has handed out the bytes before this point, so in this form the caller
        // learns only here whether they may be kept.
        QVERIFY(parts.decryptDataFinalAndVerify(encryptor.tag()));
    }

    // The content is one stream fed in parts; its tag must match the one-call form's.
    void partsMakeOneStream()
    {
        const QByteArray plain = messageCipherPattern(1000, 3);
        MessageEncryptor encryptor;
        QVERIFY(encryptor.init());
        // The cut gives 333 and 667 bytes, neither a multiple of 16, so the cipher has to carry
        // its position inside a block from one call to the next.
        QByteArray cipher = encryptor.encryptData(plain.left(333));
        cipher += encryptor.encryptData(plain.mid(333));
        // The tag is complete after the final call, so this must come before tag() is read below.
        QVERIFY(encryptor.encryptDataFinal());
        MessageDecryptor decryptor;
        prepare(decryptor, encryptor);
        QCOMPARE(decryptor.decryptBlock(cipher, encryptor.tag()), plain);
    }

    void tamperedPieces_data()
    {
        // Each row names the one input that is altered; the others stay as the encryptor made
        // them, so a refusal can be put down to that input.
        QTest::addColumn<QString>("part");
        QTest::newRow("first ciphertext byte") << "cipher0";
        QTest::newRow("last ciphertext byte") << "cipherLast";
        QTest::newRow("tag") << "tag";
        QTest::newRow("iv") << "iv";
        QTest::newRow("aad") << "aad";
        QTest::newRow("short tag") << "shortTag";
    }

    void tamperedPieces()
    {
        QFETCH(QString, part);
        const QByteArray plain = messageCipherPattern(100, 1);
        MessageEncryptor encryptor;
        QByteArray cipher = encryptor.encryptBlock(plain);
        QByteArray tag = encryptor.tag();
        MessageDecryptor decryptor;
        decryptor.setKey(encryptor.key());
        // The AAD is not part of the ciphertext; a changed byte in it can be noticed through the
        // tag alone.
        decryptor.setAad(part == QLatin1String("aad") ? flipped(encryptor.aad(), 5) : encryptor.aad());
        decryptor.setIv(part == QLatin1String("iv") ? flipped(encryptor.iv(), 0) : encryptor.iv());
        if (part == QLatin1String("cipher0"))
            cipher = flipped(cipher, 0);
        if (part == QLatin1String("cipherLast"))
            cipher = flipped(cipher, cipher.size() - 1);
        if (part == QLatin1String("tag"))
            tag = flipped(tag, 15);
        // This leaves the first 12 of 16 bytes, all of them correct: a tag that is a true prefix
        // must still be refused.
        if (part == QLatin1String("shortTag"))
            tag.chop(4);
        QVERIFY(decryptor.reinitCypher());
        // Failure is reported as an empty array. As 100 bytes were encrypted, an empty result
        // cannot be taken for a successful one here.
        QVERIFY(decryptor.decryptBlock(cipher, tag).isEmpty());
    }

    // A truncated push copy has no tag: the altered bytes come through unchecked.
    void emptyTagSkipsTheCheck()
    {
        const QByteArray plain = messageCipherPattern(64, 2);
        MessageEncryptor encryptor;
        const QByteArray cipher = flipped(encryptor.encryptBlock(plain), 10);
        MessageDecryptor decryptor;
        prepare(decryptor, encryptor);
        const QByteArray altered = decryptor.decryptBlock(cipher, QByteArray());
        QCOMPARE(altered.size(), plain.size());
        // The cipher works byte by byte on a key stream, so a change in ciphertext byte 10 shows
        // in plaintext byte 10 and nowhere else.
        QCOMPARE(altered, flipped(plain, 10));
    }

    void setEncryptionParams_data()
    {
        QTest::addColumn<int>("keySize");
        QTest::addColumn<int>("aadSize");
        QTest::addColumn<bool>("accepted");
        // One accepted pair, then lengths one off on either side, so that a check for "at least"
        // or "at most" would not pass.
        QTest::newRow("32 and 16") << 32 << 16 << true;
        QTest::newRow("15-byte aad") << 32 << 15 << false;
        QTest::newRow("17-byte aad") << 32 << 17 << false;
        QTest::newRow("31-byte key") << 31 << 16 << false;
        QTest::newRow("empty") << 0 << 0 << false;
    }

    void setEncryptionParams()
    {
        QFETCH(int, keySize);
        QFETCH(int, aadSize);
        QFETCH(bool, accepted);
        MessageEncryptor encryptor;
        // The encryptor holds a key and AAD from construction. A refused offer must leave both as
        // they were, not take the half that has the right length.
        const EncryptionParams before = encryptor.encryptionParams();
        const EncryptionParams offered {messageCipherPattern(keySize, 9), messageCipherPattern(aadSize, 4)};
        QCOMPARE(encryptor.setEncryptionParams(offered), accepted);
        const EncryptionParams &expected = accepted ? offered : before;
        QCOMPARE(encryptor.key(), expected.key);
        QCOMPARE(encryptor.aad(), expected.aad);
    }

    void everyPieceHasItsOwnIv()
    {
        MessageEncryptor encryptor;
        const QByteArray plain = messageCipherPattern(32, 0);
        const QByteArray first = encryptor.encryptBlock(plain);
        const QByteArray firstIv = encryptor.iv();
        const QByteArray firstTag = encryptor.tag();
        // Same encryptor, key and plaintext: what differs is the IV drawn for the piece, and with
        // it the ciphertext and the tag. Under one key a repeated IV would repeat the key stream.
        const QByteArray second = encryptor.encryptBlock(plain);
        QVERIFY(encryptor.iv() != firstIv);
        QVERIFY(encryptor.tag() != firstTag);
        QVERIFY(first != second);
        // Two encryptors never share a key.
        QVERIFY(MessageEncryptor().key() != encryptor.key());
    }

    void reinitRefusesWrongLengths_data()
    {
        QTest::addColumn<int>("keySize");
        QTest::addColumn<int>("aadSize");
        QTest::addColumn<int>("ivSize");
        // Each row has one wrong length and two right ones, so each of the three checks is reached
        // by itself.
        QTest::newRow("no key") << 0 << 16 << 16;
        QTest::newRow("short aad") << 32 << 15 << 16;
        QTest::newRow("12-byte iv") << 32 << 16 << 12;
    }

    void reinitRefusesWrongLengths()
    {
        QFETCH(int, keySize);
        QFETCH(int, aadSize);
        QFETCH(int, ivSize);
        MessageDecryptor decryptor;
        decryptor.setKey(messageCipherPattern(keySize, 1));
        decryptor.setAad(messageCipherPattern(aadSize, 2));
        decryptor.setIv(messageCipherPattern(ivSize, 3));
        QVERIFY(!decryptor.reinitCypher());
    }

    void ecUnwrap()
    {
        // The wrapped secret is the 32-byte key followed by the 16-byte AAD, 48 bytes in one
        // piece; the unwrap has to cut it at 32.
        const QByteArray secret = messageCipherPattern(48, 11);
        const WrappedEntry wrapped = wrapFor("device_b", secret);
        QVERIFY(!wrapped.entry.isEmpty());
        MessageDecryptor decryptor;
        decryptor.setPrivateKeyPem(privateKeyPem("device_b"));
        // The sender's ephemeral public key and this device's private key together give the key
        // that opens the entry, so both must be set before the unwrap.
        decryptor.setEphemeralPublicKey(wrapped.ephemeralPoint);
        decryptor.setWrappedKey(wrapped.entry);
        QVERIFY(decryptor.decodeKeyAndAadFromZBL());
        QCOMPARE(decryptor.key(), secret.left(32));
        QCOMPARE(decryptor.aad(), secret.mid(32));
    }

    // The wrap has no check value: another device's key "unwraps", and only the first tag fails.
    void otherDevicesKeyShowsAtTheTag()
    {
        MessageEncryptor encryptor;
        const QByteArray cipher = encryptor.encryptBlock(messageCipherPattern(40, 5));
        const WrappedEntry wrapped = wrapFor("device_b", encryptor.key() + encryptor.aad());
        MessageDecryptor decryptor;
        decryptor.setPrivateKeyPem(privateKeyPem("device_c"));
        decryptor.setEphemeralPublicKey(wrapped.ephemeralPoint);
        decryptor.setWrappedKey(wrapped.entry);
        decryptor.setIv(encryptor.iv());
        // init() stands where the other tests call the unwrap and reinitCypher() themselves, so
        // the IV is set ahead of it. It succeeds here although the key it gets is wrong.
        QVERIFY(decryptor.init());
        QVERIFY(decryptor.key() != encryptor.key());
        QVERIFY(decryptor.decryptBlock(cipher, encryptor.tag()).isEmpty());
    }

    void ecUnwrapFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no private key") << "noKey";
        QTest::newRow("rsa private key") << "rsaKey";
        QTest::newRow("other curve's key") << "p384Key";
        QTest::newRow("undecodable ephemeral key") << "point";
        QTest::newRow("cut entry") << "entry";
    }

    void ecUnwrapFailures()
    {
        QFETCH(QString, fault);
        const WrappedEntry wrapped = wrapFor("device_b", messageCipherPattern(48, 12));
        MessageDecryptor decryptor;
        decryptor.setObjectName(QStringLiteral("decryptor"));
        // Known values are set first to show that a failed unwrap leaves the earlier key and AAD
        // in place and writes no partial result.
        decryptor.setKey(messageCipherPattern(32, 1));
        decryptor.setAad(messageCipherPattern(16, 2));
        // Each fault swaps one input for a bad one: here text that is no key, an RSA key or a key
        // on another curve. The remaining faults keep the right private key.
        decryptor.setPrivateKeyPem(fault == QLatin1String("noKey")         ? QByteArray("not a key")
                                       : fault == QLatin1String("rsaKey")  ? privateKeyPem("rsa")
                                       : fault == QLatin1String("p384Key") ? privateKeyPem("p384")
                                                                           : privateKeyPem("device_b"));
        // A compressed point starts with byte 2 or 3, so 33 bytes of value 7 do not decode.
        decryptor.setEphemeralPublicKey(fault == QLatin1String("point") ? QByteArray(33, '\x07')
                                                                        : wrapped.ephemeralPoint);
        // At most 30 bytes are left, fewer than the 48 of the secret inside.
        decryptor.setWrappedKey(fault == QLatin1String("entry") ? wrapped.entry.left(30) : wrapped.entry);
        // Opened after the setup, with the category switched on, so that the line looked for below
        // comes from the unwrap. The object name set above is the prefix of that line.
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QVERIFY(!decryptor.decodeKeyAndAadFromZBL());
        QCOMPARE(decryptor.key(), messageCipherPattern(32, 1));
        QCOMPARE(decryptor.aad(), messageCipherPattern(16, 2));
        QVERIFY(log.lines.contains(QStringLiteral("decryptor ZBL_ECDH_decrypt_internal failed")));
    }

    void rsaOaepUnwrap()
    {
        MessageDecryptor decryptor;
        decryptor.setPrivateKeyPem(privateKeyPem("rsa"));
        // The RSA way needs no ephemeral key: the private key and the stored entry are enough, and
        // the result is cut at 32 in the same way.
        decryptor.setWrappedKey(readData(QStringLiteral("oaep_wrapped.bin")));
        QVERIFY(decryptor.decodeKeyAndAadFromRSA());
        const QByteArray plain = readData(QStringLiteral("oaep_plain.bin"));
        QCOMPARE(plain.size(), 48);
        QCOMPARE(decryptor.key(), plain.left(32));
        QCOMPARE(decryptor.aad(), plain.mid(32));
    }

    void rsaOaepUnwrapFailsOnAlteredEntry()
    {
        MessageDecryptor decryptor;
        decryptor.setObjectName(QStringLiteral("decryptor"));
        decryptor.setPrivateKeyPem(privateKeyPem("rsa"));
        // OAEP padding carries its own check, so an altered entry fails at the unwrap itself,
        // unlike the EC wrap, where the damage shows later at the tag.
        decryptor.setWrappedKey(flipped(readData(QStringLiteral("oaep_wrapped.bin")), 100));
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QVERIFY(!decryptor.decodeKeyAndAadFromRSA());
        QVERIFY(decryptor.key().isEmpty());
        // Exactly one line is wanted, and the size check below asks for some reason text after the
        // fixed prefix.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().startsWith(QStringLiteral("decryptor Error decrypting message: ")));
        QVERIFY(log.lines.first().size() > QStringLiteral("decryptor Error decrypting message: ").size());
    }

    void loadPemCertToX509_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("parsed");
        const QByteArray pem = certificatePem("device_a");
        QTest::newRow("pem") << pem << true;
        // PEM readers commonly skip text ahead of the BEGIN line; this loader must refuse it.
        QTest::newRow("leading text") << (QByteArray("x\n") + pem) << false;
        QTest::newRow("cut") << pem.left(pem.size() / 2) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void loadPemCertToX509()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, parsed);
        X509 *certificate = MessageEncryptor::loadPemCertToX509(bytes);
        QCOMPARE(certificate != nullptr, parsed);
        // The caller owns the returned certificate. X509_free() accepts null, so the rows that do
        // not parse need no branch.
        X509_free(certificate);
    }
};

ZORBEL_TEST(TstMessageCipher)
#include "tst_message_cipher.moc"
