/*
 * Builds a throwaway login identity in memory with OpenSSL and checks signatures made with it.
 * make() generates the key, fills in a certificate around it, signs that with the same key and
 * exports both as PEM through bioText(). The key object stays in the struct, so verifies() can
 * check a signature without parsing the PEM again.
 */
#pragma once

#include "core/utils/crypto/openssl_ptr.h"

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

// A login key pair and a self-signed certificate made in the test: the serial the login record
// carries as its certificate id, the subject's serialNumber the device hash comes from.
struct LoginMaterial
{
    QByteArray privateKeyPem;
    QByteArray certificatePem;
    zorbel::ossl::EvpPkeyPtr key;

    enum KeyType { Ec, Rsa };

    // Copies the bytes out: BIO_get_mem_data only lends a pointer into the BIO's buffer, which
    // BIO_free takes away.
    static QByteArray bioText(BIO *bio)
    {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        return QByteArray(data, int(size));
    }

    // subjectSerial empty: no serialNumber attribute.
    static LoginMaterial make(KeyType type, quint64 serial, const QByteArray &subjectSerial)
    {
        LoginMaterial material;
        material.key.reset(type == Ec ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
        zorbel::ossl::X509Ptr certificate(X509_new());
        // X.509 counts versions from zero, so 2 means v3.
        X509_set_version(certificate.get(), 2);
        ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial);
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
        // This pointer belongs to the certificate: entries added through it change the subject in
        // place, and it must not be freed here.
        X509_NAME *name = X509_get_subject_name(certificate.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("login"), -1, -1,
                                   0);
        if (!subjectSerial.isEmpty())
            X509_NAME_add_entry_by_txt(name, "serialNumber", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char *>(subjectSerial.constData()), -1, -1, 0);
        // The issuer is a copy of the subject, so it is set once the subject has its last entry;
        // otherwise the two names would differ.
        X509_set_issuer_name(certificate.get(), name);
        X509_set_pubkey(certificate.get(), material.key.get());
        // The signature covers the fields above, so a field changed after this call would
        // invalidate it.
        X509_sign(certificate.get(), material.key.get(), EVP_sha256());

        BIO *keyBio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(keyBio, material.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        material.privateKeyPem = bioText(keyBio);
        BIO_free(keyBio);
        BIO *certificateBio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(certificateBio, certificate.get());
        material.certificatePem = bioText(certificateBio);
        BIO_free(certificateBio);
        return material;
    }

    // Verifies a signature over the message with the pair's public key, SHA-256.
    bool verifies(const QByteArray &message, const QByteArray &signature) const
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // OpenSSL answers 1 for a match, 0 for a mismatch and may go negative on an error, hence
        // the comparison with 1.
        const bool ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key.get()) == 1
            && EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                                size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                                size_t(message.size()))
                == 1;
        EVP_MD_CTX_free(context);
        return ok;
    }
};
