/*
 * Runs the client's encrypted send against an HTTP stub inside the test process, which records
 * requests and answers them when a test says so. Tests send, wait until the stub has the request,
 * answer it by index and then read the emitted result from a signal spy. They check the exact
 * bytes posted, how each kind of answer maps to a result, which failures are reported, and how
 * long mismatch certificates are kept. The stub's manual answers let a test choose the order of
 * replies or stop the client while one is pending.
 */
#include "core/network/http/messageserviceclient.h"
#include "fake_errors_reports_api.h"
#include "message_service_client_http_stub.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CoreApi::ApiEndpointInfo;
using CoreApi::MessageServiceRequestResult;
using CoreApi::ApiV2::FileInfo;
using CoreApi::ApiV2::MessageServiceClient;

namespace {

constexpr char kMime[] = "application/json+stream";

// An answer as the service writes it; absent members are null.
QByteArray answerBody(const QByteArray &messageId, const QByteArray &certificates, const QByteArray &created)
{
    // The arguments are pasted in as raw JSON, so a caller passes null, a number or an object
    // already in JSON form. The senderMessageId is always 5, even when the answer goes to another
    // message.
    return R"({"__data_version__":1,"result":{"category":0,"code":0,"string":""},"senderMessageId":5,"messageId":)"
        + messageId + R"(,"certificates":)" + certificates + R"(,"created":)" + created + "}";
}

FileInfo messageInfo()
{
    FileInfo info;
    info.chatId = 7;
    info.senderMessageId = 5;
    // Travels as a decimal number: 0x1234 appears as 4660 in the expected bodies.
    info.certificateListHash = 0x1234;
    info.headerHash = "HH";
    info.destination = "dest";
    return info;
}

// An emission holds the sender's message id at 0, the result at 1, the server's id at 2 and the
// creation time at 3.
MessageServiceRequestResult resultOf(const QList<QVariant> &emission)
{
    return emission.at(1).value<MessageServiceRequestResult>();
}

} // namespace

class TstSendMessage : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeErrorsReportsApi> reports_;
    std::unique_ptr<MessageServiceClient> client_;
    std::unique_ptr<MessageServiceClientHttpStub> stub_;
    std::unique_ptr<QSignalSpy> results_;

    // The defaults stand for a message without files and without a header, the case in which
    // fileList and encryptHeader are written as null.
    void send(qint64 senderMessageId, const FileInfo &info = messageInfo(), const QList<FileInfo> &files = {},
              const QByteArray &header = QByteArray())
    {
        client_->sendMessage(senderMessageId, info, files, "BODY", header);
    }

