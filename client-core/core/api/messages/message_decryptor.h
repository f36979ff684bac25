#pragma once

#include "core/utils/crypto/openssl_ptr.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(lcMessageDecryptor)

namespace CoreApi {
namespace ApiV2 {

// Unwraps one message's key and AAD from this device's entry of a public header and decrypts the
// message's AES-256-GCM pieces with them. The public header parser fills the private key, the
// entry and the ephemeral key; a cached key and AAD may be set instead. The caller sets each
// piece's IV before reinitCypher.
// Made for one message operation and used by one thread at a time; never shared.
class MessageDecryptor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kKeySize = 32;
    static constexpr int kAadSize = 16;
    static constexpr int kIvSize = 16;
    static constexpr int kTagSize = 16;
    // What every entry wraps: the key, then the AAD.
    static constexpr int kWrappedSize = kKeySize + kAadSize;

    explicit MessageDecryptor(QObject *parent = nullptr);
    ~MessageDecryptor() override;

    void setPrivateKeyPem(const QByteArray &pem) { privateKeyPem_ = pem; }
    void setWrappedKey(const QByteArray &entry) { wrappedKey_ = entry; }
    void setEphemeralPublicKey(const QByteArray &point) { ephemeralPublicKey_ = point; }
    void setIv(const QByteArray &iv) { iv_ = iv; }
    void setKey(const QByteArray &key) { key_ = key; }
    void setAad(const QByteArray &aad) { aad_ = aad; }

    const QByteArray &privateKeyPem() const { return privateKeyPem_; }
    const QByteArray &wrappedKey() const { return wrappedKey_; }
    const QByteArray &ephemeralPublicKey() const { return ephemeralPublicKey_; }
    const QByteArray &iv() const { return iv_; }
    const QByteArray &key() const { return key_; }
    const QByteArray &aad() const { return aad_; }

    // Forgets the private key and the entry.
    void reset();
    // Unwraps, then begins a piece.
    bool init();
    // The EC unwrap (SHA-512 derivation). On failure key and AAD keep their values.
    bool decodeKeyAndAadFromZBL();
    // The RSA-OAEP unwrap; no header of this version carries RSA entries.
    bool decodeKeyAndAadFromRSA();
    // Begins a piece under the set key, AAD and IV. False at the first step that fails, or when
    // one of them has the wrong length.
    bool reinitCypher();
    // The next part of the current piece, as long as its input; empty on failure.
    QByteArray decryptData(const QByteArray &cipher);
    // Ends the piece; true only when the 16-byte tag verifies.
    bool decryptDataFinalAndVerify(const QByteArray &tag);
    // A whole piece begun by reinitCypher. An empty tag skips the check (a truncated push copy has
    // none); otherwise empty unless the tag verifies.
    QByteArray decryptBlock(const QByteArray &cipher, const QByteArray &tag);

private:
    bool decrypt(const QByteArray &cipher, QByteArray &plain);
    bool takeUnwrapped(const unsigned char *bytes, int size);

    zorbel::ossl::CipherCtxPtr context_;
    QByteArray privateKeyPem_;
    QByteArray wrappedKey_;
    QByteArray ephemeralPublicKey_;
    QByteArray iv_;
    QByteArray key_;
    QByteArray aad_;
};

} // namespace ApiV2
} // namespace CoreApi
