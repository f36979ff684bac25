#include "message_service_peer_fixture.h"
#include "test_registry.h"

using CoreApi::MessageServiceRequestResult;
using ServiceFileInfo = CoreApi::ApiV2::FileInfo;
using CoreApi::ApiV2::MessageServiceClient;
using zorbel::test::TestMessageService;

namespace {

const QString kServicePath = QStringLiteral("/chat_service_message");
const QString kServicePostsPlainPath = QStringLiteral("/chat_message_v2");

ServiceFileInfo postInfo(bool silent = false, const QList<QByteArray> &mentions = {})
{
    ServiceFileInfo info;
    info.chatId = 12;
    info.senderMessageId = 77;
    info.destination = "dest";
    info.silent = silent;
    info.mentionList = mentions;
    return info;
}

QJsonObject okError()
{
    return {{QStringLiteral("category"), 0}, {QStringLiteral("code"), 0}, {QStringLiteral("string"), QString()}};
}

} // namespace

// Service posts, and what service and plain posts share: how an answer becomes one result and at
// most one report, against the message service over TLS.
class TstServicePosts : public MessageServicePeerFixture
{
    Q_OBJECT

    void post(bool plain, const ServiceFileInfo &info = postInfo())
    {
        if (plain)
            client_->sendNonSecretMessage(77, info, "xyz");
        else
            client_->sendServiceMessage(77, info, "xyz");
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(startService());
    }

    void init() { QVERIFY(startClient()); }
    void cleanup() { stopClient(); }

