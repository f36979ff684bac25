/*
 * Creates a self-signed P-256 root in memory with OpenSSL and signs certificates with its key. The
 * constructor prepares key and root once, and issuing only reads them. Ready-made key pairs take
 * the same path as outside requests: a key and a PEM request are generated first, then the request
 * goes through issue().
 */
#include "sign_in_test_ca.h"

#include "core/utils/crypto/openssl_ptr.h"
#include "core/utils/crypto/x509_utils.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zorbel::test {

namespace {

QByteArray pemOf(X509 *certificate)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the bytes are copied before BIO_free
    // releases it.
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

// The context names issuer and subject because some values are computed from them: "hash" digests
// the subject's public key, so the key must be set on the certificate before this is called.
bool addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    const bool added = extension && X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed on success and failure alike; freeing
    // null does nothing.
    X509_EXTENSION_free(extension);
    return added;
}

} // namespace

struct SignInTestCa::Keys
{
    ossl::EvpPkeyPtr key;
    ossl::X509Ptr certificate;
};

SignInTestCa::SignInTestCa() : keys_(std::make_unique<Keys>())
{
    keys_->key.reset(EVP_EC_gen("P-256"));
    keys_->certificate.reset(X509_new());
    X509 *ca = keys_->certificate.get();
    // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(ca, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(ca), 1);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(ca), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("sign-in test CA"), -1, -1, 0);
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    X509_gmtime_adj(X509_getm_notBefore(ca), -86400);
    X509_gmtime_adj(X509_getm_notAfter(ca), 86400L * 3650);
    X509_set_pubkey(ca, keys_->key.get());
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    // The signature covers all the fields above, so signing comes last; a later change would
    // invalidate it.
    X509_sign(ca, keys_->key.get(), EVP_sha256());
}

// Defined here, where Keys is complete, because the unique_ptr in the header sees only a forward
// declaration and could not delete it there.
SignInTestCa::~SignInTestCa() = default;

QByteArray SignInTestCa::certificatePem() const
{
    return pemOf(keys_->certificate.get());
}

QByteArray SignInTestCa::issue(const QByteArray &requestPem, const QDateTime &notAfter) const
{
    BIO *bio = BIO_new_mem_buf(requestPem.constData(), requestPem.size());
    ossl::X509ReqPtr request(PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!request)
        return QByteArray();
    // The counter is shared by all instances in the process, so serials do not repeat between test
    // CAs; the first issued certificate gets 101, while a root has 1.
    static long serial = 100;
    ossl::X509Ptr issued(X509_new());
    X509 *certificate = issued.get();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    X509_set_subject_name(certificate, X509_REQ_get_subject_name(request.get()));
    X509_set_issuer_name(certificate, X509_get_subject_name(keys_->certificate.get()));
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    // The expiry is taken as given, so a past notAfter yields a correctly signed but expired
    // certificate.
    ASN1_TIME_set(X509_getm_notAfter(certificate), time_t(notAfter.toSecsSinceEpoch()));
    // X509_REQ_get_pubkey hands over a reference of its own, hence the owning pointer; the
    // certificate keeps a separate one.
    ossl::EvpPkeyPtr publicKey(X509_REQ_get_pubkey(request.get()));
    X509_set_pubkey(certificate, publicKey.get());
    addExtension(certificate, keys_->certificate.get(), NID_basic_constraints, "CA:FALSE");
    addExtension(certificate, keys_->certificate.get(), NID_subject_key_identifier, "hash");
    X509_sign(certificate, keys_->key.get(), EVP_sha256());
    return pemOf(certificate);
}

KeyPair SignInTestCa::makeKeyPair(const QDateTime &notAfter, qint64 reqId, CoreApi::CertificateState state,
                                  bool rsa) const
{
    KeyPair pair;
    QByteArray request;
    if (rsa)
        generateRSAKeyAndCertReq(0x1234, QByteArrayLiteral("test device"), pair.privateKey, request);
    else
        generateECKeyAndCertReq(0x1234, QByteArrayLiteral("test device"), pair.privateKey, request);
    pair.certificate = issue(request, notAfter);
    pair.reqId = reqId;
    // The state and reqId are only noted in the pair; neither influences the certificate issued
    // above.
    pair.state = state;
    const SharedX509 parsed = makeSharedX509(pair.certificate);
    pair.subjectKeyId = getX509SubjectKeyId(parsed.get());
    return pair;
}

} // namespace zorbel::test
