#pragma once

#include "core/utils/crypto/ecdh_encrypt.h"
#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <openssl/crypto.h>
#include <openssl/evp.h>

// The devices of tests/messages/data/certs (made by make_certs.sh there): device_a is the sender's
// own device, device_b and device_c the receiver's (all P-256); rsa and p384 are the receiver's too.
namespace message_crypto_test {

inline QByteArray readData(const QString &name)
{
    QFile file(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray certificatePem(const char *device)
{
    return readData(QStringLiteral("certs/%1_cert.pem").arg(QLatin1String(device)));
}

inline QByteArray privateKeyPem(const char *device)
{
    return readData(QStringLiteral("certs/%1_key.pem").arg(QLatin1String(device)));
}

inline QByteArray subjectKeyId(const char *device)
{
    return getX509SubjectKeyId(makeSharedX509(certificatePem(device)).get());
}

// One entry wrapping the secret for the device, as a public header carries it: the DER record
// and the ephemeral key's compressed point. Empty on failure.
struct WrappedEntry
{
    QByteArray entry;
    QByteArray ephemeralPoint;
};

inline WrappedEntry wrapFor(const char *device, const QByteArray &secret)
{
    WrappedEntry result;
    SharedX509 certificate = makeSharedX509(certificatePem(device));
    zorbel::ossl::EvpPkeyPtr ephemeral;
    unsigned char *point = nullptr;
    int pointLength = 0;
    if (!certificate || ZBL_ECDH_make_ephimeral_key(certificate.get(), ephemeral, &point, &pointLength) != ZBL_ECDH_OK)
        return result;
    result.ephemeralPoint = QByteArray(reinterpret_cast<const char *>(point), pointLength);
    OPENSSL_free(point);
    unsigned char *der = nullptr;
    int derLength = 0;
    if (ZBL_ECDH_encrypt_internal(certificate.get(), ephemeral.get(), EVP_sha512(),
                                  reinterpret_cast<const unsigned char *>(secret.constData()), secret.size(), &der,
                                  &derLength)
        != ZBL_ECDH_OK)
        return WrappedEntry();
    result.entry = QByteArray(reinterpret_cast<const char *>(der), derLength);
    OPENSSL_free(der);
    return result;
}

inline QByteArray flipped(QByteArray bytes, int index)
{
    bytes[index] = char(bytes.at(index) ^ 0x01);
    return bytes;
}

} // namespace message_crypto_test
