/*
 * Encrypts message pieces with AES-256-GCM under one key and AAD, drawn at random on construction
 * or replaced through setEncryptionParams. Each piece starts with init, which draws a new IV, goes
 * through encryptData and ends with encryptDataFinal, which produces the tag; encryptBlock runs
 * all three. The receiver needs the IV and tag of every piece along with its ciphertext.
 */
#include "message_encryptor.h"

#include "core/utils/crypto/x509_utils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

Q_LOGGING_CATEGORY(lcMessageEncryptor, "c.mesgs.ap")

namespace CoreApi {
namespace ApiV2 {

namespace {

// Empty when the generator fails; callers notice this by the size.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), size) != 1)
        return QByteArray();
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

} // namespace

// A constructor cannot report a failed draw or allocation, so init checks the context and both
// sizes later.
MessageEncryptor::MessageEncryptor(QObject *parent) : QObject(parent), context_(EVP_CIPHER_CTX_new())
{
    aad_ = randomBytes(EncryptionParams::kAadSize);
    key_ = randomBytes(EncryptionParams::kKeySize);
}

MessageEncryptor::~MessageEncryptor()
{
    key_.fill('\0');
}

// Both sizes are checked before either value changes, so a refused call keeps the old pair. It
// takes effect at the next init, where key and AAD enter the context.
bool MessageEncryptor::setEncryptionParams(const EncryptionParams &params)
{
    if (params.aad.size() != EncryptionParams::kAadSize || params.key.size() != EncryptionParams::kKeySize)
        return false;
    key_ = params.key;
    aad_ = params.aad;
    return true;
}

bool MessageEncryptor::init()
{
    // Two pieces under the same key and IV would break GCM's secrecy and authentication, so every
    // call draws a new IV.
    iv_ = randomBytes(kIvSize);
    // A failed random draw must not leave a key without a fresh IV to encrypt under.
    if (!context_ || iv_.size() != kIvSize || key_.size() != EncryptionParams::kKeySize
        || aad_.size() != EncryptionParams::kAadSize)
        return false;
    int length = 0;
    return EVP_CIPHER_CTX_reset(context_.get()) == 1
        && EVP_EncryptInit_ex(context_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) == 1
        && EVP_EncryptInit_ex(context_.get(), nullptr, nullptr, bytesOf(key_), bytesOf(iv_)) == 1
        && EVP_EncryptUpdate(context_.get(), nullptr, &length, bytesOf(aad_), aad_.size()) == 1;
}

// May be called several times between init and encryptDataFinal; the ciphertext is as long as the
// plaintext. Empty means either empty input or failure.
QByteArray MessageEncryptor::encryptData(const QByteArray &plain)
{
    if (plain.isEmpty())
        return QByteArray();
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    int length = 0;
    if (EVP_EncryptUpdate(context_.get(), reinterpret_cast<unsigned char *>(cipher.data()), &length, bytesOf(plain),
                          plain.size())
            != 1
        || length != plain.size())
        return QByteArray();
    return cipher;
}

bool MessageEncryptor::encryptDataFinal()
{
    // Cleared first, so a failed final step cannot leave the previous piece's tag behind.
    tag_.clear();
    unsigned char rest[EVP_MAX_BLOCK_LENGTH];
    int length = 0;
    QByteArray tag(kTagSize, Qt::Uninitialized);
    if (EVP_EncryptFinal_ex(context_.get(), rest, &length) != 1
        || EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return false;
    tag_ = tag;
    return true;
}

// Comparing sizes tells a failed encryption from empty input. An empty piece passes (0 equals 0)
// and still gets its tag, though the returned array is empty.
QByteArray MessageEncryptor::encryptBlock(const QByteArray &plain)
{
    if (!init())
        return QByteArray();
    QByteArray cipher = encryptData(plain);
    if (cipher.size() != plain.size() || !encryptDataFinal())
        return QByteArray();
    return cipher;
}

// Returns null when the PEM does not parse. Otherwise the caller owns the certificate and must
// free it.
X509 *MessageEncryptor::loadPemCertToX509(const QByteArray &pem)
{
    zorbel::ossl::X509Ptr certificate;
    if (!tryOpenCertificateFile(pem, certificate))
        return nullptr;
    return certificate.release();
}

} // namespace ApiV2
} // namespace CoreApi
