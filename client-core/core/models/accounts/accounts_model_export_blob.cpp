/*
 * Turns an account's key pairs and chat horizons into a password-encrypted blob and reads such a
 * blob back. For export, keyPairObject() and horizonObject() make the JSON entries, plaintext()
 * wraps them with the login, and seal() derives the keys, authenticates the text and encrypts it.
 * open() walks the same steps backwards, checking as it goes, and hands the entries to
 * readContent(). The cipher, MAC and random helpers report failure as an empty array, which their
 * callers must test. Both directions share the constants, the JSON names and the two replaceable
 * hooks, so a change to one side has to be matched in the other.
 */
#include "core/models/accounts/accounts_model_export_blob.h"

#include "core/utils/crypto/cleansed.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace KeyExportBlob {

namespace {

using zorbel::crypto::Cleansed;

// The blob records none of these costs. Changing one makes open() derive different keys for blobs
// sealed earlier, which then no longer decrypt.
constexpr uint32_t kArgonPasses = 3;
constexpr uint32_t kArgonMemoryKiB = 4096;
constexpr uint32_t kArgonLanes = 1;
// Two keys of kKeySize each: hmacSha256() gets the start of the buffer and the cipher gets keys +
// kKeySize, so this must stay at least twice kKeySize.
constexpr std::size_t kDerivedSize = 64;
constexpr std::size_t kKeySize = 32;

// These names are part of the blob format, shared by the writing and the reading code. They are
// built during static initialization, so nothing here may be called from another file's static
// initializers.
const QString kVersionKey = QStringLiteral("version");
const QString kLoginKey = QStringLiteral("login");
const QString kKeyPairsKey = QStringLiteral("key_pairs");
const QString kHorizonsKey = QStringLiteral("horizons");
const QString kSubjectKeyIdKey = QStringLiteral("subjectKeyId");
const QString kPrivateKeyKey = QStringLiteral("privateKey");
const QString kCertificateKey = QStringLiteral("certificate");
const QString kChatIdKey = QStringLiteral("id");
const QString kFirstMessageIdKey = QStringLiteral("first_message_id");
const QString kFirstServiceMessageIdKey = QStringLiteral("first_service_message_id");

// Returns a reference to a function-local static, so the setter and randomBytes() work on the same
// object, created at first use.
RandomBytes &randomBytesHook()
{
    static RandomBytes hook;
    return hook;
}

KeyDerivation &keyDerivationHook()
{
    static KeyDerivation hook;
    return hook;
}

// Wipes a byte array when the scope ends, on every return path. It keeps a reference, so it must
// be declared after the array and thus be destroyed before it.
class CleansedBytes
{
public:
    explicit CleansedBytes(QByteArray &bytes) : bytes_(bytes) { }
    CleansedBytes(const CleansedBytes &) = delete;
    CleansedBytes &operator=(const CleansedBytes &) = delete;
    ~CleansedBytes()
    {
        // The non-const data() detaches a shared array, so the wipe reaches the original bytes
        // only while no other QByteArray shares them. It covers the current size only, which is
        // why decrypt() clears its tail before shrinking.
        if (!bytes_.isEmpty())
            OPENSSL_cleanse(bytes_.data(), std::size_t(bytes_.size()));
    }

private:
    QByteArray &bytes_;
};

// Lets the unique_ptr free the cipher context on the early returns of encrypt() and decrypt() too.
struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Gives an empty array when the generator fails. Callers compare the size with what they asked
// for, which also catches a hook that returns the wrong length.
QByteArray randomBytes(int size)
{
    if (randomBytesHook())
        return randomBytesHook()(size);
    QByteArray bytes(size, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), size) != 1)
        return {};
    return bytes;
}

// Fills all 64 bytes or returns false. Taking the array by reference makes the compiler reject a
// buffer of any other size.
bool deriveKeys(const QString &password, const QByteArray &salt, unsigned char (&output)[kDerivedSize])
{
    // A named copy, so that the UTF-8 form of the password can be wiped after the derivation has
    // used it.
    QByteArray utf8 = password.toUtf8();
    const CleansedBytes cleanseUtf8(utf8);
    if (keyDerivationHook())
        return keyDerivationHook()(utf8, salt, output, kDerivedSize);
    return argon2i_hash_raw(kArgonPasses, kArgonMemoryKiB, kArgonLanes, utf8.constData(), std::size_t(utf8.size()),
                            salt.constData(), std::size_t(salt.size()), output, kDerivedSize)
        == ARGON2_OK;
}

