/*
 * Checks the per-packet voice cipher against fixed ciphertexts computed elsewhere, and checks when
 * it refuses to produce output. The encryptor and decryptor go through the same steps: optionally
 * choose a cipher, call setup with key and IV, then pass packets with their frame numbers.
 * Choosing a cipher or calling reset takes the key away, so setup has to come last before any
 * packet. Refusal shows as an empty result, which is what the failure tests look for.
 */
#include "core/network/directconnection/direct_connection_voice_cipher.h"
#include "test_registry.h"

#include <QtTest>

#include <openssl/evp.h>

namespace {

// Bytes 0 to 31 in order, the full 32 that AES-256 takes. The AES-128 cases are handed the same
// array.
const QByteArray kVoiceCipherKey = [] {
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = char(i);
    return key;
}();
const QByteArray kVoiceCipherIv = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

// Byte i is (7i + 3) mod 256, so the data starts 3, 10, 17 and wraps at i = 37, where 262 becomes
// 6. As 7 is odd, no value repeats within 256 bytes, and a shifted or swapped block shows up. A
// shorter payload is a prefix of a longer one, which lets the tests cut the expected ciphertexts
// with left().
QByteArray payload(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

// AES-256-OFB of payload(256) under kKey with the IV kIv, its bytes 0..3 XORed with the frame
// number least significant byte first. Made independently with Python's cryptography package:
//   Cipher(algorithms.AES(key), modes.OFB(iv_for_frame(n))).encryptor().update(payload(256))
// Shorter payloads use the leading bytes of the same keystream.
const QByteArray kFrame0 = QByteArray::fromHex(
    "df9510e5699e51393409a1d55c55898c44a76346c2f09d8c9fd9718a466f0be9970e62c7b0f21285347d6a70ece6b493"
    "72b592f00a1721a3cecf644bd073874c74695db6408cbdae6dd3e6b51fb9a351f7d974aca76d7f04b75e59ec9147e625"
    "dfb89453a8332ee626d8b43f71bee8494b6e18d959662fd84c2e4a9f76b72bea32c3f34b56ea2d52a57f92935f0b549c"
    "8f6fe1c96165a5364a76b317c05f2faa9c94b0e9b865f3cd77b60d75439bf15f431a826ba791701fe4ab7ca8ef808c6f"
    "502605c9e3efef08579a1f8045f3582d75610ad43348bfc601fd0987bc0eb29d8f145a1e9e7cafbe973e193f34a3cffa"
    "dba94f3ada498859037ae9215c7867ce");
const QByteArray kFrame01020304 = QByteArray::fromHex(
    "6604bd5e6e6a003cf0add770293bc310e6f4108906e3b6e0638579fe576f23b8ab1155dea784f1cfa014e9660751ebb5"
    "6994b8f1d3c1c181a84b4969c0d110b597596b9b72b0b8bc9d125345f474d8aa9e0a7a9cd02b06b4873f7d5670395659"
    "2c2c9ce109a4d4961c825a9f0eecea11adebca78a848e1417b3538fb5c577610db978417b451e7b7865498b0e8673785"
    "a88a860cdebf739c2571c782aebd19f9de50a2040c283779c9defce296d80d6a3f5d24fc7198404c1244eb3f8aed5d51"
    "7158e97f88acd8737939df871c84a7ced5f49e482545b74bb550e3640f0e92069fb72637da60c2a519d2c361ba327781"
    "ea934def2b79988fe8c34772de5825a4");
const QByteArray kFrameFFFFFFFF = QByteArray::fromHex(
    "148831815ec371de51e63acfc7203122f9409fb68b8bbd974b3534c4411d28f872010eb8f6e14f86efa0c3ba8a6799d6"
    "a5d69807738a8ceaaca776787afcd255351112d699e3ed5f2d06fe4145d5ebbcb724abd11da468e9748b9ec628c628af"
    "4c3969bd15a36b835423b11b343cc74f83563b8004878ee60d44653c4ec180cf04c0338dfa67990a3edb4a86fde4ba88"
    "7c095c0ed466ad45925e53d719fb494e56f8515a7487be9356663962f8257481d7d0be7de5ade087499ddfcd733865ec"
    "fabf937dbb7717d52db5528e219f2c08ae9c7683e728e1890b28339bd9f3fe02ec0d4df5cae53b2b2ac0a39ff676c9d2"
    "24ce412af4f81aaf08f1ee5e930db134");

} // namespace

class TstVoiceCipher : public QObject
{
    Q_OBJECT

private slots:
    void matchesOfbWithPerPacketIv_data()
    {
        QTest::addColumn<quint32>("frame");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected");
        // The rows point at the constants above instead of copying them; each stream is then cut
        // to the length under test.
        const struct
        {
            quint32 frame;
            const QByteArray *stream;
        } frames[] = {{0u, &kFrame0}, {0x01020304u, &kFrame01020304}, {0xFFFFFFFFu, &kFrameFFFFFFFF}};
        for (const auto &f : frames) {
            // The lengths cover a partial block, exactly one block, one byte into the second
            // block, and sixteen whole blocks.
            for (int length : {1, 16, 17, 256})
                QTest::addRow("frame %08x, %d bytes", f.frame, length) << f.frame << length << f.stream->left(length);
        }
    }
    // Frame 0 leaves the IV as it is, 0x01020304 XORs its first bytes with 04 03 02 01, 17 bytes
    // need the second keystream block E(K1): all as the independent OFB computation.
    void matchesOfbWithPerPacketIv()
    {
        QFETCH(quint32, frame);
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        DirectConnectionVoiceEncryptor encryptor;
        DirectConnectionVoiceDecryptor decryptor;
        QVERIFY(encryptor.setup(kVoiceCipherKey, kVoiceCipherIv));
        QVERIFY(decryptor.setup(kVoiceCipherKey, kVoiceCipherIv));
        // No cipher was chosen here, so the block size also shows that setup itself selected one.
        QCOMPARE(encryptor.getBlockSize(), 16);

        const QByteArray sealed = encryptor.encryptPacket(payload(length), frame);
        QCOMPARE(sealed.toHex(), expected.toHex());
        QCOMPARE(decryptor.decryptPacket(sealed, frame), payload(length));
        // OFB only XORs a keystream onto the data, so enciphering the ciphertext again with the
        // same frame number gives back the plaintext.
        QCOMPARE(encryptor.encryptPacket(sealed, frame), payload(length));
        // For 0xFFFFFFFF the unsigned addition wraps to 0, which is still a different frame number
        // and so a different IV.
        QVERIFY(decryptor.decryptPacket(sealed, frame + 1) != payload(length));
    }

