#include "core/api/calls/group_call_key.h"
#include "core/utils/config/config.h"
#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QString>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>

namespace {

// Every accessor, on whatever parsed.
void readFields(X509 *certificate)
{
    getX509SubjectKeyId(certificate);
    getX509SubjectSerialNumber(certificate);
    getX509SubjectDescription(certificate);
    getX509SubjectCN(certificate);
    getX509NotBefore(certificate);
    getX509NotAfter(certificate);
    getX509SerialNumber(certificate);
    getDeviceIdFromX509(certificate);
    validateCertificate(certificate, {certificate}, {certificate});
}

QByteArray pemOf(X509 *certificate)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio != nullptr && PEM_write_bio_X509(bio, certificate) == 1) {
        char *text = nullptr;
        const long length = BIO_get_mem_data(bio, &text);
        pem = QByteArray(text, int(length));
    }
    BIO_free(bio);
    return pem;
}

// A group call's key holder checks a request's certificate before it wraps the key to it: here
// against the build's root and against the certificate itself as root and chain, so that
// self-signed inputs reach the key and device checks; an accepted key is wrapped to.
void checkAsKeyRecipient(X509 *certificate)
{
    const QByteArray pem = pemOf(certificate);
    unsigned char *der = nullptr;
    const int derLength = i2d_X509(certificate, &der);
    const QByteArray derBytes
        = derLength > 0 ? QByteArray(reinterpret_cast<const char *>(der), derLength) : QByteArray();
    OPENSSL_free(der);
    const quint64 device = getDeviceIdFromX509(certificate);
    zorbel::calls::checkRecipientCertificate(pem, device, Config::rootCertificate(), derBytes);
    zorbel::ossl::EvpPkeyPtr key;
    if (zorbel::calls::checkRecipientCertificate(pem, device, pem, derBytes, &key)
        == zorbel::calls::RecipientCertificateVerdict::Accepted)
        zorbel::calls::wrapSessionKey(key.get(), QByteArray(zorbel::calls::kSessionKeyBytes, 'k'));
    zorbel::calls::wrapSessionKey(X509_get0_pubkey(certificate), QByteArray(zorbel::calls::kSessionKeyBytes, 'k'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    zorbel::ossl::X509Ptr pemCertificate;
    if (tryOpenCertificateFile(QByteArrayLiteral("-----BEGIN CERTIFICATE-----\n") + bytes, pemCertificate)) {
        readFields(pemCertificate.get());
        checkAsKeyRecipient(pemCertificate.get());
    }
    tryOpenCertificateFile(bytes, pemCertificate);
    makeSharedX509(bytes);

    // Hostile DER straight into the accessors.
    const unsigned char *cursor = data;
    zorbel::ossl::X509Ptr derCertificate(d2i_X509(nullptr, &cursor, long(size)));
    if (derCertificate) {
        readFields(derCertificate.get());
        checkAsKeyRecipient(derCertificate.get());
    }
    // The request's certificate as the server sends it, and a wrapped key for the account's key.
    zorbel::calls::checkRecipientCertificate(bytes, 0, Config::rootCertificate(), {});
    zorbel::calls::unwrapSessionKey(bytes, bytes);

    zorbel::ossl::EvpPkeyPtr key;
    tryOpenPrivateKeyFile(bytes, key, QStringLiteral("fuzz"));
    return 0;
}
