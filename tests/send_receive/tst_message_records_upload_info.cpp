#include "message_records_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace CoreApi::ApiV2;
using namespace messagerecordsfixture;

namespace {

// The generated inputs of the shared CityHash table: byte i is (i * 131 + 7) mod 256.
QByteArray generatedBytes(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + 7) % 256);
    return bytes;
}

using Devices = QList<QPair<QByteArray, QList<quint64>>>;

} // namespace

class TstMessageRecordUploadInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile file(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/data/cityhash-1.1.tsv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split('\t');
            QCOMPARE(fields.size(), 6);
            if (fields[1] != "-")
                continue;
            bool ok = false;
            vectors_.append({generatedBytes(fields[0].toInt()), fields[3].toULongLong(&ok, 16)});
            QVERIFY(ok);
        }
        QVERIFY(vectors_.size() >= 4);
    }

    void certificateSetHashOnTheSharedVectors_data()
    {
        QTest::addColumn<QList<int>>("picks");
        QTest::addColumn<QList<int>>("hashedAs");
        QTest::newRow("empty") << QList<int>() << QList<int>();
        QTest::newRow("one") << QList<int> {1} << QList<int> {1};
        QTest::newRow("three") << QList<int> {0, 2, 3} << QList<int> {0, 2, 3};
        QTest::newRow("order does not count") << QList<int> {3, 0, 2} << QList<int> {0, 2, 3};
        QTest::newRow("a certificate twice cancels out") << QList<int> {2, 1, 2} << QList<int> {1};
    }

    void certificateSetHashOnTheSharedVectors()
    {
        QFETCH(QList<int>, picks);
        QFETCH(QList<int>, hashedAs);
        QList<QByteArray> certificates;
        for (const int i : picks)
            certificates.append(vectors_.at(i).first);
        quint64 expected = 0;
        for (const int i : hashedAs)
            expected ^= vectors_.at(i).second;
        QCOMPARE(quint64(CachedCertificatesInfo::calcCertificatesHash(certificates)), expected);

        CachedCertificatesInfo info;
        info.setCertificates(certificates);
        QCOMPARE(info.knownCertificates, certificates);
        QCOMPARE(quint64(info.knownCertsHash), expected);
    }

    void postedRecordPerChatKind_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QByteArrayList>("receivers");
        QTest::addColumn<Devices>("userDevices");
        QTest::newRow("group: every member's devices")
            << true << QByteArrayList {"ignored"}
            << Devices {{"alice", {11, 12}}, {"bob", {}}, {"carol", {quint64(-3)}}};
        QTest::newRow("single chat: the first receiver's devices")
            << false << QByteArrayList {"peer", "other"} << Devices {{"peer", {21, 22}}};
        QTest::newRow("single chat without receivers") << false << QByteArrayList() << Devices();
    }

    void postedRecordPerChatKind()
    {
        QFETCH(bool, group);
        QFETCH(QByteArrayList, receivers);
        QFETCH(Devices, userDevices);

        PendingUpload upload = sampleUpload();
        upload.attributes.isGroupChat = group;
        upload.attributes.chatId = group ? 555 : 0;
        upload.destination.receivers = receivers;
        upload.macXor = QByteArray(16, '\x44');
        upload.fileId = "file-1";
        upload.uploadUrl = "https://up.example.org/1";
        upload.downloadUrl = "https://down.example.org/1";
        auto &certs = upload.certificatesInfo;
        certs.setCertificates({vectors_.at(0).first, vectors_.at(1).first});
        certs.timeStamp = 1700000000000;
        certs.devicesInfo.ownDeviceIds = {1, 2};
        certs.devicesInfo.receiverDeviceIds = {21, 22};
        certs.devicesInfo.memberDeviceIds = {{"alice", {11, 12}}, {"bob", {}}, {"carol", {-3}}};
        if (!group && receivers.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, "Broken upload, chat id:  0");

        const auto info = upload.getFileInfo({vectors_.at(1).first, vectors_.at(2).first});
        QCOMPARE(info.userDevices, userDevices);
        QCOMPARE(info.chatId, upload.attributes.chatId);
        QCOMPARE(info.senderMessageId, qint64(987654321012));
        // Certificate 1 is both the chat's and the own devices': it cancels out.
        QCOMPARE(info.certificateListHash, vectors_.at(0).second ^ vectors_.at(2).second);
        QCOMPARE(info.fileSize, qint64(1040));
        QCOMPARE(info.blocksCount, quint16(3));
        QCOMPARE(info.macXor, upload.macXor);
        QCOMPARE(info.headerHash, upload.headerHash);
        QCOMPARE(info.destination, QByteArray("dd"));
        QCOMPARE(info.certificatesTimeStamp, quint64(1700000000000));
        QCOMPARE(info.deviceIds, (QList<quint64> {1, 2}));
        QCOMPARE(info.silent, true);
        QCOMPARE(info.downloadUrl, upload.downloadUrl);
        QCOMPARE(info.contentHash, upload.fileHash);
        QCOMPARE(info.fileId, QByteArray("file-1"));
        QCOMPARE(info.editMessageId, qint64(55));
        QCOMPARE(info.mentionList, (QByteArrayList {"m1", "m2"}));
    }

private:
    QList<QPair<QByteArray, quint64>> vectors_;
};

ZORBEL_TEST(TstMessageRecordUploadInfo)
#include "tst_message_records_upload_info.moc"
