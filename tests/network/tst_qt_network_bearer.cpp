#include "core/network/qt_network_bearer.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkConfigurationManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Whether one of Qt's bearer engine plugins is mapped into this process.
bool bearerEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/bearer/");
}

} // namespace

// The core keeps Qt's bearer engines out: the managers made after it load none, judge no link, and
// still send every request.
class TstQtNetworkBearer : public QObject
{
    Q_OBJECT

private slots:
    void managersLoadNoEngineAndThePathsStay()
    {
        if (bearerEngineMapped())
            QSKIP("a network manager was made earlier in this process");
        const QStringList paths = QCoreApplication::libraryPaths();
        zorbel::leaveQtBearerEnginesUnloaded();
        QCOMPARE(QCoreApplication::libraryPaths(), paths);

        QNetworkAccessManager manager;
        QNetworkAccessManager second;
        QVERIFY(!bearerEngineMapped());
        // No configuration, so nothing ever goes offline: the managers' access, which Qt turns off
        // when the last one does ("Network access is disabled."), stays on.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QVERIFY(QNetworkConfigurationManager().allConfigurations().isEmpty());
        QT_WARNING_POP

        zorbel::leaveQtBearerEnginesUnloaded();
        QCOMPARE(QCoreApplication::libraryPaths(), paths);
    }

    void requestsStillGoOut()
    {
        zorbel::leaveQtBearerEnginesUnloaded();
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                if (peer->readAll().contains("\r\n\r\n"))
                    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            });
        });
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())))));
        QVERIFY(QTest::qWaitFor([&reply] { return reply->isFinished(); }, 5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        QVERIFY(!bearerEngineMapped());
    }
};

ZORBEL_TEST(TstQtNetworkBearer)
#include "tst_qt_network_bearer.moc"