// Reads exactly kKeySize bytes from the key. On failure the result is empty, so a caller's
// comparison with kMacSize covers that case as well.
QByteArray hmacSha256(const unsigned char *key, const QByteArray &data)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    if (!HMAC(EVP_sha256(), key, int(kKeySize), reinterpret_cast<const unsigned char *>(data.constData()),
              std::size_t(data.size()), mac, &macSize))
        return {};
    return QByteArray(reinterpret_cast<const char *>(mac), int(macSize));
}

QByteArray encrypt(const unsigned char *key, const QByteArray &iv, const QByteArray &plaintext)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key,
                              reinterpret_cast<const unsigned char *>(iv.constData()))
            != 1)
        return {};
    // Padding adds 1 to 16 bytes, so the output outgrows the input: 100 bytes give 96 from the
    // update and 16 from the final call, 112 in all. A success is therefore never empty, and
    // seal() can take empty as failure.
    QByteArray ciphertext(plaintext.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(ciphertext.data());
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(plaintext.constData()),
                          plaintext.size())
            != 1
        || EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return {};
    ciphertext.resize(written + finalWritten);
    return ciphertext;
}

// Whatever the cipher yields: a last block with bad padding adds nothing, and the text that does
// not parse then tells the caller.
QByteArray decrypt(const unsigned char *key, const char *iv, const char *ciphertext, int size)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key,
                              reinterpret_cast<const unsigned char *>(iv))
            != 1)
        return {};
    // The update call holds back the last block until its padding is checked: 112 bytes of
    // ciphertext give 96 here, and the final call adds the rest, 4 bytes for a text of 100.
    QByteArray plaintext(size + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(ciphertext), size) != 1)
        written = 0;
    int finalWritten = 0;
    if (EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        finalWritten = 0;
    // Wipe what the cipher wrote past the text before shrinking over it.
    OPENSSL_cleanse(out + written + finalWritten, std::size_t(plaintext.size() - written - finalWritten));
    plaintext.resize(written + finalWritten);
    return plaintext;
}

// Only an entry that is not an object fails the read; a missing member becomes an empty value or
// 0. On failure the content may already hold earlier entries, so open() passes a scratch object.
bool readContent(const QJsonArray &keyPairs, const QJsonArray &horizons, Content &content)
{
    for (const QJsonValue &value : keyPairs) {
        if (!value.isObject())
            return false;
        const QJsonObject object = value.toObject();
        KeyPair pair;
        // The blob carries neither request id nor state. As Expired, an imported pair is passed
        // over when the model picks its sign-in certificate and key.
        pair.reqId = -1;
        pair.state = CoreApi::CertificateState::Expired;
        // fromHex skips whatever is not a hexadecimal digit.
        pair.subjectKeyId = QByteArray::fromHex(object.value(kSubjectKeyIdKey).toString().toLatin1());
        pair.privateKey = object.value(kPrivateKeyKey).toString().toLatin1();
        pair.certificate = object.value(kCertificateKey).toString().toLatin1();
        content.keyPairs.append(pair);
    }
    for (const QJsonValue &value : horizons) {
        if (!value.isObject())
            return false;
        const QJsonObject object = value.toObject();
        ChatFirstMessagesInfo horizon;
        horizon.id = object.value(kChatIdKey).toString().toLongLong();
        horizon.firstMessageId = object.value(kFirstMessageIdKey).toString().toLongLong();
        horizon.firstServiceMessageId = object.value(kFirstServiceMessageIdKey).toString();
        content.horizons.append(horizon);
    }
    return true;
}

// Latin-1 up to the first zero byte, which the import turns back into the same bytes.
QString latin1Text(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

} // namespace

// The subject key id is raw bytes, so it travels as hex: the bytes 0A FF become "0aff".
QJsonObject keyPairObject(const KeyPair &pair)
{
    QJsonObject object;
    object.insert(kSubjectKeyIdKey, QString::fromLatin1(pair.subjectKeyId.toHex()));
    object.insert(kPrivateKeyKey, latin1Text(pair.privateKey));
    object.insert(kCertificateKey, latin1Text(pair.certificate));
    return object;
}

// Ids are written as decimal strings because a JSON number read as a double loses exactness above
// 2^53.
QJsonObject horizonObject(const ChatFirstMessagesInfo &horizon)
{
    QJsonObject object;
    object.insert(kChatIdKey, QString::number(horizon.id));
    object.insert(kFirstMessageIdKey, QString::number(horizon.firstMessageId));
    object.insert(kFirstServiceMessageIdKey, horizon.firstServiceMessageId);
    return object;
}

