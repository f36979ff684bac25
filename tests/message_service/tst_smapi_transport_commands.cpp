// The typed commands over the transport: the body a post sends, and how each ending of a request
// reaches the command's signal.
#include "../serialization/serialization_fixture.h"
#include "serialization/smapi/smapi_client.h"
#include "smapi_test_server.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <tuple>

using Messenger::DataDeserializer;
using Messenger::DataSerializer;
using Messenger::Error;
using Messenger::FieldRegistrar;
using Messenger::PostEncryptedChatMessageResponseData;
using Messenger::SerializedData;
using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClient;

using serialization_test::decode;
using serialization_test::encode;

namespace {

// Any record serves as a request; the transport knows none of them.
class ProbeRequest_v1 : public SerializedData<ProbeRequest_v1>
{
public:
    qint64 chatId = 0;
    QByteArray data;

    static void registerFields(FieldRegistrar<ProbeRequest_v1> &fields)
    {
        fields.add<&ProbeRequest_v1::chatId>("chatId", "ChatId");
        fields.add<&ProbeRequest_v1::data>("data", "QByteArray");
    }
};

PostEncryptedChatMessageResponseData answer()
{
    PostEncryptedChatMessageResponseData response;
    response.senderMessageId = 7;
    response.messageId = 1001;
    response.certificates = QList<QByteArray> {"-----BEGIN CERTIFICATE-----\nA\n", "B"};
    response.created = 1700000000123;
    return response;
}

const char kPath[] = "/encrypted_chat_message_v2";

template<typename Response> using Answers = QList<std::tuple<RequestId, Error, Response>>;

// Every emission of the signal, with its arguments as they came.
template<typename Response>
std::shared_ptr<Answers<Response>> listen(SMAPIClient *client,
                                          void (SMAPIClient::*signal)(RequestId, Error, const Response &))
{
    auto answers = std::make_shared<Answers<Response>>();
    QObject::connect(client, signal, client, [answers](RequestId id, Error error, const Response &response) {
        answers->append({id, error, response});
    });
    return answers;
}

} // namespace

class TstSmapiTransportCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<SmapiTestServer> server_;
    std::unique_ptr<SMAPIClient> client_;

    RequestId post(const char *path = kPath)
    {
        ProbeRequest_v1 request;
        request.chatId = 42;
        request.data = "body";
        return client_->postCommand(path, request, &SMAPIClient::postEncryptedChatMessageResponse);
    }

