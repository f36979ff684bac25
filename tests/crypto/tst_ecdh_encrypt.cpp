/*
 * Tests the wrapping of short secrets for an elliptic-curve recipient in its two forms: a
 * self-contained record, and a key info whose ephemeral point travels separately. Committed
 * vectors check unwrapping against an independent computation, round trips check both directions
 * against each other, and altered input checks which error code each fault gives. The free
 * functions load the test data and turn buffers allocated by OpenSSL into QByteArray values, so
 * the tests can return early from a failed check without leaking them. The memory test also needs
 * the allocation hooks from freed_memory_log.h to be in place before OpenSSL allocates anything.
 */
#include "core/utils/crypto/ecdh_encrypt.h"
#include "core/utils/crypto/x509_utils.h"
#include "freed_memory_log.h"
#include "test_registry.h"

#include <QFile>
#include <QtTest>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <functional>

using zorbel::ossl::BignumPtr;
using zorbel::ossl::EcGroupPtr;
using zorbel::ossl::EcPointPtr;
using zorbel::ossl::EvpPkeyPtr;
using zorbel::ossl::SecretBuffer;
using zorbel::ossl::X509Ptr;

namespace {

// tests/crypto/data: ecdh_recipient_key.pem, ecdh_recipient_cert.pem and rsa_recipient_cert.pem come
// from `openssl genpkey` and `openssl req -x509`; ecdh_vectors.txt was written once by
// make_ecdh_vectors.py there, which computes the wrapping with its own P-256 arithmetic and the
// standard library's SHA-512.
QByteArray readData(const char *name)
{
    // A file that cannot be opened gives an empty array and no message, so missing data shows up
    // only in the checks of the callers.
    QFile file(QStringLiteral(ZORBEL_CRYPTO_TESTDATA_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds the line "name hex" and decodes its hex part. An unknown name gives an empty array. The
// file is read again on each call.
QByteArray vector(const char *name)
{
    // The space ends the name, so looking up key_info cannot match the line of key_info_x_first.
    const QByteArray prefix = QByteArray(name) + ' ';
    for (const QByteArray &line : readData("ecdh_vectors.txt").split('\n')) {
        if (line.startsWith(prefix))
            return QByteArray::fromHex(line.mid(prefix.size()));
    }
    return QByteArray();
}

// The pointer is borrowed from the array and is valid only while that array lives unchanged. A
// temporary passed here lasts until the end of the full expression, which is enough for a call
// that copies the bytes.
const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// Takes over a buffer that the functions under test allocated.
QByteArray adopt(unsigned char *buffer, int length)
{
    // The copy has to be made before the buffer is released. A null buffer becomes a null array,
    // which lets roundTrips tell "no output" from "output of length zero".
    const QByteArray copy = buffer ? QByteArray(reinterpret_cast<const char *>(buffer), length) : QByteArray();
    OPENSSL_free(buffer);
    return copy;
}

// A failed load is not reported here; initTestCase checks once that the key is there.
EvpPkeyPtr recipientKey()
{
    EvpPkeyPtr key;
    tryOpenPrivateKeyFile(readData("ecdh_recipient_key.pem"), key, QString());
    return key;
}

X509Ptr certificate(const char *name)
{
    X509Ptr loaded;
    tryOpenCertificateFile(readData(name), loaded);
    return loaded;
}

EcGroupPtr p256()
{
    return EcGroupPtr(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
}

// Unwraps a self-contained record and hands back the result code, with the plaintext copied to
// plain if it is wanted. An output that stays null gives an empty plain.
int decrypt(EVP_PKEY *key, const QByteArray &der, QByteArray *plain = nullptr)
{
    unsigned char *out = nullptr;
    int length = -1;
    const int result = ZBL_ECDH_decrypt(key, bytes(der), der.size(), &out, &length);
    // The length starts at -1 and is clamped, because a negative int turned into size_t would
    // become a huge size. SecretBuffer takes over the buffer instead of adopt, since adopt
    // releases with OPENSSL_free, which does not clear, and the memory test would then find the
    // secret.
    const SecretBuffer secret = SecretBuffer::adopt(out, size_t(qMax(length, 0)));
    if (plain)
        *plain = secret.isNull() ? QByteArray() : QByteArray(reinterpret_cast<const char *>(secret.data()), length);
    return result;
}

// Unwraps a key info with the ephemeral point given apart from it. Two results are the helper's
// own: -1 if the point does not decode, -2 if the function wrote behind the capacity. In every
// other case plain is set, even after an error, so check the result before using it.
int decryptInternal(EVP_PKEY *key, const QByteArray &point, const QByteArray &der, int capacity,
                    QByteArray *plain = nullptr)
{
    const EcGroupPtr group = p256();
    const EcPointPtr ephemeral(EC_POINT_new(group.get()));
    if (ZBL_ECDH_decode_ephimeral_pubkey(bytes(point), point.size(), group.get(), ephemeral.get()) != ZBL_ECDH_OK)
        return -1;
    // Guard bytes behind the capacity show any write past it.
    QByteArray buffer(capacity + 8, char(0x5A));
    // Carries the room on the way in and the plaintext length on the way out, which is why
    // buffer.left(length) further down is the plaintext.
    int length = capacity;
    const int result = ZBL_ECDH_decrypt_internal(key, ephemeral.get(), EVP_sha512(), bytes(der), der.size(),
                                                 reinterpret_cast<unsigned char *>(buffer.data()), &length);
    if (buffer.mid(capacity) != QByteArray(8, char(0x5A)))
        return -2;
    if (plain)
        *plain = buffer.left(length);
    return result;
}

// Builds a key info with any lengths the caller likes, including ones that unwrapping must refuse.
// ASN1_OCTET_STRING_set copies, so the arrays remain the caller's.
QByteArray encodeKeyInfo(const QByteArray &encryptedKey, const QByteArray &ukm)
{
    ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO *info = ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO_new();
    ASN1_OCTET_STRING_set(info->encrypted_key, bytes(encryptedKey), encryptedKey.size());
    ASN1_OCTET_STRING_set(info->ukm, bytes(ukm), ukm.size());
    // Has to be null: i2d functions allocate the output only then, and otherwise write to the
    // address they find.
    unsigned char *der = nullptr;
    const int length = i2d_ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO(info, &der);
    ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO_free(info);
    return adopt(der, length);
}

using Mutation = std::function<void(ZBL_ECDH_ENCRYPTED *)>;

// The committed self-contained record with one change.
QByteArray mutatedRecord(const Mutation &mutate)
{
    // The array must outlive the decoding, and decoding moves the cursor forward, so the start is
    // kept in der. If the committed record did not decode, the empty result would be refused as
    // ZBL_ECDH_BAD_RECORD, and rows expecting another code would fail.
    const QByteArray der = vector("ecdh_encrypted");
    const unsigned char *cursor = bytes(der);
    ZBL_ECDH_ENCRYPTED *record = d2i_ZBL_ECDH_ENCRYPTED(nullptr, &cursor, der.size());
    if (!record)
        return QByteArray();
    // The change is made on the decoded structure and encoded again, so the surrounding DER
    // lengths stay right and the fault is met by the check behind the parser.
    mutate(record);
    unsigned char *out = nullptr;
    const int length = i2d_ZBL_ECDH_ENCRYPTED(record, &out);
    ZBL_ECDH_ENCRYPTED_free(record);
    return adopt(out, length);
}

// XORs up to the shorter of the two lengths and leaves further bytes as they were. The first
// argument is taken by value, so the caller's array is not changed.
QByteArray xored(QByteArray bytes, const QByteArray &mask)
{
    for (int i = 0; i < bytes.size() && i < mask.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ mask.at(i));
    return bytes;
}

// Copies the contents, so the result stays usable after the record that owns the string is freed.
QByteArray octets(const ASN1_OCTET_STRING *string)
{
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(string)), ASN1_STRING_length(string));
}

// The pad of a committed vector: what it wrapped, XOR the secret.
template<typename Record>
QByteArray padOf(const char *name, Record *(*decode)(Record **, const unsigned char **, long),
                 void (*release)(Record *), ASN1_OCTET_STRING *Record::*wrapped)
{
    // Wrapping is an XOR with the pad, so XOR with the known secret brings the pad back: a wrapped
    // byte 0x5c over a secret byte 0x3a gives 0x66. Whoever holds the pad can undo the wrapping,
    // so it must be cleared like the secret. A failed decoding gives an empty pad, which the size
    // check in the test catches.
    const QByteArray der = vector(name);
    const unsigned char *cursor = bytes(der);
    Record *record = decode(nullptr, &cursor, der.size());
    const QByteArray pad = record ? xored(octets(record->*wrapped), vector("secret")) : QByteArray();
    release(record);
    return pad;
}

// Selects what the memory test does while the recorder runs: unwrap in one of the two forms, or
// free a copy on purpose as the control.
enum class Unwrap { Record, KeyInfo, FreeCopyUncleared };

// Takes ownership of value and releases the object it replaces. Objects from OBJ_nid2obj are
// static and ASN1_OBJECT_free leaves them alone; one made by OBJ_txt2obj for an unknown identifier
// is released together with the record.
void setObject(ASN1_OBJECT *&member, ASN1_OBJECT *value)
{
    ASN1_OBJECT_free(member);
    member = value;
}

} // namespace

// The macro specialises a Qt template and so stands outside the unnamed namespace. Test data
// columns hold their values through Qt's metatype system, which is how Unwrap gets into a column.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(Unwrap)

class TstEcdhEncrypt : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this first and skips the other tests if it fails, so broken test data is
    // reported once and here. The 48 bytes are the length that later tests compare with.
    void initTestCase()
    {
        QVERIFY(recipientKey());
        QVERIFY(certificate("ecdh_recipient_cert.pem"));
        QCOMPARE(vector("secret").size(), 48);
    }

    // A round trip cannot notice a mistake made alike in both directions; these vectors come from
    // another implementation and can.
    void unwrapsIndependentVectors()
    {
        const EvpPkeyPtr key = recipientKey();
        QByteArray plain;
        QCOMPARE(decrypt(key.get(), vector("ecdh_encrypted"), &plain), int(ZBL_ECDH_OK));
        QCOMPARE(plain, vector("secret"));
        QCOMPARE(decryptInternal(key.get(), vector("ephemeral_point"), vector("key_info"), 64, &plain),
                 int(ZBL_ECDH_OK));
        QCOMPARE(plain, vector("secret"));
        // Wrapped by hashing X before Y: it decodes, but to something else.
        QCOMPARE(decryptInternal(key.get(), vector("ephemeral_point"), vector("key_info_x_first"), 64, &plain),
                 int(ZBL_ECDH_OK));
        // The unwrapping reports success although the pad was wrong, so comparing the plaintext is
        // the only way to see the difference.
        QVERIFY(plain != vector("secret"));
    }

    // The pads are worked out here, before a recorder exists, so the decoding and freeing done by
    // padOf leaves nothing in the log.
    void secretsAreClearedBeforeTheirMemoryIsFreed_data()
    {
        QTest::addColumn<Unwrap>("unwrap");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<bool>("leftInFreedMemory");
        // Without the hooks the log would stay empty, and the rows that expect to find nothing
        // would prove nothing.
        QVERIFY2(freedmemory::hooksInstalled(), "OpenSSL allocated before the allocation hooks were installed");
        QTest::newRow("unwrapped secret") << Unwrap::Record << vector("secret") << false;
        QTest::newRow("pad of the record") << Unwrap::Record
                                           << padOf("ecdh_encrypted", d2i_ZBL_ECDH_ENCRYPTED, ZBL_ECDH_ENCRYPTED_free,
                                                    &ZBL_ECDH_ENCRYPTED::encrypted_data)
                                           << false;
        QTest::newRow("pad of the key info")
            << Unwrap::KeyInfo
            << padOf("key_info", d2i_ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO, ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO_free,
                     &ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO::encrypted_key)
            << false;
        // Without this row a log that saw nothing would pass the others.
        QTest::newRow("copy freed uncleared") << Unwrap::FreeCopyUncleared << vector("secret") << true;
    }

    // Runs one unwrapping under the recorder, then searches the freed blocks for the 48 bytes of
    // the row.
    void secretsAreClearedBeforeTheirMemoryIsFreed()
    {
        QFETCH(Unwrap, unwrap);
        QFETCH(QByteArray, secret);
        QFETCH(bool, leftInFreedMemory);
        QCOMPARE(secret.size(), 48);
        const EvpPkeyPtr key = recipientKey();

        // Declared after the key and therefore destroyed before it: neither loading nor releasing
        // the key is recorded, only what happens in between.
        freedmemory::Recorder recorder;
        QByteArray plain;
        switch (unwrap) {
        case Unwrap::Record:
            QCOMPARE(decrypt(key.get(), vector("ecdh_encrypted"), &plain), int(ZBL_ECDH_OK));
            break;
        case Unwrap::KeyInfo:
            QCOMPARE(decryptInternal(key.get(), vector("ephemeral_point"), vector("key_info"), 64, &plain),
                     int(ZBL_ECDH_OK));
            break;
        case Unwrap::FreeCopyUncleared: {
            // The copy must come from OpenSSL's heap, as the hooks do not see memory that
            // QByteArray allocates. OPENSSL_free leaves the bytes in place, so the recorder has to
            // find them.
            void *copy = OPENSSL_memdup(secret.constData(), size_t(secret.size()));
            QVERIFY(copy);
            OPENSSL_free(copy);
            // Set by hand so that the common check after the switch holds for the control as well.
            plain = vector("secret");
            break;
        }
        }
        // An unwrapping that failed early would also leave no secret behind, so success is checked
        // before the log is searched.
        QCOMPARE(plain, vector("secret"));
        QVERIFY(recorder.freedBlocks() > 0);
        QCOMPARE(recorder.contains(secret), leftInFreedMemory);
    }

    // The pad is one SHA-512 digest of 64 bytes and is not stretched: 48 bytes use part of it, 64
    // use all of it, and 65 must be refused.
    void roundTrips_data()
    {
        QTest::addColumn<int>("secretLength");
        QTest::addColumn<int>("result");
        QTest::newRow("message key and data") << 48 << int(ZBL_ECDH_OK);
        QTest::newRow("one digest") << 64 << int(ZBL_ECDH_OK);
        QTest::newRow("longer than the digest") << 65 << int(ZBL_ECDH_SECRET_TOO_LONG);
    }

    // Sends the same secret through both forms. Where the row expects an error, both ways of
    // wrapping must give that same error.
    void roundTrips()
    {
        QFETCH(int, secretLength);
        QFETCH(int, result);
        QByteArray secret(secretLength, '\0');
        // Gives 1, 8, 15 and so on modulo 256. As 7 is odd, no value repeats within 65 bytes, so
        // swapped or shifted bytes would be noticed.
        for (int i = 0; i < secretLength; ++i)
            secret[i] = char(i * 7 + 1);
        const X509Ptr recipient = certificate("ecdh_recipient_cert.pem");
        const EvpPkeyPtr key = recipientKey();

        unsigned char *out = nullptr;
        int length = 0;
        QCOMPARE(ZBL_ECDH_encrypt(recipient.get(), nullptr, bytes(secret), secretLength, &out, &length), result);
        const QByteArray record = adopt(out, length);
        QByteArray plain;
        if (result == ZBL_ECDH_OK) {
            QCOMPARE(decrypt(key.get(), record, &plain), int(ZBL_ECDH_OK));
            QCOMPARE(plain, secret);
        } else {
            // A refused secret must leave no output buffer; adopt turns the null pointer into a
            // null array.
            QVERIFY(record.isNull());
        }

        // The second form in the sender's order: make the ephemeral key and its encoded point,
        // then wrap with that key. The recipient gets only the point and the key info.
        EvpPkeyPtr ephemeral;
        unsigned char *point = nullptr;
        int pointLength = 0;
        QCOMPARE(ZBL_ECDH_make_ephimeral_key(recipient.get(), ephemeral, &point, &pointLength), int(ZBL_ECDH_OK));
        const QByteArray pointBytes = adopt(point, pointLength);
        QCOMPARE(ZBL_ECDH_encrypt_internal(recipient.get(), ephemeral.get(), EVP_sha512(), bytes(secret), secretLength,
                                           &out, &length),
                 result);
        const QByteArray info = adopt(out, length);
        if (result == ZBL_ECDH_OK) {
            QCOMPARE(decryptInternal(key.get(), pointBytes, info, 64, &plain), int(ZBL_ECDH_OK));
            QCOMPARE(plain, secret);
        }
    }

    // Pins the encoding of a fresh record, which a round trip would not do, since it passes
    // whenever both sides change together.
    void wrappedRecordsHaveTheirShape()
    {
        const X509Ptr recipient = certificate("ecdh_recipient_cert.pem");
        const QByteArray secret = vector("secret");
        unsigned char *out = nullptr;
        int length = 0;
        QCOMPARE(ZBL_ECDH_encrypt(recipient.get(), nullptr, bytes(secret), secret.size(), &out, &length),
                 int(ZBL_ECDH_OK));
        const QByteArray first = adopt(out, length);
        QCOMPARE(ZBL_ECDH_encrypt(recipient.get(), nullptr, bytes(secret), secret.size(), &out, &length),
                 int(ZBL_ECDH_OK));
        // Same recipient, same secret, yet another record. If the pad repeated, the XOR of two
        // wrapped values would be the XOR of their secrets.
        QVERIFY(adopt(out, length) != first);

        const unsigned char *cursor = bytes(first);
        ZBL_ECDH_ENCRYPTED *record = d2i_ZBL_ECDH_ENCRYPTED(nullptr, &cursor, first.size());
        QVERIFY(record);
        // The values are copied into locals and the record is freed before they are compared,
        // because a failing QCOMPARE returns at once and would leak the record. The pointer itself
        // must not be used after that.
        const ASN1_OCTET_STRING *point = record->ephemeral_public_key_info->ephemeral_key;
        const int pointLength = ASN1_STRING_length(point);
        const unsigned char prefix = ASN1_STRING_get0_data(point)[0];
        const int curve = OBJ_obj2nid(record->ephemeral_public_key_info->curve);
        const int ukmLength = ASN1_STRING_length(record->key_derivation_info->ukm);
        const int encryptedLength = ASN1_STRING_length(record->encrypted_data);
        unsigned char *derivation = nullptr;
        // Two statements: the order in which arguments are evaluated is the compiler's choice.
        const int derivationLength = i2d_ZBL_ECDH_KEY_DERIVATION_INFO(record->key_derivation_info, &derivation);
        // The first 15 bytes are 2 of sequence header, 11 of digest identifier and 2 of octet
        // string header. The content length 0x15 is 21, that is 11 + 2 + 8. The comparison below
        // stops there because the 8 ukm bytes differ from record to record.
        const QByteArray derivationDer = adopt(derivation, derivationLength);
        ZBL_ECDH_ENCRYPTED_free(record);
        // A compressed P-256 point: one prefix byte, 0x02 for an even Y or 0x03 for an odd one,
        // and 32 bytes of X.
        QCOMPARE(pointLength, 33);
        QVERIFY(prefix == 0x02 || prefix == 0x03);
        // Despite its name the member holds the key algorithm, not the identifier of P-256.
        QCOMPARE(curve, int(NID_X9_62_id_ecPublicKey));
        QCOMPARE(ukmLength, 8);
        QCOMPARE(encryptedLength, 48);
        // SEQUENCE { OID sha512, OCTET STRING (8 bytes) }: kdf first.
        QCOMPARE(derivationDer.left(15).toHex(), QByteArrayLiteral("301506096086480165030402030408"));
    }

    // Each row breaks one thing, and the expected code tells which check caught it. The first rows
    // fail in decoding; the mutated ones decode and fail later.
    void hostileRecordsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("der");
        QTest::addColumn<int>("result");
        const QByteArray good = vector("ecdh_encrypted");
        QTest::newRow("empty") << QByteArray() << int(ZBL_ECDH_BAD_RECORD);
        // The outer header still promises the byte that was cut off.
        QTest::newRow("truncated") << good.left(good.size() - 1) << int(ZBL_ECDH_BAD_RECORD);
        // Byte 1 begins the outer length; 0x7f claims 127 bytes of content, which does not agree
        // with what follows.
        QTest::newRow("trailing length lie") << QByteArray(good).replace(1, 1, "\x7f") << int(ZBL_ECDH_BAD_RECORD);
        // Well-formed DER, a sequence holding the integer 5, so it is the structure that is
        // refused and not the encoding.
        QTest::newRow("not a record") << QByteArrayLiteral("\x30\x03\x02\x01\x05") << int(ZBL_ECDH_BAD_RECORD);
        QTest::newRow("made for an rsa key") << mutatedRecord([](ZBL_ECDH_ENCRYPTED *r) {
            setObject(r->ephemeral_public_key_info->curve, OBJ_nid2obj(NID_rsaEncryption));
        }) << int(ZBL_ECDH_KEY_TYPE_MISMATCH);
        QTest::newRow("short ukm") << mutatedRecord([](ZBL_ECDH_ENCRYPTED *r) {
            ASN1_OCTET_STRING_set(r->key_derivation_info->ukm, reinterpret_cast<const unsigned char *>("1234567"), 7);
        }) << int(ZBL_ECDH_BAD_UKM_LENGTH);
        // The identifier is valid but names no digest known to OpenSSL. The second argument of
        // OBJ_txt2obj, 1, allows only the dotted form.
        QTest::newRow("unknown digest") << mutatedRecord([](ZBL_ECDH_ENCRYPTED *r) {
            setObject(r->key_derivation_info->kdf, OBJ_txt2obj("1.3.6.1.4.1.99999.1", 1));
        }) << int(ZBL_ECDH_NO_DIGEST);
        // Marker 0x04 and two 32-byte coordinates: form and length are right, and only the curve
        // equation fails.
        QTest::newRow("point not on the curve") << mutatedRecord([](ZBL_ECDH_ENCRYPTED *r) {
            QByteArray point(65, '\x01');
            point[0] = '\x04';
            ASN1_OCTET_STRING_set(r->ephemeral_public_key_info->ephemeral_key, bytes(point), point.size());
        }) << int(ZBL_ECDH_EC_FAILURE);
        // 33 bytes is the length of a compressed point, but 0x07 is not a prefix for one.
        QTest::newRow("point garbage") << mutatedRecord([](ZBL_ECDH_ENCRYPTED *r) {
            ASN1_OCTET_STRING_set(r->ephemeral_public_key_info->ephemeral_key, bytes(QByteArray(33, '\x07')), 33);
        }) << int(ZBL_ECDH_EC_FAILURE);
        // A single zero byte is the standard encoding of the point at infinity. Multiplying it by
        // the key gives infinity again, which has no coordinates to derive a pad from.
        QTest::newRow("point at infinity") << mutatedRecord([](ZBL_ECDH_ENCRYPTED *r) {
            ASN1_OCTET_STRING_set(r->ephemeral_public_key_info->ephemeral_key, bytes(QByteArray(1, '\0')), 1);
        }) << int(ZBL_ECDH_EC_FAILURE);
        QTest::newRow("longer than the pad") << mutatedRecord([](ZBL_ECDH_ENCRYPTED *r) {
            ASN1_OCTET_STRING_set(r->encrypted_data, bytes(QByteArray(65, 'x')), 65);
        }) << int(ZBL_ECDH_BAD_LENGTH);
    }

