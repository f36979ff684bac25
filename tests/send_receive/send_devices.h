#pragma once

// Receiving devices for the sending tests, certified by the build's test root as the service
// certifies them (subject CN the owner's login hash in hex, serialNumber the device id in hex, a
// subject key id), so that the service accepts them from the server. The same owner and device
// give the same bytes within one run, so set hashes stay put. Any thread.
//
//   send_test::device("bob", 0xb0b01).certificatePem / .privateKeyPem / .subjectKeyId
//   send_test::device("bob", 0xb0b01, send_test::Expired)   signed by the root, but past its end

#include "login_hash.h"

#include "core/utils/crypto/openssl_ptr.h"
#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace send_test {

enum Validity { Current, Expired };

struct Device
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
    QByteArray subjectKeyId;
};

namespace devices_detail {

inline QByteArray fileBytes(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template<typename Write> QByteArray pemOf(Write write)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || write(bio.get()) != 1)
        return QByteArray();
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(length));
}

inline void addSubjectEntry(X509_NAME *name, const char *field, const QByteArray &value)
{
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char *>(value.constData()),
                               value.size(), -1, 0);
}

inline Device certify(const QByteArray &owner, quint64 deviceId, Validity validity)
{
    zorbel::ossl::X509Ptr issuer;
    zorbel::ossl::EvpPkeyPtr issuerKey;
    if (!tryOpenCertificateFile(fileBytes(ZORBEL_TEST_ROOT_CA_FILE), issuer)
        || !tryOpenPrivateKeyFile(fileBytes(ZORBEL_TEST_ROOT_CA_KEY_FILE), issuerKey, QString()))
        return {};
    const zorbel::ossl::EvpPkeyPtr key(EVP_EC_gen("P-256"));
    zorbel::ossl::X509Ptr certificate(X509_new());
    if (!key || !certificate)
        return {};
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), deviceId);
    X509_NAME *subject = X509_get_subject_name(certificate.get());
    addSubjectEntry(subject, "CN", loginHash(owner).toHex());
    addSubjectEntry(subject, "serialNumber", QByteArray::number(deviceId, 16).rightJustified(16, '0'));
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
    const long day = 24 * 3600;
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), validity == Expired ? -3 * day : -day);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validity == Expired ? -day : 365 * day);
    X509_set_pubkey(certificate.get(), key.get());
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer.get(), certificate.get(), nullptr, nullptr, 0);
    if (X509_EXTENSION *keyId = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_key_identifier, "hash")) {
        X509_add_ext(certificate.get(), keyId, -1);
        X509_EXTENSION_free(keyId);
    }
    if (X509_sign(certificate.get(), issuerKey.get(), EVP_sha256()) <= 0)
        return {};
    return {pemOf([&](BIO *bio) { return PEM_write_bio_X509(bio, certificate.get()); }), pemOf([&](BIO *bio) {
                return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            }),
            getX509SubjectKeyId(certificate.get())};
}

} // namespace devices_detail

inline Device device(const QByteArray &owner, quint64 deviceId, Validity validity = Current)
{
    static QMutex lock;
    static QHash<QByteArray, Device> made;
    const QByteArray key = owner + '/' + QByteArray::number(deviceId) + '/' + QByteArray::number(int(validity));
    QMutexLocker locker(&lock);
    auto found = made.find(key);
    if (found == made.end())
        found = made.insert(key, devices_detail::certify(owner, deviceId, validity));
    return found.value();
}

} // namespace send_test
