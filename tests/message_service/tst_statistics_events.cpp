/*
 * Sends statistics events through a client to the test message service and checks what each
 * outcome leaves behind: the callback count, the captured log lines, the error reports and the
 * handlers still waiting. The service is started once for the class, while the client is started
 * anew before each case and stopped after it. A case that needs a special answer sets its rule
 * before sending, because the service applies it when the request arrives. Those that look at the
 * log also start the capture before the send. Handlers falling to zero is the sign that an answer
 * has been dealt with, so the row checks wait for that before they count anything.
 */
#include "log_capture.h"
#include "message_service_peer_fixture.h"
#include "serialization/smapi/smapi_client.h"
#include "test_registry.h"

#include <QPointer>
#include <QThread>

#include <atomic>

using zorbel::test::TestMessageService;

namespace {

const QString kEventPath = QStringLiteral("/amplitude_statistics_event");
const QString kLogRules = QStringLiteral("c.smapi.nt.debug=true");

// Keeps the lines that contain the part anywhere, case-sensitively and in their order, so a line
// may have text before it.
QStringList linesWith(const QStringList &lines, const QString &part)
{
    return lines.filter(part);
}

} // namespace

// Statistics events against the message service over TLS: the callback only for an accepted
// event, a log line or a report otherwise, and never a second chance.
class TstStatisticsEvents : public MessageServicePeerFixture
{
    Q_OBJECT

    int doneCount_ = 0;

    // Counts instead of setting a flag, so a callback run twice shows as 2.
    std::function<void()> countDone()
    {
        return [this] { ++doneCount_; };
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(startService());
    }

    void init()
    {
        // Qt Test uses one object for all cases and rows, so the count would otherwise carry over.
        doneCount_ = 0;
        QVERIFY(startClient());
    }

    // Runs after a failed check too, and after the case that has already stopped the client
    // itself, so stopClient() has to bear a second call.
    void cleanup() { stopClient(); }

    void notReadyLogsOnceAndSendsNothing_data()
    {
        QTest::addColumn<bool>("endpoint");
        QTest::newRow("nothing set") << false;
        QTest::newRow("endpoint without token") << true;
    }

    void notReadyLogsOnceAndSendsNothing()
    {
        QFETCH(bool, endpoint);
        // init() has already started a client with the default argument; it must go before this
        // one takes its place.
        stopClient();
        QVERIFY(startClient(false));
        if (endpoint)
            client_->setApiEndpointInfo(CoreApi::ApiEndpointInfo(QString::fromLatin1(service_.baseUrl())));
        LogCapture log(kLogRules);
        client_->sendEvent(R"({"event":"early"})", countDone());
        // Compared straight after the call, with no event loop turned, so the line has to be
        // written inside sendEvent() itself.
        QCOMPARE(linesWith(log.lines, QStringLiteral("sendEvent")),
                 QStringList {QStringLiteral("MessageServiceClient sendEvent ready: false")});
        QVERIFY(service_.takeRequest(kEventPath, 300).isEmpty());
        QCOMPARE(doneCount_, 0);
        QCOMPARE(waitingHandlers(), 0);
    }