    void serviceRecordCarriesTheBodyTwice_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QList<QByteArray>>("mentions");
        QTest::newRow("silent, two mentions") << true << QList<QByteArray> {"a", "b"};
        QTest::newRow("not silent, no mentions") << false << QList<QByteArray>();
    }

    // The service stores what it read and answers with the ids it gave; the request's own
    // sender message id is never the one the caller passed.
    void serviceRecordCarriesTheBodyTwice()
    {
        QFETCH(bool, silent);
        QFETCH(QList<QByteArray>, mentions);
        QVERIFY(!service_.enableMessages({{QStringLiteral("first_id"), 900}}).isEmpty());
        client_->sendServiceMessage(77, postInfo(silent, mentions), "xyz");
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QCOMPARE(resultAt(0), sent(77, Result::Success, 900));

        const QJsonObject request = service_.takeRequest(kServicePath);
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(request.value(QStringLiteral("record_faults")).toArray(), QJsonArray());
        const QJsonObject record = request.value(QStringLiteral("record")).toObject();
        QCOMPARE(record.value(QStringLiteral("__data_version__")).toInt(), 2);
        QCOMPARE(record.value(QStringLiteral("chatId")).toString(), QStringLiteral("12"));
        QCOMPARE(record.value(QStringLiteral("senderMessageId")).toString(), QStringLiteral("0"));
        QCOMPARE(record.value(QStringLiteral("encrypted")), QJsonValue(false));
        QCOMPARE(record.value(QStringLiteral("message")).toString(), QStringLiteral("xyz"));
        QCOMPARE(record.value(QStringLiteral("serviceData")).toString(), QStringLiteral("xyz"));
        QCOMPARE(record.value(QStringLiteral("silent")), QJsonValue(silent));
        QVERIFY(record.value(QStringLiteral("fileList")).isNull());
        QJsonArray expectedMentions;
        for (const QByteArray &mention : mentions)
            expectedMentions.append(TestMessageService::text(mention));
        QCOMPARE(record.value(QStringLiteral("mentionList")).toArray(), expectedMentions);
        // An empty mention list is still a list on the wire, not an absent one.
        if (mentions.isEmpty())
            QVERIFY(TestMessageService::body(request).contains(R"("mentionList":{"count":0})"));

        const QJsonArray posts = service_.command({{QStringLiteral("op"), QStringLiteral("posts_state")}})
                                     .value(QStringLiteral("posts"))
                                     .toArray();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("service"));
        QCOMPARE(waitingHandlers(), 0);
    }

    void answerGivesOneResultAndAtMostOneReport_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<MessageServiceRequestResult>("result");
        QTest::addColumn<qlonglong>("serverId");
        // Empty: no report; else the beginning of the report's text.
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("reportNamesMessage");
        using R = MessageServiceRequestResult;
        const QJsonObject status500 {{QStringLiteral("status"), 500}};
        const QJsonObject undecodable {{QStringLiteral("body"), QStringLiteral("{oops")}};
        const QJsonObject reset {{QStringLiteral("drop"), QStringLiteral("abort")}};
        QJsonObject failing = okError();
        failing.insert(QStringLiteral("code"), 409);
        failing.insert(QStringLiteral("string"), QStringLiteral("refused"));
        const QJsonObject serviceErrorInside {
            {QStringLiteral("record"),
             TestMessageService::record(QStringLiteral("PostChatServiceMessageResponseData_v1"),
                                        {{QStringLiteral("result"), failing}, {QStringLiteral("messageId"), 901}})}};
        const QJsonObject plainErrorInside {
            {QStringLiteral("record"),
             TestMessageService::record(QStringLiteral("PostChatMessageResponseData_v2"),
                                        {{QStringLiteral("result"), failing}, {QStringLiteral("messageId"), 902}})}};
        for (const bool plain : {false, true}) {
            const char *variant = plain ? "plain" : "service";
            const QString operation
                = plain ? QStringLiteral("sendNonSecretMessage") : QStringLiteral("sendServiceMessage");
            QTest::addRow("%s: 500", variant) << plain << status500 << R::Failed << 0LL
                                              << operation + QStringLiteral(" error string: Error: 500") << !plain;
            for (const int status : {401, 403, 419})
                QTest::addRow("%s: %d", variant, status) << plain << QJsonObject {{QStringLiteral("status"), status}}
                                                         << R::AuthorizationRequired << 0LL << QString() << false;
            QTest::addRow("%s: connection reset", variant)
                << plain << reset << R::NetworkProblem << 0LL << QString() << false;
            QTest::addRow("%s: error inside a 200", variant)
                << plain << (plain ? plainErrorInside : serviceErrorInside) << R::Success << (plain ? 902LL : 901LL)
                << QString() << false;
        }
        // Only the plain post reports the body it could not read, and then names the message.
        QTest::newRow("service: 200 that does not decode")
            << false << undecodable << R::Failed << 0LL << QStringLiteral("sendServiceMessage error string: Error: ")
            << true;
        QTest::newRow("plain: 200 that does not decode")
            << true << undecodable << R::Failed << 0LL
            << QStringLiteral("sendNonSecretMessage serialize error data: ")
                + QString::fromLatin1(QByteArray("{oops").toBase64())
            << true;
    }

    void answerGivesOneResultAndAtMostOneReport()
    {
        QFETCH(bool, plain);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, report);
        rule.insert(QStringLiteral("path"), plain ? kServicePostsPlainPath : kServicePath);
        QVERIFY(service_.on(rule));
        post(plain);
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QFETCH(MessageServiceRequestResult, result);
        QFETCH(qlonglong, serverId);
        QCOMPARE(resultAt(0), sent(77, result, serverId));
        QCoreApplication::processEvents();
        const QList<QVariantList> reports = uploadReports();
        QCOMPARE(reports.size(), report.isEmpty() ? 0 : 1);
        if (!report.isEmpty()) {
            QVERIFY2(reports.at(0).at(0).toString().startsWith(report), qPrintable(reports.at(0).at(0).toString()));
            QFETCH(bool, reportNamesMessage);
            QCOMPARE(reports.at(0).at(1).toByteArray(), reportNamesMessage ? QByteArray("dest") : QByteArray());
            QCOMPARE(reports.at(0).at(2).toULongLong(), reportNamesMessage ? 77ULL : 0ULL);
            QCOMPARE(reports.at(0).at(3).toByteArray(), QByteArray());
            QCOMPARE(reports.at(0).at(4).toLongLong(), reportNamesMessage ? 12LL : 0LL);
        }
        QCOMPARE(waitingHandlers(), 0);
        // One answer, one result: nothing follows.
        QTest::qWait(20);
        QCOMPARE(results_->size(), 1);
    }

    void withoutReporterTheResultStays()
    {
        stopClient();
        QVERIFY(startClient(true, false));
        QVERIFY(service_.on({{QStringLiteral("path"), kServicePath}, {QStringLiteral("status"), 500}}));
        post(false);
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QCOMPARE(resultAt(0), sent(77, Result::Failed, 0));
    }

    void withoutHostTheResultComesDuringTheCall_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("service") << false;
        QTest::newRow("plain") << true;
    }

    void withoutHostTheResultComesDuringTheCall()
    {
        QFETCH(bool, plain);
        stopClient();
        QVERIFY(startClient(false));
        post(plain);
        QCOMPARE(results_->size(), 1);
        QCOMPARE(resultAt(0), sent(77, Result::Failed, 0));
        QCOMPARE(waitingHandlers(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(uploadReports().size(), 0);
    }
};

ZORBEL_TEST(TstServicePosts)
#include "tst_service_posts.moc"
