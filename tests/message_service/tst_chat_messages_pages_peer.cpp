#include "message_service_peer_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using CoreApi::GetChatMessagesRequestData;
using CoreApi::GetMessagesResultData;
using ServiceFileInfo = CoreApi::ApiV2::FileInfo;
using CoreApi::ApiV2::MessageServiceClient;
using zorbel::test::TestMessageService;

namespace {

const QString kPagePrefix = QStringLiteral("/chat_messages_by_offset/");

GetChatMessagesRequestData pageRequest(qint64 opaque, qint64 chatId, qint64 fromMessageId, qint32 offset, qint32 count,
                                       qint32 firstMessageId = 0)
{
    GetChatMessagesRequestData request;
    request.opaque = opaque;
    request.chatId = chatId;
    request.fromMessageId = fromMessageId;
    request.offset = offset;
    request.count = count;
    request.firstMessageId = firstMessageId;
    return request;
}

// A page answer as the service writes it, its messages given by id.
QJsonObject pageRecord(const QList<int> &messageIds, int haveMore = 0)
{
    QJsonArray messages;
    for (int id : messageIds)
        messages.append(QJsonObject {{QStringLiteral("messageId"), id},
                                     {QStringLiteral("message"), QStringLiteral("M") + QString::number(id)}});
    return TestMessageService::record(
        QStringLiteral("GetChatMessagesByOffsetResponseData_v1"),
        {{QStringLiteral("serializedMessages"), messages}, {QStringLiteral("haveMore"), haveMore}});
}

QList<qint64> idsOf(const QVariant &messages)
{
    QList<qint64> ids;
    for (const auto &message : messages.value<QList<std::shared_ptr<GetMessagesResultData>>>())
        ids.append(message->messageId);
    return ids;
}

} // namespace

// A page of a chat's stored messages against the message service over TLS.
class TstChatMessagesPagesPeer : public MessageServicePeerFixture
{
    Q_OBJECT