private slots:
    void init()
    {
        reports_ = std::make_shared<FakeErrorsReportsApi>();
        client_ = std::make_unique<MessageServiceClient>(nullptr, reports_, QStringLiteral("client"));
        QVERIFY(client_->initialize());
        stub_ = std::make_unique<MessageServiceClientHttpStub>();
        client_->setApiEndpointInfo(ApiEndpointInfo(stub_->url()));
        // Without this call the requests would carry the placeholder token, which the last test
        // checks on a client of its own.
        client_->setSmapiAccessToken("token-1");
        results_ = std::make_unique<QSignalSpy>(client_.get(), &MessageServiceClient::callbackSendMessageResult);
    }

    void cleanup()
    {
        results_.reset();
        // A test may already have destroyed the client, as the mid-flight one does, so the pointer
        // can be null here.
        if (client_)
            client_->deinitialize();
        client_.reset();
        stub_.reset();
        reports_.reset();
    }

    void postsTheRecordWithTheServicesHeaders()
    {
        FileInfo info = messageInfo();
        info.editMessageId = 42;
        info.mentionList = {"u1"};
        // Has an id but no download url, so it must be left out of the posted list. The uploaded
        // file after it then takes key "0" and the count is 1: numbering follows the files
        // written, not their place in the argument.
        FileInfo skipped;
        skipped.fileId = "f0";
        FileInfo uploaded;
        uploaded.fileId = "f1";
        uploaded.downloadUrl = "https://files/1";
        uploaded.fileSize = 9;
        send(5, info, {skipped, uploaded}, "PUB");
        QTRY_COMPARE(stub_->requests().size(), 1);
        const auto &request = stub_->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/encrypted_chat_message_v2"));
        QCOMPARE(request.header("Content-Type"), QByteArray(kMime));
        QCOMPARE(request.header("Accept"), QByteArray(kMime));
        QCOMPARE(request.header("x-smapi-version"), QByteArray("1"));
        QCOMPARE(request.header("x-smapi-token"), QByteArray("token-1"));
        QCOMPARE(request.header("Content-Length").toInt(), request.body.size());
        // The body is compared as bytes, so member order counts too. Lists are objects with a
        // count and numbered keys, and the header object joins the hash from the info with the
        // data from the header argument.
        QCOMPARE(request.body,
                 QByteArray(R"({"__data_version__":3,"chatId":7,"senderMessageId":5,"encryptedData":"BODY",)"
                            R"("certificateListHash":4660,"encryptHeader":{"__data_version__":1,"hash":"HH",)"
                            R"("data":"PUB"},"fileList":{"count":1,"0":{"__data_version__":1,"fileId":"f1",)"
                            R"("url":"https://files/1","size":9,"metaData":{"count":0}}},"editMessageId":42,)"
                            R"("mentionList":{"count":1,"0":"u1"}})"));
    }

    void absentPartsTravelAsNull_data()
    {
        QTest::addColumn<qint64>("editMessageId");
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray head = R"({"__data_version__":3,"chatId":7,"senderMessageId":5,"encryptedData":"BODY",)"
                                R"("certificateListHash":4660,"encryptHeader":null,"fileList":)";
        QTest::newRow("no files, no edit")
            << qint64(0) << false << head + R"(null,"editMessageId":null,"mentionList":{"count":0}})";
        // Two files without a url give a list with count 0, while an empty argument gives null.
        // The service can thus tell "files, but none uploaded" from "no files". An empty mention
        // list is a count of 0 in both rows.
        QTest::newRow("no file uploaded, negative edit")
            << qint64(-3) << true << head + R"({"count":0},"editMessageId":null,"mentionList":{"count":0}})";
    }

    void absentPartsTravelAsNull()
    {
        QFETCH(qint64, editMessageId);
        QFETCH(bool, withFiles);
        FileInfo info = messageInfo();
        info.editMessageId = editMessageId;
        send(5, info, withFiles ? QList<FileInfo> {FileInfo(), FileInfo()} : QList<FileInfo> {});
        QTRY_COMPARE(stub_->requests().size(), 1);
        QTEST(stub_->requests().at(0).body, "expected");
    }

    void answersGiveOneResult_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<MessageServiceRequestResult>("result");
        QTest::addColumn<qlonglong>("serverId");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<int>("reportCount");
        using R = MessageServiceRequestResult;
        QTest::newRow("200 with id and time")
            << 200 << answerBody("77", "null", "1700000000000") << R::Success << 77LL << true << 0;
        // Success does not need an id or a time: a null id becomes 0 and a null time an invalid
        // QDateTime.
        QTest::newRow("200 bare") << 200 << answerBody("null", "null", "null") << R::Success << 0LL << false << 0;
        // A certificate list that is present but empty is no mismatch; the message still counts as
        // sent.
        QTest::newRow("200, empty certificate list")
            << 200 << answerBody("78", R"({"count":0})", "null") << R::Success << 78LL << false << 0;
        // A 200 whose body cannot be decoded is a failure, and it is reported like a bad status.
        QTest::newRow("200, body does not decode") << 200 << QByteArray("{oops") << R::Failed << 0LL << false << 1;
        QTest::newRow("409") << 409 << QByteArray() << R::Failed << 0LL << false << 1;
        // A refused token has its own result and makes no error report, unlike the other failing
        // statuses here.
        QTest::newRow("401") << 401 << QByteArray() << R::AuthorizationRequired << 0LL << false << 0;
        // A redirect has no answer body to read: not a success with server id 0.
        QTest::newRow("302") << 302 << QByteArray() << R::Failed << 0LL << false << 1;
    }

    void answersGiveOneResult()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        send(5);
        QTRY_COMPARE(stub_->requests().size(), 1);
        stub_->answer(0, status, kMime, body);
        QTRY_COMPARE(results_->size(), 1);
        const QList<QVariant> emission = results_->at(0);
        QCOMPARE(emission.at(0).toLongLong(), 5LL);
        QTEST(resultOf(emission), "result");
        QTEST(emission.at(2).toLongLong(), "serverId");
        QTEST(emission.at(3).toDateTime().isValid(), "timed");
        if (emission.at(3).toDateTime().isValid())
            QCOMPARE(emission.at(3).toDateTime().toMSecsSinceEpoch(), 1700000000000LL);
        QFETCH(int, reportCount);
        // The report may come after the result, so its count is waited for rather than read at
        // once.
        QTRY_COMPARE(reports_->callsNamed(QStringLiteral("reportUploadError")).size(), reportCount);
        if (reportCount) {
            const QVariantList report = reports_->callsNamed(QStringLiteral("reportUploadError")).at(0);
            QVERIFY(report.at(0).toString().startsWith(QStringLiteral("sendMessage error string: Error: ")));
            // The report carries the destination from the info, the sender's message id and, in
            // its last checked place, the chat id.
            QCOMPARE(report.at(1).toByteArray(), QByteArray("dest"));
            QCOMPARE(report.at(2).toULongLong(), 5ULL);
            QCOMPARE(report.at(4).toLongLong(), 7LL);
        }
        // Two direct children must remain after the result; a request handler left behind would
        // make it three.
        QVERIFY(client_->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).size() == 2);
    }

    void mismatchKeepsTheLatestCertificatesForOneTake()
    {
        // Both posts use id 5 on purpose, so their certificates compete for the same entry.
        send(5);
        send(5);
        QTRY_COMPARE(stub_->requests().size(), 2);
        stub_->answer(0, 200, kMime, answerBody("null", R"({"count":2,"0":"CERT-A","1":"CERT-B"})", "null"));
        // Waiting for the first result before giving the second answer makes CERT-C the later list
        // for certain. It must replace CERT-A and CERT-B, not join them.
        QTRY_COMPARE(results_->size(), 1);
        stub_->answer(1, 200, kMime, answerBody("null", R"({"count":1,"0":"CERT-C"})", "null"));
        QTRY_COMPARE(results_->size(), 2);
        QCOMPARE(resultOf(results_->at(0)), MessageServiceRequestResult::CertsMismatch);
        QCOMPARE(resultOf(results_->at(1)), MessageServiceRequestResult::CertsMismatch);
        QList<QByteArray> certificates {"left alone"};
        // An id with nothing kept returns false and leaves the caller's list as it was.
        QVERIFY(!client_->takeNewCertsBySenderMessageId(6, certificates));
        QCOMPARE(certificates, QList<QByteArray> {"left alone"});
        QVERIFY(client_->takeNewCertsBySenderMessageId(5, certificates));
        QCOMPARE(certificates, QList<QByteArray> {"CERT-C"});
        // The take above removed the entry, so a second take of the same id finds nothing.
        QVERIFY(!client_->takeNewCertsBySenderMessageId(5, certificates));
        QCOMPARE(reports_->callsNamed(QStringLiteral("reportUploadError")).size(), 0);
    }

    void unreachableServiceIsANetworkProblemWithoutReport()
    {
        stub_.reset();
        // Nothing is expected to listen on port 1 of the local host, so the connection fails
        // before there is any HTTP status.
        client_->setApiEndpointInfo(ApiEndpointInfo(QStringLiteral("http://127.0.0.1:1")));
        send(5);
        QTRY_COMPARE(results_->size(), 1);
        QCOMPARE(resultOf(results_->at(0)), MessageServiceRequestResult::NetworkProblem);
        // Keeps the event loop running for a moment, so that a report sent late would be counted
        // below.
        QTest::qWait(20);
        QCOMPARE(reports_->callsNamed(QStringLiteral("reportUploadError")).size(), 0);
    }

    void answersInReverseOrderReachTheirOwnMessages()
    {
        send(5);
        send(6);
        QTRY_COMPARE(stub_->requests().size(), 2);
        // The two requests may reach the stub in either order, so the index is found from the
        // body. If message 5 arrived second, first is 1 and 1 - first is 0, the request of message
        // 6.
        const int first = stub_->requests().at(0).body.contains("\"senderMessageId\":5") ? 0 : 1;
        // This body names sender id 5 although it answers message 6. The result must still say 6,
        // so the id comes from the request the answer belongs to.
        stub_->answer(1 - first, 200, kMime, answerBody("62", "null", "null"));
        QTRY_COMPARE(results_->size(), 1);
        stub_->answer(first, 200, kMime, answerBody("51", "null", "null"));
        QTRY_COMPARE(results_->size(), 2);
        QCOMPARE(results_->at(0).at(0).toLongLong(), 6LL);
        QCOMPARE(results_->at(0).at(2).toLongLong(), 62LL);
        QCOMPARE(results_->at(1).at(0).toLongLong(), 5LL);
        QCOMPARE(results_->at(1).at(2).toLongLong(), 51LL);
    }

    void withoutHostTheResultComesDuringTheCall()
    {
        MessageServiceClient bare(nullptr, reports_, QStringLiteral("bare"));
        QVERIFY(bare.initialize());
        QSignalSpy results(&bare, &MessageServiceClient::callbackSendMessageResult);
        // Counted after initialize() and before the send, so a handler created for the failed send
        // and not removed would show.
        const int children = bare.children().size();
        bare.sendMessage(9, messageInfo(), {}, "BODY", {});
        // There is no wait here: the result must already be in the spy when sendMessage returns.
        QCOMPARE(results.size(), 1);
        QCOMPARE(resultOf(results.at(0)), MessageServiceRequestResult::Failed);
        QCOMPARE(results.at(0).at(2).toLongLong(), 0LL);
        QCOMPARE(bare.children().size(), children);
        bare.deinitialize();
        QCOMPARE(reports_->callsNamed(QStringLiteral("reportUploadError")).size(), 0);
    }

    void deinitializedMidFlightEmitsNothing()
    {
        send(5);
        // The request must have reached the stub before the client is stopped, or there would be
        // nothing in flight to answer.
        QTRY_COMPARE(stub_->requests().size(), 1);
        client_->deinitialize();
        stub_->answer(0, 200, kMime, answerBody("77", "null", "null"));
        QTest::qWait(50);
        QCOMPARE(results_->size(), 0);
        QList<QByteArray> certificates;
        QVERIFY(!client_->takeNewCertsBySenderMessageId(5, certificates));
        // Destroying the client here puts its destructor inside the test, after a stop with a
        // request pending.
        client_.reset();
    }

    void placeholderTokenUntilTheRealOne()
    {
        MessageServiceClient early(nullptr, reports_, QStringLiteral("early"));
        QVERIFY(early.initialize());
        // No access token is set on this client, so the request must go out with the placeholder
        // instead of an empty header or no request at all.
        early.setApiEndpointInfo(ApiEndpointInfo(stub_->url()));
        early.sendMessage(5, messageInfo(), {}, "BODY", {});
        QTRY_COMPARE(stub_->requests().size(), 1);
        QCOMPARE(stub_->requests().at(0).header("x-smapi-token"), MessageServiceClient::kPlaceholderAccessToken);
        QCOMPARE(MessageServiceClient::kPlaceholderAccessToken.size(), 64);
        early.deinitialize();
    }
};

ZORBEL_TEST(TstSendMessage)
#include "tst_send_message.moc"