    void hostileRecordsAreRefused()
    {
        QFETCH(QByteArray, der);
        QFETCH(int, result);
        const EvpPkeyPtr key = recipientKey();
        static unsigned char sentinel = 0;
        // Starts at a non-null address, and the length at -1, so the checks below prove that the
        // function itself resets both on failure.
        unsigned char *out = &sentinel;
        int length = -1;
        QCOMPARE(ZBL_ECDH_decrypt(key.get(), bytes(der), der.size(), &out, &length), result);
        QVERIFY(!out);
        QCOMPARE(length, 0);
    }

    // The wrapped key must have at least 48 bytes and fit both the caller's capacity and the
    // 64-byte pad; the rows sit on either side of these limits.
    void unwrapInternalChecksLengths_data()
    {
        QTest::addColumn<QByteArray>("der");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("result");
        const QByteArray ukm = QByteArray::fromHex("0123456789abcdef");
        QTest::newRow("shorter than a message key")
            << encodeKeyInfo(QByteArray(47, 'k'), ukm) << 64 << int(ZBL_ECDH_BAD_LENGTH);
        QTest::newRow("beyond the capacity") << vector("key_info") << 47 << int(ZBL_ECDH_BAD_LENGTH);
        // The capacity of 80 would hold 65 bytes, so only the length of the pad can refuse this
        // one.
        QTest::newRow("beyond the pad") << encodeKeyInfo(QByteArray(65, 'k'), ukm) << 80 << int(ZBL_ECDH_BAD_LENGTH);
        QTest::newRow("exactly the capacity") << vector("key_info") << 48 << int(ZBL_ECDH_OK);
        // One byte is added to the 8-byte ukm, while the wrapped key has an acceptable length.
        QTest::newRow("ukm too long") << encodeKeyInfo(QByteArray(48, 'k'), ukm + "!") << 64
                                      << int(ZBL_ECDH_BAD_UKM_LENGTH);
        QTest::newRow("not der") << QByteArrayLiteral("\x04\x01") << 64 << int(ZBL_ECDH_BAD_WRAPPED_KEY);
    }

