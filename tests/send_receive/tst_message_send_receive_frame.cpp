#include "certs_fixture.h"
#include "log_capture.h"
#include "message_send_receive_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include "core/network/http/api_endpoint_info.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;

namespace {

// The own devices as the server answers them must be issued by the service; device_a is this
// device, whose certificate comes from the account.
QByteArray certificatePem(const char *device)
{
    if (qstrcmp(device, "device_a") == 0)
        return message_crypto_test::certificatePem(device);
    return certs_test::issued("alice", qstrcmp(device, "device_b") == 0 ? 0xb : 0xc).certificatePem;
}

constexpr quint64 kTransportFailure = 0x4000001000000004ULL;

// The own devices' answer as the server connection gives it after a sign-in.
void answerOwnCertificates(MessageSendReceiveFixture &f, const QList<QByteArray> &certificates, bool hashMatches)
{
    emit f.connection->callbackOwnEncryptionCertsV4Result(1, 0, certificates, hashMatches);
}

bool anyLineContains(const QStringList &lines, const QByteArray &secret)
{
    for (const QString &line : lines) {
        if (line.contains(QString::fromLatin1(secret)))
            return true;
    }
    return false;
}

} // namespace

class TstMessageSendReceiveFrame : public QObject
{
    Q_OBJECT

private slots:
    void makesItsDirectoriesAndKeepsExistingOnes()
    {
        MessageSendReceiveFixture::Options options;
        options.withFileSystem = true;
        MessageSendReceiveFixture f(options);
        QCOMPARE(f.api->uploadsPath(), f.applicationDirectory() + QStringLiteral("/uploads"));
        QCOMPARE(f.api->downloadsPath(), f.applicationDirectory() + QStringLiteral("/downloads"));
        QCOMPARE(f.api->chatsPath(), QStringLiteral("/.chats/"));
        QVERIFY(QDir(f.api->uploadsPath()).exists());
        QVERIFY(QDir(f.api->downloadsPath()).exists());

        // A second service over the same directory leaves what the first left there.
        QFile block(f.api->uploadsPath() + QStringLiteral("/17/0"));
        QVERIFY(QDir().mkpath(f.api->uploadsPath() + QStringLiteral("/17")));
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.write("kept");
        block.close();
        MessageSendReceiveHttpApi again(nullptr, nullptr, nullptr,
                                        std::make_shared<FakeMessagesPlatform>(f.applicationDirectory()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}, nullptr);
        QVERIFY(block.open(QIODevice::ReadOnly));
        QCOMPARE(block.readAll(), QByteArray("kept"));

        // A new container has the chats directory; one that lost it gets it back.
        QVERIFY(f.container->container()->removeDirectory(QStringLiteral("/.chats"), true));
        QVERIFY(!f.container->container()->pathExist(QStringLiteral("/.chats/")));
        QVERIFY(f.initialize());
        QVERIFY(f.container->container()->pathExist(QStringLiteral("/.chats/")));
    }

    void refusesToInitializeWithoutAReadyConnection_data()
    {
        QTest::addColumn<bool>("withConnection");
        QTest::addColumn<QString>("check");
        QTest::newRow("no connection") << false << "an instance of a dependent core component has not been created";
        QTest::newRow("connection down") << true
                                         << "an instance of a dependent core component has not been initialized";
    }

    void refusesToInitializeWithoutAReadyConnection()
    {
        QFETCH(bool, withConnection);
        QFETCH(QString, check);
        MessageSendReceiveFixture::Options options;
        options.withConnection = withConnection;
        options.connectionInitialized = false;
        MessageSendReceiveFixture f(options);
        StderrCapture errors;
        QVERIFY(!f.initialize());
        QVERIFY(!f.api->isInitialized());
        QCOMPARE(f.api->connectionCount(), 0);
        const QStringList checks = errors.dcheckLines();
        QCOMPARE(checks.size(), 1);
        QVERIFY2(checks.at(0).endsWith(check), qPrintable(checks.at(0)));
    }

    void isReadyOnceBothHalvesArriveInEitherOrder_data()
    {
        QTest::addColumn<bool>("clientFirst");
        QTest::newRow("client, then certificates") << true;
        QTest::newRow("certificates, then client") << false;
    }

