#include "file_transfer_fixture.h"
#include "message_service_client_http_stub.h"
#include "test_registry.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

using CoreApi::MessageServiceRequestResult;
using CoreApi::PrepareFileUploadData;
using CoreApi::ApiV2::MessageServiceClient;
using zorbel::test::TestMessageService;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

QJsonArray pairs(const Headers &headers)
{
    QJsonArray array;
    for (const auto &header : headers)
        array.append(
            QJsonValue(QJsonArray {TestMessageService::text(header.first), TestMessageService::text(header.second)}));
    return array;
}

QByteArray headerValue(const QJsonObject &request, const QByteArray &name, int *count = nullptr)
{
    QByteArray value;
    int found = 0;
    for (const auto &header : TestMessageService::headers(request)) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            value = header.second;
            ++found;
        }
    }
    if (count)
        *count = found;
    return value;
}

} // namespace

// Preparing an upload with the message service over TLS, and the PUT of the file to the file host
// the answer names.
class TstFileUploadPeer : public QObject
{
    Q_OBJECT

    FileTransferFixture fixture_;
    const QByteArray hash_ = QCryptographicHash::hash("content", QCryptographicHash::Sha256);

    // Prepares one upload and waits for its result.
    QList<QVariant> prepare(qint64 senderMessageId, qint64 size)
    {
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackPrepareFileUploadDataResult);
        fixture_.client->sendPrepareFileUploadData(senderMessageId, hash_, size);
        if (!results.wait(5000) && results.isEmpty())
            return {};
        return results.at(0);
    }

    // The file host's own upload URL and headers for a fresh file.
    PrepareFileUploadData prepared(qint64 size)
    {
        const QList<QVariant> result = prepare(1, size);
        return result.isEmpty() ? PrepareFileUploadData() : result.at(2).value<PrepareFileUploadData>();
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY2(fixture_.start(), qPrintable(fixture_.service.errorText()));
    }

    void init()
    {
        QVERIFY(fixture_.reset());
        MessageServiceClient::setTransferTimeout(3000);
    }

    void cleanup() { fixture_.finish(); }

    void cleanupTestCase()
    {
        MessageServiceClient::setTransferTimeout(MessageServiceClient::kDefaultTransferTimeoutMs);
    }

    void prepareAnswerReachesTheCaller()
    {
        QVERIFY(!fixture_
                     .fileHost(QStringLiteral("files"),
                               {{QStringLiteral("headers"),
                                 pairs({{"Content-Type", "application/octet-stream"}, {"x-file-tag", "one"}})}})
                     .isEmpty());
        const QList<QVariant> result = prepare(71, 12345);
        QCOMPARE(result.value(0).toLongLong(), 71LL);
        QCOMPARE(result.value(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);
        const auto data = result.value(2).value<PrepareFileUploadData>();
        QCOMPARE(data.fileId, QByteArray("f1"));
        QCOMPARE(data.uploadUrl, fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1")).toLatin1());
        QCOMPARE(data.downloadUrl, data.uploadUrl);
        QCOMPARE(data.httpHeaders,
                 (Headers {{"x-file-ticket", "ticket-f1"},
                           {"Content-Type", "application/octet-stream"},
                           {"x-file-tag", "one"}}));
        QCOMPARE(data.startFrom, 0LL);
        QCOMPARE(data.chunkSize, 12345LL);
        QVERIFY(data.uploadExpire > QDateTime::currentMSecsSinceEpoch());

        const QJsonObject record = fixture_.service.takeRequest(QStringLiteral("/prepare_file_upload"))
                                       .value(QStringLiteral("record"))
                                       .toObject();
        QCOMPARE(TestMessageService::bytes(record.value(QStringLiteral("hash"))), hash_);
        QCOMPARE(record.value(QStringLiteral("hashType")).toString(), QStringLiteral("sha256"));
        QCOMPARE(record.value(QStringLiteral("contentType")).toString(), QString());
        QCOMPARE(record.value(QStringLiteral("size")).toString(), QStringLiteral("12345"));
        QVERIFY(fixture_.reportTexts().isEmpty());
        // The name the send service's queued calls carry it under.
        QCOMPARE(QMetaType::type("PrepareFileUploadData"), qMetaTypeId<PrepareFileUploadData>());
    }

    void prepareAnswers_data()
    {
        QTest::addColumn<QJsonObject>("files"); // the file host's "files" op, or empty
        QTest::addColumn<QJsonObject>("rule"); // a rule of the service, or empty
        QTest::addColumn<MessageServiceRequestResult>("result");
        QTest::addColumn<QByteArray>("fileId");
        QTest::addColumn<QByteArray>("uploadUrl");
        QTest::addColumn<int>("headerCount");
        QTest::addColumn<QString>("report"); // the beginning of the one report, or empty for none

        const auto answer = [](const QJsonObject &fields) { return QJsonObject {{QStringLiteral("answer"), fields}}; };
        const QJsonObject none {
            {QStringLiteral("fileId"), QJsonValue::Null},      {QStringLiteral("uploadUrl"), QJsonValue::Null},
            {QStringLiteral("downloadUrl"), QJsonValue::Null}, {QStringLiteral("httpHeaders"), QJsonValue::Null},
            {QStringLiteral("startFrom"), QJsonValue::Null},   {QStringLiteral("chunkSize"), QJsonValue::Null},
            {QStringLiteral("uploadExpire"), QJsonValue::Null}};
        const auto status = [](int code) {
            return QJsonObject {{QStringLiteral("path"), QStringLiteral("/prepare_file_upload")},
                                {QStringLiteral("status"), code},
                                {QStringLiteral("content_type"), QJsonValue::Null}};
        };
        QTest::newRow("no optional field") << answer(none) << QJsonObject() << MessageServiceRequestResult::Success
                                           << QByteArray() << QByteArray() << 0 << QString();
        QTest::newRow("headers null") << answer({{QStringLiteral("httpHeaders"), QJsonValue::Null}}) << QJsonObject()
                                      << MessageServiceRequestResult::Success << QByteArray("f1")
                                      << fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1")).toLatin1() << 0
                                      << QString();
        QTest::newRow("headers count 0") << answer({{QStringLiteral("httpHeaders"), QJsonArray()}}) << QJsonObject()
                                         << MessageServiceRequestResult::Success << QByteArray("f1")
                                         << fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1")).toLatin1()
                                         << 0 << QString();
        QTest::newRow("url with a NUL, kept whole")
            << answer({{QStringLiteral("uploadUrl"), TestMessageService::text(QByteArray("http://h/a\0b", 12))}})
            << QJsonObject() << MessageServiceRequestResult::Success << QByteArray("f1")
            << QByteArray("http://h/a\0b", 12) << 1 << QString();
        QTest::newRow("401") << QJsonObject() << status(401) << MessageServiceRequestResult::AuthorizationRequired
                             << QByteArray() << QByteArray() << 0 << QString();
        QTest::newRow("404") << QJsonObject() << status(404) << MessageServiceRequestResult::Failed << QByteArray()
                             << QByteArray() << 0 << "sendPrepareFileUploadData error, error string:";
        QTest::newRow("not a record") << QJsonObject {{QStringLiteral("answer_body"), QStringLiteral("{\"x\":")}}
                                      << QJsonObject() << MessageServiceRequestResult::Failed << QByteArray()
                                      << QByteArray() << 0 << "sendPrepareFileUploadData serialize error data: ";
        // The fields read before the broken list reach the caller with the failure.
        QTest::newRow("list shorter than its count")
            << QJsonObject {{QStringLiteral("answer_body"),
                             QStringLiteral("{\"__data_version__\":1,\"result\":{\"category\":0,\"code\":0,"
                                            "\"string\":\"\"},\"fileId\":\"f9\",\"uploadUrl\":\"http://h/u\","
                                            "\"downloadUrl\":null,\"httpHeaders\":{\"count\":2,\"0\":{\"name\":"
                                            "\"a\",\"value\":\"b\"}},\"startFrom\":null,\"chunkSize\":null,"
                                            "\"uploadExpire\":null}")}}
            << QJsonObject() << MessageServiceRequestResult::Failed << QByteArray("f9") << QByteArray("http://h/u") << 1
            << "sendPrepareFileUploadData serialize error data: ";
    }

    void prepareAnswers()
    {
        QFETCH(QJsonObject, files);
        QFETCH(QJsonObject, rule);
        if (!files.isEmpty())
            QVERIFY(!fixture_.fileHost(QStringLiteral("files"), files).isEmpty());
        if (!rule.isEmpty())
            QVERIFY(fixture_.service.on(rule));
        const QList<QVariant> result = prepare(5, 10);
        QCOMPARE(result.value(0).toLongLong(), 5LL);
        QTEST(result.value(1).value<MessageServiceRequestResult>(), "result");
        const auto data = result.value(2).value<PrepareFileUploadData>();
        QTEST(data.fileId, "fileId");
        QTEST(data.uploadUrl, "uploadUrl");
        QTEST(int(data.httpHeaders.size()), "headerCount");
        QFETCH(QString, report);
        const QStringList reports = fixture_.reportTexts();
        QCOMPARE(reports.size(), report.isEmpty() ? 0 : 1);
        if (!report.isEmpty())
            QVERIFY2(reports.at(0).startsWith(report), qPrintable(reports.at(0)));
        if (report.endsWith(QLatin1String("data: ")) && files.contains(QStringLiteral("answer_body")))
            QCOMPARE(QByteArray::fromBase64(reports.at(0).mid(report.size()).toLatin1()),
                     files.value(QStringLiteral("answer_body")).toString().toLatin1());
    }

    void withoutEndpointPrepareFailsAtOnce()
    {
        QVERIFY(fixture_.reset(false));
        const int children = fixture_.client->children().size();
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackPrepareFileUploadDataResult);
        fixture_.client->sendPrepareFileUploadData(3, hash_, 10);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Failed);
        QCOMPARE(results.at(0).at(2).value<PrepareFileUploadData>().uploadUrl, QByteArray());
        // No answer handler is left waiting.
        QCOMPARE(fixture_.client->children().size(), children);
    }

    void preparesAnsweredInReverseGetTheirOwnAnswers()
    {
        MessageServiceClientHttpStub stub;
        QVERIFY(fixture_.resetTo(stub.url()));
        MessageServiceClient &client = *fixture_.client;
        QSignalSpy results(&client, &MessageServiceClient::callbackPrepareFileUploadDataResult);
        client.sendPrepareFileUploadData(1, hash_, 10);
        client.sendPrepareFileUploadData(2, hash_, 20);
        QTRY_COMPARE_WITH_TIMEOUT(stub.requests().size(), 2, 5000);
        const auto answer = [](const char *fileId) {
            return "{\"__data_version__\":1,\"result\":{\"category\":0,\"code\":0,\"string\":\"\"},\"fileId\":\""
                + QByteArray(fileId)
                + "\",\"uploadUrl\":null,\"downloadUrl\":null,\"httpHeaders\":null,\"startFrom\":null,"
                  "\"chunkSize\":null,\"uploadExpire\":null}";
        };
        // The two may arrive in either order, each on its own connection.
        const int second = stub.requests().at(0).body.contains("\"size\":20") ? 0 : 1;
        stub.answer(second, 200, "application/json+stream", answer("second"));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        stub.answer(1 - second, 200, "application/json+stream", answer("first"));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 5000);
        QCOMPARE(results.at(0).at(0).toLongLong(), 2LL);
        QCOMPARE(results.at(0).at(2).value<PrepareFileUploadData>().fileId, QByteArray("second"));
        QCOMPARE(results.at(1).at(0).toLongLong(), 1LL);
        QCOMPARE(results.at(1).at(2).value<PrepareFileUploadData>().fileId, QByteArray("first"));
    }

    void uploads_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QJsonObject>("rule"); // a PUT rule of the file host, or empty
        QTest::addColumn<QByteArray>("urlSuffix");
        QTest::addColumn<MessageServiceRequestResult>("result");
        QTest::addColumn<bool>("stored"); // the file host kept the bytes
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("timeoutMs");

        const auto put = [](QJsonObject rule) {
            rule.insert(QStringLiteral("method"), QStringLiteral("PUT"));
            return rule;
        };
        QTest::newRow("http") << "http" << QJsonObject() << QByteArray() << MessageServiceRequestResult::Success << true
                              << QString() << 3000;
        QTest::newRow("https, test root") << "https" << QJsonObject() << QByteArray()
                                          << MessageServiceRequestResult::Success << true << QString() << 3000;
        QTest::newRow("url up to its NUL") << "http" << QJsonObject() << QByteArray("\0/elsewhere", 11)
                                           << MessageServiceRequestResult::Success << true << QString() << 3000;
        QTest::newRow("https, foreign root")
            << "foreign" << QJsonObject() << QByteArray() << MessageServiceRequestResult::Failed << false
            << "error while uploading file: 6" << 3000;
        QTest::newRow("refused") << "refused" << QJsonObject() << QByteArray()
                                 << MessageServiceRequestResult::NetworkProblem << false << QString() << 3000;
        QTest::newRow("closed mid-body") << "http" << put({{QStringLiteral("drop_after"), 50000}}) << QByteArray()
                                         << MessageServiceRequestResult::ConnectionClosed << false << QString() << 3000;
        QTest::newRow("reset mid-body") << "http"
                                        << put({{QStringLiteral("drop_after"), 50000},
                                                {QStringLiteral("drop"), QStringLiteral("abort")}})
                                        << QByteArray() << MessageServiceRequestResult::ConnectionClosed << false
                                        << QString() << 3000;
        QTest::newRow("403") << "http" << put({{QStringLiteral("status"), 403}}) << QByteArray()
                             << MessageServiceRequestResult::Failed << false << "error while uploading file: 201"
                             << 3000;
        QTest::newRow("500") << "http" << put({{QStringLiteral("status"), 500}}) << QByteArray()
                             << MessageServiceRequestResult::Failed << false << "error while uploading file: 401"
                             << 3000;
        // Redirects are not followed: the file is not where the service said it would be.
        QTest::newRow("302") << "http" << put({{QStringLiteral("status"), 302}}) << QByteArray()
                             << MessageServiceRequestResult::Failed << false << "error while uploading file: HTTP 302"
                             << 3000;
        QTest::newRow("answer after the body, in time")
            << "http" << put({{QStringLiteral("delay_ms"), 1500}}) << QByteArray()
            << MessageServiceRequestResult::Success << true << QString() << 3000;
        QTest::newRow("stalled") << "http" << put({{QStringLiteral("silence"), true}}) << QByteArray()
                                 << MessageServiceRequestResult::NetworkProblem << true << QString() << 1000;
    }

    void uploads()
    {
        QFETCH(QString, listener);
        QFETCH(QJsonObject, rule);
        QFETCH(QByteArray, urlSuffix);
        QFETCH(int, timeoutMs);
        MessageServiceClient::setTransferTimeout(timeoutMs);
        QVERIFY(!fixture_.fileHost(QStringLiteral("files"), {{QStringLiteral("listener"), listener}}).isEmpty());
        if (!rule.isEmpty())
            QVERIFY(!fixture_.fileHost(QStringLiteral("file_rule"), rule).isEmpty());
        const QByteArray content = FileTransferFixture::randomBytes(300000);
        PrepareFileUploadData data = prepared(content.size());
        QVERIFY(!data.uploadUrl.isEmpty());
        data.uploadUrl += urlSuffix;
        QBuffer device;
        device.setData(content);
        QVERIFY(device.open(QIODevice::ReadOnly));

        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        QSignalSpy progress(fixture_.client.get(), &MessageServiceClient::callbackUploadProgress);
        fixture_.client->beginFileUpload(44, data, &device);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
        QCOMPARE(results.at(0).at(0).toLongLong(), 44LL);
        QTEST(results.at(0).at(1).value<MessageServiceRequestResult>(), "result");
        QFETCH(bool, stored);
        QCOMPARE(fixture_.storedFile(QStringLiteral("f1")), stored ? content : QByteArray());
        if (stored) {
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(content.size()));
            for (const QList<QVariant> &step : progress)
                QCOMPARE(step.at(2).toLongLong(), qlonglong(content.size()));
        }
        QFETCH(QString, report);
        QCOMPARE(fixture_.reportTexts(), report.isEmpty() ? QStringList() : QStringList {report});
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 1);
    }

    // The host closes while most of a large body is still to go out: the client meets a reset or a
    // broken pipe rather than a close, and the upload is to start again all the same.
    void uploadCutWhileStillSendingIsAClosedConnection()
    {
        MessageServiceClient::setTransferTimeout(10000);
        QVERIFY(!fixture_.fileHost(QStringLiteral("files"), {{QStringLiteral("listener"), QStringLiteral("http")}})
                     .isEmpty());
        // One upload first, so the second goes over the connection that one leaves open.
        const QByteArray first = FileTransferFixture::randomBytes(1000);
        const PrepareFileUploadData firstData = prepared(first.size());
        QBuffer firstDevice;
        firstDevice.setData(first);
        QVERIFY(firstDevice.open(QIODevice::ReadOnly));
        QSignalSpy firstResults(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        fixture_.client->beginFileUpload(44, firstData, &firstDevice);
        QTRY_COMPARE_WITH_TIMEOUT(firstResults.size(), 1, 10000);
        QCOMPARE(firstResults.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);

        QVERIFY(!fixture_
                     .fileHost(QStringLiteral("file_rule"),
                               {{QStringLiteral("method"), QStringLiteral("PUT")},
                                {QStringLiteral("drop_after"), 1 << 20},
                                {QStringLiteral("drop"), QStringLiteral("abort")}})
                     .isEmpty());
        const QByteArray content = FileTransferFixture::randomBytes(8 << 20);
        const PrepareFileUploadData data = prepared(content.size());
        QVERIFY(!data.uploadUrl.isEmpty());
        // Read from a file, as the service reads an upload's block.
        QTemporaryFile device;
        QVERIFY(device.open());
        QCOMPARE(device.write(content), qint64(content.size()));
        QVERIFY(device.seek(0));

        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        fixture_.client->beginFileUpload(45, data, &device);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 20000);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(),
                 MessageServiceRequestResult::ConnectionClosed);
        QCOMPARE(fixture_.storedFile(QStringLiteral("f2")), QByteArray());
        QCOMPARE(fixture_.reportTexts(), QStringList());
    }

    void uploadCarriesExactlyTheAnswersHeaders()
    {
        QVERIFY(!fixture_
                     .fileHost(QStringLiteral("files"),
                               {{QStringLiteral("headers"), pairs({{"x-file-tag", "one"}, {"X-File-Tag", "two"}})}})
                     .isEmpty());
        const QByteArray content("twelve bytes");
        const PrepareFileUploadData data = prepared(content.size());
        QBuffer device;
        device.setData(content);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        fixture_.client->beginFileUpload(45, data, &device);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);

        const QJsonObject request = fixture_.service.takeEvent(QStringLiteral("file_request"));
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("PUT"));
        int tags = 0;
        QCOMPARE(headerValue(request, "x-file-tag", &tags), QByteArray("two"));
        QCOMPARE(tags, 1);
        QCOMPARE(headerValue(request, "x-file-ticket"), QByteArray("ticket-f1"));
        for (const QByteArray name : {"x-smapi-token", "x-smapi-version", "authorization", "content-type"}) {
            int count = 0;
            headerValue(request, name, &count);
            QVERIFY2(count == 0, name.constData());
        }
        QCOMPARE(fixture_.storedFile(QStringLiteral("f1")), content);
    }

    void emptyUploadSignalsNoProgress()
    {
        const PrepareFileUploadData data = prepared(0);
        QBuffer device;
        QVERIFY(device.open(QIODevice::ReadOnly));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        QSignalSpy progress(fixture_.client.get(), &MessageServiceClient::callbackUploadProgress);
        fixture_.client->beginFileUpload(46, data, &device);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);
        QCOMPARE(progress.size(), 0);
        QVERIFY(fixture_.isStored(QStringLiteral("f1")));
    }

    void stopEndsTheUploadOnce()
    {
        QVERIFY(!fixture_
                     .fileHost(QStringLiteral("file_rule"),
                               {{QStringLiteral("method"), QStringLiteral("PUT")}, {QStringLiteral("silence"), true}})
                     .isEmpty());
        const PrepareFileUploadData data = prepared(1000);
        QBuffer device;
        device.setData(QByteArray(1000, 'u'));
        QVERIFY(device.open(QIODevice::ReadOnly));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        fixture_.client->beginFileUpload(47, data, &device);
        QVERIFY(!fixture_.service.takeEvent(QStringLiteral("silent")).isEmpty());
        fixture_.client->stopFileUpload(48); // another id: nothing
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 0);
        fixture_.client->stopFileUpload(47);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Cancelled);
        fixture_.client->stopFileUpload(47);
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 1);
        QVERIFY(fixture_.reportTexts().isEmpty());
    }

    void deinitializationEndsTransfersWithoutResults()
    {
        for (const char *method : {"PUT", "GET"})
            QVERIFY(
                !fixture_
                     .fileHost(QStringLiteral("file_rule"),
                               {{QStringLiteral("method"), QLatin1String(method)}, {QStringLiteral("silence"), true}})
                     .isEmpty());
        const PrepareFileUploadData data = prepared(10);
        QBuffer device;
        device.setData(QByteArray(10, 'd'));
        QVERIFY(device.open(QIODevice::ReadOnly));
        QSignalSpy uploads(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        QSignalSpy downloads(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        fixture_.client->beginFileUpload(50, data, &device);
        QTemporaryDir dir;
        fixture_.client->downloadFile(51, 0, QString::fromLatin1(data.downloadUrl), dir.filePath(QStringLiteral("f")),
                                      10);
        QVERIFY(!fixture_.service.takeEvent(QStringLiteral("silent")).isEmpty());
        QVERIFY(!fixture_.service.takeEvent(QStringLiteral("silent")).isEmpty());
        fixture_.client->deinitialize();
        QCoreApplication::processEvents();
        QCOMPARE(uploads.size(), 0);
        QCOMPARE(downloads.size(), 0);
    }

    void onlyNetworkSchemesAreUploadedTo_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("file") << QByteArray("file:///etc/passwd");
        QTest::newRow("data") << QByteArray("data:,abc");
        QTest::newRow("qrc") << QByteArray("qrc:/x");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("NUL first") << QByteArray("\0http://127.0.0.1/", 18);
    }

    void onlyNetworkSchemesAreUploadedTo()
    {
        QFETCH(QByteArray, url);
        PrepareFileUploadData data;
        data.uploadUrl = url;
        QBuffer device;
        device.setData("abc");
        QVERIFY(device.open(QIODevice::ReadOnly));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackSendFileResult);
        fixture_.client->beginFileUpload(49, data, &device);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Failed);
        QCOMPARE(device.pos(), 0LL);
    }
};

ZORBEL_TEST(TstFileUploadPeer)
#include "tst_file_upload_peer.moc"
