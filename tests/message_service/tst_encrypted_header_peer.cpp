/*
 * Checks how MessageServiceClient fetches a message header: the request it sends, the result it
 * signals, and what it logs and reports. Each test calls downloadHeader() and reads
 * callbackHeaderDownloadResult, whose arguments are the message id, the result and the header
 * bytes. Some tests talk to the test message service, where a rule can replace the stored answer;
 * others point the client at an HTTP stub that answers only when told to. The tests share one
 * fixture, so init() resets it before each row, and a test that needs another endpoint resets it
 * again before it uses the client.
 */
#include "core/network/http/message_service_types.h"
#include "file_transfer_fixture.h"
#include "log_capture.h"
#include "message_service_client_http_stub.h"
#include "serialization/smapi/smapi_client_base.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtTest>

using CoreApi::GetHeaderRequestData;
using CoreApi::MessageServiceRequestResult;
using ServiceFileInfo = CoreApi::ApiV2::FileInfo;
using CoreApi::ApiV2::MessageServiceClient;
using zorbel::test::TestMessageService;

namespace {

GetHeaderRequestData headerRequest(qint64 chatId, const QByteArray &hash, quint64 serverMessageId)
{
    GetHeaderRequestData data;
    data.chatId = chatId;
    data.hash = hash;
    data.serverMessageId = serverMessageId;
    return data;
}

// The header goes into the JSON text as it is, without escaping, so callers pass plain letters
// only. The text around it is 86 bytes long: a header of 5 bytes gives an answer of 91.
// bigAnswers() relies on this when it subtracts the size of headerAnswer("").
QByteArray headerAnswer(const QByteArray &header)
{
    return "{\"__data_version__\":1,\"result\":{\"category\":0,\"code\":0,\"string\":\"\"},\"encryptHeader\":\""
        + header + "\"}";
}

} // namespace

// Fetching a message's public header from the message service by its chat and hash.
class TstEncryptedHeaderPeer : public QObject
{
    Q_OBJECT

    FileTransferFixture fixture_;

