/*
 * Makes X.509 device certificates at test time. A TestAuthority pairs a root certificate with its
 * private key, either read from the build's files or generated on the spot. Its issue() has the
 * client's own code produce a device key and request, then copies the request's name and public
 * key into a certificate signed by the root. The result leaves as PEM text in a TestDevice, so
 * callers hold no OpenSSL objects for the device.
 */
#pragma once

#include "core/utils/crypto/openssl_ptr.h"
#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// Device certificates made at test time: a device key and request as the client makes them,
// signed by a certificate authority (the build's test root, or one made here).
struct TestDevice
{
    // Both fields are PEM text, and both are empty when issue() could not produce a key and
    // request.
    QByteArray keyPem;
    QByteArray certificatePem;
};

// issue() takes the issuer name from the certificate and signs with the key, so the two must be a
// matching pair.
struct TestAuthority
{
    zorbel::ossl::X509Ptr certificate;
    zorbel::ossl::EvpPkeyPtr key;

    QByteArray certificatePem() const
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate.get());
        char *data = nullptr;
        // BIO_get_mem_data only lends the BIO's buffer, so the bytes are copied into the
        // QByteArray before BIO_free releases it.
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(size));
        BIO_free(bio);
        return pem;
    }
    QByteArray certificateDer() const
    {
        unsigned char *der = nullptr;
        // Given a null output pointer, i2d_X509 allocates the buffer itself, which is why it has
        // to go back through OPENSSL_free after the copy.
        const int size = i2d_X509(certificate.get(), &der);
        QByteArray bytes(reinterpret_cast<const char *>(der), size);
        OPENSSL_free(der);
        return bytes;
    }

    // The context supplies the certificates that computed values draw on: "hash" reads the
    // subject's public key and "keyid" the issuer's key identifier. The subject's key must
    // therefore be set before this is called.
    static void addExtension(X509 *issuer, X509 *subject, int nid, const char *value)
    {
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // A value OpenSSL cannot build gives null, and the certificate then goes without that
        // extension. X509_add_ext stores a copy, so the original is freed here in either case.
        if (extension != nullptr)
            X509_add_ext(subject, extension, -1);
        X509_EXTENSION_free(extension);
    }

    static QByteArray readFile(const char *path)
    {
        QFile file(QString::fromUtf8(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The build's test root; null members when the build uses a deployment root without its key.
    static TestAuthority buildRoot()
    {
        TestAuthority root;
        // A file that cannot be opened reads as an empty array. The PEM reader then finds nothing
        // and returns null, so the matching member stays null instead of the load failing loudly.
        const QByteArray certificate = readFile(ZORBEL_TEST_ROOT_CA_FILE);
        const QByteArray key = readFile(ZORBEL_TEST_ROOT_CA_KEY_FILE);
        BIO *bio = BIO_new_mem_buf(certificate.constData(), int(certificate.size()));
        root.certificate.reset(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
        bio = BIO_new_mem_buf(key.constData(), int(key.size()));
        root.key.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
        return root;
    }

    // The root is self-signed and valid from a minute ago until an hour ahead.
    static TestAuthority makeRoot(const char *name)
    {
        TestAuthority root;
        root.key.reset(EVP_EC_gen("P-256"));
        root.certificate.reset(X509_new());
        X509 *certificate = root.certificate.get();
        // The version field counts from zero, so 2 means X.509 v3, the version that allows
        // extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(name), -1, -1, 0);
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
        X509_set_pubkey(certificate, root.key.get());
        // The extensions follow X509_set_pubkey because the key identifier is a hash of that key.
        addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign");
        addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
        // The signature covers everything set above, so it has to come last.
        X509_sign(certificate, root.key.get(), EVP_sha256());
        return root;
    }

    // rsaBits: an RSA key of that size in place of the client's own choice (0).
    TestDevice issue(bool rsa, quint64 deviceId, int rsaBits = 0) const
    {
        TestDevice device;
        QByteArray requestPem;
        bool generated = false;
        // rsaBits matters only together with rsa; an EC request ignores it.
        if (rsa && rsaBits != 0) {
            zorbel::ossl::EvpPkeyPtr deviceKey;
            zorbel::ossl::X509ReqPtr made;
            generated = makeRSAKeyAndReq(QByteArrayLiteral("laptop"), QByteArray::number(deviceId, 16), rsaBits,
                                         deviceKey, made)
                    == KeyAndReqDone
                && deviceKey && made;
            if (generated) {
                device.keyPem = getPEMEncodedPrivateKey(deviceKey.get());
                requestPem = getPEMEncodedReq(made.get());
            }
        } else {
            generated = rsa ? generateRSAKeyAndCertReq(deviceId, QByteArrayLiteral("laptop"), device.keyPem, requestPem)
                            : generateECKeyAndCertReq(deviceId, QByteArrayLiteral("laptop"), device.keyPem, requestPem);
        }
        if (!generated)
            return {};
        // The request is parsed back from its PEM text, so the name and key certified below are
        // the ones the client's code wrote out.
        BIO *bio = BIO_new_mem_buf(requestPem.constData(), int(requestPem.size()));
        zorbel::ossl::X509ReqPtr request(PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
        zorbel::ossl::X509Ptr issued(X509_new());
        X509 *made = issued.get();
        X509_set_version(made, 2);
        // The serial follows the device id: device 209 gets 309, while a root from makeRoot() has
        // 1.
        ASN1_INTEGER_set_uint64(X509_get_serialNumber(made), deviceId + 100);
        X509_gmtime_adj(X509_getm_notBefore(made), -60);
        X509_gmtime_adj(X509_getm_notAfter(made), 3600);
        X509_set_subject_name(made, X509_REQ_get_subject_name(request.get()));
        X509_set_issuer_name(made, X509_get_subject_name(this->certificate.get()));
        X509_set_pubkey(made, X509_REQ_get0_pubkey(request.get()));
        addExtension(this->certificate.get(), made, NID_basic_constraints, "CA:FALSE");
        addExtension(this->certificate.get(), made, NID_subject_key_identifier, "hash");
        // "keyid:always" needs a subject key identifier in the authority's certificate, which
        // makeRoot() adds.
        addExtension(this->certificate.get(), made, NID_authority_key_identifier, "keyid:always");
        X509_sign(made, key.get(), EVP_sha256());
        bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, made);
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        device.certificatePem = QByteArray(data, int(size));
        BIO_free(bio);
        return device;
    }
};
