#include "core/utils/crypto/x509_utils.h"

#include "core/utils/config/config.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstring>

Q_LOGGING_CATEGORY(lcX509Utils, "c.other.ut")

using zorbel::ossl::EvpPkeyCtxPtr;
using zorbel::ossl::EvpPkeyPtr;
using zorbel::ossl::X509Ptr;
using zorbel::ossl::X509ReqPtr;

namespace {

struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

QByteArray bioContents(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || !data)
        return QByteArray();
    return QByteArray(data, int(length));
}

BioPtr readBio(const QByteArray &bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), bytes.size()));
}

QByteArray subjectEntry(const X509 *certificate, int nid)
{
    if (!certificate)
        return QByteArray();
    const X509_NAME *name = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return QByteArray();
    const ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || ASN1_STRING_print_ex(bio.get(), value, ASN1_STRFLGS_UTF8_CONVERT) < 0)
        return QByteArray();
    // An empty entry is still an entry: keep it apart from a missing one.
    const QByteArray text = bioContents(bio.get());
    return text.isNull() ? QByteArray("") : text;
}

// Reads exactly `count` decimal digits; -1 when any of them is not a digit.
int digits(const char *text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

QDateTime utcDateTime(int year, int month, int day, int hour, int minute, int second)
{
    if (month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return QDateTime();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime fromUtcTime(const char *text, int length)
{
    if (length < 11 || length > 17)
        return QDateTime();
    const int yy = digits(text, 2);
    if (yy < 0)
        return QDateTime();
    int position = 10;
    int second = 0;
    if (position + 2 <= length && text[position] >= '0' && text[position] <= '9') {
        second = digits(text + position, 2);
        position += 2;
        if (position < length && text[position] == '.') {
            ++position;
            while (position < length && text[position] >= '0' && text[position] <= '9')
                ++position;
        }
    }
    QDateTime result = utcDateTime(yy >= 50 ? 1900 + yy : 2000 + yy, digits(text + 2, 2), digits(text + 4, 2),
                                   digits(text + 6, 2), digits(text + 8, 2), second);
    if (!result.isValid() || position >= length)
        return QDateTime();
    const char zone = text[position];
    if (zone == 'Z')
        return result;
    if ((zone != '+' && zone != '-') || position + 5 > length)
        return QDateTime();
    const int hours = digits(text + position + 1, 2);
    const int minutes = digits(text + position + 3, 2);
    if (hours < 0 || minutes < 0)
        return QDateTime();
    const qint64 offset = (hours * 60 + minutes) * 60;
    return result.addSecs(zone == '+' ? -offset : offset);
}

QDateTime fromGeneralizedTime(const char *text, int length)
{
    if (length < 15)
        return QDateTime();
    const int year = digits(text, 4);
    if (year < 0)
        return QDateTime();
    return utcDateTime(year, digits(text + 4, 2), digits(text + 6, 2), digits(text + 8, 2), digits(text + 10, 2),
                       digits(text + 12, 2));
}

bool addSubjectEntry(X509_NAME *name, const char *field, int type, const QByteArray &value)
{
    return X509_NAME_add_entry_by_txt(name, field, type, reinterpret_cast<const unsigned char *>(value.constData()),
                                      value.size(), -1, 0)
        == 1;
}

bool addExtensions(X509_REQ *request)
{
    STACK_OF(X509_EXTENSION) *extensions = sk_X509_EXTENSION_new_null();
    if (!extensions)
        return false;
    bool ok = true;
    const struct
    {
        int nid;
        const char *value;
    } wanted[] = {{NID_basic_constraints, "CA:FALSE"}, {NID_key_usage, "digitalSignature"}};
    for (const auto &entry : wanted) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, nullptr, entry.nid, entry.value);
        if (!extension || !sk_X509_EXTENSION_push(extensions, extension)) {
            X509_EXTENSION_free(extension);
            ok = false;
            break;
        }
    }
    ok = ok && X509_REQ_add_extensions(request, extensions) == 1;
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    return ok;
}

// The request steps shared by both key types, once the key is there.
int makeReq(const QByteArray &description, const QByteArray &serial, EVP_PKEY *key, X509ReqPtr &request)
{
    request.reset(X509_REQ_new());
    if (!request)
        return KeyAndReqNoRequest;
    if (X509_REQ_set_version(request.get(), 0) != 1)
        return KeyAndReqVersionFailed;
    if (X509_REQ_set_pubkey(request.get(), key) != 1)
        return KeyAndReqPublicKeyFailed;
    X509_NAME *name = X509_REQ_get_subject_name(request.get());
    if (!addSubjectEntry(name, "commonName", MBSTRING_UTF8, QByteArrayLiteral("1"))
        || !addSubjectEntry(name, "serialNumber", MBSTRING_ASC, serial)
        // The device name is the user's text, UTF-8: read as ASCII its bytes would be widened
        // one by one into a name the user never typed.
        || !addSubjectEntry(name, "description", MBSTRING_UTF8, description))
        return KeyAndReqSubjectFailed;
    if (!addExtensions(request.get()))
        return KeyAndReqExtensionsFailed;
    if (X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0)
        return KeyAndReqSignFailed;
    return KeyAndReqDone;
}

using KeyMaker = int (*)(const QByteArray &, const QByteArray &, int, EvpPkeyPtr &, X509ReqPtr &);

bool generateKeyAndCertReq(KeyMaker make, quint64 deviceId, const QByteArray &description, QByteArray &keyPem,
                           QByteArray &requestPem)
{
    keyPem = QByteArray();
    requestPem = QByteArray();
    EvpPkeyPtr key;
    X509ReqPtr request;
    const QByteArray serial = QByteArray::number(deviceId, 16);
    if (make(description, serial, 0, key, request) != KeyAndReqDone || !key || !request)
        return false;
    QByteArray keyText = getPEMEncodedPrivateKey(key.get());
    QByteArray requestText = getPEMEncodedReq(request.get());
    if (keyText.isNull() || requestText.isNull())
        return false;
    keyPem = keyText;
    requestPem = requestText;
    return true;
}

int makeEcKeyAndReqNoEngine(const QByteArray &description, const QByteArray &serial, int curveNid, EvpPkeyPtr &key,
                            X509ReqPtr &request)
{
    return makeECKeyAndReq(description, serial, curveNid, getOpensslGostEngine(), key, request);
}

int passPhraseCallback(char *buffer, int size, int, void *userData)
{
    const QByteArray &phrase = *static_cast<const QByteArray *>(userData);
    if (phrase.size() > size)
        return -1;
    std::memcpy(buffer, phrase.constData(), size_t(phrase.size()));
    return phrase.size();
}

} // namespace