private slots:
    void init()
    {
        server_ = std::make_unique<SmapiTestServer>();
        client_ = std::make_unique<SMAPIClient>();
        client_->setHosts({server_->baseUrl()});
        client_->setAccessToken("token-2");
        client_->setSerializerType(DataSerializer::JsonStreamType);
        client_->setRequestTimeout(300);
    }

    void cleanup()
    {
        client_.reset();
        server_.reset();
    }

    void postSendsTheEncodedRecord()
    {
        const auto answers = listen(client_.get(), &SMAPIClient::postEncryptedChatMessageResponse);
        QCOMPARE(post(), RequestId(1));
        QTRY_COMPARE(answers->size(), 1);
        const SmapiTestServer::Request &request = server_->requests.first();
        ProbeRequest_v1 expected;
        expected.chatId = 42;
        expected.data = "body";
        const QByteArray body = encode(DataSerializer::JsonStreamType, expected);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray(kPath));
        QCOMPARE(request.body, body);
        QCOMPARE(request.header("content-type"), QByteArray("application/json+stream"));
        QCOMPARE(request.header("content-length"), QByteArray::number(body.size()));
        QCOMPARE(request.header("accept"), QByteArray("application/json+stream"));
        QCOMPARE(request.header("x-smapi-token"), QByteArray("token-2"));
    }

    void getSendsNoBody()
    {
        const auto answers = listen(client_.get(), &SMAPIClient::getEncryptHeaderResponse);
        QCOMPARE(client_->getCommand("/encrypted_header/1/ab", &SMAPIClient::getEncryptHeaderResponse), RequestId(1));
        QTRY_COMPARE(answers->size(), 1);
        QCOMPARE(server_->requests.first().method, QByteArray("GET"));
        QCOMPARE(server_->requests.first().headerIndex("content-length"), -1);
    }

    // A type without an encoder sends nothing and never signals.
    void unencodableRequestIsNotSent()
    {
        client_->setSerializerType(DataSerializer::UnknownType);
        const auto answers = listen(client_.get(), &SMAPIClient::postEncryptedChatMessageResponse);
        QCOMPARE(post(), RequestId(0));
        client_->setSerializerType(DataSerializer::JsonStreamType);
        QCOMPARE(post(), RequestId(1));
        QTRY_COMPARE(answers->size(), 1);
        QCOMPARE(server_->requests.size(), 1);
    }

    void endings_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("decoded");
        const QByteArray stream = encode(DataSerializer::JsonStreamType, answer());
        const QByteArray json = encode(DataSerializer::JsonType, answer());
        QTest::newRow("decodes") << 200 << QByteArray("application/json+stream") << stream << false << 0 << 0 << true;
        QTest::newRow("by the answer's type")
            << 200 << QByteArray("APPLICATION/JSON") << json << false << 0 << 0 << true;
        QTest::newRow("charset") << 200 << QByteArray("application/json; charset=utf-8") << json << false << 0 << 1402
                                 << false;
        QTest::newRow("undecodable") << 200 << QByteArray("application/json+stream") << QByteArray("{\"x\"") << false
                                     << 0 << 1402 << false;
        QTest::newRow("conflict") << 409 << QByteArray("application/json+stream") << stream << false << 6 << 409
                                  << false;
        QTest::newRow("server error") << 500 << QByteArray() << QByteArray() << false << 6 << 500 << false;
        // A redirect is no answer: it must not pass for a successful post without an id.
        QTest::newRow("redirect") << 302 << QByteArray("application/json+stream") << stream << false << 0 << 1402
                                  << false;
        QTest::newRow("informational") << 199 << QByteArray() << QByteArray() << false << 0 << 1402 << false;
        QTest::newRow("silence") << 200 << QByteArray() << QByteArray() << true << 5 << 401 << false;
    }

    void endings()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(int, category);
        QFETCH(int, code);
        QFETCH(bool, decoded);
        SmapiTestServer::Answer scripted;
        scripted.status = status;
        scripted.contentType = contentType;
        scripted.body = body;
        scripted.silent = silent;
        server_->script(kPath, scripted);

        const auto received = listen(client_.get(), &SMAPIClient::postEncryptedChatMessageResponse);
        const RequestId id = post();
        QTRY_COMPARE_WITH_TIMEOUT(received->size(), 1, 3000);
        const auto &[gotId, error, response] = received->first();
        QCOMPARE(gotId, id);
        QCOMPARE(int(error.category()), category);
        QCOMPARE(error.code(), code);
        QCOMPARE(response.messageId, decoded ? answer().messageId : std::nullopt);
        QCOMPARE(response.certificates, decoded ? answer().certificates : std::nullopt);
        QCOMPARE(response.created, decoded ? answer().created : std::nullopt);
        // The undecodable bytes stay with the error for diagnosis; failures without an answer have none.
        QCOMPARE(error.debugInformation(), code == 1402 && status >= 200 && status <= 299 ? body : QByteArray());
    }

    // Answers are told apart by id, whatever order they come in.
    void answersInReverseOrder()
    {
        SmapiTestServer::Answer late;
        late.contentType = "application/json+stream";
        late.body = encode(DataSerializer::JsonStreamType, answer());
        late.delayMs = 150;
        SmapiTestServer::Answer early = late;
        early.delayMs = 0;
        PostEncryptedChatMessageResponseData other = answer();
        other.messageId = 2002;
        early.body = encode(DataSerializer::JsonStreamType, other);
        server_->script("/m?1", late);
        server_->script("/m?2", early);
        const auto answers = listen(client_.get(), &SMAPIClient::postEncryptedChatMessageResponse);
        const RequestId first = post("/m?1");
        const RequestId second = post("/m?2");
        QTRY_COMPARE(answers->size(), 2);
        QCOMPARE(std::get<0>(answers->at(0)), second);
        QCOMPARE(std::get<2>(answers->at(0)).messageId, std::optional<qint64>(2002));
        QCOMPARE(std::get<0>(answers->at(1)), first);
    }

    // The logged path is the request's own, though the caller's buffer is gone; neither the
    // token nor any header reaches a log line.
    void logLinesNameThePathAndNoSecret()
    {
        SmapiTestServer::Answer broken;
        broken.contentType = "application/json+stream";
        broken.body = "not a record";
        server_->script("/temporary/7", broken);
        client_->setAccessToken("s3cr3t-token");
        static QList<QByteArray> lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { lines.append(text.toUtf8()); });
        const auto answers = listen(client_.get(), &SMAPIClient::postEncryptedChatMessageResponse);
        {
            QByteArray path("/temporary/7");
            post(path.constData());
            path.fill('z');
        }
        QTRY_COMPARE(answers->size(), 1);
        SmapiTestServer::Answer silence;
        silence.silent = true;
        server_->script(kPath, silence);
        post();
        QTRY_COMPARE(answers->size(), 2);
        qInstallMessageHandler(previous);
        const QByteArray all = lines.join('\n');
        QVERIFY2(all.contains(": Unable to deserialize data. Endpoint: \"/temporary/7\". Error:"), all.constData());
        QVERIFY2(all.contains("Response size: 12. Head: \"not a record\""), all.constData());
        QVERIFY2(all.contains(": Network timeout "), all.constData());
        QVERIFY(!all.contains("s3cr3t"));
        QVERIFY(!all.toLower().contains("x-smapi"));
    }
};

ZORBEL_TEST(TstSmapiTransportCommands)
#include "tst_smapi_transport_commands.moc"