    Result resultAt(int index) const { return results_->at(index).at(1).value<Result>(); }
    Messages messagesAt(int index) const { return results_->at(index).at(2).value<Messages>(); }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(startService());
    }

    void init() { QVERIFY(startClient(&MessageServiceClient::callbackGetChatMessagesResult)); }

    void cleanup() { stopClient(); }

    void pathCarriesTheRequest_data()
    {
        QTest::addColumn<GetChatMessagesRequestData>("request");
        QTest::addColumn<QString>("path");
        QTest::newRow("count before offset") << pageRequest(1, 12, 345, -10, 20) << QStringLiteral("12/345/20/-10/0");
        QTest::newRow("count -1 as unsigned")
            << pageRequest(2, 12, 345, 0, -1) << QStringLiteral("12/345/4294967295/0/0");
        QTest::newRow("negative horizon keeps its sign")
            << pageRequest(3, 9000000000LL, 0, 5, 1, -3) << QStringLiteral("9000000000/0/1/5/-3");
    }

    void pathCarriesTheRequest()
    {
        QFETCH(GetChatMessagesRequestData, request);
        QFETCH(QString, path);
        client_->getChatMessages(request);
        const QJsonObject sent = service_.takeRequest();
        QCOMPARE(sent.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(sent.value(QStringLiteral("path")).toString(), kPagePrefix + path);
        QCOMPARE(TestMessageService::body(sent), QByteArray());
        QTRY_COMPARE(results_->size(), 1);
        QCOMPARE(results_->at(0).at(0).toLongLong(), request.opaque);
        QCOMPARE(resultAt(0), Result::Success);
        QVERIFY(messagesAt(0).isEmpty());
    }

    void withoutHostFailsDuringTheCall()
    {
        stopClient();
        QVERIFY(startClient(&MessageServiceClient::callbackGetChatMessagesResult, false));
        const int children = client_->children().size();
        client_->getChatMessages(pageRequest(77, 12, 345, -10, 20));
        QCOMPARE(results_->size(), 1);
        QCOMPARE(results_->at(0).at(0).toLongLong(), 77LL);
        QCOMPARE(resultAt(0), Result::Failed);
        QVERIFY(messagesAt(0).isEmpty());
        // No handler stays behind, and nothing reached the service or the reporter.
        QCOMPARE(client_->children().size(), children);
        QVERIFY(service_.takeRequest(QString(), 200).isEmpty());
        QVERIFY(reportTexts().isEmpty());
    }

    // Two messages posted to the service and read back a page at a time.
    void pagesThroughPostedMessages()
    {
        QVERIFY(
            !service_.enableMessages({{QStringLiteral("first_id"), 100}, {QStringLiteral("clock_ms"), 1700000000000.0}})
                 .isEmpty());
        QSignalSpy sent(client_.get(), &MessageServiceClient::callbackSendMessageResult);
        ServiceFileInfo info;
        info.chatId = 31;
        ServiceFileInfo file;
        file.fileId = "f-1";
        file.downloadUrl = "https://files.test/big";
        file.fileSize = 5000000000LL;
        client_->sendMessage(1, info, {}, "FIRST", {});
        QTRY_COMPARE(sent.size(), 1);
        client_->sendMessage(2, info, {file}, "SECOND", {});
        QTRY_COMPARE(sent.size(), 2);

        client_->getChatMessages(pageRequest(10, 31, 0, 0, 20));
        QTRY_COMPARE(results_->size(), 1);
        QCOMPARE(resultAt(0), Result::Success);
        const Messages page = messagesAt(0);
        QCOMPARE(page.size(), 2);
        QCOMPARE(page.at(0)->chatId, 31LL);
        QCOMPARE(page.at(0)->messageId, 100LL);
        QCOMPARE(page.at(0)->senderMessageId, 1LL);
        QCOMPARE(page.at(0)->message, QByteArray("FIRST"));
        QVERIFY(page.at(0)->encrypted);
        QCOMPARE(page.at(0)->created.toMSecsSinceEpoch(), 1700000000000LL);
        QVERIFY(page.at(0)->files.isEmpty());
        QCOMPARE(page.at(1)->messageId, 101LL);
        QCOMPARE(page.at(1)->fileUrl, QByteArray("https://files.test/big"));
        QCOMPARE(page.at(1)->fileSize, 5000000000LL);
        QCOMPARE(page.at(1)->files.size(), 1);

        // One message at a time, from the later one forwards and back.
        client_->getChatMessages(pageRequest(11, 31, 101, 0, 1));
        client_->getChatMessages(pageRequest(12, 31, 101, -1, 1));
        QTRY_COMPARE(results_->size(), 3);
        QHash<qint64, QList<qint64>> pages;
        for (int i = 1; i < 3; ++i)
            pages.insert(results_->at(i).at(0).toLongLong(), idsOf(results_->at(i).at(2)));
        QCOMPARE(pages.value(11), QList<qint64> {101});
        QCOMPARE(pages.value(12), QList<qint64> {100});
    }

    void pagesAnsweredInReverseAreEachReportedOnce()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/chat_messages_by_offset/1/0/5/0/0")},
                             {QStringLiteral("record"), pageRecord({10})},
                             {QStringLiteral("delay_ms"), 700}}));
        QVERIFY(service_.on({{QStringLiteral("path"), QStringLiteral("/chat_messages_by_offset/2/0/5/0/0")},
                             {QStringLiteral("record"), pageRecord({20, 21})}}));
        client_->getChatMessages(pageRequest(101, 1, 0, 0, 5));
        client_->getChatMessages(pageRequest(202, 2, 0, 0, 5));
        QTRY_COMPARE(results_->size(), 2);
        QCOMPARE(results_->at(0).at(0).toLongLong(), 202LL);
        QCOMPARE(idsOf(results_->at(0).at(2)), (QList<qint64> {20, 21}));
        QCOMPARE(results_->at(1).at(0).toLongLong(), 101LL);
        QCOMPARE(idsOf(results_->at(1).at(2)), QList<qint64> {10});
        QCOMPARE(messagesAt(1).at(0)->chatId, 1LL);
        QTest::qWait(50);
        QCOMPARE(results_->size(), 2);
    }

    void answers_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<Result>("result");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("reportStart");
        QTest::addColumn<QString>("reportEnd");
        QTest::newRow("unauthorized") << QJsonObject {{QStringLiteral("status"), 401}} << Result::AuthorizationRequired
                                      << 0 << QString() << QString();
        QTest::newRow("server failure") << QJsonObject {{QStringLiteral("status"), 500}} << Result::Failed << 0
                                        << QStringLiteral("getChatMessages error string: ")
                                        << QStringLiteral("chat id: 12");
        QTest::newRow("undecodable body")
            << QJsonObject {{QStringLiteral("body"), QStringLiteral("{\"__data_version__\":1,\"result\"")}}
            << Result::Failed << 0
            << QStringLiteral("getChatMessages serialize error data: ")
                + QString::fromLatin1(QByteArray("{\"__data_version__\":1,\"result\"").toBase64())
            << QString();
        QTest::newRow("connection reset: retried, not reported")
            << QJsonObject {{QStringLiteral("drop"), QStringLiteral("abort")}} << Result::NetworkProblem << 0
            << QString() << QString();
        QTest::newRow("more pages to come changes nothing")
            << QJsonObject {{QStringLiteral("record"), pageRecord({5}, 1)}} << Result::Success << 1 << QString()
            << QString();
    }

    void answers()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(Result, result);
        QFETCH(int, messages);
        QFETCH(QString, reportStart);
        QFETCH(QString, reportEnd);
        QVERIFY(answerPrefix(kPagePrefix, rule));
        client_->getChatMessages(pageRequest(5, 12, 345, -10, 20));
        QTRY_COMPARE(results_->size(), 1);
        QCOMPARE(resultAt(0), result);
        QCOMPARE(messagesAt(0).size(), messages);
        QCoreApplication::processEvents();
        const QStringList reports = reportTexts();
        if (reportStart.isEmpty()) {
            QCOMPARE(reports, QStringList());
            return;
        }
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.at(0).startsWith(reportStart), qPrintable(reports.at(0)));
        QVERIFY2(reports.at(0).endsWith(reportEnd), qPrintable(reports.at(0)));
        QVERIFY(reportsCarryNoMessage());
    }

    // Outcomes the service cannot produce over the wire, handed to the client as its transport
    // would: each one still delivers the messages it came with, and only its own answer counts.
    void outcomesOfTheTransport_data()
    {
        QTest::addColumn<Messenger::Error>("error");
        QTest::addColumn<Result>("result");
        QTest::addColumn<bool>("reported");
        QTest::newRow("request time-out")
            << Messenger::Error(Messenger::smapi::client::SMAPIClientError::RequestTimeout) << Result::NetworkProblem
            << false;
        QTest::newRow("service time-out") << Messenger::CommonError::Timeout << Result::NetworkProblem << false;
        QTest::newRow("network category")
            << Messenger::Error(Messenger::Error::Network, 503, "down") << Result::NetworkProblem << false;
        QTest::newRow("forbidden") << Messenger::HttpError::Forbidden << Result::AuthorizationRequired << false;
        QTest::newRow("authentication time-out")
            << Messenger::HttpError::AuthenticationTimeout << Result::AuthorizationRequired << false;
        QTest::newRow("failure with messages") << Messenger::HttpError::ServiceUnavailable << Result::Failed << true;
    }

    void outcomesOfTheTransport()
    {
        QFETCH(Messenger::Error, error);
        QFETCH(Result, result);
        QFETCH(bool, reported);
        QVERIFY(answerPrefix(kPagePrefix, {{QStringLiteral("silence"), true}}));
        client_->getChatMessages(pageRequest(9, 44, 0, 0, 2));
        QVERIFY(!service_.takeRequest(QString()).isEmpty());

        Messenger::GetChatMessagesByOffsetResponseData response;
        response.serializedMessages.emplace();
        for (qint64 id : {70, 71}) {
            Messenger::SerializedChatMessageData_v2 message;
            message.messageId = id;
            response.serializedMessages->append(message);
        }
        // The only request of a fresh client has the first id.
        emit transport()->getChatMessagesByOffsetResponse(2, error, response);
        QCOMPARE(results_->size(), 0);
        emit transport()->getChatMessagesByOffsetResponse(1, error, response);
        QCOMPARE(results_->size(), 1);
        QCOMPARE(results_->at(0).at(0).toLongLong(), 9LL);
        QCOMPARE(resultAt(0), result);
        QCOMPARE(idsOf(results_->at(0).at(2)), (QList<qint64> {70, 71}));
        QCOMPARE(messagesAt(0).at(1)->chatId, 44LL);
        QCoreApplication::processEvents();
        const QStringList reports = reportTexts();
        QCOMPARE(reports.size(), reported ? 1 : 0);
        if (reported)
            QVERIFY2(reports.at(0).endsWith(QStringLiteral("chat id: 44")), qPrintable(reports.at(0)));
        // Consumed once: the same answer again finds nothing pending.
        emit transport()->getChatMessagesByOffsetResponse(1, error, response);
        QCOMPARE(results_->size(), 1);
    }
};

ZORBEL_TEST(TstChatMessagesPagesPeer)
#include "tst_chat_messages_pages_peer.moc"