    void isReadyOnceBothHalvesArriveInEitherOrder()
    {
        QFETCH(bool, clientFirst);
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        QSignalSpy ready(f.api.get(), &MessageSendReceiverApiInterface::ready);
        const auto first = [&] {
            if (clientFirst)
                emit f.client->callbackReady();
            else
                answerOwnCertificates(f, {certificatePem("device_b")}, false);
        };
        const auto second = [&] {
            if (clientFirst)
                answerOwnCertificates(f, {certificatePem("device_b")}, false);
            else
                emit f.client->callbackReady();
        };
        first();
        QTest::qWait(20);
        QVERIFY(!f.api->isReady());
        QCOMPARE(ready.count(), 0);
        second();
        QTRY_COMPARE(ready.count(), 1);
        QVERIFY(f.api->isReady());
        // Another report of either half while the other holds announces it again.
        first();
        QTRY_COMPARE(ready.count(), 2);
        // Each report of the client also sends the analytics events it held back.
        QTRY_COMPARE(f.serviceInfo->analyticsSends.load(), clientFirst ? 2 : 1);
    }

    void deinitializationForgetsReadinessAndTheOwnCertificates()
    {
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        QCOMPARE(f.api->connectionCount(), 31);
        emit f.connection->callbackClientSettingsResult(
            {{QStringLiteral("smapi.endpoint"), QStringLiteral("https://m.example")}}, 0, 1, true);
        emit f.client->callbackReady();
        answerOwnCertificates(f, {certificatePem("device_b")}, false);
        QTRY_VERIFY(f.api->isReady());
        // The answer's certificate and this device's own.
        QCOMPARE(f.api->ownCertificateCount(), 2);

        f.api->deinitialize();
        QVERIFY(!f.api->isReady());
        QCOMPARE(f.api->ownCertificateCount(), 0);
        QCOMPARE(f.api->connectionCount(), 0);
        QVERIFY(f.api->apiEndpointUrl().isEmpty());

        // Up again, the service waits for both halves anew; the certificates come from the cache.
        QSignalSpy ready(f.api.get(), &MessageSendReceiverApiInterface::ready);
        QVERIFY(f.initialize());
        QVERIFY(!f.api->isReady());
        QCOMPARE(f.api->ownCertificateCount(), 2);
        emit f.client->callbackReady();
        QTest::qWait(20);
        QCOMPARE(ready.count(), 0);
        QVERIFY(!f.api->isReady());
    }

    void ownCertificatesSkipWhatDoesNotParse()
    {
        MessageSendReceiveFixture f;
        const QByteArray unreadable = QByteArrayLiteral("-----BEGIN CERTIFICATE-----\nnot a certificate\n");
        const QList<QByteArray> cached {certificatePem("device_b"), QByteArrayLiteral("plain text"), unreadable,
                                        certificatePem("device_c")};
        QVERIFY(f.storages.cachedCertificates->updateOwnCertificatesInfo(
            quint64(CachedCertificatesInfo::calcCertificatesHash(cached)), cached));
        QVERIFY(f.initialize());
        QCOMPARE(f.api->ownCertificateCount(), 2);
        QSignalSpy ready(f.api.get(), &MessageSendReceiverApiInterface::ready);
        emit f.client->callbackReady();
        // A refused answer changes nothing and completes nothing.
        emit f.connection->callbackOwnEncryptionCertsV4Result(1, kTransportFailure, {certificatePem("device_a")},
                                                              false);
        QTest::qWait(20);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(f.api->ownCertificateCount(), 2);
        // An answer for the known set keeps the list and adds to it what parses.
        answerOwnCertificates(f, {unreadable, certificatePem("device_c")}, true);
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(f.api->ownCertificateCount(), 4);
    }

    void ownCertificatesOfAnotherSetDropEveryChatsKeySet_data()
    {
        QTest::addColumn<bool>("sameSet");
        QTest::newRow("a new set") << false;
        QTest::newRow("the known set") << true;
    }

    void ownCertificatesOfAnotherSetDropEveryChatsKeySet()
    {
        QFETCH(bool, sameSet);
        MessageSendReceiveFixture f;
        const QList<QByteArray> known {certificatePem("device_b"), certificatePem("device_a")};
        const quint64 knownHash = quint64(CachedCertificatesInfo::calcCertificatesHash(known));
        QVERIFY(f.storages.cachedCertificates->updateOwnCertificatesInfo(knownHash, known));
        CachedCertificatesInfo chat;
        chat.chatId = 5;
        chat.key = QByteArray(32, 'k');
        chat.aad = QByteArray(16, 'a');
        chat.timeStamp = 1000;
        chat.encodedPublicHeader = QByteArray::fromHex("0000");
        chat.devicesInfo.receiverDeviceIds = {7};
        chat.setCertificates({certificatePem("device_c")});
        QVERIFY(chat.isValid());
        QVERIFY(f.storages.cachedCertificates->updateChatCertificatesInfo(chat));
        QVERIFY(f.initialize());

        const QList<QByteArray> answer
            = sameSet ? QList<QByteArray> {certificatePem("device_b")} : QList<QByteArray> {certificatePem("device_c")};
        answerOwnCertificates(f, answer, false);

        QCOMPARE(f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(5).isValid(), sameSet);
        const QList<QByteArray> expected = answer + QList<QByteArray> {certificatePem("device_a")};
        QCOMPARE(f.storages.cachedCertificates->getOwnCertificatesKnownHash(),
                 quint64(CachedCertificatesInfo::calcCertificatesHash(expected)));
    }

