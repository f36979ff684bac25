/*
 * Opens a stored message set with HeaderProcessor, one run per device, and compares what comes out
 * with the values in golden_set.json. The block files are copied into a temporary downloads
 * directory first, because the parser is given that directory and the download id. One
 * MessageDecryptor goes through the whole test: the header step leaves the key and AAD in it, and
 * the same object then decrypts the content block. The last checks look the key up in the
 * certificates storage by the hash of the public header.
 */
#include "account_storages_fixture.h"
#include "test_registry.h"

#include "core/api/messages/header_processor.h"
#include "core/api/messages/message_decryptor.h"
#include "core/utils/crypto/x509_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace CoreApi::ApiV2;

namespace {

// The id names the block directory and is also set on the record, so both uses must agree: the
// blocks lie in downloads/42/0, downloads/42/1 and downloads/42/2.
constexpr qint64 kGoldenSetDownloadId = 42;

QString goldenSetDataPath(const QString &name)
{
    return QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/") + name;
}

// A file that cannot be opened reads as an empty array, so callers see the failure in a later
// check, such as the empty JSON object or the null certificate.
QByteArray goldenSetReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The set made by the independent writer in tests/messages/data opens on each of its devices to
// the attributes and the content it was made from.
class TstGoldenSet : public QObject
{
    Q_OBJECT

private slots:
    void opensTheGeneratorsSet_data()
    {
        // The value is put into the certificate and key file names, so "device_b" leads to
        // certs/device_b_cert.pem and certs/device_b_key.pem.
        QTest::addColumn<QString>("device");
        QTest::newRow("the sender's own device") << QStringLiteral("device_a");
        QTest::newRow("first receiving device") << QStringLiteral("device_b");
        QTest::newRow("last receiving device") << QStringLiteral("device_c");
    }

    void opensTheGeneratorsSet()
    {
        QFETCH(QString, device);
        const QJsonObject expected
            = QJsonDocument::fromJson(goldenSetReadFile(goldenSetDataPath(QStringLiteral("golden_set.json")))).object();
        // Unreadable or malformed JSON ends up as an empty object; without this stop, empty
        // attributes would compare equal to absent values.
        QVERIFY(!expected.isEmpty());
        AccountStoragesFixture storages;
        QVERIFY(storages.isReady());
        QTemporaryDir downloads;
        const QString blocks = downloads.filePath(QString::number(kGoldenSetDownloadId));
        // QFile::copy makes no directories, so the target has to exist before the blocks are
        // copied.
        QVERIFY(QDir().mkpath(blocks));
        for (const char *name : {"0", "1", "2"})
            QVERIFY(QFile::copy(goldenSetDataPath(QStringLiteral("golden_set/") + QLatin1String(name)),
                                blocks + QLatin1Char('/') + QLatin1String(name)));

        const SharedX509 cert
            = makeSharedX509(goldenSetReadFile(goldenSetDataPath(QStringLiteral("certs/%1_cert.pem").arg(device))));
        QVERIFY(cert);
        // Private keys are looked up by the subject key id of their certificate, so the id and the
        // PEM must come from the same device.
        const OwnEcKeys ownKeys {
            {getX509SubjectKeyId(cert.get()),
             goldenSetReadFile(goldenSetDataPath(QStringLiteral("certs/%1_key.pem").arg(device)))}};
        auto item = std::make_shared<FileForDeviceExInternal2>();
        item->downloadId = kGoldenSetDownloadId;
        item->senderMessageId = 9;
        MessageDownloadAttributes attributes;
        MessageDecryptor decryptor;
        QCOMPARE(HeaderProcessor::parseEncryptedHeader(item, attributes, decryptor, ownKeys, downloads.path(),
                                                       storages.cachedCertificates),
                 ResultSuccess);

        QCOMPARE(QString::fromUtf8(attributes.fileName), expected[QLatin1String("fileName")].toString());
        QCOMPARE(QString::fromUtf8(attributes.mimeType), expected[QLatin1String("mimeType")].toString());
        QCOMPARE(QString::fromUtf8(attributes.senderDisplayName), expected[QLatin1String("senderName")].toString());
        // Binary fields are held as hex text. toHex() gives lower-case digits, so the JSON must
        // use lower case too.
        QCOMPARE(attributes.thumbnail.toHex(), expected[QLatin1String("thumbnail")].toString().toLatin1());
        QCOMPARE(QString::fromUtf8(attributes.content), expected[QLatin1String("text")].toString());
        QCOMPARE(attributes.receivers.size(), 1);
        QCOMPARE(attributes.receivers.first().toHex(),
                 expected[QLatin1String("receivers")].toArray().first().toString().toLatin1());
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53.
        QCOMPARE(attributes.messageAttributes, qint64(expected[QLatin1String("attributes")].toDouble()));
        QCOMPARE(QString::fromUtf8(attributes.previewUrl), expected[QLatin1String("previewUrl")].toString());
        QCOMPARE(attributes.previewData.toHex(), expected[QLatin1String("preview")].toString().toLatin1());
        QCOMPARE(attributes.senderMessageId, qint64(9));
        QCOMPARE(decryptor.key().toHex(), expected[QLatin1String("key")].toString().toLatin1());
        QCOMPARE(decryptor.aad().toHex(), expected[QLatin1String("aad")].toString().toLatin1());

        // The content under the unwrapped key, and the key kept for the header's next message.
        const QByteArray two = goldenSetReadFile(blocks + QStringLiteral("/2"));
        // The block is a 16-byte IV, the ciphertext and a 16-byte tag, hence size minus 32 for the
        // middle: a 100-byte block carries 68 bytes of content. The key and AAD are still those
        // the header step set.
        decryptor.setIv(two.left(16));
        QVERIFY(decryptor.reinitCypher());
        QCOMPARE(decryptor.decryptBlock(two.mid(16, two.size() - 32), two.right(16)),
                 QByteArray::fromBase64(expected[QLatin1String("content")].toString().toLatin1()));
        const CachedPublicHeaderInfo cached = storages.cachedCertificates->getPublicHeaderInfoByHeaderHash(
            QByteArray::fromHex(expected[QLatin1String("publicHeaderHash")].toString().toLatin1()));
        QVERIFY(cached.isUsable());
        QCOMPARE(cached.key, decryptor.key());
    }
};

ZORBEL_TEST(TstGoldenSet)
#include "tst_golden_set.moc"
