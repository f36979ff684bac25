#include "test_message_service.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>

using zorbel::test::TestMessageService;

namespace {

constexpr int kTestMessageServicePeerWaitMs = 5000;
const QString kEncryptedMessagePath = QStringLiteral("/encrypted_chat_message_v2");
const QString kResponseRecord = QStringLiteral("PostEncryptedChatMessageResponseData_v2");

// One encrypted message as the client writes it: version 3, every field in table order.
QByteArray encryptedMessageBody(qint64 senderMessageId, const QByteArray &headerHash, const QByteArray &header)
{
    const QByteArray encryptHeader = header.isEmpty()
        ? QByteArrayLiteral("null")
        : "{\"__data_version__\":1,\"hash\":\"" + headerHash + "\",\"data\":\"" + header + "\"}";
    return "{\"__data_version__\":3,\"chatId\":7,\"senderMessageId\":" + QByteArray::number(senderMessageId)
        + ",\"encryptedData\":\"\xc3\\u0001\",\"certificateListHash\":-2,\"encryptHeader\":" + encryptHeader
        + ",\"fileList\":null,\"editMessageId\":null,\"mentionList\":{\"count\":0}}";
}

QJsonObject answerRecord(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

class TstTestMessageService : public QObject
{
    Q_OBJECT

    TestMessageService service_;
    QNetworkAccessManager manager_;
    QSslConfiguration tls_;

    QNetworkReply *send(const QByteArray &method, const QByteArray &url, const QByteArray &body = {},
                        const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl::fromEncoded(url));
        request.setSslConfiguration(tls_);
        for (const auto &header : headers)
            request.setRawHeader(header.first, header.second);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json+stream"));
        return manager_.sendCustomRequest(request, method, body);
    }

    QNetworkReply *send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                        const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        return send(method, service_.baseUrl() + path.toLatin1(), body, headers);
    }

    static bool finishes(QNetworkReply *reply, int timeoutMs = kTestMessageServicePeerWaitMs)
    {
        if (reply->isFinished())
            return true;
        QSignalSpy finished(reply, &QNetworkReply::finished);
        return finished.wait(timeoutMs);
    }

    static int statusOf(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY2(service_.start(), qPrintable(service_.errorText()));
        const QList<QSslCertificate> root = QSslCertificate::fromData(service_.rootCertificatePem());
        QCOMPARE(root.size(), 1);
        tls_ = QSslConfiguration::defaultConfiguration();
        tls_.setCaCertificates(root);
        tls_.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    }

    void init()
    {
        QVERIFY(service_.reset());
        service_.discardEvents();
    }

