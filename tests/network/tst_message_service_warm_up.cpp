#include "core/network/http/messageserviceclient.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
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

// The threads Qt's access managers carry their requests on (each manager has one, named after it).
// A thread whose QThread has finished is still counted until the system thread has run its
// thread-local clean-up (OpenSSL's per-thread state among it) and gone.
int accessManagerThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(id + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QNetworkAccess"))
            ++count;
    }
    return count;
}

} // namespace

// The connection the message service client opens ahead of its first request is pinned like the
// others: it offers TLS 1.3 with the pinned ciphers only, never what the system would accept.
class TstMessageServiceWarmUp : public QObject
{
    Q_OBJECT

private slots:
    // Every test stops its client: the thread that carried its requests ends with it. Qt's wait for
    // that thread returns before the system thread is gone, and a process that ends in between
    // leaves OpenSSL's state of that thread behind, so each test waits for the system thread.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(accessManagerThreads(), 0, 5000); }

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

        // A stopped client ends the warm-up still waiting for the server's hello: its connection
        // closes (and its thread ends, see cleanup()).
        QVERIFY(accessManagerThreads() > 0);
        client.deinitialize();
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 5000);
    }

    // The endpoint comes again with each connection to the server: every warm-up's reply is freed
    // once it ends, whether the connection was made or refused, rather than kept until the stop.
    void eachWarmUpIsFreedOnceItEnds_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("connection made") << true;
        QTest::newRow("connection refused") << false;
    }

    void eachWarmUpIsFreedOnceItEnds()
    {
        QFETCH(bool, listening);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        if (!listening)
            server.close();
        MessageServiceClient client(nullptr, nullptr, QStringLiteral("client"));
        QVERIFY(client.initialize());
        for (int round = 0; round < 3; ++round) {
            client.setApiEndpointInfo(CoreApi::ApiEndpointInfo(QStringLiteral("http://127.0.0.1:%1").arg(port)));
            QVERIFY(!client.findChildren<QNetworkReply *>().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(client.findChildren<QNetworkReply *>().isEmpty(), 5000);
        }
        if (listening) {
            // Freeing the reply leaves the warmed connection open: the later warm-ups find it.
            QVERIFY(server.nextPendingConnection());
            QVERIFY(!server.hasPendingConnections());
        }
        client.deinitialize();
    }
};

ZORBEL_TEST(TstMessageServiceWarmUp)
#include "tst_message_service_warm_up.moc"