    // Returns the arguments of the first result signal, or an empty list if none came within 5
    // seconds. Callers read the list with value(n), which gives a default value for a missing
    // entry where at(n) would assert.
    QList<QVariant> download(const GetHeaderRequestData &data)
    {
        // The spy has to exist before the call, or a signal sent from inside downloadHeader()
        // would be lost.
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackHeaderDownloadResult);
        fixture_.client->downloadHeader(data);
        // wait() counts only signals that arrive while it runs, so a false return with a filled
        // spy still means that there is a result.
        if (!results.wait(5000) && results.isEmpty())
            return {};
        return results.at(0);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY2(fixture_.start(), qPrintable(fixture_.service.errorText()));
    }

    // Qt runs this before each data row, not once per test function, so rules and reports of one
    // row must not be expected in the next.
    void init() { QVERIFY(fixture_.reset()); }

    // Qt calls this after a failed check too, so a test may return early without tidying up.
    void cleanup() { fixture_.finish(); }

    void headerOfAPostedMessage()
    {
        QVERIFY(!fixture_.service.enableMessages({{QStringLiteral("first_id"), 900}}).isEmpty());
        // The explicit length is needed because the text holds a zero byte; the constructor
        // without a length would stop there. The control bytes show that a header need not be
        // printable to come back unchanged.
        const QByteArray header("public header \x01\x02\x00 bytes", 22);
        ServiceFileInfo info;
        info.chatId = 77;
        // The SHA-256 of the header is the key under which the header is asked for below, so it
        // must be taken from the very bytes that are sent.
        info.headerHash = QCryptographicHash::hash(header, QCryptographicHash::Sha256);
        QSignalSpy sent(fixture_.client.get(), &MessageServiceClient::callbackSendMessageResult);
        fixture_.client->sendMessage(21, info, {}, "body", header);
        // The download must wait for the end of the send, since the header can be fetched only
        // once the service has it.
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 5000);
        QCOMPARE(sent.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);

        const QList<QVariant> result = download(headerRequest(77, info.headerHash, 900));
        QCOMPARE(result.value(0).toULongLong(), 900ULL);
        QCOMPARE(result.value(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);
        QCOMPARE(result.value(2).toByteArray(), header);
        // Kept for its chat only.
        QCOMPARE(download(headerRequest(78, info.headerHash, 901)).value(1).value<MessageServiceRequestResult>(),
                 MessageServiceRequestResult::Failed);
    }

    // A row with an empty rule gets the stored header back. In the other rows the rule answers
    // instead, although headerAnswers() stores a header for them as well.
    void headerAnswers_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<QJsonObject>("rule"); // a rule of the service, or empty: the scripted header
        QTest::addColumn<QString>("path");
        QTest::addColumn<MessageServiceRequestResult>("result");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("report"); // the beginning of the one report, or empty for none

        // Ties an answer to one request path. The answer is taken by value, so the insertion
        // changes a copy.
        const auto rule = [](const QString &path, QJsonObject answer) {
            answer.insert(QStringLiteral("path"), path);
            return answer;
        };
        const QString path42 = QStringLiteral("/encrypted_header/42/0aff");
        // The path is the chat in decimal and the hash in lower-case hex: the bytes 0a and ff
        // become "0aff".
        QTest::newRow("chat 42, 0a ff") << qint64(42) << QByteArray("\x0a\xff") << QJsonObject() << path42
                                        << MessageServiceRequestResult::Success << QByteArray("kept header")
                                        << QString();
        // The sign of the chat id stays in the path. The hash begins with a zero byte, so it needs
        // its explicit length, and its leading zeros must survive as "0010".
        QTest::newRow("negative chat") << qint64(-5) << QByteArray("\x00\x10", 2) << QJsonObject()
                                       << "/encrypted_header/-5/0010" << MessageServiceRequestResult::Success
                                       << QByteArray("kept header") << QString();
        // A header field that is there but empty is a success with no bytes. The row "2xx without
        // a header" is the counterpart: there the field is null and the same status counts as a
        // failure.
        QTest::newRow("present but empty")
            << qint64(42) << QByteArray("\x0a\xff")
            << rule(path42, {{QStringLiteral("body"), QString::fromLatin1(headerAnswer(""))}}) << path42
            << MessageServiceRequestResult::Success << QByteArray() << QString();
        // A refusal has a result of its own and leaves no report, unlike the other failures in
        // this table.
        QTest::newRow("403")
            << qint64(42) << QByteArray("\x0a\xff")
            << rule(path42, {{QStringLiteral("status"), 403}, {QStringLiteral("content_type"), QJsonValue::Null}})
            << path42 << MessageServiceRequestResult::AuthorizationRequired << QByteArray() << QString();
        QTest::newRow("2xx without a header")
            << qint64(42) << QByteArray("\x0a\xff")
            << rule(path42,
                    {{QStringLiteral("record"),
                      TestMessageService::record(QStringLiteral("GetEncryptHeaderResponseData_v1"),
                                                 {{QStringLiteral("encryptHeader"), QJsonValue::Null}})}})
            << path42 << MessageServiceRequestResult::Failed << QByteArray() << "downloadHeader error string: ";
        // The report carries the start of the answer in Base64: the three bytes "[1," become
        // "WzEs".
        QTest::newRow("not a record") << qint64(42) << QByteArray("\x0a\xff")
                                      << rule(path42, {{QStringLiteral("body"), QStringLiteral("[1,")}}) << path42
                                      << MessageServiceRequestResult::Failed << QByteArray()
                                      << "downloadHeader serialize error data: WzEs";
        // headerAnswers() stores the header under chat 42 for this row, so the request for chat 43
        // finds nothing although the hash matches.
        QTest::newRow("none kept") << qint64(43) << QByteArray("\x0a\xff") << QJsonObject()
                                   << "/encrypted_header/43/0aff" << MessageServiceRequestResult::Failed << QByteArray()
                                   << "downloadHeader error string: ";
    }

    void headerAnswers()
    {
        QFETCH(qint64, chatId);
        QFETCH(QByteArray, hash);
        QFETCH(QJsonObject, rule);
        // The host is given the hash as hex text, the same form in which the client puts it into
        // the path.
        QVERIFY(!fixture_
                     .fileHost(QStringLiteral("header"),
                               {{QStringLiteral("chat"), chatId == 43 ? 42 : chatId},
                                {QStringLiteral("hash"), QString::fromLatin1(hash.toHex())},
                                {QStringLiteral("data"), QStringLiteral("kept header")}})
                     .isEmpty());
        if (!rule.isEmpty())
            QVERIFY(fixture_.service.on(rule));
        const QList<QVariant> result = download(headerRequest(chatId, hash, 555));
        // The id given in the request comes back whatever the outcome. This check also catches a
        // timeout, because an empty list would give 0 here and not 555.
        QCOMPARE(result.value(0).toULongLong(), 555ULL);
        QTEST(result.value(1).value<MessageServiceRequestResult>(), "result");
        QTEST(result.value(2).toByteArray(), "header");
        QFETCH(QString, path);
        const QJsonObject request = fixture_.service.takeRequest();
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(request.value(QStringLiteral("path")).toString(), path);
        QFETCH(QString, report);
        const QStringList reports = fixture_.reportTexts();
        // Only the beginning of a report is compared below, so the count is what rules out a
        // second, unexpected one.
        QCOMPARE(reports.size(), report.isEmpty() ? 0 : 1);
        if (!report.isEmpty())
            QVERIFY2(reports.at(0).startsWith(report), qPrintable(reports.at(0)));
    }

    void untrustedServiceIsANetworkProblem()
    {
        // Replaces the setup made by init() with a listener the client does not accept. For a
        // header this is a network problem without a report, whereas the file download test
        // expects Failed and a report for a foreign root.
        QVERIFY(fixture_.reset(true, TestMessageService::Listener::Foreign));
        const QList<QVariant> result = download(headerRequest(42, "\x0a\xff", 556));
        QCOMPARE(result.value(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::NetworkProblem);
        QVERIFY(fixture_.reportTexts().isEmpty());
    }

    void withoutEndpointFailsAtOnce()
    {
        QVERIFY(fixture_.reset(false));
        // Compared again at the end to show that the call left no handler object behind on the
        // client.
        const int children = fixture_.client->children().size();
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackHeaderDownloadResult);
        fixture_.client->downloadHeader(headerRequest(42, "\x0a\xff", 557));
        // No event loop has run since the call, so the signal must come from inside
        // downloadHeader() itself. The download() helper is no use here: its wait() would miss
        // that signal and run for the full 5 seconds.
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).toULongLong(), 557ULL);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Failed);
        QCOMPARE(results.at(0).at(2).toByteArray(), QByteArray());
        QCOMPARE(fixture_.client->children().size(), children);
    }

    void bigAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<MessageServiceRequestResult>("result");
        QTest::addColumn<QString>("logged"); // a piece of the one line that tells what came
        // The sizes follow the client's own constant, so the rows stay on their side of the limit
        // if it changes.
        const int limit = int(Messenger::smapi::client::SMAPIClientBase::kMaxAnswerBytes);
        QTest::newRow("under the limit") << 200 << headerAnswer(QByteArray(limit / 2, 'h'))
                                         << MessageServiceRequestResult::Success << QString();
        // The header alone fills the limit, and the 86 bytes of JSON around it push the answer
        // over.
        QTest::newRow("past the limit") << 200 << headerAnswer(QByteArray(limit, 'h'))
                                        << MessageServiceRequestResult::Failed
                                        << QStringLiteral(": Answer refused, longer than %1 bytes").arg(limit);
        // The size in the expected line is 1024 * 1024 = 1048576. The line shows the full size but
        // only the head of the body.
        QTest::newRow("undecodable") << 200 << QByteArray(1024 * 1024, 'z') << MessageServiceRequestResult::Failed
                                     << QStringLiteral(". Status: 200. Response size: 1048576. Head: \"zzz");
        QTest::newRow("failed with a big body")
            << 500 << QByteArray(1024 * 1024, 'e') << MessageServiceRequestResult::Failed
            << QStringLiteral(", status 500, size 1048576, head \"eee");
    }

    // However much the service sends, a line of the log or a report stays short.
    void bigAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        MessageServiceClientHttpStub stub;
        // Points the client at the stub, which has to happen before the spy is made and the
        // request is sent.
        QVERIFY(fixture_.resetTo(stub.url()));
        // Capturing starts before the request so that lines written on sending are checked for
        // length too.
        LogCapture log(QStringLiteral("default.debug=true\nc.smapi.nt.debug=true"));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackHeaderDownloadResult);
        fixture_.client->downloadHeader(headerRequest(1, "\x01", 603));
        // answer(0, ...) refers to the first recorded request, so that request must have arrived.
        QTRY_COMPARE_WITH_TIMEOUT(stub.requests().size(), 1, 5000);
        stub.answer(0, status, "application/json+stream", body);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
        QTEST(results.at(0).at(1).value<MessageServiceRequestResult>(), "result");
        // Taking the length of an answer with an empty header from the body leaves the header's
        // own length, for instance limit / 2 in the first row.
        if (results.at(0).at(1).value<MessageServiceRequestResult>() == MessageServiceRequestResult::Success)
            QCOMPARE(results.at(0).at(2).toByteArray().size(), body.size() - headerAnswer("").size());
        // Both the log and the reports are held to this bound. The failure text is cut to 200
        // characters so that an overlong line does not flood the test output.
        for (const QString &line : log.lines + fixture_.reportTexts())
            QVERIFY2(line.size() < 1024, qPrintable(line.left(200)));
        QFETCH(QString, logged);
        if (!logged.isEmpty())
            QCOMPARE(log.lines.filter(logged).size(), 1);
    }

    // Two requests are open at once and the later one is answered first, so a client that matched
    // answers by order of arrival would swap the ids and headers.
    void answersInReverseOrderFindTheirMessages()
    {
        MessageServiceClientHttpStub stub;
        QVERIFY(fixture_.resetTo(stub.url()));
        MessageServiceClient &client = *fixture_.client;
        const int children = client.children().size();
        QSignalSpy results(&client, &MessageServiceClient::callbackHeaderDownloadResult);
        client.downloadHeader(headerRequest(1, "\x01", 601));
        client.downloadHeader(headerRequest(2, "\x02", 602));
        QTRY_COMPARE_WITH_TIMEOUT(stub.requests().size(), 2, 5000);
        // The two may arrive in either order, each on its own connection.
        const int second = stub.requests().at(0).path == "/encrypted_header/2/02" ? 0 : 1;
        QCOMPARE(stub.requests().at(second).path, QByteArray("/encrypted_header/2/02"));
        QCOMPARE(stub.requests().at(1 - second).path, QByteArray("/encrypted_header/1/01"));
        // The first answer is held back until the second has produced its signal; otherwise the
        // order of the two results would be left to chance.
        stub.answer(second, 200, "application/json+stream", headerAnswer("second"));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        stub.answer(1 - second, 200, "application/json+stream", headerAnswer("first"));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 5000);
        QCOMPARE(results.at(0).at(0).toULongLong(), 602ULL);
        QCOMPARE(results.at(0).at(2).toByteArray(), QByteArray("second"));
        QCOMPARE(results.at(1).at(0).toULongLong(), 601ULL);
        QCOMPARE(results.at(1).at(2).toByteArray(), QByteArray("first"));
        // Gives a repeated signal the chance to show up before the count is checked once more.
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 2);
        // Every handler is gone with its answer.
        QCOMPARE(client.children().size(), children);
    }
};

ZORBEL_TEST(TstEncryptedHeaderPeer)
#include "tst_encrypted_header_peer.moc"
