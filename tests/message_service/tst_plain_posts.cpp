/*
 * Sends non-secret messages through the client to a scriptable message service and checks both
 * ends: the results the client emits and the requests the service recorded. The service is started
 * once for the class, while each test gets a fresh client. A test arranges the service's answers
 * first and posts after that, because the answer depends on the rules in force when the request
 * arrives.
 */
#include "message_service_peer_fixture.h"
#include "test_registry.h"

using CoreApi::MessageServiceRequestResult;
using CoreApi::ApiV2::FileInfo;
using zorbel::test::TestMessageService;

namespace {

const QString kPlainPath = QStringLiteral("/chat_message_v2");

FileInfo plainInfo(qint64 editMessageId)
{
    FileInfo info;
    info.chatId = 12;
    // The reverse-order test passes 5 and 6 to the call while this field stays 77, and its results
    // carry 5 and 6. So a result is named by the call's argument, not by this field.
    info.senderMessageId = 77;
    info.editMessageId = editMessageId;
    info.mentionList = {"m1"};
    return info;
}

} // namespace

// Posts of chats that are not secret, against the message service over TLS.
class TstPlainPosts : public MessageServicePeerFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(startService());
    }

    void init() { QVERIFY(startClient()); }
    void cleanup() { stopClient(); }

    void plainRecordNamesOnlyARealEdit_data()
    {
        QTest::addColumn<qint64>("editMessageId");
        QTest::addColumn<QJsonValue>("written");
        QTest::newRow("no edit") << qint64(0) << QJsonValue(QJsonValue::Null);
        // Zero and negative ids both mean no edit and are written as null; 5 is written as the
        // string "5".
        QTest::newRow("negative") << qint64(-3) << QJsonValue(QJsonValue::Null);
        QTest::newRow("edit of 5") << qint64(5) << QJsonValue(QStringLiteral("5"));
    }

    void plainRecordNamesOnlyARealEdit()
    {
        QFETCH(qint64, editMessageId);
        QVERIFY(
            !service_.enableMessages({{QStringLiteral("first_id"), 900}, {QStringLiteral("clock_ms"), 1700000000123.0}})
                 .isEmpty());
        client_->sendNonSecretMessage(77, plainInfo(editMessageId), "plain body");
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        // The answer's creation time is not the client's to hand on.
        QCOMPARE(resultAt(0), sent(77, Result::Success, 900));

        const QJsonObject request = service_.takeRequest(kPlainPath);
        QCOMPARE(request.value(QStringLiteral("record_faults")).toArray(), QJsonArray());
        const QJsonObject record = request.value(QStringLiteral("record")).toObject();
        QCOMPARE(record.value(QStringLiteral("__data_version__")).toInt(), 3);
        QCOMPARE(record.value(QStringLiteral("chatId")).toString(), QStringLiteral("12"));
        QCOMPARE(record.value(QStringLiteral("senderMessageId")).toString(), QStringLiteral("77"));
        QCOMPARE(record.value(QStringLiteral("data")).toString(), QStringLiteral("plain body"));
        // isNull() is false for a missing key, so the record must hold fileList with an explicit
        // null.
        QVERIFY(record.value(QStringLiteral("fileList")).isNull());
        QTEST(record.value(QStringLiteral("editMessageId")), "written");
        QCOMPARE(record.value(QStringLiteral("mentionList")).toArray(), QJsonArray {QStringLiteral("m1")});
    }

    // Each handler takes its own answer: the first post's answer comes last.
    void answersInReverseOrderReachTheirOwnPosts()
    {
        const QString type = QStringLiteral("PostChatMessageResponseData_v2");
        // The newest rule takes the first request and answers it late; the second request falls
        // through to the older, prompt one.
        QVERIFY(answerWithRecord(kPlainPath, type, {{QStringLiteral("messageId"), 62}}));
        // This rule serves one request and holds its answer for 1000 ms, well inside the 5000 ms
        // wait below.
        QVERIFY(service_.on(
            {{QStringLiteral("prefix"), kPlainPath},
             {QStringLiteral("record"), TestMessageService::record(type, {{QStringLiteral("messageId"), 51}})},
             {QStringLiteral("delay_ms"), 1000},
             {QStringLiteral("times"), 1}}));
        client_->sendNonSecretMessage(5, plainInfo(0), "first");
        // Taking the first request before the second post goes out settles which post uses up the
        // delayed rule. Without it the two could arrive in either order and swap ids 51 and 62.
        QVERIFY(!service_.takeRequest(kPlainPath).isEmpty());
        client_->sendNonSecretMessage(6, plainInfo(0), "second");
        QVERIFY(!service_.takeRequest(kPlainPath).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 2, 5000);
        QCOMPARE(resultAt(0), sent(6, Result::Success, 62));
        QCOMPARE(resultAt(1), sent(5, Result::Success, 51));
        // Both handlers must be gone once their answers are in.
        QCOMPARE(waitingHandlers(), 0);
    }
};

ZORBEL_TEST(TstPlainPosts)
#include "tst_plain_posts.moc"