// The order of the inserts does not matter, as QJsonObject keeps its members sorted by name. The
// MAC covers the exact bytes returned here.
QByteArray plaintext(const QString &login, const QJsonArray &keyPairs, const QJsonArray &horizons)
{
    QJsonObject root;
    root.insert(kVersionKey, kFormatVersion);
    root.insert(kLoginKey, login);
    root.insert(kKeyPairsKey, keyPairs);
    root.insert(kHorizonsKey, horizons);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray seal(const QByteArray &plaintext, const QString &password)
{
    // The salt is drawn before the IV, an order that a hook returning pinned values in sequence
    // depends on.
    const QByteArray salt = randomBytes(kSaltSize);
    if (salt.size() != kSaltSize)
        return {};
    unsigned char keys[kDerivedSize];
    const Cleansed cleanseKeys(keys, sizeof keys);
    if (!deriveKeys(password, salt, keys))
        return {};
    const QByteArray mac = hmacSha256(keys, plaintext);
    const QByteArray iv = randomBytes(kIvSize);
    if (mac.size() != kMacSize || iv.size() != kIvSize)
        return {};
    const QByteArray ciphertext = encrypt(keys + kKeySize, iv, plaintext);
    if (ciphertext.isEmpty())
        return {};
    // open() finds the parts by fixed offsets: salt at 0, IV at 16, MAC at 32, ciphertext at 64. A
    // text of 100 bytes makes a blob of 64 + 112 = 176.
    return salt + iv + mac + ciphertext;
}

CoreApi::KeysImportResult open(const QByteArray &blob, const QString &password, const QString &login, Content &content)
{
    using CoreApi::KeysImportResult;
    // Must come first: the pointer offsets below rely on a full header, and a blob under 80 bytes
    // is turned away before the costly derivation.
    if (blob.size() < kMinimumSize)
        return KeysImportResult::DataCorrupted;

    unsigned char keys[kDerivedSize];
    const Cleansed cleanseKeys(keys, sizeof keys);
    if (!deriveKeys(password, blob.left(kSaltSize), keys))
        return KeysImportResult::InternalError;

    QByteArray text = decrypt(keys + kKeySize, blob.constData() + kSaltSize, blob.constData() + kHeaderSize,
                              blob.size() - kHeaderSize);
    const CleansedBytes cleanseText(text);

    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Covers a failed decryption too, since empty text does not parse. A top-level array does
    // parse, but yields an empty object and fails the version test instead.
    if (document.isNull())
        return KeysImportResult::PasswordMismatch;
    const QJsonObject root = document.object();
    if (!root.contains(kVersionKey))
        return KeysImportResult::DataCorrupted;
    // Computed over the decrypted bytes themselves, not over JSON written out again. CRYPTO_memcmp
    // takes the same time wherever the first difference lies.
    const QByteArray mac = hmacSha256(keys, text);
    if (mac.size() != kMacSize || CRYPTO_memcmp(mac.constData(), blob.constData() + kSaltSize + kIvSize, kMacSize) != 0)
        return KeysImportResult::DataCorrupted;
    if (root.value(kVersionKey).toDouble() > kFormatVersion)
        return KeysImportResult::VersionNotSupported;
    if (root.value(kLoginKey).toString() != login)
        return KeysImportResult::AccountMismatch;
    // A member that is missing or not an array reads as an empty array, so the test below rejects
    // it as well.
    const QJsonArray keyPairs = root.value(kKeyPairsKey).toArray();
    const QJsonArray horizons = root.value(kHorizonsKey).toArray();
    if (keyPairs.isEmpty() || horizons.isEmpty())
        return KeysImportResult::DataCorrupted;

    // Read into a local first, so that the caller's content stays untouched unless every entry was
    // accepted.
    Content read;
    if (!readContent(keyPairs, horizons, read))
        return KeysImportResult::DataCorrupted;
    content = std::move(read);
    return KeysImportResult::Ok;
}

void setRandomBytesForTests(RandomBytes randomBytes)
{
    randomBytesHook() = std::move(randomBytes);
}

void setKeyDerivationForTests(KeyDerivation derivation)
{
    keyDerivationHook() = std::move(derivation);
}

} // namespace KeyExportBlob
