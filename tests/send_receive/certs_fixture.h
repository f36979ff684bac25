#pragma once

// Device certificates as the service issues them, for the tests of the certificate step: signed by
// the build's test root CA (the one the client trusts), subject CN the owner's login hash in hex
// and serialNumber the device id in hex, with a subject key id.
//
//   certs_test::issued("bob", 0xb0b1)            the same bytes for the same owner and device,
//                                                 within one run: the set hashes stay put
//   certs_test::issued("bob", 0xb0b1, Expired)   signed by the root, but past its end
//   certs_test::loginHash("bob")                 SHA-256 of the name, as receivers name accounts
//   bobIssued(), aliceSecondDevice()             the devices of the tests of the certificate step
//   headerKeyIds(header), sortedKeyIds(pems)     whom a public header wraps the key for
//   postOf(client, id), posted(client, id)       the sendMessage call of an upload
//
// Any thread: the issued ones are kept under a lock.

#include "fake_message_service_client.h"

#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace certs_test {

enum Validity { Current, Expired };

struct IssuedDevice
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
    QByteArray subjectKeyId;
};

inline QByteArray loginHash(const QByteArray &name)
{
    return QCryptographicHash::hash(name, QCryptographicHash::Sha256);
}

namespace detail {

inline QByteArray readFile(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

inline IssuedDevice issue(const QByteArray &owner, quint64 deviceId, Validity validity)
{
    IssuedDevice result;
    const QByteArray rootPem = readFile(ZORBEL_TEST_ROOT_CA_FILE);
    const QByteArray rootKeyPem = readFile(ZORBEL_TEST_ROOT_CA_KEY_FILE);
    BIO *rootBio = BIO_new_mem_buf(rootPem.constData(), rootPem.size());
    BIO *keyBio = BIO_new_mem_buf(rootKeyPem.constData(), rootKeyPem.size());
    X509 *root = PEM_read_bio_X509(rootBio, nullptr, nullptr, nullptr);
    EVP_PKEY *rootKey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    BIO *out = BIO_new(BIO_s_mem());
    BIO *keyOut = BIO_new(BIO_s_mem());
    if (root && rootKey && key && certificate && out && keyOut) {
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), deviceId);
        X509_NAME *name = X509_get_subject_name(certificate);
        const QByteArray cn = loginHash(owner).toHex();
        const QByteArray serial = QByteArray::number(deviceId, 16).rightJustified(16, '0');
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn.constData()),
                                   cn.size(), -1, 0);
        X509_NAME_add_entry_by_txt(name, "serialNumber", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(serial.constData()), serial.size(), -1, 0);
        X509_set_issuer_name(certificate, X509_get_subject_name(root));
        const long day = 24 * 3600;
        X509_gmtime_adj(X509_getm_notBefore(certificate), validity == Expired ? -3 * day : -day);
        X509_gmtime_adj(X509_getm_notAfter(certificate), validity == Expired ? -day : 365 * day);
        X509_set_pubkey(certificate, key);
        X509V3_CTX context;
        X509V3_set_ctx(&context, root, certificate, nullptr, nullptr, 0);
        if (X509_EXTENSION *ski = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_key_identifier, "hash")) {
            X509_add_ext(certificate, ski, -1);
            X509_EXTENSION_free(ski);
        }
        if (X509_sign(certificate, rootKey, EVP_sha256()) > 0 && PEM_write_bio_X509(out, certificate) == 1
            && PEM_write_bio_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
            result.certificatePem = bioText(out);
            result.privateKeyPem = bioText(keyOut);
            result.subjectKeyId = getX509SubjectKeyId(certificate);
        }
    }
    BIO_free(keyOut);
    BIO_free(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    EVP_PKEY_free(rootKey);
    X509_free(root);
    BIO_free(keyBio);
    BIO_free(rootBio);
    return result;
}

} // namespace detail

inline IssuedDevice issued(const QByteArray &owner, quint64 deviceId, Validity validity = Current)
{
    static QMutex lock;
    static QHash<QByteArray, IssuedDevice> made;
    const QByteArray key = owner + '/' + QByteArray::number(deviceId) + '/' + QByteArray::number(int(validity));
    QMutexLocker locker(&lock);
    auto found = made.find(key);
    if (found == made.end())
        found = made.insert(key, detail::issue(owner, deviceId, validity));
    return found.value();
}

// Bob's two devices and a second device of alice's, issued by the service.
inline QList<QByteArray> bobIssued()
{
    return {issued("bob", 0xb0b1).certificatePem, issued("bob", 0xb0b2).certificatePem};
}

inline QByteArray aliceSecondDevice()
{
    return issued("alice", 0xa2).certificatePem;
}

// The key ids a public header wraps the key for, in its order.
inline QList<QByteArray> headerKeyIds(const QByteArray &header)
{
    QList<QByteArray> ids;
    if (header.size() < 2)
        return ids;
    const int count = ((quint8(header.at(0)) << 8) | quint8(header.at(1))) & 0x7fff;
    for (int i = 0; i < count && 2 + 20 * (i + 1) <= header.size(); ++i)
        ids.append(header.mid(2 + 20 * i, 20));
    return ids;
}

inline QList<QByteArray> sortedKeyIds(const QList<QByteArray> &certificates)
{
    QList<QByteArray> ids;
    for (const QByteArray &pem : certificates)
        ids.append(getX509SubjectKeyId(makeSharedX509(pem).get()));
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The post of sendMessage of that sender message id: {public header, body}.
inline QPair<QByteArray, QByteArray> postOf(const FakeMessageServiceClient &client, qint64 senderMessageId)
{
    for (const QVariantList &call : client.callsNamed(QStringLiteral("sendMessage"))) {
        if (call.at(0).toLongLong() == senderMessageId)
            return {call.at(4).toByteArray(), call.at(3).toByteArray()};
    }
    return {};
}

inline bool posted(const FakeMessageServiceClient &client, qint64 senderMessageId)
{
    for (const QVariantList &call : client.callsNamed(QStringLiteral("sendMessage"))) {
        if (call.at(0).toLongLong() == senderMessageId)
            return true;
    }
    return false;
}

} // namespace certs_test