    void endpointFromTheClientSettings_data()
    {
        QTest::addColumn<int>("contour");
        QTest::addColumn<QString>("production");
        QTest::addColumn<QString>("test");
        QTest::addColumn<bool>("handedOn");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("https");
        QTest::addColumn<QStringList>("checks");
        const QString noEndpoint = QStringLiteral("No smapi endpoint provided from server...");
        QTest::newRow("https, port and path") << 0 << "https://m.example:8443/api/v2"
                                              << "" << true << "m.example" << 8443 << true << QStringList();
        QTest::newRow("http without a port") << 0 << "http://m.example"
                                             << "" << true << "m.example" << 80 << false << QStringList();
        QTest::newRow("https without a port") << 0 << "https://m.example/x"
                                              << "" << true << "m.example" << 443 << true << QStringList();
        QTest::newRow("no scheme, https in the path") << 0 << "m.example/https"
                                                      << "" << true << "m.example" << 443 << true << QStringList();
        QTest::newRow("bad port takes the default")
            << 0 << "https://m.example:99999/x"
            << "" << true << "m.example" << 443 << true
            << QStringList {QStringLiteral("Invalid port in api endpoint url provided from server "
                                           "https://m.example:99999/x")};
        QTest::newRow("test contour reads its own key")
            << 1 << "https://prod.example"
            << "http://test.example:8080" << true << "test.example" << 8080 << false << QStringList();
        QTest::newRow("test contour never reads the production key")
            << 1 << "https://prod.example"
            << "" << false << "" << 0 << false << QStringList {noEndpoint};
        QTest::newRow("no key") << 0 << ""
                                << "http://test.example" << false << "" << 0 << false << QStringList {noEndpoint};
        QTest::newRow("unknown contour")
            << 2 << "https://prod.example"
            << "https://test.example" << false << "" << 0 << false
            << QStringList {
                   QStringLiteral("Unhandled countour type in MessageSendReceiveHttpApi::onClientSettingsResult"),
                   noEndpoint};
    }

