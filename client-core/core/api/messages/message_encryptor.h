#pragma once

#include "encryption_params.h"

#include "core/utils/crypto/openssl_ptr.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(lcMessageEncryptor)

namespace CoreApi {
namespace ApiV2 {

// AES-256-GCM under one message's key and AAD. Each piece (the encrypted header, the content) is
// one GCM stream with a fresh 16-byte IV; its stored form is IV + ciphertext + 16-byte tag, which
// the caller assembles from iv() and tag() after each piece.
// Made for one upload or header operation and used by one thread at a time (the crypto thread, or
// the send and receive service's thread); never shared.
class MessageEncryptor : public QObject
{
public:
    static constexpr int kIvSize = 16;
    static constexpr int kTagSize = 16;
    // The most plaintext one GCM stream may carry: 2^32 - 2 blocks of 16 bytes.
    static constexpr qint64 kMaxStreamBytes = (qint64(1) << 36) - 32;

    // A random key and AAD of its own, until setEncryptionParams replaces them.
    explicit MessageEncryptor(QObject *parent = nullptr);
    ~MessageEncryptor() override;

    // False, changing nothing, unless the AAD has 16 and the key 32 bytes.
    bool setEncryptionParams(const EncryptionParams &params);
    EncryptionParams encryptionParams() const { return {key_, aad_}; }

    const QByteArray &key() const { return key_; }
    const QByteArray &aad() const { return aad_; }
    // Of the piece begun by the last init.
    const QByteArray &iv() const { return iv_; }
    // Of the last finished piece.
    const QByteArray &tag() const { return tag_; }

    // Begins a piece under a fresh IV. False at the first cipher step that fails.
    bool init();
    // The next part of the current piece, as long as its input; empty on failure.
    QByteArray encryptData(const QByteArray &plain);
    // Ends the current piece and keeps its tag; false (tag cleared) when the stream cannot end.
    bool encryptDataFinal();
    // A whole piece: init, encryptData, encryptDataFinal. Empty when a step fails, which an empty
    // plaintext's ciphertext cannot be told from; iv() and tag() then belong to this piece.
    QByteArray encryptBlock(const QByteArray &plain);

    // A certificate only from bytes that begin with the PEM certificate line; the caller frees it
    // with X509_free.
    static X509 *loadPemCertToX509(const QByteArray &pem);

private:
    zorbel::ossl::CipherCtxPtr context_;
    QByteArray key_;
    QByteArray iv_;
    QByteArray aad_;
    QByteArray tag_;
};

} // namespace ApiV2
} // namespace CoreApi
