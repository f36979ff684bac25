/*
 * Wraps a group call's session key to a member's RSA key, unwraps it with this client's private
 * key, and decides whether a certificate may receive it. Both crypto directions share one key
 * check and one OAEP setup, so they cannot drift apart in padding. A caller that wraps for a
 * requester first gets the public key from the certificate check and then passes it to the
 * wrapping. Failures come back as an empty array or a verdict, and OpenSSL's error queue is
 * emptied where its calls may have filled it.
 */
#include "core/api/calls/group_call_key.h"

#include "core/api/calls/calls_log.h"
#include "core/utils/crypto/x509_utils.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace zorbel::calls {

namespace {

struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The BIO reads the array's memory in place without copying it, so the array must outlive the BIO.
BioPtr memoryBio(const QByteArray &bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// Reports the oldest queued error and drops the rest, so that a later failure on this thread is
// not logged with a stale reason.
QString opensslError()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

// The size limit is what lets callers use fixed buffers: an RSA result is at most as long as the
// modulus, and 8192 bits make 1024 bytes.
bool isUsableRsa(const EVP_PKEY *key)
{
    return key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && EVP_PKEY_get_size(key) > 0
        && EVP_PKEY_get_size(key) <= kMaxRsaKeyBytes;
}

// Both directions use OAEP with the library's default digests, which the wire expects.
ossl::EvpPkeyCtxPtr oaepContext(EVP_PKEY *key, bool encrypt)
{
    ossl::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context)
        return {};
    const int ready = encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get());
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0)
        return {};
    return context;
}

} // namespace

QByteArray wrapSessionKey(EVP_PKEY *recipientKey, const QByteArray &sessionKey)
{
    if (!isUsableRsa(recipientKey))
        return {};
    const ossl::EvpPkeyCtxPtr context = oaepContext(recipientKey, true);
    unsigned char out[kMaxRsaKeyBytes];
    // Goes in as the buffer's capacity and comes back as the number of bytes written. With a
    // 2048-bit key, OAEP with SHA-1 takes up to 256 - 42 = 214 bytes, so a 48-byte session key
    // fits and yields 256 bytes.
    size_t outLength = sizeof out;
    if (!context
        || EVP_PKEY_encrypt(context.get(), out, &outLength,
                            reinterpret_cast<const unsigned char *>(sessionKey.constData()), size_t(sessionKey.size()))
            <= 0) {
        qCWarning(lcCallsApi) << "Error RSA encrypting:" << opensslError();
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(out), int(outLength));
}

QByteArray unwrapSessionKey(const QByteArray &privateKeyPem, const QByteArray &wrapped)
{
    const BioPtr bio = memoryBio(privateKeyPem);
    const ossl::EvpPkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!isUsableRsa(key.get()) || wrapped.size() > kMaxRsaKeyBytes) {
        // A PEM that failed to parse leaves errors queued; they are dropped here without a log
        // line.
        ERR_clear_error();
        return {};
    }
    const ossl::EvpPkeyCtxPtr context = oaepContext(key.get(), false);
    unsigned char out[kMaxRsaKeyBytes];
    size_t outLength = sizeof out;
    if (!context
        || EVP_PKEY_decrypt(context.get(), out, &outLength,
                            reinterpret_cast<const unsigned char *>(wrapped.constData()), size_t(wrapped.size()))
            <= 0) {
        qCWarning(lcCallsApi) << "Error decrypting message:" << opensslError();
        return {};
    }
    // A decryption can succeed and still give another length; callers may rely on getting exactly
    // 48 bytes or none.
    if (outLength != size_t(kSessionKeyBytes))
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), int(outLength));
}

RecipientCertificateVerdict checkRecipientCertificate(const QByteArray &certificatePem, quint64 deviceHash,
                                                      const QByteArray &caCertificatePem,
                                                      const QByteArray &untrustedCertificateDer,
                                                      ossl::EvpPkeyPtr *publicKey)
{
    const BioPtr bio = memoryBio(certificatePem);
    const ossl::X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate) {
        qCWarning(lcCallsApi) << "Error PEM_read_bio_X509:" << opensslError();
        return RecipientCertificateVerdict::Unreadable;
    }
    // Borrowed from the certificate and valid only while the certificate lives.
    EVP_PKEY *key = X509_get0_pubkey(certificate.get());
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return RecipientCertificateVerdict::NotRsa;
    if (EVP_PKEY_get_bits(key) < kMinRecipientRsaBits)
        return RecipientCertificateVerdict::KeyTooSmall;
    if (EVP_PKEY_get_size(key) > kMaxRsaKeyBytes)
        return RecipientCertificateVerdict::KeyTooLarge;

    const BioPtr caBio = memoryBio(caCertificatePem);
    const ossl::X509Ptr ca(caBio ? PEM_read_bio_X509(caBio.get(), nullptr, nullptr, nullptr) : nullptr);
    // d2i_X509 advances the pointer it is given, so it gets this local copy.
    const auto *der = reinterpret_cast<const unsigned char *>(untrustedCertificateDer.constData());
    const ossl::X509Ptr untrusted(
        untrustedCertificateDer.isEmpty() ? nullptr : d2i_X509(nullptr, &der, long(untrustedCertificateDer.size())));
    // Parse errors of the two chain certificates are not logged. A missing root is refused below;
    // a missing intermediate only leaves the chain empty, so the certificate must then verify
    // against the root directly.
    ERR_clear_error();
    QList<X509 *> chain;
    if (untrusted)
        chain << untrusted.get();
    if (!ca || validateCertificate(certificate.get(), {ca.get()}, chain) != 0)
        return RecipientCertificateVerdict::Untrusted;
    // Compared only after the chain holds, since until then the subject is just the requester's
    // own claim.
    if (getDeviceIdFromX509(certificate.get()) != deviceHash)
        return RecipientCertificateVerdict::OtherDevice;
    if (publicKey != nullptr) {
        // The certificate frees its reference on return, so the caller's pointer needs one of its
        // own.
        EVP_PKEY_up_ref(key);
        publicKey->reset(key);
    }
    return RecipientCertificateVerdict::Accepted;
}

} // namespace zorbel::calls
