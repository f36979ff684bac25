// The message service's transport against a local HTTP stand-in: the request form, every way a
// request ends, ids, hosts, cancels and inactivity time-outs.
#include "log_capture.h"
#include "serialization/smapi/smapi_client_base.h"
#include "smapi_test_server.h"
#include "test_registry.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using Messenger::DataSerializer;
using Messenger::Error;
using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClientBase;
using Messenger::smapi::client::SMAPIClientError;

namespace {

struct Outcome
{
    RequestId id = 0;
    Error error;
    int type = -2;
    QByteArray body;
};

// Each ending the continuation sees is kept, so a second call shows up as a second entry.
struct Recorder
{
    QList<Outcome> outcomes;

    SMAPIClientBase::Continuation continuation()
    {
        return [this](RequestId id, const Error &error, DataSerializer::Type type, QIODevice *body) {
            outcomes.append({id, error, int(type), body ? body->readAll() : QByteArray()});
        };
    }
};

QBuffer *bodyOf(const QByteArray &bytes)
{
    auto *buffer = new QBuffer;
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

class TstSmapiTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<SmapiTestServer> server_;
    std::unique_ptr<SMAPIClientBase> client_;
    Recorder recorder_;

    RequestId send(const char *path, SMAPIClientBase::RequestMethod method = SMAPIClientBase::Get,
                   const QByteArray &body = QByteArray())
    {
        auto *info = new SMAPIClientBase::RequestInfo(recorder_.continuation());
        if (!body.isNull())
            info->body = bodyOf(body);
        return client_->sendCommand(path, method, DataSerializer::JsonStreamType, info);
    }

private slots:
    void init()
    {
        server_ = std::make_unique<SmapiTestServer>();
        client_ = std::make_unique<SMAPIClientBase>();
        client_->setHosts({server_->baseUrl()});
        client_->setAccessToken("token-1");
        client_->setRequestTimeout(300);
        recorder_ = Recorder();
    }

    void cleanup()
    {
        client_.reset();
        server_.reset();
    }

    void requestForm_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("wireMethod");
        QTest::newRow("get") << int(SMAPIClientBase::Get) << QByteArray() << QByteArray("GET");
        QTest::newRow("post") << int(SMAPIClientBase::Post) << QByteArray("twelve bytes") << QByteArray("POST");
        QTest::newRow("put") << int(SMAPIClientBase::Put) << QByteArray("twelve bytes") << QByteArray("PUT");
    }