    // The event is posted from the client's thread, and the callback runs there.
    void fromAnotherThreadDoneRunsOnTheClientsThread()
    {
        const QByteArray event = R"({"event_type":"opened","n":"\u00e9"})";
        std::atomic<QThread *> doneThread {nullptr};
        std::unique_ptr<QThread> caller(QThread::create([this, &event, &doneThread] {
            client_->sendEvent(event, [this, &doneThread] {
                doneThread = QThread::currentThread();
                ++doneCount_;
            });
        }));
        caller->start();
        // wait() turns no event loop here, so sendEvent() has to return without this thread's
        // help; the QTRY below turns it.
        QVERIFY(caller->wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(doneCount_, 1, 5000);
        QCOMPARE(doneThread.load(), client_->thread());

        const QJsonObject record = takeRecord(kEventPath);
        QCOMPARE(record.value(QStringLiteral("__data_version__")).toInt(), 1);
        QCOMPARE(TestMessageService::bytes(record.value(QStringLiteral("jsonString"))), event);
        const QJsonArray events = service_.command({{QStringLiteral("op"), QStringLiteral("posts_state")}})
                                      .value(QStringLiteral("events"))
                                      .toArray();
        // The whole array is compared, so an event stored twice would fail as well.
        QCOMPARE(events, QJsonArray {TestMessageService::text(event)});
        QCOMPARE(waitingHandlers(), 0);
        QCOMPARE(uploadReports().size(), 0);
    }

    void answerRows_data()
    {
        QTest::addColumn<QJsonObject>("rule"); // empty: the transport's own time-out, emitted here
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("logLine"); // the beginning of the one line after "ready:", or empty
        QTest::addColumn<QString>("report"); // the beginning of the one report's text, or empty
        const QString name = QStringLiteral("MessageServiceClient ");
        // With an empty rule nothing is arranged, and the service's default answer is what has to
        // count as accepted.
        QTest::newRow("accepted") << QJsonObject() << 1 << QString() << QString();
        QTest::newRow("401") << QJsonObject {{QStringLiteral("status"), 401}} << 0
                             << name + QStringLiteral("sendEvent result: \"")
                             << QStringLiteral("error while sending analytics event: ");
        QTest::newRow("500") << QJsonObject {{QStringLiteral("status"), 500}} << 0
                             << name + QStringLiteral("sendEvent result: \"")
                             << QStringLiteral("error while sending analytics event: ");
        // Unreachable, whatever the reason: not the service's fault, so nothing to report.
        QTest::newRow("connection reset") << QJsonObject {{QStringLiteral("drop"), QStringLiteral("abort")}} << 0
                                          << name + QStringLiteral("sendEvent network error: \"") << QString();
        QTest::newRow("common time-out") << QJsonObject {{QStringLiteral("silence"), true}} << 0
                                         << name + QStringLiteral("sendEvent network error: \"") << QString();
        // The report carries the undecodable body in base64: {oops becomes e29vcHM=.
        QTest::newRow("200 that does not decode")
            << QJsonObject {{QStringLiteral("body"), QStringLiteral("{oops")}} << 0 << QString()
            << QStringLiteral("sendEvent serialize error data: ") + QString::fromLatin1(QByteArray("{oops").toBase64());
    }

    void answerRows()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, logLine);
        QFETCH(QString, report);
        const bool silent = rule.value(QStringLiteral("silence")).toBool();
        if (!rule.isEmpty()) {
            rule.insert(QStringLiteral("path"), kEventPath);
            QVERIFY(service_.on(rule));
        }
        LogCapture log(kLogRules);
        client_->sendEvent(R"({"event":"row"})", countDone());
        // The request has to be out before the silent row emits its answer, or no handler would be
        // there for id 1.
        QVERIFY(!service_.takeRequest(kEventPath).isEmpty());
        if (silent) {
            // The service never answers; the time-out of a layer below arrives as this error.
            // Request ids count from 1 for each client, and this is the client's first request.
            auto *smapi = client_->findChild<Messenger::smapi::client::SMAPIClient *>();
            QVERIFY(smapi);
            emit smapi->postAmplitudeStatisticsEventResponse(1, Messenger::CommonError::Timeout, {});
        }
        QTRY_COMPARE_WITH_TIMEOUT(waitingHandlers(), 0, 5000);
        // One more turn of the loop lets anything still queued, such as a late callback, arrive
        // before the counts are read.
        QCoreApplication::processEvents();
        QTEST(doneCount_, "done");
        // Neither filter matches the "ready:" line, and a line of the wrong kind still counts
        // here, then fails the check of its beginning.
        const QStringList outcome = linesWith(log.lines, QStringLiteral("sendEvent network error:"))
            + linesWith(log.lines, QStringLiteral("sendEvent result:"));
        QCOMPARE(outcome.size(), logLine.isEmpty() ? 0 : 1);
        if (!logLine.isEmpty())
            QVERIFY2(outcome.at(0).startsWith(logLine), qPrintable(outcome.at(0)));
        const QList<QVariantList> reports = uploadReports();
        QCOMPARE(reports.size(), report.isEmpty() ? 0 : 1);
        if (!report.isEmpty()) {
            QVERIFY2(reports.at(0).at(0).toString().startsWith(report), qPrintable(reports.at(0).at(0).toString()));
            QCOMPARE(reports.at(0).mid(1), (QVariantList {QByteArray(), qulonglong(0), QByteArray(), qlonglong(0)}));
        }
    }

    // An event whose answer never comes holds nothing past the client's life.
    void unansweredEventGoesWithTheClient()
    {
        QVERIFY(service_.on({{QStringLiteral("path"), kEventPath}, {QStringLiteral("silence"), true}}));
        client_->sendEvent(R"({"event":"lost"})", countDone());
        QVERIFY(!service_.takeRequest(kEventPath).isEmpty());
        QCOMPARE(waitingHandlers(), 1);
        // value(0) gives null for an empty list, which the check after the stop would accept too,
        // so the count of one is checked first.
        const QPointer<QObject> context = waitingContexts().value(0);
        stopClient();
        QVERIFY(context.isNull());
        QCOMPARE(doneCount_, 0);
    }
};

ZORBEL_TEST(TstStatisticsEvents)
#include "tst_statistics_events.moc"