    // Each packet is enciphered on its own: order and loss of the others change nothing.
    void packetsAreIndependent()
    {
        DirectConnectionVoiceEncryptor encryptor;
        QVERIFY(encryptor.setup(kVoiceCipherKey, kVoiceCipherIv));
        const QByteArray late = encryptor.encryptPacket(payload(40), 7);
        // The result is dropped; the call is there to disturb any state kept between packets. 300
        // bytes are 18 blocks and 12 bytes, so a keystream carried over would continue in
        // mid-block and change the next result.
        encryptor.encryptPacket(payload(300), 8);
        QCOMPARE(encryptor.encryptPacket(payload(40), 7), late);
    }

    // Each row takes away one thing the cipher needs, and the first row shows that a fully keyed
    // cipher also answers an empty packet with an empty result.
    void emptyResults_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<int>("length");
        QTest::newRow("empty packet") << kVoiceCipherKey << kVoiceCipherIv << true << 0;
        QTest::newRow("no setup, so no cipher") << kVoiceCipherKey << kVoiceCipherIv << false << 20;
        // 15 bytes is one short of the 16-byte AES block that the IV has to fill.
        QTest::newRow("IV shorter than a block") << kVoiceCipherKey << kVoiceCipherIv.left(15) << true << 20;
        // With no cipher chosen, setup goes for AES-256, so a 16-byte key is only half of what it
        // needs.
        QTest::newRow("key shorter than the cipher's") << kVoiceCipherKey.left(16) << kVoiceCipherIv << true << 20;
    }
    void emptyResults()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(bool, keyed);
        QFETCH(int, length);
        DirectConnectionVoiceEncryptor encryptor;
        DirectConnectionVoiceDecryptor decryptor;
        // The return values of setup are left unchecked, since the rows differ in whether it is
        // called and with what; the empty output is the common result.
        if (keyed) {
            encryptor.setup(key, iv);
            decryptor.setup(key, iv);
        }
        QVERIFY(encryptor.encryptPacket(payload(length), 5).isEmpty());
        // Plain bytes serve as ciphertext here: OFB would turn any input into some output of equal
        // length, so an empty result can only mean refusal.
        QVERIFY(decryptor.decryptPacket(payload(length), 5).isEmpty());
    }

    void cipherNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("aes-128") << QByteArray("aes-128") << true;
        QTest::newRow("AES-128") << QByteArray("AES-128") << true;
        // A name that already ends in the ECB suffix is accepted as it is, in any case, without a
        // second suffix.
        QTest::newRow("aes-128-ecb") << QByteArray("aes-128-ecb") << true;
        QTest::newRow("Aes-128-ECB") << QByteArray("Aes-128-ECB") << true;
        QTest::newRow("aes-256-cbc becomes AES-256-CBC-ECB") << QByteArray("aes-256-cbc") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    // A name is looked up as its ECB form; an unknown one leaves no cipher, and a later setup
    // falls back to AES-256-ECB.
    void cipherNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, known);
        DirectConnectionVoiceEncryptor byName;
        DirectConnectionVoiceDecryptor decryptorByName;
        QCOMPARE(byName.setCipherType(name), known);
        QCOMPARE(decryptorByName.setCipherType(name), known);
        // A block size of 0 is how the object shows that no cipher is selected, here after a
        // failed lookup.
        QCOMPARE(byName.getBlockSize(), known ? 16 : 0);
        // setup succeeds even after an unknown name, because it then picks its own default.
        QVERIFY(byName.setup(kVoiceCipherKey, kVoiceCipherIv));
        QVERIFY(decryptorByName.setup(kVoiceCipherKey, kVoiceCipherIv));

        DirectConnectionVoiceEncryptor byObject;
        // Selecting by EVP object bypasses the name lookup, so equal output below proves which
        // cipher the name led to.
        QVERIFY(byObject.setCipherType(known ? EVP_aes_128_ecb() : EVP_aes_256_ecb()));
        QVERIFY(byObject.setup(kVoiceCipherKey, kVoiceCipherIv));
        // 33 bytes need two whole keystream blocks and one byte of a third.
        const QByteArray sealed = byName.encryptPacket(payload(33), 0);
        QCOMPARE(sealed, byObject.encryptPacket(payload(33), 0));
        QCOMPARE(decryptorByName.decryptPacket(sealed, 0), payload(33));
        // Only the fallback may match the AES-256 reference; the AES-128 names must give something
        // else.
        QCOMPARE(sealed == kFrame0.left(33), !known);
    }

    void nullCipherObjectFails()
    {
        DirectConnectionVoiceEncryptor encryptor;
        // The cast selects the overload taking a cipher object rather than a name.
        QVERIFY(!encryptor.setCipherType(static_cast<const EVP_CIPHER *>(nullptr)));
        QCOMPARE(encryptor.getBlockSize(), 0);
    }

    // reset forgets the cipher and the key: nothing comes out until a setup, which selects
    // AES-256-ECB again even though AES-128 had been chosen.
    void resetReturnsToAes256()
    {
        DirectConnectionVoiceEncryptor encryptor;
        QVERIFY(encryptor.setCipherType(QByteArray("aes-128")));
        QVERIFY(encryptor.setup(kVoiceCipherKey, kVoiceCipherIv));
        // Differing from the AES-256 reference proves that AES-128 was really in use, which gives
        // the match after reset its meaning.
        QVERIFY(encryptor.encryptPacket(payload(16), 0) != kFrame0.left(16));
        encryptor.reset();
        QCOMPARE(encryptor.getBlockSize(), 0);
        QVERIFY(encryptor.encryptPacket(payload(16), 0).isEmpty());
        QVERIFY(encryptor.setup(kVoiceCipherKey, kVoiceCipherIv));
        QCOMPARE(encryptor.encryptPacket(payload(256), 0), kFrame0);
    }

    // Selecting a cipher drops the key: a packet is refused rather than enciphered under none.
    void newCipherNeedsNewKey()
    {
        DirectConnectionVoiceEncryptor encryptor;
        QVERIFY(encryptor.setup(kVoiceCipherKey, kVoiceCipherIv));
        // This names the same cipher that setup had already chosen, and still the key is dropped;
        // the output after the second setup therefore equals the same reference.
        QVERIFY(encryptor.setCipherType(QByteArray("aes-256")));
        QVERIFY(encryptor.encryptPacket(payload(16), 0).isEmpty());
        QVERIFY(encryptor.setup(kVoiceCipherKey, kVoiceCipherIv));
        QCOMPARE(encryptor.encryptPacket(payload(16), 0), kFrame0.left(16));
    }
};

ZORBEL_TEST(TstVoiceCipher)
#include "tst_voice_cipher.moc"