    void endpointFromTheClientSettings()
    {
        QFETCH(int, contour);
        QFETCH(QString, production);
        QFETCH(QString, test);
        QFETCH(bool, handedOn);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, https);
        QFETCH(QStringList, checks);
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        QMap<QString, QString> settings {{QStringLiteral("other"), QStringLiteral("x")}};
        if (!production.isEmpty())
            settings.insert(QStringLiteral("smapi.endpoint"), production);
        if (!test.isEmpty())
            settings.insert(QStringLiteral("smapi.endpoint.test"), test);
        StderrCapture errors;
        emit f.connection->callbackClientSettingsResult(settings, uchar(contour), 1, true);
        const QStringList dchecks = errors.dcheckLines();
        QCOMPARE(dchecks.size(), checks.size());
        for (int i = 0; i < checks.size(); ++i)
            QVERIFY2(dchecks.at(i).endsWith(checks.at(i)), qPrintable(dchecks.at(i)));
        // A marker call behind it: the endpoint, when handed on, arrived before.
        emit f.connection->callbackSmapiAccessTokenRecieved("marker");
        QVERIFY(f.client->waitForCall(QStringLiteral("setSmapiAccessToken")));
        QCOMPARE(f.client->callCount(QStringLiteral("setApiEndpointInfo")), handedOn ? 1 : 0);
        if (!handedOn) {
            QVERIFY(f.api->apiEndpointUrl().isEmpty());
            return;
        }
        const auto info = f.client->lastCall(QStringLiteral("setApiEndpointInfo")).at(0).value<ApiEndpointInfo>();
        QCOMPARE(info.url, contour == 1 ? test : production);
        QCOMPARE(info.host, host);
        QCOMPARE(int(info.port), port);
        QCOMPARE(info.isHttps, https);
        QCOMPARE(f.api->apiEndpointUrl(), info.url);
        QVERIFY(f.client->calls().at(0).onOwnThread);
    }

    void accessTokenReachesTheClientUnlessEmptyOrRefused()
    {
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        LogCapture log(QStringLiteral("c.mesgs.ap*=true"));
        emit f.connection->callbackSmapiAccessTokenRecieved(QByteArray());
        emit f.connection->callbackSMAPIRenewTokenResult(2, kTransportFailure, "refused-token-bytes");
        emit f.connection->callbackSmapiAccessTokenRecieved("first-token-bytes");
        emit f.connection->callbackSMAPIRenewTokenResult(3, 0, "renewed-token-bytes");
        QVERIFY(f.client->waitForCall(QStringLiteral("setSmapiAccessToken"), 2));
        QTest::qWait(20);
        const QList<QVariantList> tokens = f.client->callsNamed(QStringLiteral("setSmapiAccessToken"));
        QCOMPARE(tokens.size(), 2);
        QCOMPARE(tokens.at(0).at(0).toByteArray(), QByteArray("first-token-bytes"));
        QCOMPARE(tokens.at(1).at(0).toByteArray(), QByteArray("renewed-token-bytes"));
        QVERIFY(log.lines.filter(QStringLiteral("onSmapiAccessTokenRecieved FAILED!")).size() == 1);
        for (const QByteArray &secret :
             {QByteArray("first-token"), QByteArray("renewed-token"), QByteArray("refused-token")})
            QVERIFY2(!anyLineContains(log.lines, secret), secret.constData());
    }

    void sessionTicketIsStoredWithItsExpiry()
    {
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        LogCapture log(QStringLiteral("c.mesgs.ap*=true"));
        const QDateTime before = QDateTime::currentDateTime();
        emit f.client->newSessionTicket("ticket-bytes-secret", 7200);
        QTRY_COMPARE(f.account->storedTickets, 1);
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(f.account->storedTicket, QByteArray("ticket-bytes-secret"));
        QVERIFY(f.account->storedTicketValidTill >= before.addSecs(7200));
        QVERIFY(f.account->storedTicketValidTill <= after.addSecs(7200));
        QVERIFY(!log.lines.filter(QStringLiteral("onNewSessionTicket")).isEmpty());
        QVERIFY(!anyLineContains(log.lines, "ticket-bytes"));
    }

    void privateKeysTakeTheAccountsOverTheSetOnesAndTheGivenOnesOverBoth()
    {
        MessageSendReceiveFixture::Options options;
        options.initialEcKeys = {{"c", "given-c"}, {"d", "given-d"}};
        MessageSendReceiveFixture f(options);
        KeyPair a;
        a.subjectKeyId = "a";
        a.privateKey = "account-a";
        KeyPair c;
        c.subjectKeyId = "c";
        c.privateKey = "account-c";
        f.account->keyPairs = {a, c};
        QCOMPARE(f.api->getECKeys(),
                 (QHash<QByteArray, QByteArray> {{"a", "account-a"}, {"c", "given-c"}, {"d", "given-d"}}));
        f.api->setECKeys({{"a", "set-a"}, {"b", "set-b"}});
        QCOMPARE(
            f.api->getECKeys(),
            (QHash<QByteArray, QByteArray> {{"a", "account-a"}, {"b", "set-b"}, {"c", "given-c"}, {"d", "given-d"}}));
    }

    void timerIntervalsComeFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("retryMs");
        QTest::newRow("missing") << QVariant() << 500;
        QTest::newRow("a number") << QVariant(900) << 900;
        QTest::newRow("a number as text") << QVariant(QStringLiteral("750")) << 750;
        QTest::newRow("other text") << QVariant(QStringLiteral("soon")) << 500;
        QTest::newRow("zero") << QVariant(0) << 500;
        QTest::newRow("negative") << QVariant(-5) << 500;
    }

    void timerIntervalsComeFromTheSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, retryMs);
        MessageSendReceiveFixture::Options options;
        options.withSettings = true;
        MessageSendReceiveFixture f(options);
        if (stored.isValid())
            QVERIFY(f.settings->setVariant(QLatin1String(MessageSendReceiveTimings::kHistoryRetryKey), stored));
        QVERIFY(f.settings->setVariant(QLatin1String(MessageSendReceiveTimings::kRetryBaseKey), 40));
        QVERIFY(f.initialize());
        QCOMPARE(f.api->timings().historyRetryMs, retryMs);
        QCOMPARE(f.api->timings().retryBaseMs, 40);
        QCOMPARE(f.api->timings().retryJitterMs, 2500);
        QCOMPARE(f.api->timings().historyTimeoutMs, 60000);
    }

    void followsTheOnlineState()
    {
        MessageSendReceiveFixture::Options options;
        options.online = true;
        MessageSendReceiveFixture f(options);
        QVERIFY(f.initialize());
        QVERIFY(f.api->isOnline());
        f.dispatcher->setOnlineState(false);
        QTRY_VERIFY(!f.api->isOnline());
        f.dispatcher->setOnlineState(true);
        QTRY_VERIFY(f.api->isOnline());
    }
};

ZORBEL_TEST(TstMessageSendReceiveFrame)
#include "tst_message_send_receive_frame.moc"
