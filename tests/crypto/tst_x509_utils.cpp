#include "core/utils/config/config.h"
#include "core/utils/crypto/x509_utils.h"
#include "test_registry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

using zorbel::ossl::EvpPkeyPtr;
using zorbel::ossl::X509Ptr;
using zorbel::ossl::X509ReqPtr;

namespace {

using Generator = bool (*)(quint64, const QByteArray &, QByteArray &, QByteArray &);

// Runs the openssl command line in a scratch directory, so what the client makes is judged by a
// second, independent implementation.
class OpensslCli
{
public:
    bool isValid() const { return dir_.isValid(); }
    QString path(const QString &name) const { return dir_.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The exit code; output and errors go to output_.
    int run(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(60000))
            return -1;
        output_ = process.readAll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QByteArray output_;

private:
    QTemporaryDir dir_;
};

X509Ptr loadCertificate(const QByteArray &pem)
{
    X509Ptr certificate;
    tryOpenCertificateFile(pem, certificate);
    return certificate;
}

// A self-signed certificate with exactly the serial and subject given and no extensions.
X509Ptr makeCertificate(const QByteArray &serialHex, const QList<QPair<int, QByteArray>> &subject)
{
    EvpPkeyPtr key(EVP_EC_gen("P-256"));
    X509Ptr certificate(X509_new());
    BIGNUM *serial = nullptr;
    if (!key || !certificate || BN_hex2bn(&serial, serialHex.constData()) == 0)
        return X509Ptr();
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get()));
    BN_free(serial);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    for (const auto &entry : subject)
        X509_NAME_add_entry_by_NID(name, entry.first, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(entry.second.constData()),
                                   entry.second.size(), -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key.get());
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        return X509Ptr();
    return certificate;
}

struct Asn1StringDeleter
{
    void operator()(ASN1_STRING *s) const { ASN1_STRING_free(s); }
};

// Collects warnings while it lives, to tell "invalid" apart from "invalid with a warning".
class WarningCounter
{
public:
    WarningCounter() { previous_ = qInstallMessageHandler(&WarningCounter::handle); }
    ~WarningCounter() { qInstallMessageHandler(previous_); }
    static int count_;

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &)
    {
        if (type == QtWarningMsg)
            ++count_;
    }
    QtMessageHandler previous_;
};
int WarningCounter::count_ = 0;

} // namespace

Q_DECLARE_METATYPE(Generator)

class TstX509Utils : public QObject
{
    Q_OBJECT

private slots:
    void generatedKeyAndRequestSatisfyOpenssl_data()
    {
        QTest::addColumn<Generator>("generate");
        QTest::addColumn<QByteArray>("keyType");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("ec") << Generator(generateECKeyAndCertReq) << QByteArrayLiteral("Private-Key: (256 bit")
                            << QByteArrayLiteral("Signature Algorithm: ecdsa-with-SHA256\n");
        QTest::newRow("rsa") << Generator(generateRSAKeyAndCertReq) << QByteArrayLiteral("Private-Key: (2048 bit")
                             << QByteArrayLiteral("Signature Algorithm: sha256WithRSAEncryption\n");
    }

