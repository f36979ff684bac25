/*
 * Recovers a message's key and AAD from a wrapped entry, then decrypts the message's pieces with
 * AES-256-GCM. An unwrap ends in takeUnwrapped, which fills key_ and aad_; reinitCypher loads
 * these and the IV into the shared cipher context. After that, decryptData may be called
 * repeatedly and decryptDataFinalAndVerify closes the piece, or decryptBlock does both at once.
 * The context holds the state of one piece, so each new piece needs its own IV and another
 * reinitCypher.
 */
#include "message_decryptor.h"

#include "core/utils/crypto/ecdh_encrypt.h"
#include "core/utils/crypto/x509_utils.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

Q_LOGGING_CATEGORY(lcMessageDecryptor, "c.mesgs.ap")

namespace CoreApi {
namespace ApiV2 {

namespace {

const unsigned char *cipherBytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// Finds the curve of an EC key by its group name, or returns an empty pointer when the name is
// missing or unknown. OBJ_txt2nid knows names such as "prime256v1"; EC_curve_nist2nid is the
// fallback for NIST names such as "P-256".
zorbel::ossl::EcGroupPtr groupOf(const EVP_PKEY *key)
{
    char name[80] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof(name), nullptr) != 1)
        return zorbel::ossl::EcGroupPtr();
    int nid = OBJ_txt2nid(name);
    if (nid == NID_undef)
        nid = EC_curve_nist2nid(name);
    return nid == NID_undef ? zorbel::ossl::EcGroupPtr() : zorbel::ossl::EcGroupPtr(EC_GROUP_new_by_curve_name(nid));
}

} // namespace

// The allocation may yield null, which reinitCypher checks before it uses the context.
MessageDecryptor::MessageDecryptor(QObject *parent) : QObject(parent), context_(EVP_CIPHER_CTX_new())
{ }

MessageDecryptor::~MessageDecryptor()
{
    key_.fill('\0');
}

// Key, AAD and IV stay in place, so pieces can still be begun afterwards.
void MessageDecryptor::reset()
{
    privateKeyPem_.clear();
    wrappedKey_.clear();
}

// The IV must have been set already. When the unwrap fails the cipher context is not touched.
bool MessageDecryptor::init()
{
    return decodeKeyAndAadFromZBL() && reinitCypher();
}

// Bytes 0 to 31 become the key and bytes 32 to 47 the AAD. Both are copied out, so the caller's
// buffer may go away; anything past 48 bytes is ignored.
bool MessageDecryptor::takeUnwrapped(const unsigned char *bytes, int size)
{
    if (size < kWrappedSize)
        return false;
    key_ = QByteArray(reinterpret_cast<const char *>(bytes), kKeySize);
    aad_ = QByteArray(reinterpret_cast<const char *>(bytes) + kKeySize, kAadSize);
    return true;
}

bool MessageDecryptor::decodeKeyAndAadFromZBL()
{
    // Gathers the steps in a lambda so that every failure leaves through the single log line
    // below.
    const auto unwrap = [this]() {
        zorbel::ossl::EvpPkeyPtr own;
        if (!tryOpenPrivateKeyFile(privateKeyPem_, own, QString()) || EVP_PKEY_get_base_id(own.get()) != EVP_PKEY_EC)
            return false;
        // The ephemeral point must be decoded on the curve of the own key, since ECDH works only
        // between points of one curve.
        zorbel::ossl::EcGroupPtr group = groupOf(own.get());
        if (!group)
            return false;
        zorbel::ossl::EcPointPtr ephemeral(EC_POINT_new(group.get()));
        if (!ephemeral
            || ZBL_ECDH_decode_ephimeral_pubkey(cipherBytesOf(ephemeralPublicKey_), ephemeralPublicKey_.size(),
                                                group.get(), ephemeral.get())
                != ZBL_ECDH_OK)
            return false;
        // Exactly 48 bytes are accepted, so key_ and aad_ change only after a complete unwrap.
        zorbel::ossl::SecretBuffer plain {size_t(kWrappedSize)};
        int length = kWrappedSize;
        if (plain.isNull()
            || ZBL_ECDH_decrypt_internal(own.get(), ephemeral.get(), EVP_sha512(), cipherBytesOf(wrappedKey_),
                                         wrappedKey_.size(), plain.data(), &length)
                != ZBL_ECDH_OK
            || length != kWrappedSize)
            return false;
        return takeUnwrapped(plain.data(), length);
    };
    if (unwrap())
        return true;
    qCCritical(lcMessageDecryptor).noquote() << objectName().toLatin1() << "ZBL_ECDH_decrypt_internal failed";
    return false;
}

