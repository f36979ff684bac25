/*
 * Follows a history page from getChatMessages() to callbackGetChatMessagesResult, with a fake
 * client whose answers the tests emit by hand. PagesFixture opens a page under the caller's
 * opaque, for which the service uses an id of its own: requests and answers travel under that id,
 * the result comes back under the caller's. Clear records are finished when the answer is read,
 * while encrypted ones stay pending on the page until pageItemEnded() is called for them, and the
 * last one releases the result. The other tests cover what delays or ends a page early: retries,
 * token renewal, the deadline, cancelling, being offline and deinitialize().
 */
#include "download_items_fixture.h"
#include "fake_errors_reports_api.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace download_items_test;

namespace {

// Twenty of these fit into kTimeoutMs, so a page can be retried several times before its deadline.
// Bringing the two values close together would break the tests that expect a second request.
constexpr int kRetryMs = 20;
constexpr int kTimeoutMs = 400;
constexpr qint64 kPagesCreatedMs = 1760000000123;

using Records = QList<std::shared_ptr<GetMessagesResultData>>;
using Result = MessageSendReceiverApiInterface::ChatMessagesApiResult;

// Keeps the analytics events the service adds.
class RecordingAnalytics : public FakeServiceInfoApi
{
public:
    // The third argument is dropped; the type and the properties are what the tests compare.
    void addAnalyticsEvent(AnalyticsEventType type, const QString &eventProperties, const QString &) override
    {
        events.append(qMakePair(type, eventProperties));
    }
    QList<QPair<AnalyticsEventType, QString>> events;
};

// The service online (or not) with short paging timers, and what it answers.
struct PagesFixture
{
    // By the time the body runs, the members below exist and the service has been rebuilt, so the
    // settings and initialize() apply to the rebuilt one.
    explicit PagesFixture(bool online = true, int timeoutMs = kTimeoutMs) : f(options(online))
    {
        // Both timings are set before initialize(), so the service starts with the short values.
        f.settings->setVariant(QLatin1String(MessageSendReceiveTimings::kHistoryRetryKey), kRetryMs);
        f.settings->setVariant(QLatin1String(MessageSendReceiveTimings::kHistoryTimeoutKey), timeoutMs);
        // Kept in a member because a failed check in a constructor would not stop the test; each
        // test therefore verifies it first.
        initialized = f.initialize();
    }

    // The same service, reporting to fakes the tests read.
    bool rebuildApi()
    {
        // Stored in the fixture as well, so that the fixture and the service share one analytics
        // object.
        f.serviceInfo = analytics;
        // Account, connection, storages, dispatcher, client and settings are the fixture's own, so
        // what a test does to them still reaches this service.
        f.api = std::make_shared<MessageSendReceiveHttpApi>(
            nullptr, f.threads->thread(CoreThreadPool::CryptoServiceThread),
            f.threads->thread(CoreThreadPool::MessageServiceClientThread),
            std::make_shared<FakeMessagesPlatform>(f.applicationDirectory()), f.account, f.connection,
            f.storages.cachedRequests, f.storages.cachedCertificates, nullptr, f.serviceInfo, f.dispatcher, f.client,
            QHash<QByteArray, QByteArray>(), reports, f.settings);
        return true;
    }

    // The client settings of the login name the message service.
    void nameMessageService()
    {
        QMap<QString, QString> settings;
        settings.insert(QStringLiteral("smapi.endpoint"), QStringLiteral("https://127.0.0.1:1"));
        // The url is awaited, not read at once, so a test goes on only when the service knows its
        // endpoint. That matters for Failed answers, which are retried before this point and end
        // the page after it.
        emit f.connection->callbackClientSettingsResult(settings, 0, 1, true);
        QTRY_VERIFY(!f.api->apiEndpointUrl().isEmpty());
    }

    // Static because it runs in the constructor's initializer list, before the members exist.
    // withSettings is needed for the timings written in the constructor.
    static MessageSendReceiveFixture::Options options(bool online)
    {
        MessageSendReceiveFixture::Options o;
        o.online = online;
        o.withSettings = true;
        return o;
    }