    void generatedKeyAndRequestSatisfyOpenssl()
    {
        QFETCH(Generator, generate);
        QFETCH(QByteArray, keyType);
        QFETCH(QByteArray, signature);
        QByteArray keyPem;
        QByteArray requestPem;
        QVERIFY(generate(0x1A2B, QByteArrayLiteral("desktop client"), keyPem, requestPem));
        QVERIFY(keyPem.startsWith("-----BEGIN PRIVATE KEY-----\n"));
        QVERIFY(requestPem.startsWith("-----BEGIN NEW CERTIFICATE REQUEST-----\n"));

        OpensslCli cli;
        QVERIFY(cli.isValid());
        cli.write(QStringLiteral("key.pem"), keyPem);
        cli.write(QStringLiteral("req.pem"), requestPem);
        QCOMPARE(cli.run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("key.pem"),
                          QStringLiteral("-check"), QStringLiteral("-text"), QStringLiteral("-noout")}),
                 0);
        QVERIFY2(cli.output_.contains(keyType), cli.output_.constData());
        QCOMPARE(cli.run({QStringLiteral("req"), QStringLiteral("-in"), QStringLiteral("req.pem"),
                          QStringLiteral("-verify"), QStringLiteral("-text"), QStringLiteral("-noout"),
                          QStringLiteral("-nameopt"), QStringLiteral("RFC2253")}),
                 0);
        const QByteArray text = cli.output_;
        QVERIFY2(text.contains("verify OK"), text.constData());
        QVERIFY2(text.contains("Version: 1 (0x0)"), text.constData());
        // RFC 2253 prints the entries last first.
        QVERIFY2(text.contains("Subject: description=desktop client,serialNumber=1a2b,CN=1\n"), text.constData());
        QVERIFY2(text.contains("X509v3 Basic Constraints: \n                    CA:FALSE"), text.constData());
        QVERIFY2(text.contains("X509v3 Key Usage: \n                    Digital Signature\n"), text.constData());
        QVERIFY2(text.contains(signature), text.constData());
        // The key in the request is the key handed out.
        QCOMPARE(
            cli.run({QStringLiteral("req"), QStringLiteral("-in"), QStringLiteral("req.pem"), QStringLiteral("-pubkey"),
                     QStringLiteral("-noout"), QStringLiteral("-out"), QStringLiteral("req_pub.pem")}),
            0);
        QCOMPARE(cli.run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("key.pem"),
                          QStringLiteral("-pubout"), QStringLiteral("-out"), QStringLiteral("key_pub.pem")}),
                 0);
        QCOMPARE(cli.read(QStringLiteral("req_pub.pem")), cli.read(QStringLiteral("key_pub.pem")));
    }

    void ecKeyUsesNamedCurveAndUncompressedPoints()
    {
        EvpPkeyPtr key;
        X509ReqPtr request;
        QCOMPARE(makeECKeyAndReq(QByteArrayLiteral("d"), QByteArrayLiteral("ff"), NID_secp384r1, nullptr, key, request),
                 int(KeyAndReqDone));
        QVERIFY(key && request);
        OpensslCli cli;
        cli.write(QStringLiteral("req.pem"), getPEMEncodedReq(request.get()));
        QCOMPARE(cli.run({QStringLiteral("req"), QStringLiteral("-in"), QStringLiteral("req.pem"),
                          QStringLiteral("-verify"), QStringLiteral("-text"), QStringLiteral("-noout")}),
                 0);
        QVERIFY2(cli.output_.contains("ASN1 OID: secp384r1"), cli.output_.constData());
        // 0x04 then two 48-byte coordinates.
        QVERIFY2(cli.output_.contains("pub:\n                    04:"), cli.output_.constData());
    }

    void unknownCurveMakesNothing()
    {
        EvpPkeyPtr key;
        X509ReqPtr request;
        QCOMPARE(makeECKeyAndReq(QByteArrayLiteral("d"), QByteArrayLiteral("1"), NID_sha256, nullptr, key, request),
                 int(KeyAndReqUnknownCurve));
        QVERIFY(!key && !request);
    }

    void issuedCertificateCarriesDeviceAndValidates()
    {
        QByteArray keyPem;
        QByteArray requestPem;
        QVERIFY(generateECKeyAndCertReq(0x1A2B, QByteArrayLiteral("laptop"), keyPem, requestPem));

        OpensslCli cli;
        cli.write(QStringLiteral("req.pem"), requestPem);
        const auto makeCa = [&cli](const QString &name, const QString &issuer) {
            QStringList arguments {QStringLiteral("req"),
                                   QStringLiteral("-new"),
                                   QStringLiteral("-newkey"),
                                   QStringLiteral("ec"),
                                   QStringLiteral("-pkeyopt"),
                                   QStringLiteral("ec_paramgen_curve:prime256v1"),
                                   QStringLiteral("-nodes"),
                                   QStringLiteral("-keyout"),
                                   name + QStringLiteral(".key"),
                                   QStringLiteral("-subj"),
                                   QStringLiteral("/CN=") + name,
                                   QStringLiteral("-addext"),
                                   QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("keyUsage=critical,keyCertSign")};
            if (issuer.isEmpty())
                return cli.run(arguments << QStringLiteral("-x509") << QStringLiteral("-out")
                                         << name + QStringLiteral(".pem"));
            if (cli.run(arguments << QStringLiteral("-out") << name + QStringLiteral(".csr")) != 0)
                return -1;
            return cli.run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                            name + QStringLiteral(".csr"), QStringLiteral("-CA"), issuer + QStringLiteral(".pem"),
                            QStringLiteral("-CAkey"), issuer + QStringLiteral(".key"),
                            QStringLiteral("-copy_extensions"), QStringLiteral("copy"), QStringLiteral("-set_serial"),
                            QStringLiteral("2"), QStringLiteral("-out"), name + QStringLiteral(".pem")});
        };
        QCOMPARE(makeCa(QStringLiteral("root"), QString()), 0);
        QCOMPARE(makeCa(QStringLiteral("intermediate"), QStringLiteral("root")), 0);
        QCOMPARE(
            cli.run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("req.pem"),
                     QStringLiteral("-CA"), QStringLiteral("intermediate.pem"), QStringLiteral("-CAkey"),
                     QStringLiteral("intermediate.key"), QStringLiteral("-copy_extensions"), QStringLiteral("copy"),
                     QStringLiteral("-set_serial"), QStringLiteral("0x0102030405060708090a"), QStringLiteral("-days"),
                     QStringLiteral("30"), QStringLiteral("-out"), QStringLiteral("device.pem")}),
            0);
        QCOMPARE(
            cli.run({QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral("root.pem"),
                     QStringLiteral("-untrusted"), QStringLiteral("intermediate.pem"), QStringLiteral("device.pem")}),
            0);

        const X509Ptr device = loadCertificate(cli.read(QStringLiteral("device.pem")));
        const X509Ptr root = loadCertificate(cli.read(QStringLiteral("root.pem")));
        const X509Ptr intermediate = loadCertificate(cli.read(QStringLiteral("intermediate.pem")));
        QVERIFY(device && root && intermediate);
        QCOMPARE(getDeviceIdFromX509(device.get()), quint64(6699));
        QCOMPARE(getX509SubjectSerialNumber(device.get()), QByteArrayLiteral("1a2b"));
        QCOMPARE(getX509SubjectCN(device.get()), QByteArrayLiteral("1"));
        QCOMPARE(getX509SubjectDescription(device.get()), QByteArrayLiteral("laptop"));
        QCOMPARE(getX509SerialNumber(device.get()), qint64(0x030405060708090aLL));
        const QDateTime notBefore = getX509NotBefore(device.get());
        QCOMPARE(notBefore.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(notBefore.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        QCOMPARE(notBefore.daysTo(getX509NotAfter(device.get())), qint64(30));
        QVERIFY(getX509SubjectKeyId(root.get()).size() > 0);

        QCOMPARE(validateCertificate(device.get(), {root.get()}, {intermediate.get()}), int(X509_V_OK));
        QCOMPARE(validateCertificate(device.get(), {root.get()}, {}),
                 int(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY));
        QCOMPARE(validateCertificate(device.get(), {}, {root.get(), intermediate.get()}),
                 int(X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN));
        QCOMPARE(validateCertificate(device.get(), {intermediate.get()}, {}),
                 int(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT));
        QCOMPARE(validateCertificate(nullptr, {root.get()}, {}), int(X509_V_ERR_UNSPECIFIED));
    }

    void subjectFieldsAndSerial_data()
    {
        QTest::addColumn<QByteArray>("serialHex");
        QTest::addColumn<QByteArray>("deviceText");
        QTest::addColumn<qint64>("serial");
        QTest::addColumn<quint64>("deviceId");
        QTest::newRow("nine-byte serial keeps its last eight")
            << QByteArrayLiteral("010000000000000005") << QByteArrayLiteral("1a2b") << qint64(5) << quint64(0x1a2b);
        QTest::newRow("zero serial") << QByteArrayLiteral("0") << QByteArrayLiteral("FFFFFFFFFFFFFFFF") << qint64(0)
                                     << quint64(0xFFFFFFFFFFFFFFFFULL);
        QTest::newRow("not hexadecimal") << QByteArrayLiteral("7FFFFFFFFFFFFFFF") << QByteArrayLiteral("12g4")
                                         << qint64(0x7FFFFFFFFFFFFFFFLL) << quint64(0);
        QTest::newRow("more than 64 bits")
            << QByteArrayLiteral("1234") << QByteArrayLiteral("10000000000000000") << qint64(0x1234) << quint64(0);
        QTest::newRow("sign or prefix") << QByteArrayLiteral("1") << QByteArrayLiteral("0x12") << qint64(1)
                                        << quint64(0);
    }

    void subjectFieldsAndSerial()
    {
        QFETCH(QByteArray, serialHex);
        QFETCH(QByteArray, deviceText);
        QFETCH(qint64, serial);
        QFETCH(quint64, deviceId);
        const QByteArray name = QStringLiteral("Zo\u00eb").toUtf8();
        const X509Ptr certificate = makeCertificate(
            serialHex, {{NID_commonName, name}, {NID_serialNumber, deviceText}, {NID_commonName, "second"}});
        QVERIFY(certificate);
        QCOMPARE(getX509SerialNumber(certificate.get()), serial);
        QCOMPARE(getDeviceIdFromX509(certificate.get()), deviceId);
        QCOMPARE(getX509SubjectSerialNumber(certificate.get()), deviceText);
        QCOMPARE(getX509SubjectCN(certificate.get()), name);
        QVERIFY(getX509SubjectDescription(certificate.get()).isNull());
        QVERIFY(getX509SubjectKeyId(certificate.get()).isEmpty());
    }

    void missingCertificateGivesEmptyValues()
    {
        const X509Ptr bare = makeCertificate(QByteArrayLiteral("1"), {});
        QVERIFY(bare);
        for (const X509 *certificate : {static_cast<const X509 *>(nullptr), static_cast<const X509 *>(bare.get())}) {
            QVERIFY(getX509SubjectCN(certificate).isNull());
            QVERIFY(getX509SubjectSerialNumber(certificate).isNull());
            QCOMPARE(getDeviceIdFromX509(certificate), quint64(0));
        }
        QVERIFY(getX509SubjectKeyId(nullptr).isEmpty());
        QVERIFY(!getX509NotBefore(nullptr).isValid());
        QCOMPARE(getX509SerialNumber(nullptr), qint64(0));
        QVERIFY(getPEMEncodedPrivateKey(nullptr).isNull());
        QVERIFY(getPEMEncodedReq(nullptr).isNull());
    }

    void asn1Times_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<int>("warnings");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("utc 49 is 2049") << int(V_ASN1_UTCTIME) << QByteArrayLiteral("491231235959Z")
                                        << utc(2049, 12, 31, 23, 59, 59) << 0;
        QTest::newRow("utc 50 is 1950") << int(V_ASN1_UTCTIME) << QByteArrayLiteral("500101000000Z")
                                        << utc(1950, 1, 1, 0, 0, 0) << 0;
        QTest::newRow("utc plus differential, no seconds")
            << int(V_ASN1_UTCTIME) << QByteArrayLiteral("2401011200+0100") << utc(2024, 1, 1, 11, 0, 0) << 0;
        QTest::newRow("utc minus differential")
            << int(V_ASN1_UTCTIME) << QByteArrayLiteral("231231233000-0145") << utc(2024, 1, 1, 1, 15, 0) << 0;
        QTest::newRow("utc fraction skipped")
            << int(V_ASN1_UTCTIME) << QByteArrayLiteral("240101120030.25Z") << utc(2024, 1, 1, 12, 0, 30) << 0;
        QTest::newRow("utc minutes only")
            << int(V_ASN1_UTCTIME) << QByteArrayLiteral("2401011200Z") << utc(2024, 1, 1, 12, 0, 0) << 0;
        QTest::newRow("utc bad zone") << int(V_ASN1_UTCTIME) << QByteArrayLiteral("240101120000Y") << QDateTime() << 0;
        QTest::newRow("utc cut differential")
            << int(V_ASN1_UTCTIME) << QByteArrayLiteral("240101120000+01") << QDateTime() << 0;
        QTest::newRow("utc too short") << int(V_ASN1_UTCTIME) << QByteArrayLiteral("2401011200") << QDateTime() << 0;
        QTest::newRow("utc not a date") << int(V_ASN1_UTCTIME) << QByteArrayLiteral("241301120000Z") << QDateTime()
                                        << 0;
        QTest::newRow("generalized") << int(V_ASN1_GENERALIZEDTIME) << QByteArrayLiteral("20240229235958Z")
                                     << utc(2024, 2, 29, 23, 59, 58) << 0;
        QTest::newRow("generalized ignores the rest")
            << int(V_ASN1_GENERALIZEDTIME) << QByteArrayLiteral("20240101000000.5+0300") << utc(2024, 1, 1, 0, 0, 0)
            << 0;
        QTest::newRow("generalized 14 characters")
            << int(V_ASN1_GENERALIZEDTIME) << QByteArrayLiteral("20240101000000") << QDateTime() << 0;
        QTest::newRow("other type warns")
            << int(V_ASN1_OCTET_STRING) << QByteArrayLiteral("20240101000000Z") << QDateTime() << 1;
    }

    void asn1Times()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, text);
        QFETCH(QDateTime, expected);
        QFETCH(int, warnings);
        std::unique_ptr<ASN1_STRING, Asn1StringDeleter> time(ASN1_STRING_type_new(type));
        QVERIFY(time && ASN1_STRING_set(time.get(), text.constData(), text.size()) == 1);
        QDateTime result;
        WarningCounter::count_ = 0;
        {
            WarningCounter counter;
            result = dateTimeFromASN1(time.get());
        }
        QCOMPARE(result.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(result, expected);
            QCOMPARE(result.timeSpec(), Qt::UTC);
        }
        QCOMPARE(WarningCounter::count_, warnings);
    }

    void certificateLoading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loads");
        const QByteArray pem = validCertificatePem();
        const int bodyStart = pem.indexOf('\n') + 1;
        QByteArray junk = pem;
        junk.replace(bodyStart + 10, 4, "*#!~");
        QByteArray der(pem);
        {
            const X509Ptr certificate = loadCertificate(pem);
            unsigned char *encoded = nullptr;
            const int length = i2d_X509(certificate.get(), &encoded);
            der = QByteArray(reinterpret_cast<const char *>(encoded), length);
            OPENSSL_free(encoded);
        }
        QTest::newRow("pem") << pem << true;
        QTest::newRow("pem with trailing text") << pem + "trailing junk\n" << true;
        QTest::newRow("der") << der << false;
        QTest::newRow("leading blank line") << QByteArray("\n" + pem) << false;
        QTest::newRow("truncated") << pem.left(pem.size() / 2) << false;
        QTest::newRow("no end line") << pem.left(pem.indexOf("-----END")) << false;
        QTest::newRow("junk in body") << junk << false;
        QTest::newRow("other label") << QByteArray(pem).replace("CERTIFICATE", "X509 CRL") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void certificateLoading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        X509Ptr certificate(X509_new());
        QCOMPARE(tryOpenCertificateFile(bytes, certificate), loads);
        QCOMPARE(bool(certificate), loads);
        QCOMPARE(bool(makeSharedX509(bytes)), loads || bytes.startsWith('\n'));
    }

    void privateKeyLoading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("passPhrase");
        QTest::addColumn<bool>("loads");
        QByteArray keyPem;
        QByteArray requestPem;
        QVERIFY(generateECKeyAndCertReq(1, QByteArrayLiteral("d"), keyPem, requestPem));
        OpensslCli cli;
        cli.write(QStringLiteral("key.pem"), keyPem);
        QCOMPARE(cli.run({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-in"),
                          QStringLiteral("key.pem"), QStringLiteral("-v2"), QStringLiteral("aes-256-cbc"),
                          QStringLiteral("-passout"), QStringLiteral("pass:p\u00e4ss"), QStringLiteral("-out"),
                          QStringLiteral("encrypted.pem")}),
                 0);
        const QByteArray encrypted = cli.read(QStringLiteral("encrypted.pem"));
        QVERIFY(encrypted.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        QTest::newRow("plain") << keyPem << QString() << true;
        QTest::newRow("encrypted, right phrase") << encrypted << QStringLiteral("p\u00e4ss") << true;
        QTest::newRow("encrypted, wrong phrase") << encrypted << QStringLiteral("pass") << false;
        QTest::newRow("encrypted, no phrase") << encrypted << QString() << false;
        QTest::newRow("truncated") << keyPem.left(keyPem.size() - 40) << QString() << false;
        QTest::newRow("certificate") << validCertificatePem() << QString() << false;
        QTest::newRow("junk") << QByteArrayLiteral("-----BEGIN PRIVATE KEY-----\n!!!!\n-----END PRIVATE KEY-----\n")
                              << QString() << false;
    }

    void privateKeyLoading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, passPhrase);
        QFETCH(bool, loads);
        EvpPkeyPtr key;
        QCOMPARE(tryOpenPrivateKeyFile(bytes, key, passPhrase), loads);
        QCOMPARE(bool(key), loads);
    }

    void ecdhParametersNameTheCurve()
    {
        // What `openssl ecparam -name prime256v1` prints.
        QCOMPARE(getECDHParams(),
                 QByteArrayLiteral("-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n"));
    }

    void builtInRootIsReadable()
    {
        const SharedX509 root = getCaCertificate();
        QVERIFY(root);
        const QSslCertificate expected(Config::rootCertificate(), QSsl::Pem);
        QCOMPARE(QString::fromUtf8(getX509SubjectCN(root.get())),
                 expected.subjectInfo(QSslCertificate::CommonName).value(0));
        QCOMPARE(getX509NotAfter(root.get()), expected.expiryDate().toUTC());
        QVERIFY(!getOpensslGostEngine());
    }

private:
    static QByteArray validCertificatePem()
    {
        const X509Ptr certificate = makeCertificate(QByteArrayLiteral("2a"), {{NID_commonName, "loader"}});
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate.get());
        char *data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        const QByteArray pem(data, int(length));
        BIO_free(bio);
        return pem;
    }
};

ZORBEL_TEST(TstX509Utils)
#include "tst_x509_utils.moc"
