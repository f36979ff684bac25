#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QString>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    zorbel::ossl::X509Ptr pemCertificate;
    if (tryOpenCertificateFile(QByteArrayLiteral("-----BEGIN CERTIFICATE-----\n") + bytes, pemCertificate))
        readFields(pemCertificate.get());
    tryOpenCertificateFile(bytes, pemCertificate);
    makeSharedX509(bytes);

    // Hostile DER straight into the accessors.
    const unsigned char *cursor = data;
    zorbel::ossl::X509Ptr derCertificate(d2i_X509(nullptr, &cursor, long(size)));
    if (derCertificate)
        readFields(derCertificate.get());

    zorbel::ossl::EvpPkeyPtr key;
    tryOpenPrivateKeyFile(bytes, key, QStringLiteral("fuzz"));
    return 0;
}