QByteArray getX509SubjectKeyId(const X509 *certificate)
{
    if (!certificate)
        return QByteArray();
    const ASN1_OCTET_STRING *id = X509_get0_subject_key_id(const_cast<X509 *>(certificate));
    if (!id)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(id)), ASN1_STRING_length(id));
}

QByteArray getX509SubjectSerialNumber(const X509 *certificate)
{
    return subjectEntry(certificate, NID_serialNumber);
}

QByteArray getX509SubjectDescription(const X509 *certificate)
{
    return subjectEntry(certificate, NID_description);
}

QByteArray getX509SubjectCN(const X509 *certificate)
{
    return subjectEntry(certificate, NID_commonName);
}

QDateTime dateTimeFromASN1(const ASN1_STRING *time)
{
    if (!time)
        return QDateTime();
    const char *text = reinterpret_cast<const char *>(ASN1_STRING_get0_data(time));
    const int length = ASN1_STRING_length(time);
    switch (ASN1_STRING_type(time)) {
    case V_ASN1_UTCTIME:
        return fromUtcTime(text, length);
    case V_ASN1_GENERALIZEDTIME:
        return fromGeneralizedTime(text, length);
    default:
        qCWarning(lcX509Utils) << "unsupported date format detected";
        return QDateTime();
    }
}

