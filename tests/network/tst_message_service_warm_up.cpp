#include "core/network/http/messageserviceclient.h"
#include "test_registry.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using CoreApi::ApiV2::MessageServiceClient;

namespace {

// The cipher suites a TLS ClientHello offers, read from its first record; empty when the bytes
// are no ClientHello.
QList<quint16> offeredCipherSuites(const QByteArray &hello)
{
    const auto byte = [&hello](int at) { return at < hello.size() ? quint8(hello.at(at)) : quint8(0); };
    // Record header (5), handshake header (4), client version (2), random (32).
    constexpr int kSessionIdAt = 5 + 4 + 2 + 32;
    if (byte(0) != 0x16 || byte(5) != 0x01)
        return {};
    const int suitesAt = kSessionIdAt + 1 + byte(kSessionIdAt);
    const int suitesLength = (byte(suitesAt) << 8) | byte(suitesAt + 1);
    QList<quint16> suites;
    for (int at = suitesAt + 2; at + 1 < suitesAt + 2 + suitesLength && at + 1 < hello.size(); at += 2)
        suites.append(quint16((byte(at) << 8) | byte(at + 1)));
    return suites;
}

} // namespace

// The connection the message service client opens ahead of its first request is pinned like the
// others: it offers TLS 1.3 with the pinned ciphers only, never what the system would accept.
class TstMessageServiceWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void warmUpConnectionOffersOnlyThePinnedCiphers()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        MessageServiceClient client(nullptr, nullptr, QStringLiteral("client"));
        QVERIFY(client.initialize());
        client.setApiEndpointInfo(
            CoreApi::ApiEndpointInfo(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort())));

        QVERIFY(QTest::qWaitFor([&server] { return server.hasPendingConnections(); }, 5000));
        QTcpSocket *const peer = server.nextPendingConnection();
        QByteArray hello;
        QVERIFY(QTest::qWaitFor(
            [&] {
                hello += peer->readAll();
                return hello.size() >= 5 && hello.size() >= 5 + ((quint8(hello.at(3)) << 8) | quint8(hello.at(4)));
            },
            5000));
        const QList<quint16> suites = offeredCipherSuites(hello);
        QVERIFY(!suites.isEmpty());
        for (const quint16 suite : suites) {
            // TLS 1.3 suites are 0x13xx; 0x00FF only signals renegotiation support.
            QVERIFY2((suite >> 8) == 0x13 || suite == 0x00FF, qPrintable(QString::number(suite, 16)));
        }
        client.deinitialize();
    }
};

ZORBEL_TEST(TstMessageServiceWarmUp)
#include "tst_message_service_warm_up.moc"