    // A write behind the capacity would come back from decryptInternal as -2 and fail the
    // comparison too.
    void unwrapInternalChecksLengths()
    {
        QFETCH(QByteArray, der);
        QFETCH(int, capacity);
        QFETCH(int, result);
        const EvpPkeyPtr key = recipientKey();
        QCOMPARE(decryptInternal(key.get(), vector("ephemeral_point"), der, capacity), result);
    }

    void wrongKeysAndArguments()
    {
        const X509Ptr rsa = certificate("rsa_recipient_cert.pem");
        const X509Ptr recipient = certificate("ecdh_recipient_cert.pem");
        // A certificate that failed to load would be null and test the missing-argument case
        // instead of the RSA one.
        QVERIFY(rsa);
        const QByteArray secret = vector("secret");
        unsigned char *out = nullptr;
        int length = 0;
        QCOMPARE(ZBL_ECDH_encrypt(rsa.get(), nullptr, bytes(secret), secret.size(), &out, &length),
                 int(ZBL_ECDH_EC_FAILURE));
        QVERIFY(!out);
        QCOMPARE(ZBL_ECDH_encrypt(nullptr, nullptr, bytes(secret), secret.size(), &out, &length),
                 int(ZBL_ECDH_MISSING_ARGUMENT));
        QCOMPARE(ZBL_ECDH_encrypt(recipient.get(), nullptr, nullptr, 0, &out, &length), int(ZBL_ECDH_MISSING_ARGUMENT));

        // An RSA key opening an EC record; a public-only key opening its own record.
        const EvpPkeyPtr rsaKey(EVP_RSA_gen(2048));
        QCOMPARE(decrypt(rsaKey.get(), vector("ecdh_encrypted")), int(ZBL_ECDH_KEY_TYPE_MISMATCH));
        // X509_get0_pubkey lends the key that the certificate owns, so it must not be freed. It
        // has no private scalar to unwrap with.
        QCOMPARE(decrypt(X509_get0_pubkey(recipient.get()), vector("ecdh_encrypted")), int(ZBL_ECDH_BAD_WRAPPED_KEY));
        QCOMPARE(decrypt(nullptr, vector("ecdh_encrypted")), int(ZBL_ECDH_MISSING_ARGUMENT));
        QCOMPARE(decryptInternal(X509_get0_pubkey(recipient.get()), vector("ephemeral_point"), vector("key_info"), 64),
                 int(ZBL_ECDH_BAD_WRAPPED_KEY));

        // A P-384 key: its ukm is 12 bytes, so the P-256 record is refused before any arithmetic.
        const EvpPkeyPtr p384(EVP_EC_gen("P-384"));
        QCOMPARE(decrypt(p384.get(), vector("ecdh_encrypted")), int(ZBL_ECDH_BAD_UKM_LENGTH));

        // An ephemeral key on another curve than the recipient's.
        QCOMPARE(ZBL_ECDH_encrypt_internal(recipient.get(), p384.get(), EVP_sha512(), bytes(secret), secret.size(),
                                           &out, &length),
                 int(ZBL_ECDH_EC_FAILURE));
        QCOMPARE(ZBL_ECDH_decode_ephimeral_pubkey(bytes(secret), 33, p256().get(), nullptr),
                 int(ZBL_ECDH_BAD_EPHEMERAL_POINT));
    }