    void recordsRequestsAsTheyCame()
    {
        // Raw path with escapes kept, headers in the order sent, and a body that is not UTF-8.
        const QString path = QStringLiteral("/encrypted_header/%7B%22a%22%7D?x=1");
        const QByteArray body("{\"k\":\"\x00\xff\\\"\"}", 12);
        QVERIFY(service_.on({{QStringLiteral("prefix"), QStringLiteral("/encrypted_header/")},
                             {QStringLiteral("body"), QStringLiteral("{}")}}));
        std::unique_ptr<QNetworkReply> reply(
            send("POST", path, body,
                 {{"Accept", "application/json+stream"}, {"x-smapi-version", "1"}, {"x-smapi-token", "token-1"}}));
        QVERIFY(finishes(reply.get()));
        QCOMPARE(statusOf(reply.get()), 200);
        QVERIFY(!reply->sslConfiguration().sessionTicket().isEmpty());

        const QJsonObject request = service_.takeRequest();
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(request.value(QStringLiteral("path")).toString(), path);
        QCOMPARE(TestMessageService::body(request), body);
        QStringList names;
        for (const auto &header : TestMessageService::headers(request))
            names << QString::fromLatin1(header.first).toLower();
        QCOMPARE(TestMessageService::headers(request).at(names.indexOf(QStringLiteral("x-smapi-token"))).second,
                 QByteArrayLiteral("token-1"));
        QVERIFY(names.indexOf(QStringLiteral("accept")) < names.indexOf(QStringLiteral("x-smapi-version")));
        QVERIFY(names.indexOf(QStringLiteral("x-smapi-version")) < names.indexOf(QStringLiteral("x-smapi-token")));
        QVERIFY(names.contains(QStringLiteral("content-length")));

        std::unique_ptr<QNetworkReply> get(send("GET", QStringLiteral("/encrypted_header/abc")));
        QVERIFY(finishes(get.get()));
        const QJsonObject recorded = service_.takeRequest(QStringLiteral("/encrypted_header/abc"));
        QCOMPARE(recorded.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(recorded.value(QStringLiteral("body_size")).toInt(), 0);
    }

    void answersAsScripted_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");

        // Bodies are scripted byte for byte: here UTF-8 text.
        const QJsonObject body {{QStringLiteral("body"), TestMessageService::text("{\"a\":\"\xc3\xa9\"}")}};
        auto with = [&body](std::initializer_list<QPair<QString, QJsonValue>> keys) {
            QJsonObject rule = body;
            for (const auto &key : keys)
                rule.insert(key.first, key.second);
            return rule;
        };
        QTest::newRow("redirect") << with(
            {{QStringLiteral("status"), 302},
             {QStringLiteral("headers"),
              QJsonArray {QJsonValue(QJsonArray {QStringLiteral("Location"), QStringLiteral("/elsewhere")})}}})
                                  << 302 << QByteArray("application/json+stream");
        QTest::newRow("not found") << with({{QStringLiteral("status"), 404}}) << 404
                                   << QByteArray("application/json+stream");
        QTest::newRow("letter case") << with({{QStringLiteral("content_type"), QStringLiteral("Application/JSON")}})
                                     << 200 << QByteArray("Application/JSON");
        QTest::newRow("charset") << with(
            {{QStringLiteral("content_type"), QStringLiteral("application/json; charset=utf-8")}})
                                 << 200 << QByteArray("application/json; charset=utf-8");
        QTest::newRow("unknown type") << with({{QStringLiteral("content_type"), QStringLiteral("text/x-unknown")}})
                                      << 200 << QByteArray("text/x-unknown");
        QTest::newRow("no type") << with({{QStringLiteral("content_type"), QJsonValue::Null}}) << 200 << QByteArray();
        QTest::newRow("timed chunks with length")
            << with({{QStringLiteral("chunks"), 3}, {QStringLiteral("gap_ms"), 50}}) << 200
            << QByteArray("application/json+stream");
        QTest::newRow("chunked transfer") << with({{QStringLiteral("chunks"), 3},
                                                   {QStringLiteral("gap_ms"), 50},
                                                   {QStringLiteral("framing"), QStringLiteral("chunked")}})
                                          << 200 << QByteArray("application/json+stream");
        QTest::newRow("ends with the connection")
            << with({{QStringLiteral("chunks"), 2}, {QStringLiteral("framing"), QStringLiteral("close")}}) << 200
            << QByteArray("application/json+stream");
    }

    void answersAsScripted()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        rule.insert(QStringLiteral("path"), QStringLiteral("/chat_message_v2"));
        QVERIFY(service_.on(rule));