bool MessageDecryptor::decodeKeyAndAadFromRSA()
{
    zorbel::ossl::EvpPkeyPtr own;
    if (!tryOpenPrivateKeyFile(privateKeyPem_, own, QString()) || EVP_PKEY_get_base_id(own.get()) != EVP_PKEY_RSA)
        return false;
    // Drops errors left by earlier OpenSSL calls on this thread, so that the text logged below
    // belongs to this operation.
    ERR_clear_error();
    zorbel::ossl::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(own.get(), nullptr));
    size_t length = 0;
    // The call without an output buffer only asks for the largest possible length: 256 bytes for a
    // 2048-bit key. The second call sets the real length, 48 for a wrapped key and AAD.
    const bool sized = context && EVP_PKEY_decrypt_init(context.get()) == 1
        && EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) == 1
        && EVP_PKEY_decrypt(context.get(), nullptr, &length, cipherBytesOf(wrappedKey_), size_t(wrappedKey_.size()))
            == 1;
    // When sizing failed, the one-byte buffer is only a placeholder; the check on sized stops
    // before the decryption.
    zorbel::ossl::SecretBuffer plain {sized ? length : size_t(1)};
    if (!sized || plain.isNull()
        || EVP_PKEY_decrypt(context.get(), plain.data(), &length, cipherBytesOf(wrappedKey_),
                            size_t(wrappedKey_.size()))
            != 1) {
        char text[256] = {};
        ERR_error_string_n(ERR_get_error(), text, sizeof(text));
        qCCritical(lcMessageDecryptor).noquote()
            << objectName().toLatin1() << "Error decrypting message: " << QByteArray(text);
        return false;
    }
    return takeUnwrapped(plain.data(), int(length));
}

// The order is fixed: cipher first, then the IV length, then key and IV, then the AAD. GCM assumes
// a 12-byte IV unless told otherwise, so the 16-byte length must be set before the IV is loaded.
// The update with a null output adds the AAD to the authentication without producing plaintext.
bool MessageDecryptor::reinitCypher()
{
    if (!context_ || key_.size() != kKeySize || aad_.size() != kAadSize || iv_.size() != kIvSize)
        return false;
    int length = 0;
    return EVP_CIPHER_CTX_reset(context_.get()) == 1
        && EVP_DecryptInit_ex(context_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) == 1
        && EVP_DecryptInit_ex(context_.get(), nullptr, nullptr, cipherBytesOf(key_), cipherBytesOf(iv_)) == 1
        && EVP_DecryptUpdate(context_.get(), nullptr, &length, cipherBytesOf(aad_), aad_.size()) == 1;
}

bool MessageDecryptor::decrypt(const QByteArray &cipher, QByteArray &plain)
{
    plain.clear();
    // Nothing to decrypt counts as success, so decryptBlock can go on to check the tag of an empty
    // piece.
    if (cipher.isEmpty())
        return true;
    QByteArray out(cipher.size(), Qt::Uninitialized);
    int length = 0;
    // GCM works as a stream and gives out as many bytes as it takes in; another length is treated
    // as failure.
    if (EVP_DecryptUpdate(context_.get(), reinterpret_cast<unsigned char *>(out.data()), &length, cipherBytesOf(cipher),
                          cipher.size())
            != 1
        || length != cipher.size())
        return false;
    plain = out;
    return true;
}

// The returned bytes are not authenticated until decryptDataFinalAndVerify has returned true for
// the whole piece.
QByteArray MessageDecryptor::decryptData(const QByteArray &cipher)
{
    QByteArray plain;
    decrypt(cipher, plain);
    return plain;
}

bool MessageDecryptor::decryptDataFinalAndVerify(const QByteArray &tag)
{
    // A shorter tag would be accepted by GCM and proves less.
    if (tag.size() != kTagSize)
        return false;
    // The OpenSSL control call takes a non-const pointer, so it is given a copy.
    QByteArray expected = tag;
    unsigned char rest[EVP_MAX_BLOCK_LENGTH];
    int length = 0;
    // The tag must be set before the final call, which does the comparison. GCM has no bytes left
    // to give at that point, so rest is unused.
    return EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, expected.data()) == 1
        && EVP_DecryptFinal_ex(context_.get(), rest, &length) == 1;
}

QByteArray MessageDecryptor::decryptBlock(const QByteArray &cipher, const QByteArray &tag)
{
    QByteArray plain;
    if (!decrypt(cipher, plain))
        return QByteArray();
    if (tag.isEmpty())
        return plain;
    return decryptDataFinalAndVerify(tag) ? plain : QByteArray();
}

} // namespace ApiV2
} // namespace CoreApi

#include "moc_message_decryptor.cpp"
