/*
 * Encrypts and decrypts a byte stream with AES-256-CBC, using one key and a separate OpenSSL
 * context and IV for each direction. newCrypto checks the input and sets up both contexts; encrypt
 * and decrypt then share run. The contexts are not reset between calls, so each call continues the
 * cipher chain from the one before. Data must therefore be decrypted in the order it was
 * encrypted, with nothing left out or repeated.
 */
#include "core/api/calls/call_context_crypto.h"

#include "core/api/calls/calls_log.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

// Owns both OpenSSL contexts. Either may be null after a failed allocation, which newCrypto checks
// before use and which the free calls accept.
struct CallContextCrypto::Contexts
{
    EVP_CIPHER_CTX *encrypt = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX *decrypt = EVP_CIPHER_CTX_new();
    ~Contexts()
    {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }
};

CallContextCrypto::CallContextCrypto() : contexts_(std::make_unique<Contexts>())
{ }

CallContextCrypto::~CallContextCrypto()
{
    OPENSSL_cleanse(key_.data(), size_t(key_.size()));
    qCDebug(lcCallsApi) << "~CallContextCrypto";
}

std::unique_ptr<CallContextCrypto> CallContextCrypto::newCrypto(const QByteArray &key, const QByteArray &iv1,
                                                                const QByteArray &iv2)
{
    // Short input is refused, longer input is cut below to the cipher's 32-byte key and 16-byte
    // IVs. iv1 serves encryption and iv2 decryption, so the other end has to use them the other
    // way round.
    if (key.size() < kKeySize || iv1.size() < kIvSize || iv2.size() < kIvSize) {
        qCCritical(lcCallsApi) << "newCrypto"
                               << "Key or IV too short!";
        return nullptr;
    }
    std::unique_ptr<CallContextCrypto> crypto(new CallContextCrypto());
    const EVP_CIPHER *cipher = EVP_aes_256_cbc();
    crypto->keyLength_ = EVP_CIPHER_get_key_length(cipher);
    crypto->ivLength_ = EVP_CIPHER_get_iv_length(cipher);
    crypto->blockSize_ = EVP_CIPHER_get_block_size(cipher);
    crypto->key_ = key.left(crypto->keyLength_);
    crypto->encryptIv_ = iv1.left(crypto->ivLength_);
    crypto->decryptIv_ = iv2.left(crypto->ivLength_);
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(crypto->key_.constData());

    Contexts &contexts = *crypto->contexts_;
    // The order matters: the null test guards the reset, and the reset comes before the key and IV
    // are set. On failure the unique_ptr frees both contexts.
    if (contexts.encrypt == nullptr || EVP_CIPHER_CTX_reset(contexts.encrypt) != 1
        || EVP_EncryptInit_ex(contexts.encrypt, cipher, nullptr, keyBytes,
                              reinterpret_cast<const unsigned char *>(crypto->encryptIv_.constData()))
            != 1) {
        qCCritical(lcCallsApi) << "newCrypto"
                               << "Failed to init encrypt context!";
        return nullptr;
    }
    if (contexts.decrypt == nullptr || EVP_CIPHER_CTX_reset(contexts.decrypt) != 1
        || EVP_DecryptInit_ex(contexts.decrypt, cipher, nullptr, keyBytes,
                              reinterpret_cast<const unsigned char *>(crypto->decryptIv_.constData()))
            != 1) {
        qCCritical(lcCallsApi) << "newCrypto"
                               << "Failed to init decrypt context!";
        return nullptr;
    }
    // Every whole block given to the decrypt context comes back at once.
    EVP_CIPHER_CTX_set_padding(contexts.decrypt, 0);
    return crypto;
}

bool CallContextCrypto::encrypt(const QByteArray &in, QByteArray &out)
{
    return run(true, in, out);
}

bool CallContextCrypto::decrypt(const QByteArray &in, QByteArray &out)
{
    return run(false, in, out);
}

bool CallContextCrypto::run(bool encrypting, const QByteArray &in, QByteArray &out)
{
    const char *operation = encrypting ? "encrypt" : "decrypt";
    // Empty input succeeds and leaves out as it was, without moving the chain.
    if (in.isEmpty())
        return true;
    // Only whole 16-byte blocks pass: 48 bytes are accepted, 20 are refused because 4 are left
    // over. A refusal comes before the cipher is touched, so the chain stays in step.
    if (in.size() < blockSize_ || in.size() % blockSize_ != 0) {
        qCCritical(lcCallsApi) << operation << "Input data block alignment mismatch!";
        return false;
    }
    // Working in a separate buffer keeps out unchanged on failure and lets a caller pass the same
    // array as in and out.
    QByteArray result(in.size(), Qt::Uninitialized);
    int written = 0;
    EVP_CIPHER_CTX *context = encrypting ? contexts_->encrypt : contexts_->decrypt;
    // The direction was fixed when the context was set up. Whole blocks give as many bytes as went
    // in; no final call is made, so no padding is ever added, and any other count is treated as a
    // failure.
    if (EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(result.data()), &written,
                         reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()))
            != 1
        || written != in.size()) {
        qCCritical(lcCallsApi) << operation << (encrypting ? "Encryption failed!" : "Decryption failed!");
        return false;
    }
    out = std::move(result);
    return true;
}