    // Numbers are stored big-endian in a fixed width: 0x0102 in 4 bytes is 00 00 01 02. Zero still
    // fills its whole width, and 0x010000 in 2 bytes is refused instead of being cut to 00 00.
    void storeBignum_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("left padded") << QByteArrayLiteral("0102") << 4 << int(ZBL_ECDH_OK)
                                     << QByteArray::fromHex("00000102");
        QTest::newRow("exact") << QByteArrayLiteral("ff0102") << 3 << int(ZBL_ECDH_OK) << QByteArray::fromHex("ff0102");
        QTest::newRow("zero") << QByteArrayLiteral("0") << 2 << int(ZBL_ECDH_OK) << QByteArray::fromHex("0000");
        QTest::newRow("too big") << QByteArrayLiteral("010000") << 2 << int(ZBL_ECDH_BAD_LENGTH) << QByteArray();
    }

    void storeBignum()
    {
        QFETCH(QByteArray, hex);
        QFETCH(int, length);
        QFETCH(int, result);
        QFETCH(QByteArray, stored);
        BIGNUM *raw = nullptr;
        // With a null pointer BN_hex2bn allocates the number, which BignumPtr then owns. It
        // returns the count of digits read, so "0" gives 1 and passes.
        QVERIFY(BN_hex2bn(&raw, hex.constData()) > 0);
        const BignumPtr number(raw);
        // Filled with a non-zero byte, so leading zeros in the result must have been written, and
        // the last 2 bytes show a write beyond the length.
        QByteArray buffer(length + 2, char(0x5A));
        QCOMPARE(store_bignum(number.get(), reinterpret_cast<unsigned char *>(buffer.data()), length), result);
        QCOMPARE(buffer.mid(length), QByteArray(2, char(0x5A)));
        if (result == ZBL_ECDH_OK)
            QCOMPARE(buffer.left(length), stored);
    }

    // Multiplies the generator by the private scalar of the key and expects the public point that
    // the key already carries.
    void computePublicMatchesTheKey()
    {
        const EvpPkeyPtr key = recipientKey();
        BIGNUM *raw = nullptr;
        QVERIFY(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) == 1);
        const BignumPtr scalar(raw);
        const EcGroupPtr group = p256();
        const EcPointPtr point(EC_POINT_new(group.get()));
        QCOMPARE(ZBL_ECDH_compute_public(group.get(), scalar.get(), point.get()), int(ZBL_ECDH_OK));
        // Uncompressed form: the marker 0x04, then 32 bytes each of X and Y. The comparison relies
        // on the key giving its public point in that form too.
        unsigned char encoded[65];
        QCOMPARE(EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded, sizeof(encoded),
                                    nullptr),
                 sizeof(encoded));
        unsigned char expected[65];
        size_t expectedLength = 0;
        QVERIFY(EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, expected, sizeof(expected),
                                                &expectedLength)
                == 1);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(encoded), 65),
                 QByteArray(reinterpret_cast<char *>(expected), int(expectedLength)));
        // A missing group and a missing scalar have different codes.
        QCOMPARE(ZBL_ECDH_compute_public(nullptr, scalar.get(), point.get()), int(ZBL_ECDH_NO_KEY_OR_GROUP));
        QCOMPARE(ZBL_ECDH_compute_public(group.get(), nullptr, point.get()), int(ZBL_ECDH_EC_FAILURE));
    }
};

ZORBEL_TEST(TstEcdhEncrypt)
#include "tst_ecdh_encrypt.moc"
