#pragma once

#include "core/utils/crypto/openssl_ptr.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcX509Utils)

using SharedX509 = std::shared_ptr<X509>;

// Subject and certificate fields. Without a certificate or without the field they give an empty or
// null byte array, an invalid date and time, or 0; none of them fails.
QByteArray getX509SubjectKeyId(const X509 *certificate);
QByteArray getX509SubjectSerialNumber(const X509 *certificate);
QByteArray getX509SubjectDescription(const X509 *certificate);
QByteArray getX509SubjectCN(const X509 *certificate);
QDateTime getX509NotBefore(const X509 *certificate);
QDateTime getX509NotAfter(const X509 *certificate);
// The serial's last eight bytes, big-endian.
qint64 getX509SerialNumber(const X509 *certificate);
// The subject's serialNumber read as hexadecimal; 0 when absent or not hexadecimal.
quint64 getDeviceIdFromX509(const X509 *certificate);

// A UTCTime or GeneralizedTime as a UTC date and time; invalid for anything it cannot read.
QDateTime dateTimeFromASN1(const ASN1_STRING *time);

// Unencrypted PKCS #8 PEM text, or a null byte array.
QByteArray getPEMEncodedPrivateKey(const EVP_PKEY *key);
// PEM text labelled NEW CERTIFICATE REQUEST, or a null byte array.
QByteArray getPEMEncodedReq(const X509_REQ *request);

// Result codes of the two request makers. Any non-zero code leaves whatever was made in the
// outputs; a caller that wants both must still check that both are set.
enum KeyAndReqResult : int {
    KeyAndReqDone = 0,
    KeyAndReqUnknownCurve = -1, // also: the RSA key could not be generated
    KeyAndReqKeyFailed = -2,
    KeyAndReqVersionFailed = -3,
    KeyAndReqNoRequest = -4,
    KeyAndReqPublicKeyFailed = -5,
    KeyAndReqSubjectFailed = -6,
    KeyAndReqExtensionsFailed = -7,
    KeyAndReqSignFailed = -8,
};

// A key on the curve with this NID (0: prime256v1) and its signed request. The engine is unused.
int makeECKeyAndReq(const QByteArray &description, const QByteArray &serial, int curveNid, ENGINE *engine,
                    zorbel::ossl::EvpPkeyPtr &key, zorbel::ossl::X509ReqPtr &request);
// The same with an RSA key of this many bits (0: 2048).
int makeRSAKeyAndReq(const QByteArray &description, const QByteArray &serial, int bits, zorbel::ossl::EvpPkeyPtr &key,
                     zorbel::ossl::X509ReqPtr &request);

// Make a key and a request for the device and return both as PEM text. False, with both byte
// arrays null, when either could not be made.
bool generateECKeyAndCertReq(quint64 deviceId, const QByteArray &description, QByteArray &keyPem,
                             QByteArray &requestPem);
bool generateRSAKeyAndCertReq(quint64 deviceId, const QByteArray &description, QByteArray &keyPem,
                              QByteArray &requestPem);

// This build loads no GOST engine.
ENGINE *getOpensslGostEngine();

// True when the bytes start with a PEM certificate begin line and a certificate reads from them.
bool tryOpenCertificateFile(const QByteArray &bytes, zorbel::ossl::X509Ptr &certificate);
// Reads a PEM private key, encrypted or not; the pass phrase goes in as UTF-8.
bool tryOpenPrivateKeyFile(const QByteArray &bytes, zorbel::ossl::EvpPkeyPtr &key, const QString &passPhrase);
// True when the certificate was issued for the public half of this unencrypted PEM private key.
bool x509MatchesPrivateKey(const X509 *certificate, const QByteArray &privateKeyPem);
SharedX509 makeSharedX509(const QByteArray &pem);
SharedX509 getCaCertificate();
// PEM "EC PARAMETERS" naming prime256v1.
QByteArray getECDHParams();

// 0 when the certificate verifies against the trusted ones, OpenSSL's verification error otherwise.
int validateCertificate(X509 *certificate, const QList<X509 *> &trusted, const QList<X509 *> &untrusted);
