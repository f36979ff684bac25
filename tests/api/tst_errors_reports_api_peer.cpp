// The error reports over a real connection signed in to the stateful test peer.
#include "../storages/container_database_fixture.h"
#include "core/api/errorsreportsapi/errors_reports_api.h"
#include "core/network/frontend_connection.h"
#include "core/storages/local_cached_requests_storage.h"
#include "login_material.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;
constexpr auto kReportTag = LocalCachedRequestsStorageInterface::MessagingErrorReport;
constexpr int kWaitMs = 10000;
constexpr quint64 kSerial = 0x0A0B0C0D0E0F1061ULL;

} // namespace

// The connection and the API live on the test's thread, as they share one thread in the core.
class TstErrorsReportsApiOverPeer : public QObject
{
    Q_OBJECT

    zorbel::test::TestPeer peer_;
    std::unique_ptr<ContainerDatabaseFixture> database_;
    std::shared_ptr<FrontendConnection> connection_;
    std::shared_ptr<LocalCachedRequestsStorage> storage_;
    std::shared_ptr<ErrorsReportsApi> api_;

    bool online() const { return connection_->getClientState() == State::StateOnline; }

    QJsonObject send(const QJsonObject &command)
    {
        const QJsonObject done = peer_.command(command);
        if (done.isEmpty())
            qWarning() << "peer refused" << command << ":" << peer_.errorText();
        return done;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
        qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
        qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(peer_.port()));
    }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FORCE_TEST_SERVERS");
        qunsetenv("ZORBEL_TEST_FORCE_TEST_PORT");
    }

    void init()
    {
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty());
        peer_.discardEvents();
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kSerial, "61");
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("account")},
                       {QStringLiteral("certificate_pem"), QString::fromLatin1(material.certificatePem)},
                       {QStringLiteral("login"), QStringLiteral("me")}})
                     .isEmpty());
        QVERIFY(peer_.enableStatefulMode());

        database_ = std::make_unique<ContainerDatabaseFixture>();
        storage_ = std::make_shared<LocalCachedRequestsStorage>(nullptr, database_->database());
        QVERIFY(storage_->initialize());
        connection_ = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        QVERIFY(connection_->initialize());
        connection_->setFrameSink({});
        FrontendConnection::Timings timings;
        timings.keepAliveMs = 1000;
        timings.foregroundReconnectMs = 200;
        timings.backgroundReconnectMs = 3600000;
        connection_->setTimings(timings);
        connection_->setDisconnectWaitMs(2000);
        api_ = std::make_shared<ErrorsReportsApi>(nullptr, connection_, storage_);
        QVERIFY(api_->initialize());

        connection_->prepareForCertLogin(1, "desk", "unique", "Linux", "me", material.privateKeyPem,
                                         material.certificatePem);
        connection_->connectToServer();
        QVERIFY(QTest::qWaitFor([this] { return online(); }, kWaitMs));
    }

    void cleanup()
    {
        if (api_)
            api_->deinitialize();
        if (connection_) {
            connection_->disconnectAndStopTrying();
            connection_->deinitialize();
        }
        api_.reset();
        connection_.reset();
        storage_.reset();
        database_.reset();
    }

    // The server's settings allow reports; one made online is accepted, leaves the table, and the
    // server holds the document the client wrote, identity included.
    void reportAcceptedWithItsDocument()
    {
        QSignalSpy allowed(api_.get(), &ErrorsReportsApiInterface::callbackErrorsReportsAllowed);
        const QJsonArray setting
            = {QJsonValue(QJsonArray {QStringLiteral("isErrorReportsAllowed"), QStringLiteral("True")})};
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("notify")},
                       {QStringLiteral("notifications"),
                        QJsonArray {QJsonObject {{QStringLiteral("contour_info"),
                                                  QJsonObject {{QStringLiteral("contour"), 0},
                                                               {QStringLiteral("settings"), setting},
                                                               {QStringLiteral("hash"), 7}}}}}}})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(allowed.count(), 1, kWaitMs);

        ErrorsReportsApiInterface::UserInfo user;
        user.login = QStringLiteral("me");
        user.devId = 42;
        user.devName = QStringLiteral("desk");
        user.platform = QStringLiteral("Debian");
        user.architecture = QStringLiteral("x86_64");
        api_->setUserInfo(user);

        QSignalSpy sent(api_.get(), &ErrorsReportsApiInterface::callbackErrorReportSended);
        api_->reportDecryptionError(QStringLiteral("no key"), "\x01\xab", 12, "\x02", 77, 99,
                                    QStringLiteral("{\"step\":3}"));
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, kWaitMs);
        const MessagingErrorInfo accepted = sent.first().first().value<MessagingErrorInfo>();
        QCOMPARE(accepted.type, MessagingErrorInfo::DecryptionError);
        QVERIFY(accepted.login.isEmpty());
        QVERIFY(storage_->getRequestsByTag(kReportTag).isEmpty());

        const QJsonArray reports = peer_.callsState().value(QStringLiteral("reports")).toArray();
        QCOMPARE(reports.size(), 1);
        const QJsonObject message = reports.first().toObject().value(QStringLiteral("message")).toObject();
        QCOMPARE(message.size(), 18);
        QCOMPARE(message.value(QStringLiteral("errorInfoVersion")).toInt(), 2);
        QCOMPARE(message.value(QStringLiteral("type")).toString(), QStringLiteral("DecryptionError"));
        QCOMPARE(message.value(QStringLiteral("login")).toString(), QStringLiteral("me"));
        QCOMPARE(message.value(QStringLiteral("devId")).toInt(), 42);
        QCOMPARE(message.value(QStringLiteral("senderHash")).toString(), QStringLiteral("01ab"));
        QCOMPARE(message.value(QStringLiteral("gchatId")).toInt(), 77);
        QCOMPARE(message.value(QStringLiteral("fname")).toInt(), 99);
        QCOMPARE(message.value(QStringLiteral("debugDataJson")).toString(), QStringLiteral("{\"step\":3}"));
    }
};

ZORBEL_TEST(TstErrorsReportsApiOverPeer)
#include "tst_errors_reports_api_peer.moc"
