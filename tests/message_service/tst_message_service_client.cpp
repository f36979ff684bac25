#include "core/network/http/message_service_results.h"
#include "core/network/http/messageserviceclient.h"
#include "fake_errors_reports_api.h"
#include "serialization/smapi/smapi_client_error.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <thread>

using CoreApi::ApiEndpointInfo;
using CoreApi::MessageServiceRequestResult;
using CoreApi::ApiV2::MessageServiceClient;
using Messenger::Error;

class TstMessageServiceClient : public QObject
{
    Q_OBJECT

private slots:
    void endpointFromUrlText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("https");
        QTest::newRow("secure, port and path") << "https://10.1.2.3:8443/api/v1"
                                               << "10.1.2.3" << 8443 << true;
        QTest::newRow("secure, bare") << "https://10.1.2.3"
                                      << "10.1.2.3" << 443 << true;
        QTest::newRow("plain with path") << "http://msg.example.org/base"
                                         << "msg.example.org" << 80 << false;
        QTest::newRow("no scheme") << "10.1.2.3:9000"
                                   << "10.1.2.3" << 9000 << false;
        QTest::newRow("port too large") << "https://10.1.2.3:99999/x"
                                        << "10.1.2.3" << 443 << true;
        QTest::newRow("port not a number") << "http://host:abc"
                                           << "host" << 80 << false;
        // The scheme test looks at the whole text, as the settings have always been read.
        QTest::newRow("https in the path") << "http://host/https"
                                           << "host" << 443 << true;
    }

    void endpointFromUrlText()
    {
        QFETCH(QString, text);
        const ApiEndpointInfo info(text);
        QCOMPARE(info.url, text);
        QTEST(info.host, "host");
        QTEST(int(info.port), "port");
        QTEST(info.isHttps, "https");
    }

    void readyOnceBothAreApplied_data()
    {
        QTest::addColumn<bool>("tokenFirst");
        QTest::newRow("token, then endpoint") << true;
        QTest::newRow("endpoint, then token") << false;
    }

    void readyOnceBothAreApplied()
    {
        QFETCH(bool, tokenFirst);
        MessageServiceClient client(nullptr, nullptr, QStringLiteral("client"));
        QVERIFY(client.initialize());
        QCOMPARE(client.objectName(), QStringLiteral("MessageServiceClient"));
        QSignalSpy ready(&client, &MessageServiceClient::callbackReady);
        const auto applyToken = [&] { client.setSmapiAccessToken("token"); };
        const auto applyEndpoint
            = [&] { client.setApiEndpointInfo(ApiEndpointInfo(QStringLiteral("http://127.0.0.1:9"))); };
        if (tokenFirst)
            applyToken();
        else
            applyEndpoint();
        QCOMPARE(ready.size(), 0);
        if (tokenFirst)
            applyEndpoint();
        else
            applyToken();
        QCOMPARE(ready.size(), 1);
        // A renewed token or a changed endpoint announces the client again.
        applyToken();
        applyEndpoint();
        QCOMPARE(ready.size(), 3);
        client.deinitialize();
    }

    void tokenFromAnotherThreadIsAppliedOnTheClientsThread()
    {
        MessageServiceClient client(nullptr, nullptr, QStringLiteral("client"));
        QVERIFY(client.initialize());
        client.setApiEndpointInfo(ApiEndpointInfo(QStringLiteral("http://127.0.0.1:9")));
        QSignalSpy ready(&client, &MessageServiceClient::callbackReady);
        QThread *emittedOn = nullptr;
        connect(
            &client, &MessageServiceClient::callbackReady, &client, [&] { emittedOn = QThread::currentThread(); },
            Qt::DirectConnection);
        std::thread other([&] { client.setSmapiAccessToken("token"); });
        other.join();
        QCOMPARE(ready.size(), 0);
        QTRY_COMPARE(ready.size(), 1);
        QCOMPARE(emittedOn, QThread::currentThread());
        client.deinitialize();
    }

    void telemetryLineOnlyForRealFailures_data()
    {
        QTest::addColumn<Error>("error");
        QTest::addColumn<QByteArray>("line");
        const Error refused = Messenger::HttpError::Unauthorized;
        const Error unreachable = Messenger::smapi::client::SMAPIClientError::NetworkError;
        QTest::newRow("401") << refused << "SMAPI error func: sendMessageerror: " + refused.errorString();
        QTest::newRow("transport failure")
            << unreachable << "SMAPI error func: sendMessageerror: " + unreachable.errorString();
        QTest::newRow("network category") << Error(Error::Network, 500, "down") << QByteArray();
        QTest::newRow("common time-out") << Messenger::CommonError::Timeout << QByteArray();
        QTest::newRow("code below 400") << Error(Error::HTTPError, 302, "Found") << QByteArray();
        QTest::newRow("success") << Messenger::CommonError::Success << QByteArray();
    }

    void telemetryLineOnlyForRealFailures()
    {
        QFETCH(Error, error);
        QTEST(MessageServiceClient::firebaseLineWhenError(QStringLiteral("sendMessage"), error), "line");
    }

    void answerErrorsMapToResults_data()
    {
        QTest::addColumn<Error>("error");
        QTest::addColumn<MessageServiceRequestResult>("result");
        using R = MessageServiceRequestResult;
        QTest::newRow("success") << Messenger::CommonError::Success << R::Success;
        QTest::newRow("code below 400, any category") << Error(Error::Database, 399, "x") << R::Success;
        QTest::newRow("network category") << Error(Error::Network, 7, "x") << R::Success;
        QTest::newRow("network category, failure") << Error(Error::Network, 401, "x") << R::NetworkProblem;
        QTest::newRow("common time-out") << Messenger::CommonError::Timeout << R::NetworkProblem;
        // The service was never reached: worth sending again without counting an attempt.
        QTest::newRow("transport: network error")
            << Messenger::smapi::client::SMAPIClientError::NetworkError << R::NetworkProblem;
        QTest::newRow("transport: time-out")
            << Messenger::smapi::client::SMAPIClientError::RequestTimeout << R::NetworkProblem;
        QTest::newRow("401") << Messenger::HttpError::Unauthorized << R::AuthorizationRequired;
        QTest::newRow("403") << Messenger::HttpError::Forbidden << R::AuthorizationRequired;
        QTest::newRow("419") << Messenger::HttpError::AuthenticationTimeout << R::AuthorizationRequired;
        QTest::newRow("409") << Error(Error::HTTPError, 409, "Conflict") << R::Failed;
        QTest::newRow("500") << Messenger::HttpError::InternalServerError << R::Failed;
        QTest::newRow("undecodable body") << Messenger::CommonError::SerializeError << R::Failed;
        QTest::newRow("401 of another category") << Error(Error::SMAPIService, 401, "x") << R::Failed;
    }

    void answerErrorsMapToResults()
    {
        QFETCH(Error, error);
        QTEST(CoreApi::ApiV2::messageServiceResultOf(error), "result");
    }

    void resultsPrintByName()
    {
        QString text;
        QDebug(&text) << MessageServiceRequestResult::CertsMismatch << MessageServiceRequestResult(9);
        QCOMPARE(text.trimmed(), QStringLiteral("CertsMismatch ::CoreApi::MessageServiceRequestResult(<Invalid>)"));
    }
};

ZORBEL_TEST(TstMessageServiceClient)
#include "tst_message_service_client.moc"
