/*
 * Checks the certificate requests of the connection and the answers to them. The request tests
 * call a send method, then compare the recorded frame byte for byte and look for the watchdog kept
 * under kOpaque. The answer tests put a QSignalSpy on a result signal, feed raw payload bytes
 * through receive() and compare the signal's arguments. The spy has to be made before receive(),
 * since it records only what is emitted after its construction. Short, cut and oversized payloads
 * are covered as well as well-formed ones.
 */
#include "command_test_fixture.h"
#include "test_registry.h"

#include <QBuffer>
#include <QtTest>

namespace {

// A non-zero result that needs more than 32 bits, so a value narrowed on its way to the signal
// would not compare equal.
constexpr quint64 kServerFailure = 0x4000000500000015ULL;

// A variant that cannot be converted gives an empty list here, not an error.
QList<QByteArray> certificatesOf(const QVariant &value)
{
    return value.value<QList<QByteArray>>();
}

} // namespace

// Qt Test calls a _data() slot first and then runs the slot of the same name once per row. The
// column names and types there must match the QFETCH lines, or the test fails when it fetches.
class TstFrontendConnectionCertificates : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QList<QByteArray>>(); }

    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        // A frame starts with a 16-bit command and a 16-bit length that counts only the payload.
        // Here 0x34 is 52: 8 bytes of opaque, 4 of length prefix (0x20 is 32), 32 of hash and 8
        // for the trailing zero.
        QTest::newRow("one user's certificates") << 0
                                                 << QByteArray::fromHex("0b500034"
                                                                        "8000000000000005"
                                                                        "00000020")
                + QByteArray(32, 'h') + QByteArray(8, '\0');
        // Three 64-bit values make 0x18, or 24 bytes. The negative group -2 goes out in two's
        // complement as fffffffffffffffe.
        QTest::newRow("a group's certificates") << 1
                                                << QByteArray::fromHex("0b510018"
                                                                       "8000000000000005"
                                                                       "fffffffffffffffe"
                                                                       "0000000000000007");
        QTest::newRow("the content certificate") << 2
                                                 << QByteArray::fromHex("0b5a0008"
                                                                        "8000000000000005");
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
        // Comparing the whole list also proves that exactly one frame was sent.
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    // The refusal is reported through the normal result signal, before the send method returns.
    // Its group argument is 0, not the 9 that was asked for, so a listener has to match it by the
    // opaque.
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
        // On the wire the find result stands before the list; in the signal it comes after it.
        QTest::newRow("refused, empty list")
            << streamed(kOpaque, kServerFailure, quint8(2)) + byteArrayList({}) << kServerFailure << 0 << 2;
        // 0xFF must arrive as 255. Read as a signed byte it would be -1.
        QTest::newRow("two certificates, find result 255")
            << streamed(kOpaque, quint64(0), quint8(0xFF)) + byteArrayList({"a", "b"}) << quint64(0) << 2 << 255;
        // The count claims 0x10000000 entries and no bytes follow. The list is then empty, while
        // the result and the find result read before it are kept.
        QTest::newRow("count above the bytes left")
            << streamed(kOpaque, quint64(0), quint8(1), quint32(0x10000000)) << quint64(0) << 0 << 1;
        // Fields that are not there take their defaults, here 0 and an empty list, and the signal
        // is still emitted.
        QTest::newRow("cut after the result") << streamed(kOpaque, quint64(0)) << quint64(0) << 0 << 0;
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
        // The answer must end the wait, or the watchdog would later report a time-out for a
        // finished request.
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    void groupAnswerInThreeParts()
    {
        connection_->sendGetGroupEncryptionCertsV4(kOpaque, 42, 0);
        QSignalSpy spy(connection_.get(), &FrontendConnectionInterface::callbackGetGroupEncryptionCertsV4Result);
        // This body has no result field: it starts with the group. The 0 expected as the signal's
        // result is therefore not read from the body.
        const QByteArray body = streamed(qint64(42), quint8(3)) + byteArrayList({"first", "second"});
        const int third = body.size() / 3;
        receive(0x8B51, chunkPayload(kOpaque, 0, body.left(third)));
        receive(0x8B51, chunkPayload(kOpaque, 1, body.mid(third, third)));
        QCOMPARE(spy.size(), 0);
        // Part number 127 marks the last part, and only then is the joined body reported. mid()
        // without a length takes all the rest, so the bytes lost by rounding in the division by 3
        // are included.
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
        // With the flag at 1 the payload ends there, without even a count for the list.
        QTest::newRow("hash matches") << streamed(kOpaque, quint64(0), qint8(1)) << quint64(0) << QList<QByteArray>()
                                      << true;
        QTest::newRow("two certificates") << streamed(kOpaque, quint64(0), qint8(0)) + byteArrayList({"c1", "c2"})
                                          << quint64(0) << QList<QByteArray>({"c1", "c2"}) << false;
        // The refusal carries a certificate on the wire, yet the list expected in the signal is
        // empty.
        QTest::newRow("refused") << streamed(kOpaque, kServerFailure, qint8(0)) + byteArrayList({"c1"})
                                 << kServerFailure << QList<QByteArray>() << false;
    }

    void ownCertsAnswer()
    {
        QFETCH(QByteArray, payload);
        QFETCH(quint64, result);
        QFETCH(QList<QByteArray>, certificates);
        QFETCH(bool, hashMatches);
        // No request is sent first, so the answer has to be reported without a waiting opaque.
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
        receive(0x8B5A, streamed(kOpaque, quint64(0), QByteArray("PEM")));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray("PEM"));
    }

    // No request is answered with 0x8B45: its joined body goes to whatever request holds the
    // opaque, and is dropped when none does.
    void strayChunkedAnswer()
    {
        receive(0x8B45, chunkPayload(kOpaque, quint8(-1), "lost"));
        QVERIFY(connection_->bodies.isEmpty());
        // startRequest() takes a pointer, so the constant is copied into a variable.
        quint64 opaque = kOpaque;
        QVERIFY(connection_->startRequest(&opaque, 60000));
        receive(0x8B45, chunkPayload(kOpaque, quint8(-1), "body"));
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the comma inside the template arguments.
        QCOMPARE(connection_->bodies, (QList<QPair<quint64, QByteArray>>({{kOpaque, "body"}})));
    }
};

ZORBEL_TEST(TstFrontendConnectionCertificates)
#include "tst_frontend_connection_certificates.moc"
