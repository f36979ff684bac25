#include "frontend_connection_probe.h"
#include "test_registry.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr quint64 kOpaque = 0x8000000000000005ULL;
constexpr quint64 kServerFailure = 0x4000000500000015ULL;

template<typename... Fields> QByteArray encode(const Fields &...fields)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    (stream << ... << fields);
    return bytes;
}

QByteArray certificateList(const QList<QByteArray> &certificates)
{
    QByteArray bytes = encode(quint32(certificates.size()));
    for (const QByteArray &certificate : certificates)
        bytes += encode(certificate);
    return bytes;
}

QList<QByteArray> certificatesOf(const QVariant &value)
{
    return value.value<QList<QByteArray>>();
}

} // namespace

class TstFrontendConnectionCertificates : public QObject
{
    Q_OBJECT

    std::unique_ptr<FrontendConnectionProbe> connection_;

    void receive(quint16 code, const QByteArray &payload) { connection_->receive(code, payload); }

private slots:
    void initTestCase() { qRegisterMetaType<QList<QByteArray>>(); }

    void init()
    {
        connection_ = std::make_unique<FrontendConnectionProbe>();
        connection_->storeClientState(FrontendConnectionInterface::StateOnline);
    }

    void cleanup() { connection_.reset(); }

    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("one user's certificates")
                << 0 << QByteArray::fromHex("0b500034" "8000000000000005" "00000020") + QByteArray(32, 'h')
                                + QByteArray(8, '\0');
        QTest::newRow("a group's certificates")
                << 1 << QByteArray::fromHex("0b510018" "8000000000000005" "fffffffffffffffe" "0000000000000007");
        QTest::newRow("the content certificate") << 2 << QByteArray::fromHex("0b5a0008" "8000000000000005");
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        if (request == 0)
            connection_->sendGetEncryptionCertsV4(kOpaque, QByteArray(32, 'h'), 0);
        else if (request == 1)
            connection_->sendGetGroupEncryptionCertsV4(kOpaque, -2, 7);
        else
            connection_->sendGetContentCert(kOpaque);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void groupRequestNeedsTheCertificateSignIn()
    {
        connection_->storeClientState(FrontendConnectionInterface::StatePasswordLogin);
        QSignalSpy spy(connection_.get(), &FrontendConnectionInterface::callbackGetGroupEncryptionCertsV4Result);
        connection_->sendGetGroupEncryptionCertsV4(kOpaque, 9, 0);
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QCOMPARE(spy.at(0).at(2).value<qlonglong>(), 0);
    }

    // The server's result reaches the listener; a refusal is never a success.
    void encryptionCertsAnswer_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("certificates");
        QTest::addColumn<int>("findResult");
        QTest::newRow("refused, empty list") << encode(kOpaque, kServerFailure, quint8(2)) + certificateList({})
                                             << kServerFailure << 0 << 2;
        QTest::newRow("two certificates, find result 255")
                << encode(kOpaque, quint64(0), quint8(0xFF)) + certificateList({"a", "b"}) << quint64(0) << 2 << 255;
        QTest::newRow("count above the bytes left")
                << encode(kOpaque, quint64(0), quint8(1), quint32(0x10000000)) << quint64(0) << 0 << 1;
        QTest::newRow("cut after the result") << encode(kOpaque, quint64(0)) << quint64(0) << 0 << 0;
    }

    void encryptionCertsAnswer()
    {
        QFETCH(QByteArray, payload);
        QFETCH(quint64, result);
        QFETCH(int, certificates);
        QFETCH(int, findResult);
        connection_->sendGetEncryptionCertsV4(kOpaque, "user", 0);
        QSignalSpy spy(connection_.get(), &FrontendConnectionInterface::callbackEncryptionCertsV4Result);
        receive(0x8B50, payload);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(spy.at(0).at(1).value<quint64>(), result);
        QCOMPARE(certificatesOf(spy.at(0).at(2)).size(), certificates);
        QCOMPARE(spy.at(0).at(3).toInt(), findResult);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    void groupAnswerInThreeParts()
    {
        connection_->sendGetGroupEncryptionCertsV4(kOpaque, 42, 0);
        QSignalSpy spy(connection_.get(), &FrontendConnectionInterface::callbackGetGroupEncryptionCertsV4Result);
        const QByteArray body = encode(qint64(42), quint8(3)) + certificateList({"first", "second"});
        const int third = body.size() / 3;
        receive(0x8B51, chunkPayload(kOpaque, 0, body.left(third)));
        receive(0x8B51, chunkPayload(kOpaque, 1, body.mid(third, third)));
        QCOMPARE(spy.size(), 0);
        receive(0x8B51, chunkPayload(kOpaque, 127, body.mid(2 * third)));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).value<quint64>(), quint64(0));
        QCOMPARE(spy.at(0).at(2).value<qlonglong>(), 42);
        QCOMPARE(certificatesOf(spy.at(0).at(3)), QList<QByteArray>({"first", "second"}));
        QCOMPARE(spy.at(0).at(4).toInt(), 3);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    void ownCertsAnswer_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<QList<QByteArray>>("certificates");
        QTest::addColumn<bool>("hashMatches");
        QTest::newRow("hash matches") << encode(kOpaque, quint64(0), qint8(1)) << quint64(0) << QList<QByteArray>()
                                      << true;
        QTest::newRow("two certificates") << encode(kOpaque, quint64(0), qint8(0)) + certificateList({"c1", "c2"})
                                          << quint64(0) << QList<QByteArray>({"c1", "c2"}) << false;
        QTest::newRow("refused") << encode(kOpaque, kServerFailure, qint8(0)) + certificateList({"c1"})
                                 << kServerFailure << QList<QByteArray>() << false;
    }

    void ownCertsAnswer()
    {
        QFETCH(QByteArray, payload);
        QFETCH(quint64, result);
        QFETCH(QList<QByteArray>, certificates);
        QFETCH(bool, hashMatches);
        QSignalSpy spy(connection_.get(), &FrontendConnectionInterface::callbackOwnEncryptionCertsV4Result);
        receive(0x8B4B, payload);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).value<quint64>(), result);
        QCOMPARE(certificatesOf(spy.at(0).at(2)), certificates);
        QCOMPARE(spy.at(0).at(3).toBool(), hashMatches);
    }

    // The login's own request has no watchdog; its answer arrives all the same.
    void contentCertWithoutWatchdog()
    {
        QSignalSpy spy(connection_.get(), &FrontendConnectionInterface::callbackGetContentCertResult);
        receive(0x8B5A, encode(kOpaque, quint64(0), QByteArray("PEM")));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray("PEM"));
    }

    // No request is answered with 0x8B45: its joined body goes to whatever request holds the
    // opaque, and is dropped when none does.
    void strayChunkedAnswer()
    {
        receive(0x8B45, chunkPayload(kOpaque, quint8(-1), "lost"));
        QVERIFY(connection_->bodies.isEmpty());
        quint64 opaque = kOpaque;
        QVERIFY(connection_->startRequest(&opaque, 60000));
        receive(0x8B45, chunkPayload(kOpaque, quint8(-1), "body"));
        QCOMPARE(connection_->bodies, (QList<QPair<quint64, QByteArray>>({{kOpaque, "body"}})));
    }
};

ZORBEL_TEST(TstFrontendConnectionCertificates)
#include "tst_frontend_connection_certificates.moc"
