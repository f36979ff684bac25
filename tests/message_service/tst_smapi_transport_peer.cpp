// The transport over real TLS against the test message service: whom it trusts, the session
// tickets it hands on, and a body slower than the time-out.
#include "serialization/smapi/smapi_client_base.h"
#include "test_message_service.h"
#include "test_registry.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QTimer>

#include <memory>

using Messenger::DataSerializer;
using Messenger::Error;
using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClientBase;
using Messenger::smapi::client::SMAPIClientError;
using zorbel::test::TestMessageService;

class TstSmapiTransportPeer : public QObject
{
    Q_OBJECT

    TestMessageService service_;
    std::unique_ptr<SMAPIClientBase> client_;
    QList<Error> outcomes_;

    RequestId send(const char *path, const QByteArray &body = QByteArray())
    {
        auto *info = new SMAPIClientBase::RequestInfo(
            [this](RequestId, const Error &error, DataSerializer::Type, QIODevice *) { outcomes_.append(error); });
        if (!body.isNull()) {
            auto *buffer = new QBuffer;
            buffer->setData(body);
            buffer->open(QIODevice::ReadOnly);
            info->body = buffer;
        }
        return client_->sendCommand(path, body.isNull() ? SMAPIClientBase::Get : SMAPIClientBase::Post,
                                    DataSerializer::JsonStreamType, info);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    }

    void init()
    {
        QVERIFY(service_.reset());
        service_.discardEvents();
        outcomes_.clear();
        client_ = std::make_unique<SMAPIClientBase>();
        // Only the build's test root is trusted, and tickets are kept, as for the real service.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromData(service_.rootCertificatePem()));
        configuration.setProtocol(QSsl::TlsV1_3);
        configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        client_->setSslConfiguration(configuration);
        client_->setHosts({service_.baseUrl()});
        // No case here is about the time-out: a loaded machine may take a second for a handshake.
        client_->setRequestTimeout(5000);
    }

    void cleanup() { client_.reset(); }

    void trustsOnlyItsRoots_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("test root") << false;
        QTest::newRow("foreign root") << true;
    }

    void trustsOnlyItsRoots()
    {
        QFETCH(bool, foreign);
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/ping")},
                             {QStringLiteral("status"), 200},
                             {QStringLiteral("body"), QStringLiteral("{}")}}));
        client_->setHosts(
            {service_.baseUrl(foreign ? TestMessageService::Listener::Foreign : TestMessageService::Listener::Test)});
        send("/ping");
        QTRY_COMPARE_WITH_TIMEOUT(outcomes_.size(), 1, 5000);
        QCOMPARE(outcomes_.first(), foreign ? SMAPIClientError::NetworkError : Messenger::CommonError::Success);
    }

    // The client's own configuration keeps the old ticket, so each reply over the new one tells.
    void newTicketSignalsOnEveryReply()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/ping")},
                             {QStringLiteral("status"), 200},
                             {QStringLiteral("body"), QStringLiteral("{}")}}));
        QSignalSpy tickets(client_.get(), &SMAPIClientBase::newSessionTicket);
        send("/ping");
        QTRY_COMPARE_WITH_TIMEOUT(outcomes_.size(), 1, 5000);
        send("/ping");
        QTRY_COMPARE_WITH_TIMEOUT(outcomes_.size(), 2, 5000);
        QCOMPARE(outcomes_, (QList<Error> {Messenger::CommonError::Success, Messenger::CommonError::Success}));
        QCOMPARE(tickets.size(), 2);
        QVERIFY(!tickets.first().first().toByteArray().isEmpty());
        QCOMPARE(tickets.at(1).first(), tickets.first().first());
    }

    // 24 MiB, the first 16 read 1 MiB at a time, 300 ms apart: 4.5 s, more than twice the time-out,
    // but the body never stands still that long. The last 8 MiB are read at once: the client's
    // last write comes when the sockets can take the rest of the body, which is several MiB on the
    // loopback, and the time-out then counts the service's reading of them. The wait runs the
    // thread's own event loop: each piece of the body passes through this thread on its way to
    // the network, and QTRY's wait sleeps 10 ms between its turns, which would set the pace
    // instead of the service.
    void slowUploadLives()
    {
        constexpr int kTimeoutMs = 2000;
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/upload")},
                             {QStringLiteral("status"), 200},
                             {QStringLiteral("body"), QStringLiteral("{}")},
                             {QStringLiteral("read_chunk"), 1 << 20},
                             {QStringLiteral("read_gap_ms"), 300},
                             {QStringLiteral("read_slow_bytes"), 16 << 20}}));
        client_->setRequestTimeout(kTimeoutMs);
        QElapsedTimer took;
        took.start();
        send("/upload", QByteArray(24 << 20, 'u'));
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!outcomes_.isEmpty() || took.hasExpired(60000))
                loop.quit();
        });
        poll.start(20);
        loop.exec();
        QCOMPARE(outcomes_.size(), 1);
        QCOMPARE(outcomes_.first(), Messenger::CommonError::Success);
        // Longer than the time-out, or the case shows nothing.
        QVERIFY2(took.elapsed() > 2 * kTimeoutMs, qPrintable(QString::number(took.elapsed())));
    }
};

ZORBEL_TEST(TstSmapiTransportPeer)
#include "tst_smapi_transport_peer.moc"
