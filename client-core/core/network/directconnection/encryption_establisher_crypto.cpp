/*
 * Carries out the cryptographic steps of the key agreement, while the order of the messages is
 * left to its callers. validateAndDecodeStartParams() has to succeed first, because signing,
 * verifying and deriving all use the keys and certificates it decodes into members.
 * initEcKeysAndReturnPublicKey() must then run before the ECDH step, which needs the private half
 * it stores. From there the data flows one way: the ECDH result becomes masterSecret_, that is
 * hashed into keyBlock_, and the control code is a digest of keyBlock_.
 */
#include "core/network/directconnection/encryption_establisher.h"

#include "core/utils/config/config.h"
#include "core/utils/crypto/x509_utils.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

using zorbel::ossl::EvpPkeyCtxPtr;
using zorbel::ossl::EvpPkeyPtr;
using zorbel::ossl::X509Ptr;

namespace {

struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

struct MdCtxDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// The BIO reads straight from the array without copying it, so the bytes must outlive the BIO and
// stay unchanged meanwhile.
BioPtr memoryBio(const QByteArray &bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// Null both when the BIO cannot be made and when the text holds no readable certificate; callers
// test the result only once.
X509Ptr readPemCertificate(const QByteArray &pem)
{
    BioPtr bio = memoryBio(pem);
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

EvpPkeyPtr makeEphemeralKey(const EVP_PKEY *parameters)
{
    // Key generation takes its group from the parameters object. The cast is there because the
    // OpenSSL call takes a non-const pointer.
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, const_cast<EVP_PKEY *>(parameters), nullptr));
    EVP_PKEY *key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        return {};
    return EvpPkeyPtr(key);
}

} // namespace

bool DirectConnectionEncryptionEstablisher::validateAndDecodeStartParams()
{
    const StartHandshakingParams &p = params_;
    // A missing parameter returns false and leaves error_ as it was, whereas each decoding step
    // below sets its own code first.
    if (p.peerCertificatePem.isEmpty() || p.privateKeyPem.isEmpty() || p.certificatePem.isEmpty()
        || p.ecParametersPem.isEmpty() || p.untrustedCertificateDer.isEmpty() || p.caCertificatePem.isEmpty())
        return false;

    BioPtr parametersBio = memoryBio(p.ecParametersPem);
    ecParameters_.reset(parametersBio ? PEM_read_bio_Parameters(parametersBio.get(), nullptr) : nullptr);
    // The PEM reader also accepts parameters of other key types, so the type is checked before the
    // ECDH code relies on it.
    if (!ecParameters_ || EVP_PKEY_get_base_id(ecParameters_.get()) != EVP_PKEY_EC) {
        error_ = EcParametersUnreadable;
        return false;
    }
    ownCertificate_ = readPemCertificate(p.certificatePem);
    if (!ownCertificate_) {
        error_ = OwnCertificateUnreadable;
        return false;
    }
    ownKeyId_ = getX509SubjectKeyId(ownCertificate_.get());
    peerCertificate_ = readPemCertificate(p.peerCertificatePem);
    if (!peerCertificate_) {
        error_ = PeerCertificateUnreadable;
        return false;
    }
    peerKeyId_ = getX509SubjectKeyId(peerCertificate_.get());
    // d2i_X509 advances the pointer it is given, hence the local variable. This certificate
    // arrives as DER, the other two as PEM.
    const auto *der = reinterpret_cast<const unsigned char *>(p.untrustedCertificateDer.constData());
    untrustedCertificate_.reset(d2i_X509(nullptr, &der, long(p.untrustedCertificateDer.size())));
    if (!untrustedCertificate_) {
        error_ = UntrustedCertificateUnreadable;
        return false;
    }
    rootCertificate_ = readPemCertificate(p.caCertificatePem);
    if (!rootCertificate_) {
        error_ = RootCertificateUnreadable;
        return false;
    }
    BioPtr keyBio = memoryBio(p.privateKeyPem);
    privateKey_.reset(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!privateKey_) {
        error_ = PrivateKeyUnreadable;
        return false;
    }
    return true;
}