        std::unique_ptr<QNetworkReply> reply(send("POST", QStringLiteral("/chat_message_v2"), "{}"));
        QVERIFY(finishes(reply.get()));
        QCOMPARE(statusOf(reply.get()), status);
        QCOMPARE(reply->rawHeader("Content-Type"), contentType);
        if (status < 300)
            QCOMPARE(reply->readAll(), QByteArray("{\"a\":\"\xc3\xa9\"}"));
        QCOMPARE(service_.takeEvent(QStringLiteral("answered")).value(QStringLiteral("status")).toInt(), status);
    }

    void aHeldAnswerStopsAfterItsFirstPieceUntilReleased()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/chat_message_v2")},
                             {QStringLiteral("body"), QStringLiteral("first|last")},
                             {QStringLiteral("chunks"), 2},
                             {QStringLiteral("hold"), true}}));
        std::unique_ptr<QNetworkReply> reply(send("POST", QStringLiteral("/chat_message_v2"), "{}"));
        QVERIFY(!service_.takeEvent(QStringLiteral("held")).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return reply->bytesAvailable() == 5; }));
        QVERIFY(!reply->isFinished());
        QCOMPARE(reply->read(5), QByteArray("first"));

        QCOMPARE(service_.command({{QStringLiteral("op"), QStringLiteral("release")}})
                     .value(QStringLiteral("released"))
                     .toInt(),
                 1);
        QVERIFY(finishes(reply.get()));
        QCOMPARE(statusOf(reply.get()), 200);
        QCOMPARE(reply->readAll(), QByteArray("|last"));
        QCOMPARE(service_.command({{QStringLiteral("op"), QStringLiteral("release")}})
                     .value(QStringLiteral("released"))
                     .toInt(),
                 0);
    }

    void writesRecordsInTheRecordForm()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), kEncryptedMessagePath},
                             {QStringLiteral("record"),
                              TestMessageService::record(
                                  kResponseRecord,
                                  {{QStringLiteral("result"),
                                    QJsonObject {{QStringLiteral("category"), 6},
                                                 {QStringLiteral("code"), 409},
                                                 {QStringLiteral("string"), QStringLiteral("a\"b")}}},
                                   {QStringLiteral("senderMessageId"), QStringLiteral("-9223372036854775808")},
                                   {QStringLiteral("messageId"), QStringLiteral("9223372036854775807")},
                                   {QStringLiteral("certificates"),
                                    QJsonArray {QStringLiteral("PEM\n1"), TestMessageService::text("\x01\xff")}}})}}));
        std::unique_ptr<QNetworkReply> reply(send("POST", kEncryptedMessagePath, "{}"));
        QVERIFY(finishes(reply.get()));
        QCOMPARE(reply->readAll(),
                 QByteArray("{\"__data_version__\":1,\"result\":{\"category\":6,\"code\":409,\"string\":\"a\\\"b\"},"
                            "\"senderMessageId\":-9223372036854775808,\"messageId\":9223372036854775807,"
                            "\"certificates\":{\"count\":2,\"0\":\"PEM\\n1\",\"1\":\"\\u0001\xff\"},"
                            "\"created\":null}"));
    }

    void readsPostedMessagesIntoTheirFields()
    {
        QVERIFY(!service_.enableMessages().isEmpty());
        std::unique_ptr<QNetworkReply> reply(
            send("POST", kEncryptedMessagePath, encryptedMessageBody(5, "hh", "public header")));
        QVERIFY(finishes(reply.get()));
        const QJsonObject request = service_.takeRequest(kEncryptedMessagePath);
        QCOMPARE(request.value(QStringLiteral("record_faults")).toArray(), QJsonArray());
        const QJsonObject record = request.value(QStringLiteral("record")).toObject();
        QCOMPARE(record.value(QStringLiteral("__data_version__")).toInt(), 3);
        QCOMPARE(record.value(QStringLiteral("certificateListHash")).toString(), QStringLiteral("-2"));
        QCOMPARE(TestMessageService::bytes(record.value(QStringLiteral("encryptedData"))), QByteArray("\xc3\x01", 2));
        QCOMPARE(TestMessageService::bytes(
                     record.value(QStringLiteral("encryptHeader")).toObject().value(QStringLiteral("data"))),
                 QByteArray("public header"));
        QVERIFY(record.value(QStringLiteral("fileList")).isNull());
        QCOMPARE(record.value(QStringLiteral("mentionList")).toArray(), QJsonArray());

        // Members out of their order are what the client's streamed reader could not read back.
        std::unique_ptr<QNetworkReply> moved(
            send("POST", kEncryptedMessagePath,
                 "{\"__data_version__\":1,\"senderMessageId\":1,\"chatId\":2,\"encryptedData\":\"\","
                 "\"certificateListHash\":0,\"encryptHeader\":null,\"fileList\":null}"));
        QVERIFY(finishes(moved.get()));
        const QJsonObject faulty = service_.takeRequest(kEncryptedMessagePath);
        QCOMPARE(faulty.value(QStringLiteral("record")).toObject().value(QStringLiteral("chatId")).toString(),
                 QStringLiteral("2"));
        QVERIFY(!faulty.value(QStringLiteral("record_faults")).toArray().isEmpty());
    }

    void postedMessagesGetIdsAndMismatchesAsScripted()
    {
        const QJsonObject state
            = service_.enableMessages({{QStringLiteral("first_id"), 41},
                                       {QStringLiteral("clock_ms"), QStringLiteral("1700000000123")},
                                       {QStringLiteral("mismatch"),
                                        QJsonObject {{QStringLiteral("certificates"),
                                                      QJsonArray {QStringLiteral("CERT A"), QStringLiteral("CERT B")}},
                                                     {QStringLiteral("times"), 1}}}});
        QCOMPARE(state.value(QStringLiteral("mismatches_left")).toInt(), 1);

        std::unique_ptr<QNetworkReply> mismatch(send("POST", kEncryptedMessagePath, encryptedMessageBody(4, "", "")));
        QVERIFY(finishes(mismatch.get()));
        QCOMPARE(statusOf(mismatch.get()), 200);
        const QJsonObject refused = answerRecord(mismatch->readAll());
        QCOMPARE(refused.value(QStringLiteral("certificates")).toObject().value(QStringLiteral("count")).toInt(), 2);
        QCOMPARE(refused.value(QStringLiteral("certificates")).toObject().value(QStringLiteral("1")).toString(),
                 QStringLiteral("CERT B"));
        QVERIFY(refused.value(QStringLiteral("messageId")).isNull());

        QByteArray answers[2];
        for (int index = 0; index < 2; ++index) {
            std::unique_ptr<QNetworkReply> reply(send("POST", kEncryptedMessagePath,
                                                      encryptedMessageBody(5 + index, "h" + QByteArray::number(index),
                                                                           "header " + QByteArray::number(index))));
            QVERIFY(finishes(reply.get()));
            QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("application/json+stream"));
            answers[index] = reply->readAll();
        }
        QCOMPARE(answers[0],
                 QByteArray("{\"__data_version__\":1,\"result\":{\"category\":0,\"code\":0,\"string\":\"\"},"
                            "\"senderMessageId\":5,\"messageId\":41,\"certificates\":null,\"created\":1700000000123}"));
        QCOMPARE(answerRecord(answers[1]).value(QStringLiteral("messageId")).toInt(), 42);

        const QJsonObject kept = service_.messagesState();
        QCOMPARE(kept.value(QStringLiteral("messages")).toArray().size(), 2);
        QCOMPARE(
            TestMessageService::bytes(
                kept.value(QStringLiteral("headers")).toObject().value(QString::fromLatin1(QByteArray("h1").toHex()))),
            QByteArray("header 1"));

        std::unique_ptr<QNetworkReply> garbage(send("POST", kEncryptedMessagePath, "not a record"));
        QVERIFY(finishes(garbage.get()));
        QCOMPARE(statusOf(garbage.get()), 400);
    }

    void silenceAndDroppedConnections()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/silent")}, {QStringLiteral("silence"), true}}));
        QVERIFY(service_.on(
            {{QStringLiteral("path"), QStringLiteral("/reset")}, {QStringLiteral("drop"), QStringLiteral("abort")}}));
        QVERIFY(service_.on(
            {{QStringLiteral("path"), QStringLiteral("/closed")}, {QStringLiteral("drop"), QStringLiteral("close")}}));

        std::unique_ptr<QNetworkReply> silent(send("GET", QStringLiteral("/silent")));
        QVERIFY(!service_.takeEvent(QStringLiteral("silent")).isEmpty());
        QVERIFY(!finishes(silent.get(), 200));
        silent->abort();

        for (const QString &path : {QStringLiteral("/reset"), QStringLiteral("/closed")}) {
            std::unique_ptr<QNetworkReply> dropped(send("GET", path));
            QVERIFY(finishes(dropped.get()));
            QCOMPARE(statusOf(dropped.get()), 0);
            QVERIFY(dropped->error() != QNetworkReply::NoError);
        }
    }

    void delaysAndSlowReads()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/late")}, {QStringLiteral("delay_ms"), 300}}));
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/slow")},
                             {QStringLiteral("read_chunk"), 2000},
                             {QStringLiteral("read_gap_ms"), 60}}));
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QNetworkReply> late(send("GET", QStringLiteral("/late")));
        QVERIFY(finishes(late.get()));
        QVERIFY(clock.elapsed() >= 300);

        // The last of five pieces is read after four gaps.
        const QByteArray body(10000, 'x');
        clock.restart();
        std::unique_ptr<QNetworkReply> slow(send("POST", QStringLiteral("/slow"), body));
        QVERIFY(finishes(slow.get()));
        QVERIFY(clock.elapsed() >= 240);
        QCOMPARE(TestMessageService::body(service_.takeRequest(QStringLiteral("/slow"))), body);

        // Above the limit a body is reported by its digest alone.
        QVERIFY(
            !service_.command({{QStringLiteral("op"), QStringLiteral("config")}, {QStringLiteral("body_limit"), 100}})
                 .isEmpty());
        std::unique_ptr<QNetworkReply> large(send("POST", QStringLiteral("/slow"), body));
        QVERIFY(finishes(large.get()));
        const QJsonObject digested = service_.takeRequest(QStringLiteral("/slow"));
        QVERIFY(!digested.contains(QStringLiteral("body")));
        QCOMPARE(digested.value(QStringLiteral("body_sha256")).toString().toLatin1(),
                 QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    }

    void rulesRunOutAfterTheirTimes()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/once")},
                             {QStringLiteral("status"), 500},
                             {QStringLiteral("times"), 1}}));
        QList<int> statuses;
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<QNetworkReply> reply(send("GET", QStringLiteral("/once")));
            QVERIFY(finishes(reply.get()));
            statuses << statusOf(reply.get());
        }
        // Without a rule and without the stateful service a path is unknown.
        QCOMPARE(statuses, QList<int>({500, 404}));
    }

    void foreignListenerIsRefused()
    {
        std::unique_ptr<QNetworkReply> reply(
            send("GET", service_.baseUrl(TestMessageService::Listener::Foreign) + "/x"));
        QVERIFY(finishes(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(service_.pendingEvents(QStringLiteral("request")).isEmpty());
    }
};

ZORBEL_TEST(TstTestMessageService)

#include "tst_test_message_service_peer.moc"
