#pragma once

#include "core/utils/crypto/openssl_ptr.h"

#include <QByteArray>

// The group call's session key on the wire: 48 bytes (the AES-256 voice key, then its IV), wrapped
// for each member with RSA-OAEP under OpenSSL's default digests (SHA-1, and MGF1 with SHA-1).
// Wrapping and unwrapping work in 1024-byte buffers: keys above 8192 bits are refused.
// Any thread.
namespace zorbel::calls {

constexpr int kSessionKeyBytes = 48;
constexpr int kSessionVoiceKeyBytes = 32;
constexpr int kMaxRsaKeyBytes = 1024;
constexpr int kMinRecipientRsaBits = 2048;

// The ciphertext, as long as the key's modulus; empty when the key is not RSA, is too large, or
// the encryption fails (logged with OpenSSL's error string).
QByteArray wrapSessionKey(EVP_PKEY *recipientKey, const QByteArray &sessionKey);

// The session key; empty when the PEM is no RSA private key, the key is too large, the decryption
// fails (logged), or the result is not exactly kSessionKeyBytes long.
QByteArray unwrapSessionKey(const QByteArray &privateKeyPem, const QByteArray &wrapped);

// Why a key request's certificate is refused, or Accepted.
enum class RecipientCertificateVerdict {
    Accepted,
    Unreadable,
    NotRsa,
    KeyTooSmall,
    KeyTooLarge,
    Untrusted,
    OtherDevice,
};

// The certificate a GetGroupCallEncryptionKey request carries, checked before the key is wrapped
// to it: it reads as PEM, holds an RSA key of kMinRecipientRsaBits up to 8192 bits, chains to the
// root CA (PEM) with the server's untrusted root (DER) as the only intermediate, and names the
// requesting device (its subject's device id equals deviceHash). On Accepted, *publicKey holds
// the certificate's key.
RecipientCertificateVerdict checkRecipientCertificate(const QByteArray &certificatePem, quint64 deviceHash,
                                                      const QByteArray &caCertificatePem,
                                                      const QByteArray &untrustedCertificateDer,
                                                      ossl::EvpPkeyPtr *publicKey = nullptr);

} // namespace zorbel::calls