bool DirectConnectionEncryptionEstablisher::peerCertificateTrusted() const
{
    const int verdict
        = validateCertificate(peerCertificate_.get(), {rootCertificate_.get()}, {untrustedCertificate_.get()});
    // Verdict 0 counts as trusted; with SSL verification switched off in Config, every verdict
    // does.
    return verdict == 0 || !Config::sslVerificationEnabled();
}

// Replaces the ephemeral pair and returns its public point in compressed form, the form that gets
// signed. When no key can be made, fail() has already run and the result is empty, so the caller
// must not report the error again.
QByteArray DirectConnectionEncryptionEstablisher::initEcKeysAndReturnPublicKey()
{
    ephemeralKey_
        = ephemeralKeyMaker_ ? ephemeralKeyMaker_(ecParameters_.get()) : makeEphemeralKey(ecParameters_.get());
    // The point format has to be set before the key is encoded below, since the encoding follows
    // it.
    if (!ephemeralKey_
        || EVP_PKEY_set_utf8_string_param(ephemeralKey_.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                          OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_COMPRESSED)
            != 1) {
        fail(EcKeyGenerationFailed);
        return {};
    }
    unsigned char *encoded = nullptr;
    // OpenSSL allocates this buffer and the caller owns it, so it is copied into the array and
    // then freed.
    const size_t size = EVP_PKEY_get1_encoded_public_key(ephemeralKey_.get(), &encoded);
    QByteArray publicKey(reinterpret_cast<const char *>(encoded), int(size));
    OPENSSL_free(encoded);
    // A key that keeps its own point format still gives the uncompressed form (04 || X || Y):
    // the compressed form is the sign of Y and X alone.
    if (publicKey.size() > 1 && publicKey.size() % 2 == 1 && publicKey[0] == '\x04') {
        // For P-256 the 65 bytes give a coordinate of 32. A last byte of Y of 0x7B is odd, so the
        // prefix is 0x02 | 1 = 0x03, and the result is 0x03 followed by X, 33 bytes in all.
        const int coordinate = (publicKey.size() - 1) / 2;
        const char prefix = char(0x02 | (quint8(publicKey[publicKey.size() - 1]) & 1));
        publicKey = prefix + publicKey.mid(1, coordinate);
    }
    return publicKey;
}

// Signing and verifying share this layout, so a change here must reach both parties at once. The
// parameters text enters byte for byte, line ends included. Call id 0x0102 is appended as 02 01
// and six zero bytes.
QByteArray DirectConnectionEncryptionEstablisher::signedData(const QByteArray &publicKey) const
{
    QByteArray data = params_.ecParametersPem + publicKey;
    for (int i = 0; i < 8; ++i)
        data.append(char((params_.callId >> (8 * i)) & 0xFF));
    return data;
}

bool DirectConnectionEncryptionEstablisher::signECDHPublicKey(const QByteArray &publicKey, QByteArray &signature)
{
    const QByteArray data = signedData(publicKey);
    MdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, privateKey_.get()) != 1) {
        fail(SignInitFailed);
        return false;
    }
    if (EVP_DigestSignUpdate(context.get(), data.constData(), size_t(data.size())) != 1) {
        fail(SignUpdateFailed);
        return false;
    }
    size_t size = 0;
    // With a null buffer the call only reports the largest possible size. The second call writes
    // the signature and stores its real length, which can be smaller for ECDSA, so the array is
    // trimmed afterwards.
    if (EVP_DigestSignFinal(context.get(), nullptr, &size) != 1) {
        fail(SignFinalFailed);
        return false;
    }
    signature.resize(int(size));
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size) != 1) {
        fail(SignFinalFailed);
        return false;
    }
    signature.resize(int(size));
    return true;
}