QDateTime getX509NotBefore(const X509 *certificate)
{
    return certificate ? dateTimeFromASN1(X509_get0_notBefore(certificate)) : QDateTime();
}

QDateTime getX509NotAfter(const X509 *certificate)
{
    return certificate ? dateTimeFromASN1(X509_get0_notAfter(certificate)) : QDateTime();
}

qint64 getX509SerialNumber(const X509 *certificate)
{
    if (!certificate)
        return 0;
    zorbel::ossl::BignumPtr serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
    if (!serial)
        return 0;
    const int size = BN_num_bytes(serial.get());
    QByteArray bytes(size, '\0');
    BN_bn2bin(serial.get(), reinterpret_cast<unsigned char *>(bytes.data()));
    quint64 value = 0;
    for (int i = qMax(0, size - 8); i < size; ++i)
        value = (value << 8) | quint8(bytes.at(i));
    return qint64(value);
}

quint64 getDeviceIdFromX509(const X509 *certificate)
{
    const QByteArray text = getX509SubjectSerialNumber(certificate);
    if (text.isEmpty())
        return 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return 0;
    }
    bool ok = false;
    const quint64 id = text.toULongLong(&ok, 16);
    return ok ? id : 0;
}

QByteArray getPEMEncodedPrivateKey(const EVP_PKEY *key)
{
    if (!key)
        return QByteArray();
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return QByteArray();
    return bioContents(bio.get());
}

QByteArray getPEMEncodedReq(const X509_REQ *request)
{
    if (!request)
        return QByteArray();
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509_REQ_NEW(bio.get(), request) != 1)
        return QByteArray();
    return bioContents(bio.get());
}

int makeECKeyAndReq(const QByteArray &description, const QByteArray &serial, int curveNid, ENGINE *, EvpPkeyPtr &key,
                    X509ReqPtr &request)
{
    key.reset();
    request.reset();
    const int nid = curveNid == 0 ? NID_X9_62_prime256v1 : curveNid;
    if (!zorbel::ossl::EcGroupPtr(EC_GROUP_new_by_curve_name(nid)))
        return KeyAndReqUnknownCurve;
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    EVP_PKEY *made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), nid) <= 0
        || EVP_PKEY_CTX_set_ec_param_enc(ctx.get(), OPENSSL_EC_NAMED_CURVE) <= 0
        || EVP_PKEY_keygen(ctx.get(), &made) <= 0)
        return KeyAndReqKeyFailed;
    key.reset(made);
    if (EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                       OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_UNCOMPRESSED)
        != 1)
        return KeyAndReqKeyFailed;
    return makeReq(description, serial, key.get(), request);
}

int makeRSAKeyAndReq(const QByteArray &description, const QByteArray &serial, int bits, EvpPkeyPtr &key,
                     X509ReqPtr &request)
{
    key.reset();
    request.reset();
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY *made = nullptr;
    // The library's default public exponent is 65537.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits == 0 ? 2048 : bits) <= 0
        || EVP_PKEY_keygen(ctx.get(), &made) <= 0)
        return KeyAndReqUnknownCurve;
    key.reset(made);
    return makeReq(description, serial, key.get(), request);
}

bool generateECKeyAndCertReq(quint64 deviceId, const QByteArray &description, QByteArray &keyPem,
                             QByteArray &requestPem)
{
    return generateKeyAndCertReq(makeEcKeyAndReqNoEngine, deviceId, description, keyPem, requestPem);
}

bool generateRSAKeyAndCertReq(quint64 deviceId, const QByteArray &description, QByteArray &keyPem,
                              QByteArray &requestPem)
{
    return generateKeyAndCertReq(makeRSAKeyAndReq, deviceId, description, keyPem, requestPem);
}

ENGINE *getOpensslGostEngine()
{
    return nullptr;
}