    // Opens a page under the caller's opaque and gives the service's own id of it.
    quint64 open(quint64 callerOpaque, const QString &analyticsChannel = QString())
    {
        auto params = std::make_shared<GetChatMessagesRequestParams>();
        // Only a null name switches analytics off; an empty but non-null one would leave it on.
        params->analytics = !analyticsChannel.isNull();
        params->channelName = analyticsChannel;
        params->opaque = callerOpaque;
        params->chatId = 31;
        params->fromMessageId = 900;
        params->offset = -20;
        params->count = 20;
        params->firstMessageId = 3;
        f.api->getChatMessages(params);
        // The page is looked up by the caller's opaque, but the copy's own opaque field holds the
        // service's id. A result of 0 means that no such page is open.
        const auto copy = probe.openPage(callerOpaque);
        return copy ? copy->opaque : 0;
    }

    void answer(quint64 requestId, MessageServiceRequestResult result, const Records &records = {})
    {
        // Emitting is the whole answer: where nothing is left to wait for, the page's result is in
        // the spy when this returns.
        emit f.client->callbackGetChatMessagesResult(qlonglong(requestId), result, records);
    }

    // Counts how often a page was sent. A retry keeps the page's id, so a page asked for again
    // counts 2.
    int requestsOf(quint64 requestId) const
    {
        int count = 0;
        for (const QVariantList &call : f.client->callsNamed(QStringLiteral("getChatMessages")))
            count += call.value(0).toLongLong() == qint64(requestId) ? 1 : 0;
        return count;
    }

    // The result signal carries the caller's opaque at 0, the outcome at 1 and the messages at 2.
    Result resultAt(int index) const { return spy.at(index).at(1).value<Result>(); }
    QList<std::shared_ptr<DownloadedMessage>> messagesAt(int index) const
    {
        return spy.at(index).at(2).value<QList<std::shared_ptr<DownloadedMessage>>>();
    }

    // Declaration order matters from here to the end of the struct: members are initialized in
    // this order, and rebuildApi() hands these two fakes to the service.
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<FakeErrorsReportsApi> reports = std::make_shared<FakeErrorsReportsApi>();
    MessageSendReceiveFixture f;
    // The bool exists so that the rebuild can run as a member initializer. It has to stay after f
    // and before probe and spy, which would otherwise be bound to the service that rebuildApi()
    // replaces.
    bool rebuilt = rebuildApi();
    bool initialized = false;
    DownloadItemsProbe probe {*f.api};
    // Connected before initialize() runs in the constructor body, so no result can be missed.
    QSignalSpy spy {f.api.get(), &MessageSendReceiverApiInterface::callbackGetChatMessagesResult};
};

} // namespace

// Checks placed directly after an emit prove that the service reacted within that call; the QTRY_
// forms are for effects that come through a timer or the event loop.
class TstSendReceivePages : public QObject
{
    Q_OBJECT

private slots:
    void clearPageIsAnsweredInTheSameHandler()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        const quint64 id = p.open(71);
        // Neither "not open" (0) nor the caller's own number: the service has given the page
        // another id.
        QVERIFY(id != 0 && id != 71);
        QVERIFY(p.f.client->waitForCall(QStringLiteral("getChatMessages")));
        const QVariantList call = p.f.client->lastCall(QStringLiteral("getChatMessages"));
        // The service's id goes out in place of 71; the other values are those set in open(), with
        // firstMessageId last.
        QCOMPARE(call, (QVariantList {qint64(id), qint64(31), qint64(900), qint32(-20), qint32(20), qint32(3)}));