bool DirectConnectionEncryptionEstablisher::verifySignatureOfECDHPublicKey(const QByteArray &publicKey,
                                                                           const QByteArray &signature)
{
    const QByteArray data = signedData(publicKey);
    MdCtxPtr context(EVP_MD_CTX_new());
    // Borrowed from the certificate, which keeps ownership; it must not be freed here.
    EVP_PKEY *peerKey = X509_get0_pubkey(peerCertificate_.get());
    if (!context || peerKey == nullptr
        || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, peerKey) != 1) {
        fail(VerifyInitFailed);
        return false;
    }
    if (EVP_DigestVerifyUpdate(context.get(), data.constData(), size_t(data.size())) != 1) {
        fail(VerifyUpdateFailed);
        return false;
    }
    // Only 1 means a match. A mismatch gives 0 and some errors a negative value, so testing for
    // non-zero would accept a failed check.
    if (EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                              size_t(signature.size()))
        != 1) {
        fail(PeerSignatureInvalid);
        return false;
    }
    return true;
}

// Unlike the signing methods this one does not call fail(): it returns false and leaves the choice
// of error, and any answer to the peer, to the caller.
bool DirectConnectionEncryptionEstablisher::computeECDHDerivedKeyFromOtherPublicAndMyPrivate(
    const QByteArray &peerPublicKey)
{
    // Dropped first, so that a failure further down cannot leave the secret of an earlier run in
    // place.
    masterSecret_ = zorbel::ossl::SecretBuffer();
    EvpPkeyPtr peer(EVP_PKEY_new());
    // The empty key needs the group before it can take an encoded point; setting the point then
    // fails for bytes that do not decode to a point on that curve.
    if (!peer || !ephemeralKey_ || peerPublicKey.isEmpty()
        || EVP_PKEY_copy_parameters(peer.get(), ecParameters_.get()) != 1
        || EVP_PKEY_set1_encoded_public_key(peer.get(),
                                            reinterpret_cast<const unsigned char *>(peerPublicKey.constData()),
                                            size_t(peerPublicKey.size()))
            != 1)
        return false;
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, ephemeralKey_.get(), nullptr));
    size_t size = 0;
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), nullptr, &size) != 1 || size == 0)
        return false;
    zorbel::ossl::SecretBuffer secret(size);
    if (secret.isNull() || EVP_PKEY_derive(context.get(), secret.data(), &size) != 1)
        return false;
    // Stored only after the derivation has succeeded, so a non-null masterSecret_ means a finished
    // ECDH.
    masterSecret_ = std::move(secret);
    return true;
}

// Leaves keyBlock_ empty when the version is 0 or below or there is no secret, so callers can test
// the block for emptiness.
void DirectConnectionEncryptionEstablisher::generateSharedKeyFromMasterSecret()
{
    keyBlock_.clear();
    if (params_.protocolVersion <= 0 || masterSecret_.isNull())
        return;
    keyBlock_.reserve(kKeyBlockSize);
    // 192 / 32 gives six rounds. Each hashes the whole secret and then the round number as a
    // single byte, and the digests are joined in order.
    for (unsigned char i = 0; i < kKeyBlockSize / SHA256_DIGEST_LENGTH; ++i) {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        MdCtxPtr context(EVP_MD_CTX_new());
        unsigned int size = 0;
        EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
        EVP_DigestUpdate(context.get(), masterSecret_.data(), masterSecret_.size());
        EVP_DigestUpdate(context.get(), &i, 1);
        EVP_DigestFinal_ex(context.get(), digest, &size);
        keyBlock_.append(reinterpret_cast<const char *>(digest), int(size));
    }
}

// Needs a filled keyBlock_. A digest that starts 3A 7F gives 0x7F3A, which is 32570.
void DirectConnectionEncryptionEstablisher::calcShortControlCode()
{
    unsigned char digest[MD5_DIGEST_LENGTH];
    unsigned int size = 0;
    EVP_Digest(keyBlock_.constData(), size_t(keyBlock_.size()), digest, &size, EVP_md5(), nullptr);
    controlCode_ = quint16(digest[0] | (digest[1] << 8));
}