bool tryOpenCertificateFile(const QByteArray &bytes, X509Ptr &certificate)
{
    certificate.reset();
    if (!bytes.startsWith("-----BEGIN CERTIFICATE-----"))
        return false;
    BioPtr bio = readBio(bytes);
    if (bio)
        certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    return bool(certificate);
}

bool tryOpenPrivateKeyFile(const QByteArray &bytes, EvpPkeyPtr &key, const QString &passPhrase)
{
    key.reset();
    BioPtr bio = readBio(bytes);
    if (!bio)
        return false;
    // Our own callback, so that a missing pass phrase never falls back to a terminal prompt.
    QByteArray phrase = passPhrase.toUtf8();
    key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, passPhraseCallback, &phrase));
    OPENSSL_cleanse(phrase.data(), size_t(phrase.size()));
    return bool(key);
}

bool x509MatchesPrivateKey(const X509 *certificate, const QByteArray &privateKeyPem)
{
    EvpPkeyPtr key;
    if (!certificate || !tryOpenPrivateKeyFile(privateKeyPem, key, QString()))
        return false;
    if (X509_check_private_key(certificate, key.get()) == 1)
        return true;
    // A mismatch is an answer here, not an error for whoever reads the queue next.
    ERR_clear_error();
    return false;
}

SharedX509 makeSharedX509(const QByteArray &pem)
{
    BioPtr bio = readBio(pem);
    X509 *certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!certificate)
        return SharedX509();
    return SharedX509(certificate, X509_free);
}

SharedX509 getCaCertificate()
{
    return makeSharedX509(Config::rootCertificate());
}

QByteArray getECDHParams()
{
    const ASN1_OBJECT *curve = OBJ_nid2obj(NID_X9_62_prime256v1);
    unsigned char *der = nullptr;
    const int length = i2d_ASN1_OBJECT(curve, &der);
    if (length <= 0)
        return QByteArray();
    BioPtr bio(BIO_new(BIO_s_mem()));
    const bool written = bio && PEM_write_bio(bio.get(), "EC PARAMETERS", "", der, length) > 0;
    OPENSSL_free(der);
    return written ? bioContents(bio.get()) : QByteArray();
}

int validateCertificate(X509 *certificate, const QList<X509 *> &trusted, const QList<X509 *> &untrusted)
{
    struct Resources
    {
        X509_STORE *store = X509_STORE_new();
        X509_STORE_CTX *ctx = X509_STORE_CTX_new();
        STACK_OF(X509) *trusted = sk_X509_new_null();
        STACK_OF(X509) *untrusted = sk_X509_new_null();
        // The stacks only borrow the certificates.
        ~Resources()
        {
            X509_STORE_CTX_free(ctx);
            X509_STORE_free(store);
            sk_X509_free(trusted);
            sk_X509_free(untrusted);
        }
    } r;
    if (!certificate)
        return X509_V_ERR_UNSPECIFIED;
    if (!r.store || !r.ctx || !r.trusted || !r.untrusted)
        return X509_V_ERR_OUT_OF_MEM;
    for (X509 *c : trusted) {
        if (c && !sk_X509_push(r.trusted, c))
            return X509_V_ERR_OUT_OF_MEM;
    }
    for (X509 *c : untrusted) {
        if (c && !sk_X509_push(r.untrusted, c))
            return X509_V_ERR_OUT_OF_MEM;
    }
    if (X509_STORE_CTX_init(r.ctx, r.store, certificate, r.untrusted) != 1)
        return X509_V_ERR_UNSPECIFIED;
    X509_STORE_CTX_set0_trusted_stack(r.ctx, r.trusted);
    if (X509_verify_cert(r.ctx) == 1)
        return X509_V_OK;
    int error = X509_STORE_CTX_get_error(r.ctx);
    if (error == X509_V_OK)
        error = X509_V_ERR_UNSPECIFIED;
    qCDebug(lcX509Utils).noquote() << "validateCertificate" << X509_STORE_CTX_get_error_depth(r.ctx)
                                   << "certificate in chain caused an error: " << X509_verify_cert_error_string(error);
    return error;
}