    // Braces and blanks in a path go out percent-encoded, nothing is put between host and path.
    void requestForm()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, wireMethod);
        QCOMPARE(send("/chat_messages/{1} 2", SMAPIClientBase::RequestMethod(method), body), RequestId(1));
        QTRY_COMPARE(recorder_.outcomes.size(), 1);
        QCOMPARE(server_->requests.size(), 1);
        const SmapiTestServer::Request &request = server_->requests.first();
        QCOMPARE(request.method, wireMethod);
        QCOMPARE(request.path, QByteArray("/chat_messages/%7B1%7D%202"));
        QCOMPARE(request.body, body);
        QCOMPARE(request.header("accept"), QByteArray("application/json+stream"));
        QCOMPARE(request.header("x-smapi-version"), QByteArray("1"));
        QCOMPARE(request.header("x-smapi-token"), QByteArray("token-1"));
        QVERIFY(request.headerIndex("accept") < request.headerIndex("x-smapi-version"));
        QVERIFY(request.headerIndex("x-smapi-version") < request.headerIndex("x-smapi-token"));
        if (body.isNull()) {
            QCOMPARE(request.headerIndex("content-type"), -1);
            QCOMPARE(request.headerIndex("content-length"), -1);
        } else {
            QCOMPARE(request.header("content-type"), QByteArray("application/json+stream"));
            QCOMPARE(request.header("content-length"), QByteArray("12"));
        }
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("type");
        QTest::newRow("json") << 200 << QByteArray("application/json") << false << 0 << 0 << QByteArray() << 2;
        QTest::newRow("letter case") << 201 << QByteArray("Application/JSON") << false << 0 << 0 << QByteArray() << 2;
        QTest::newRow("charset") << 200 << QByteArray("application/json; charset=utf-8") << false << 0 << 0
                                 << QByteArray() << -1;
        QTest::newRow("stream") << 299 << QByteArray("application/json+stream") << false << 0 << 0 << QByteArray() << 1;
        QTest::newRow("binary") << 200 << QByteArray("application/vnd-binary-stream") << false << 0 << 0 << QByteArray()
                                << 0;
        QTest::newRow("unknown") << 200 << QByteArray("text/plain") << false << 0 << 0 << QByteArray() << -1;
        QTest::newRow("not found") << 404 << QByteArray("text/plain") << false << 6 << 404
                                   << QByteArray("server replied: scripted") << -1;
        QTest::newRow("server error") << 500 << QByteArray() << false << 6 << 500
                                      << QByteArray("server replied: scripted") << -1;
        QTest::newRow("redirect") << 302 << QByteArray() << false << 6 << 302 << QByteArray() << -1;
        QTest::newRow("silence") << 200 << QByteArray() << true << 5 << 401 << QByteArray("request timeout") << -1;
    }

    // The text of an HTTP failure is the network layer's description; only successes carry a body.
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, silent);
        QFETCH(int, category);
        QFETCH(int, code);
        QFETCH(QByteArray, text);
        QFETCH(int, type);
        SmapiTestServer::Answer answer;
        answer.status = status;
        answer.contentType = contentType;
        answer.body = "{\"a\":1}";
        answer.silent = silent;
        server_->script("/x", answer);
        const RequestId id = send("/x");
        QTRY_COMPARE(recorder_.outcomes.size(), 1);
        const Outcome &outcome = recorder_.outcomes.first();
        QCOMPARE(outcome.id, id);
        QCOMPARE(int(outcome.error.category()), category);
        QCOMPARE(outcome.error.code(), code);
        QVERIFY2(outcome.error.string().toLower().contains(text), outcome.error.string().constData());
        QCOMPARE(outcome.type, type);
        QCOMPARE(outcome.body, category == 0 ? answer.body : QByteArray());
    }

    void unreachableServiceIsANetworkError()
    {
        const QByteArray url = server_->baseUrl();
        server_.reset();
        client_->setHosts({url});
        send("/x");
        QTRY_COMPARE(recorder_.outcomes.size(), 1);
        QCOMPARE(recorder_.outcomes.first().error, SMAPIClientError::NetworkError);
        QCOMPARE(recorder_.outcomes.first().error.string(), QByteArray("Network error"));
        QVERIFY(SMAPIClientError::isTransportFailure(recorder_.outcomes.first().error));
    }

    // Refusals use no id and release the record, its body and whatever its continuation holds.
    void refusalsUseNoIdAndReleaseTheRecord()
    {
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watched = held;
        auto refused = [&](SMAPIClientBase::RequestMethod method) {
            auto *info = new SMAPIClientBase::RequestInfo(
                [held](RequestId, const Error &, DataSerializer::Type, QIODevice *) { QFAIL("called"); });
            QPointer<QBuffer> body = bodyOf("abc");
            info->body = body;
            const RequestId id = client_->sendCommand("/x", method, DataSerializer::JsonStreamType, info);
            QCOMPARE(id, RequestId(0));
            QTRY_VERIFY(body.isNull());
        };

        QCOMPARE(send("/x"), RequestId(1));
        refused(SMAPIClientBase::RequestMethod(3));
        client_->setHosts({});
        refused(SMAPIClientBase::Post);
        held.reset();
        QVERIFY(watched.expired());
        QCOMPARE(client_->sendFile("/x", "text/plain", bodyOf("abc"), recorder_.continuation()), RequestId(0));

        client_->setHosts({server_->baseUrl()});
        QCOMPARE(send("/x"), RequestId(2));
        QTRY_COMPARE(recorder_.outcomes.size(), 2);
        QCOMPARE(server_->requests.size(), 2);
    }

    // A failure never moves the client to another host.
    void everyRequestGoesToTheFirstHost()
    {
        SmapiTestServer second;
        client_->setHosts({server_->baseUrl(), second.baseUrl()});
        SmapiTestServer::Answer failing;
        failing.status = 500;
        server_->script("/x", failing);
        send("/x");
        send("/x");
        QTRY_COMPARE(recorder_.outcomes.size(), 2);
        QCOMPARE(server_->requests.size(), 2);
        QCOMPARE(second.requests.size(), 0);
    }

    void cancelEndsOnceWithNetworkError()
    {
        SmapiTestServer::Answer silence;
        silence.silent = true;
        server_->script("/x", silence);
        client_->setRequestTimeout(60000);
        const RequestId id = send("/x");
        QTRY_COMPARE(server_->requests.size(), 1);
        client_->cancel(id);
        client_->cancel(id);
        client_->cancel(999);
        QVERIFY(recorder_.outcomes.isEmpty()); // the abort waits for the event loop
        QTRY_COMPARE(recorder_.outcomes.size(), 1);
        QCOMPARE(recorder_.outcomes.first().error.string(), QByteArray("Network error"));
        QCOMPARE(recorder_.outcomes.first().error, SMAPIClientError::NetworkError);
        QVERIFY(!client_->getRequestInfo(id));
        client_->cancel(id);
        QCoreApplication::processEvents();
        QCOMPARE(recorder_.outcomes.size(), 1);
    }

    void slowDownloads_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<int>("code");
        QTest::newRow("known total lives") << true << 0;
        QTest::newRow("unknown total times out") << false << 401;
    }

    // Pieces 100 ms apart for 700 ms in all, against a 300 ms time-out.
    void slowDownloads()
    {
        QFETCH(bool, withLength);
        QFETCH(int, code);
        SmapiTestServer::Answer slow;
        slow.contentType = "application/json";
        slow.body = QByteArray(7000, 'x');
        slow.chunks = 8;
        slow.chunkIntervalMs = 100;
        slow.withLength = withLength;
        server_->script("/x", slow);
        QSignalSpy progress(client_.get(), &SMAPIClientBase::progress);
        send("/x");
        QTRY_COMPARE_WITH_TIMEOUT(recorder_.outcomes.size(), 1, 3000);
        QCOMPARE(recorder_.outcomes.first().error.code(), code);
        if (code == 0) {
            QCOMPARE(recorder_.outcomes.first().body, slow.body);
            QVERIFY(progress.size() >= 2);
            QCOMPARE(progress.last().at(2).toLongLong(), qlonglong(slow.body.size()));
        } else {
            // Stopped after its headers and a first piece: a part of a body is no answer.
            QCOMPARE(recorder_.outcomes.first().error.string(), QByteArray("Request timeout"));
            QCOMPARE(recorder_.outcomes.first().type, -1);
            QVERIFY(recorder_.outcomes.first().body.isEmpty());
        }
    }

    void answersPastTheLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<bool>("endless"); // the connection stays open after the body
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("code");
        const qint64 limit = SMAPIClientBase::kMaxAnswerBytes;
        QTest::newRow("at the limit") << 200 << limit << true << false << 0 << 0;
        QTest::newRow("announced past it") << 200 << limit + 1 << true << false << 5 << 413;
        // Refused while it arrives: waiting for its end would wait for ever.
        QTest::newRow("unannounced and without end") << 200 << limit + 1024 * 1024 << false << true << 5 << 413;
        QTest::newRow("a failure keeps its status") << 500 << limit + 1 << true << false << 6 << 500;
    }

    // Refused answers are an answer's fault, not the network's: the request is not worth sending
    // again as it is. The log names the status and size and shows only the first bytes.
    void answersPastTheLimit()
    {
        QFETCH(int, status);
        QFETCH(qint64, size);
        QFETCH(bool, withLength);
        QFETCH(bool, endless);
        QFETCH(int, category);
        QFETCH(int, code);
        SmapiTestServer::Answer big;
        big.status = status;
        big.contentType = "application/json";
        big.body = QByteArray(int(size), 'x');
        big.withLength = withLength;
        big.keepOpen = endless;
        server_->script("/x", big);
        client_->setRequestTimeout(20000);
        LogCapture log(QStringLiteral("default.debug=true"));
        send("/x");
        QTRY_COMPARE_WITH_TIMEOUT(recorder_.outcomes.size(), 1, 10000);
        const Outcome &outcome = recorder_.outcomes.first();
        QCOMPARE(int(outcome.error.category()), category);
        QCOMPARE(outcome.error.code(), code);
        QCOMPARE(outcome.body.size(), category == 0 ? int(size) : 0);
        QCOMPARE(SMAPIClientError::isTransportFailure(outcome.error), false);
        for (const QString &line : qAsConst(log.lines))
            QVERIFY2(line.size() < 1024, qPrintable(line.left(200)));
        if (code == 0)
            return;
        const QStringList refused = log.lines.filter(QStringLiteral(": Answer refused, longer than 8388608 bytes"));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().contains(QStringLiteral(", status %1,").arg(status)), qPrintable(refused.first()));
        // Refused at its headers when it announces its length, else at its first bytes past the limit.
        const QString head = withLength ? QString() : QString(256, QLatin1Char('x'));
        QVERIFY2(refused.first().endsWith(QStringLiteral(", head \"%1\"").arg(head)), qPrintable(refused.first()));
    }

    // A request with a body reports its completion as progress over the body's size.
    void completionOfABodyIsProgress()
    {
        QSignalSpy progress(client_.get(), &SMAPIClientBase::progress);
        const RequestId id = send("/x", SMAPIClientBase::Post, "twelve bytes");
        QTRY_COMPARE(recorder_.outcomes.size(), 1);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), (QList<QVariant> {id, qlonglong(12), qlonglong(12)}));
    }

    void destroyingTheClientCallsNoContinuation()
    {
        SmapiTestServer::Answer silence;
        silence.silent = true;
        server_->script("/x", silence);
        send("/x");
        send("/x");
        QTRY_COMPARE(server_->requests.size(), 2);
        client_.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(recorder_.outcomes.isEmpty());
    }
};

ZORBEL_TEST(TstSmapiTransport)
#include "tst_smapi_transport.moc"