        // A record without data is left out; the others keep the server's order.
        auto empty = clearHistoryRecord(12, kPagesCreatedMs);
        // Without a body the record is neither clear nor encrypted content, so it is dropped and
        // reported, and the page still succeeds.
        empty->message.clear();
        p.answer(id, MessageServiceRequestResult::Success,
                 {clearHistoryRecord(11, kPagesCreatedMs), empty, clearHistoryRecord(10, kPagesCreatedMs - 1)});
        // No event loop has run since the answer, so the result was emitted inside the handler.
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.spy.at(0).at(0).toULongLong(), 71ULL);
        QCOMPARE(p.resultAt(0), Result::Success);
        const auto messages = p.messagesAt(0);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0)->serverMessageId, qint64(11));
        QCOMPARE(messages.at(1)->serverMessageId, qint64(10));
        QCOMPARE(messages.at(0)->content, QByteArray("hi there"));
        QCOMPARE(p.probe.openPages(), 0);
        // One report for the one dropped record. The sent time stands in the middle of the text,
        // which is why only its start and end are compared, along with the chat id.
        const auto reports = p.reports->callsNamed(QStringLiteral("reportDownloadError"));
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.at(0).at(0).toString().startsWith(QStringLiteral(
            "onGetChatMessagesResult messageData->message.isEmpty, secret chat message: 0 sent timestamp: ")));
        QVERIFY(reports.at(0).at(0).toString().endsWith(QStringLiteral(" server message id: 12")));
        QCOMPARE(reports.at(0).at(4).toLongLong(), qint64(31));
        QVERIFY(p.analytics->events.isEmpty());
    }

    void channelPageIsAnAnalyticsEvent()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        p.open(70, QStringLiteral("News"));
        // The event is added when the page is asked for; no answer has been sent here.
        QCOMPARE(p.analytics->events.size(), 1);
        QCOMPARE(p.analytics->events.at(0).first, AnalyticsEventType::ChannelMessagesLoaded);
        QCOMPARE(p.analytics->events.at(0).second, QStringLiteral("{\"Channel Name\":\"News\"}"));
    }

    // The page waits for every encrypted message; one that fails is left out of a page that
    // still succeeds.
    void encryptedMessagesAreWaitedFor_data()
    {
        QTest::addColumn<bool>("firstDecrypted");
        QTest::addColumn<bool>("secondDecrypted");
        QTest::addColumn<QList<qint64>>("expected");
        // Message 20 is clear, 21 and 22 are encrypted, so 20 is expected in each row.
        QTest::newRow("both decrypted") << true << true << QList<qint64> {20, 21, 22};
        QTest::newRow("second failed") << true << false << QList<qint64> {20, 21};
        QTest::newRow("both failed") << false << false << QList<qint64> {20};
    }

    void encryptedMessagesAreWaitedFor()
    {
        QFETCH(bool, firstDecrypted);
        QFETCH(bool, secondDecrypted);
        QFETCH(QList<qint64>, expected);
        PagesFixture p;
        QVERIFY(p.initialized);
        const quint64 id = p.open(72);
        p.answer(id, MessageServiceRequestResult::Success,
                 {clearHistoryRecord(20, kPagesCreatedMs),
                  historyRecord(21, kPagesCreatedMs + 1, true, encryptedData('\x21')),
                  historyRecord(22, kPagesCreatedMs + 2, true, encryptedData('\x22'))});
        // The clear message is ready by now, but it is held back: the caller gets one result for
        // the whole page.
        QCOMPARE(p.spy.count(), 0);
        const auto page = p.probe.openPage(72);
        QVERIFY(page);
        // Pending items are keyed by server message id.
        QCOMPARE(page->pendingRawMessages.size(), 2);
        const auto first = page->pendingRawMessages.value(21);
        const auto second = page->pendingRawMessages.value(22);
        QVERIFY(first && second);
        // This id leads from a finished download back to the page that waits for it.
        QCOMPARE(first->getChatMessagesAptiCallOpaueData, id);
        QCOMPARE(first->origin, 2u);
        // Answering the page queues the item, which the converter pendingDownload() alone does not
        // do.
        QVERIFY(p.probe.messagesQueue().containsDownload(first->downloadId));

        // Only the server id is filled in, as that is what the final comparison reads.
        const auto decrypted = [](qint64 serverMessageId) {
            DownloadedMessage message;
            message.serverMessageId = serverMessageId;
            return message;
        };
        // A failed item passes a default message and false. Either way one item is still pending,
        // so the page must stay silent.
        p.probe.pageItemEnded(first, firstDecrypted ? decrypted(21) : DownloadedMessage(), firstDecrypted);
        QCOMPARE(p.spy.count(), 0);
        p.probe.pageItemEnded(second, secondDecrypted ? decrypted(22) : DownloadedMessage(), secondDecrypted);
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.resultAt(0), Result::Success);
        QList<qint64> ids;
        for (const auto &message : p.messagesAt(0))
            ids.append(message->serverMessageId);
        QCOMPARE(ids, expected);
    }

    // A message of the page already on its way by another road is not fetched twice: the page
    // waits for that download and takes its message; an edit's download is not the message.
    void messageAlreadyQueuedIsWaitedForAndTaken_data()
    {
        QTest::addColumn<quint32>("origin");
        QTest::addColumn<bool>("waited");
        QTest::newRow("a notification") << 1u << true;
        QTest::newRow("a report's newest") << 3u << true;
        QTest::newRow("an edit") << 4u << false;
    }

    void messageAlreadyQueuedIsWaitedForAndTaken()
    {
        QFETCH(quint32, origin);
        QFETCH(bool, waited);
        PagesFixture p;
        QVERIFY(p.initialized);
        // The same record makes the queued item and later the page's answer, so both carry server
        // message id 30.
        const auto record = historyRecord(30, kPagesCreatedMs, true, encryptedData('\x30'));
        const auto queued = p.probe.pendingDownload(record);
        queued->origin = origin;
        // Queued under another download id, as the other roads number their items.
        queued->downloadId += 7;
        // With the shifted download id, the page can find this item only through its server
        // message id.
        QVERIFY(p.probe.messagesQueue().enqueue(queued));
        const quint64 id = p.open(73);
        p.answer(id, MessageServiceRequestResult::Success, {record, clearHistoryRecord(31, kPagesCreatedMs)});
        QCOMPARE(p.spy.count(), 0);
        const auto page = p.probe.openPage(73);
        QVERIFY(page);
        // One item is pending in each row: the queued one, or for an edit a new one made for the
        // page.
        QCOMPARE(page->pendingRawMessages.size(), 1);
        // Compares pointers: waiting means sharing the very item in the queue, not an equal copy.
        QCOMPARE(page->pendingRawMessages.value(30) == queued, waited);

        DownloadedMessage decrypted;
        decrypted.serverMessageId = 30;
        // In the edit row the page's own item is still pending, so the end of this one must not
        // answer the page.
        p.probe.pageItemEnded(queued, decrypted, true);
        QCOMPARE(p.spy.count(), waited ? 1 : 0);
        if (!waited)
            return;
        QCOMPARE(p.resultAt(0), Result::Success);
        QList<qint64> ids;
        for (const auto &message : p.messagesAt(0))
            ids.append(message->serverMessageId);
        // The clear 31 is taken while the answer is read and 30 is added when its download ends,
        // so 30 comes last although the server sent it first.
        QCOMPARE(ids, QList<qint64>({31, 30}));
    }

    // A network failure and a rejected token are both asked for again through the retry timer;
    // the token is renewed first.
    void transientFailuresAreSentAgain_data()
    {
        QTest::addColumn<MessageServiceRequestResult>("failure");
        QTest::addColumn<int>("renewals");
        QTest::newRow("network failure") << MessageServiceRequestResult::NetworkProblem << 0;
        QTest::newRow("token rejected") << MessageServiceRequestResult::AuthorizationRequired << 1;
    }

    void transientFailuresAreSentAgain()
    {
        QFETCH(MessageServiceRequestResult, failure);
        QFETCH(int, renewals);
        PagesFixture p;
        QVERIFY(p.initialized);
        const quint64 id = p.open(74);
        // Waits for the first request, so that the second one counted below can only be the retry.
        QVERIFY(p.f.client->waitForCall(QStringLiteral("getChatMessages")));
        p.answer(id, failure);
        // The caller hears nothing of a failure that will be retried.
        QCOMPARE(p.spy.count(), 0);
        QTRY_COMPARE(p.requestsOf(id), 2);
        // Compared exactly, so a network failure must not renew the token and a rejection must
        // renew it once.
        QCOMPARE(p.f.connection->callCount(QStringLiteral("sendSMAPIRenewToken")), renewals);

        p.answer(id, MessageServiceRequestResult::Success, {clearHistoryRecord(40, kPagesCreatedMs)});
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.resultAt(0), Result::Success);
        QCOMPARE(p.messagesAt(0).size(), 1);
    }

    void otherFailuresAnswerThePageAlone()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        // Needed here: before the message service is named, a Failed answer is retried and would
        // not end the page.
        p.nameMessageService();
        const quint64 failing = p.open(75);
        const quint64 other = p.open(76);
        // The record sent along with the failure must be ignored, which the empty message list
        // below confirms.
        p.answer(failing, MessageServiceRequestResult::Failed, {clearHistoryRecord(50, kPagesCreatedMs)});
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.spy.at(0).at(0).toULongLong(), 75ULL);
        QCOMPARE(p.resultAt(0), Result::ConnectionError);
        QVERIFY(p.messagesAt(0).isEmpty());
        QVERIFY(p.probe.openPage(76));
        // A successful answer without records is a valid empty page, not an error.
        p.answer(other, MessageServiceRequestResult::Success);
        QCOMPARE(p.spy.count(), 2);
        QCOMPARE(p.resultAt(1), Result::Success);
    }

    // The client settings naming the message service follow the login: a page refused before
    // them is asked again, not answered as failed.
    void pageRefusedBeforeTheMessageServiceIsNamedIsSentAgain()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        // nameMessageService() is not called in this test, and that alone turns the Failed below
        // into a retry.
        const quint64 id = p.open(79);
        QVERIFY(p.f.client->waitForCall(QStringLiteral("getChatMessages")));
        p.answer(id, MessageServiceRequestResult::Failed);
        QCOMPARE(p.spy.count(), 0);
        QTRY_COMPARE(p.requestsOf(id), 2);
        p.answer(id, MessageServiceRequestResult::Success, {clearHistoryRecord(41, kPagesCreatedMs)});
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.resultAt(0), Result::Success);
    }

    // Each request keeps its own deadline: an answer to one leaves the other's in place.
    void oneAnswerDoesNotLiftAnothersDeadline()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        const quint64 answered = p.open(77);
        // Left without an answer, so only its deadline can end it.
        p.open(78);
        p.answer(answered, MessageServiceRequestResult::Success);
        QCOMPARE(p.spy.count(), 1);
        // The limit of 4000 ms is ten times the deadline, to leave room on a slow machine; the
        // wait ends as soon as the result comes.
        QTRY_COMPARE_WITH_TIMEOUT(p.spy.count(), 2, 10 * kTimeoutMs);
        QCOMPARE(p.spy.at(1).at(0).toULongLong(), 78ULL);
        QCOMPARE(p.resultAt(1), Result::ConnectionError);
        QCOMPARE(p.probe.openPages(), 0);
        // Only the expired request is cancelled at the connection; the answered one needs no
        // cancelling.
        QTRY_COMPARE(p.f.connection->callCount(QStringLiteral("cancelRequests")), 1);
    }

    // A token that is never renewed does not keep the page open past its deadline.
    void rejectedTokenEndsAtTheDeadline()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        const quint64 id = p.open(79);
        int answers = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Rejects each request once. Comparing with the number of answers given keeps the
                // polling from rejecting the same request again.
                if (p.requestsOf(id) > answers) {
                    ++answers;
                    p.answer(id, MessageServiceRequestResult::AuthorizationRequired);
                }
                return p.spy.count() == 1;
            }(),
            10 * kTimeoutMs);
        QCOMPARE(p.resultAt(0), Result::ConnectionError);
        // At least two rejections show that the page was retried and ended by its deadline, not by
        // the first rejected token.
        QVERIFY(answers >= 2);
    }

    void lateAnswersAfterCancelAllAreIgnored()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        const quint64 clear = p.open(80);
        const quint64 encrypted = p.open(81);
        p.f.api->cancelChatMessagesRequest(80);
        // Cancelling a single page leaves it open in the service; only
        // cancelAllChatMessagesRequests() below removes the pages.
        QCOMPARE(p.probe.openPages(), 2);
        p.answer(encrypted, MessageServiceRequestResult::Success,
                 {historyRecord(60, kPagesCreatedMs, true, encryptedData('\x60'))});
        // The shared pointer keeps the item alive after its page is gone, so its late end can be
        // played below.
        const auto pending = p.probe.openPage(81)->pendingRawMessages.value(60);
        QVERIFY(pending);

        p.f.api->cancelAllChatMessagesRequests();
        QCOMPARE(p.probe.openPages(), 0);
        QTRY_COMPARE(p.f.connection->callCount(QStringLiteral("cancelRequests")), 1);
        auto cancelled = p.f.connection->lastCall(QStringLiteral("cancelRequests")).value(0).value<QList<quint64>>();
        // The order inside the cancel call is left open. After sorting, the comparison relies on
        // the service's ids growing with each open().
        std::sort(cancelled.begin(), cancelled.end());
        QCOMPARE(cancelled, (QList<quint64> {clear, encrypted}));

        // Three late events follow: a success, a failure and the end of an encrypted item. None
        // may answer the caller, reopen a page or start the deadline timer again.
        p.answer(clear, MessageServiceRequestResult::Success, {clearHistoryRecord(61, kPagesCreatedMs)});
        p.answer(clear, MessageServiceRequestResult::Failed);
        p.probe.pageItemEnded(pending, DownloadedMessage(), true);
        QVERIFY(!p.probe.timeoutArmed());
        QCOMPARE(p.spy.count(), 0);
    }

    // Sent on the online edge; until then nothing goes out.
    void offlineRequestIsSentOnTheOnlineEdge()
    {
        PagesFixture p(false);
        QVERIFY(p.initialized);
        const quint64 id = p.open(82);
        // Waits 80 ms, four retry periods, so a retry timer that ignored the offline state would
        // have sent the request by then.
        QVERIFY(!p.f.client->waitForCall(QStringLiteral("getChatMessages"), 1, 4 * kRetryMs));
        p.f.dispatcher->setOnlineState(true);
        QTRY_COMPARE(p.requestsOf(id), 1);
        p.answer(id, MessageServiceRequestResult::Success);
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.resultAt(0), Result::Success);
    }

    // A page that has come and waits for its encrypted messages is not asked for again when
    // another request is retried, and a second answer to it adds nothing.
    void pageThatHasComeIsNotAskedForAgain()
    {
        PagesFixture p;
        QVERIFY(p.initialized);
        const quint64 collecting = p.open(83);
        const quint64 retried = p.open(84);
        // Makes sure the first request has gone out, so that the count of 1 checked later means
        // "not repeated".
        QTRY_COMPARE(p.requestsOf(collecting), 1);
        p.answer(
            collecting, MessageServiceRequestResult::Success,
            {clearHistoryRecord(70, kPagesCreatedMs), historyRecord(71, kPagesCreatedMs, true, encryptedData('\x71'))});
        const auto pending = p.probe.openPage(83)->pendingRawMessages.value(71);
        p.answer(retried, MessageServiceRequestResult::NetworkProblem);
        // The retry of the other page has happened at this point, so the count below is not read
        // too early.
        QTRY_COMPARE(p.requestsOf(retried), 2);
        QCOMPARE(p.requestsOf(collecting), 1);

        // Repeats record 70 while the page still waits for 71. If it were taken again, the page
        // would end with two messages instead of one.
        p.answer(collecting, MessageServiceRequestResult::Success, {clearHistoryRecord(70, kPagesCreatedMs)});
        p.probe.pageItemEnded(pending, DownloadedMessage(), false);
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.messagesAt(0).size(), 1);
    }

    // Taking the service down answers what is still open, so no caller waits for a page that
    // can no longer come.
    void openRequestsAreAnsweredWhenTheServiceGoesDown()
    {
        // Offline, so the request is still unsent when the service goes down; it must be answered
        // all the same.
        PagesFixture p(false);
        QVERIFY(p.initialized);
        p.open(85);
        p.f.api->deinitialize();
        // Read without waiting: the result has to be emitted before deinitialize() returns.
        QCOMPARE(p.spy.count(), 1);
        QCOMPARE(p.spy.at(0).at(0).toULongLong(), 85ULL);
        QCOMPARE(p.resultAt(0), Result::ConnectionError);
    }
};

// The moc include below has to stay after the class, whose Q_OBJECT stands in this .cpp file.
ZORBEL_TEST(TstSendReceivePages)
#include "tst_send_receive_pages.moc"
