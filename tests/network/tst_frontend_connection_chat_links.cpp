/*
 * Checks seven requests about chat links, joining, one-to-one chats and deletion. An enum value
 * selects the call in chatLinksIssue(), the signal in kChatLinksSignals and the answer code in
 * kAnswerCodes, so the table-driven tests share one body for all seven. They cover the exact
 * frames, refusals, duplicates and the order of the answer fields. The remaining tests deal with
 * time: two requests with waits of their own, a join answer that comes after its time-out, and a
 * notice from the server that must not disturb a waiting request.
 */
#include "command_test_fixture.h"
#include "test_registry.h"

#include <QDateTime>
#include <QtTest>

namespace {

// Index into both arrays below, which must keep this order. The last value is only their size and
// the loop limit.
enum ChatLinksRequest {
    WhichUrl,
    LinkPreview,
    ShortUrl,
    Join,
    SingleChat,
    DeleteChat,
    DeleteForAll,
    ChatLinksRequestCount
};

const char *const kChatLinksSignals[ChatLinksRequestCount] = {
    "callbackWhichUrlResult",         "callbackGetChatInfoByChatUrlResult", "callbackGetShortUrlToChatResult",
    "callbackJoinToChatResult",       "callbackNewSingleChatResult",        "callbackDeleteGroupChatResult",
    "callbackDeleteChatForAllResult",
};

// Each code is the request's command with the top bit set: 0x0B53 is answered by 0x8B53, 0x0861 by
// 0x8861.
const quint16 kAnswerCodes[ChatLinksRequestCount] = {0x8B53, 0x8B57, 0x8B2C, 0x8B2A, 0x8B2E, 0x8C0A, 0x8861};

constexpr qint64 kChat = 77;

// The temporary argument matters only for Join; the other requests ignore it. Anything not named
// in a case is sent as DeleteForAll.
void chatLinksIssue(FrontendConnection &connection, int request, quint64 opaque, bool temporary = true)
{
    switch (request) {
    case WhichUrl:
        connection.sendWhichUrl(opaque, "u", QByteArray());
        break;
    case LinkPreview:
        connection.sendGetChatInfoByChatUrl(opaque, "u");
        break;
    case ShortUrl:
        connection.sendGetShortUrlToChat(opaque, kChat);
        break;
    case Join:
        // The eight bytes of 0x0102030405060708 all differ, so a wrong byte order would show in
        // the expected frame.
        connection.sendJoinToChat(opaque, kChat, 0x0102030405060708, "r", temporary);
        break;
    case SingleChat:
        connection.sendNewSingleChat(opaque, "hh", 0x1001);
        break;
    case DeleteChat:
        connection.sendDeleteGroupChat(opaque, kChat);
        break;
    default:
        connection.sendDeleteChatForAll(opaque, kChat);
        break;
    }
}

} // namespace

// Links to chats, joining, one-to-one chats and deletion.
class TstFrontendConnectionChatLinks : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<bool>("temporary");
        QTest::addColumn<QByteArray>("frame");
        const QByteArray head = hex("8000000000000005");
        const QByteArray chat = hex("000000000000004d");
        // QDataStream writes a null QByteArray as the length ffffffff and an empty one as
        // 00000000, so the two differ on the wire. The payload is 8 + 5 + 4 = 17 bytes, or 0x11.
        QTest::newRow("which URL: a null normalized URL") << int(WhichUrl) << true
                                                          << hex("0b530011") + head
                + hex("0000000175"
                      "ffffffff");
        QTest::newRow("link preview") << int(LinkPreview) << true << hex("0b57000d") + head + hex("0000000175");
        QTest::newRow("short URL") << int(ShortUrl) << true << hex("0b2c0010") + head + chat;
        // 0x1e is 30 bytes: three 64-bit values, 5 for "r" with its length prefix and 1 for the
        // flag. This row and the next differ only in that last byte.
        QTest::newRow("join for a look: 1 last") << int(Join) << true
                                                 << hex("0b2a001e") + head + chat
                + hex("0102030405060708"
                      "0000000172"
                      "01");
        QTest::newRow("join for good: 0 last") << int(Join) << false
                                               << hex("0b2a001e") + head + chat
                + hex("0102030405060708"
                      "0000000172"
                      "00");
        // 0x16 is 22 bytes: the opaque, 4 + 2 for "hh" and a 64-bit value.
        QTest::newRow("single chat") << int(SingleChat) << true
                                     << hex("0b2e0016") + head
                + hex("000000026868"
                      "0000000000001001");
        QTest::newRow("delete") << int(DeleteChat) << true << hex("0c0a0010") + head + chat;
        QTest::newRow("delete for all: in the 0x08 range")
            << int(DeleteForAll) << true << hex("08610010") + head + chat;
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(bool, temporary);
        QFETCH(QByteArray, frame);
        chatLinksIssue(*connection_, request, kOpaque, temporary);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void refusedAndDuplicateRequests_data()
    {
        QTest::addColumn<int>("request");
        for (int request = 0; request < ChatLinksRequestCount; ++request)
            QTest::newRow(kChatLinksSignals[request]) << request;
    }

    void refusedAndDuplicateRequests()
    {
        QFETCH(int, request);
        const auto spy = spyOn(connection_.get(), kChatLinksSignals[request]);
        connection_->storeClientState(State::StatePasswordLogin);
        chatLinksIssue(*connection_, request, kOpaque);
        connection_->storeClientState(State::StateOnline);
        // Only this middle call may produce a frame. The one before it is refused because of the
        // state, the one after it because the opaque is already waiting.
        chatLinksIssue(*connection_, request, kOpaque);
        chatLinksIssue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames.size(), 1);
        QCOMPARE(spy->size(), 2);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QCOMPARE(spy->at(1).at(1).value<quint64>(), ClientResultCode::kOpaqueAlreadyWaiting);
        for (const QList<QVariant> &arguments : *spy) {
            QCOMPARE(arguments.at(0).value<quint64>(), kOpaque);
            // Behind the opaque and the result, all values of a failure report must be empty.
            for (int i = 2; i < arguments.size(); ++i)
                QVERIFY(isEmptyValue(arguments.at(i)));
        }
    }

    void answers_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QVariantList>("values");
        QTest::newRow("which URL") << int(WhichUrl) << streamed(qint32(3), QByteArray("https://x"))
                                   << QVariantList({3, QByteArray("https://x")});
        // Only the third, fourth and fifth fields reach the signal.
        QTest::newRow("link preview") << int(LinkPreview)
                                      << streamed(qint64(-1), QByteArray("url"), QByteArray("title"), QByteArray("img"),
                                                  qint64(-2), QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC))
                                      << QVariantList({QByteArray("url"), QByteArray("title"), QByteArray("img")});
        // The fields that arrived whole are kept and the missing image is empty; the cut does not
        // discard the answer.
        QTest::newRow("link preview cut after the title")
            << int(LinkPreview) << streamed(qint64(-1), QByteArray("url"), QByteArray("title"))
            << QVariantList({QByteArray("url"), QByteArray("title"), QByteArray()});
        QTest::newRow("short URL") << int(ShortUrl) << streamed(kChat, QByteArray("s.u/x"))
                                   << QVariantList({kChat, QByteArray("s.u/x")});
        // These answers end after the result, so their signals have just the opaque and the
        // result.
        QTest::newRow("join") << int(Join) << QByteArray() << QVariantList();
        QTest::newRow("single chat") << int(SingleChat) << streamed(qint64(5003), qint64(41), QByteArray("svc"))
                                     << QVariantList({5003LL, 41LL, QByteArray("svc")});
        QTest::newRow("delete") << int(DeleteChat) << QByteArray() << QVariantList();
        QTest::newRow("delete for all") << int(DeleteForAll) << QByteArray() << QVariantList();
    }

    void answers()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, rest);
        QFETCH(QVariantList, values);
        const auto spy = spyOn(connection_.get(), kChatLinksSignals[request]);
        chatLinksIssue(*connection_, request, kOpaque);
        // The result is not 0, yet the values behind it are expected in the signal as they were
        // sent.
        receive(kAnswerCodes[request], answerPayload(kOpaque, 0x4000000200000014ULL, rest));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        const QList<QVariant> &arguments = spy->at(0);
        QCOMPARE(arguments.at(0).value<quint64>(), kOpaque);
        QCOMPARE(arguments.at(1).value<quint64>(), 0x4000000200000014ULL);
        // Compares the number of arguments first, so that a signal with more or fewer values fails
        // here and the loop below stays within the list.
        QCOMPARE(arguments.size(), 2 + values.size());
        for (int i = 0; i < values.size(); ++i) {
            // Rows mix int and 64-bit numbers, so everything that is not a byte array is compared
            // as a 64-bit integer.
            if (values.at(i).userType() == QMetaType::QByteArray)
                QCOMPARE(arguments.at(2 + i).toByteArray(), values.at(i).toByteArray());
            else
                QCOMPARE(arguments.at(2 + i).toLongLong(), values.at(i).toLongLong());
        }
    }

    // The URL classification and the link preview keep their own short waits, whatever the
    // command time-out is.
    void fixedTimeouts()
    {
        QSignalSpy kinds(connection_.get(), &FrontendConnectionInterface::callbackWhichUrlResult);
        QSignalSpy previews(connection_.get(), &FrontendConnectionInterface::callbackGetChatInfoByChatUrlResult);
        QSignalSpy links(connection_.get(), &FrontendConnectionInterface::callbackGetShortUrlToChatResult);
        FrontendConnection::commandTimeout = 10;
        chatLinksIssue(*connection_, WhichUrl, kOpaque);
        chatLinksIssue(*connection_, LinkPreview, kOpaque + 1);
        chatLinksIssue(*connection_, ShortUrl, kOpaque + 2);
        // The short URL request serves as the clock: once it has timed out after 10 ms, the two
        // others would have done so too if they used commandTimeout. The extra 100 ms leave room
        // for late timers.
        QTRY_COMPARE(links.size(), 1);
        runEventsFor(100);
        QVERIFY(kinds.isEmpty());
        QVERIFY(previews.isEmpty());
        QCOMPARE(FrontendConnection::IVTimeout, 5000);
        QCOMPARE(FrontendConnection::MiniBubbleTimeout, 10000);

        FrontendConnection::IVTimeout = 10;
        FrontendConnection::MiniBubbleTimeout = 10;
        // New opaques are needed because the first two requests are still waiting and would be
        // turned down as duplicates.
        chatLinksIssue(*connection_, WhichUrl, kOpaque + 3);
        chatLinksIssue(*connection_, LinkPreview, kOpaque + 4);
        // Restored before the next check, since a failing check returns from the function at once
        // and would leave the short waits to later tests. The two requests above keep the 10 ms
        // they were issued with.
        FrontendConnection::IVTimeout = 5000;
        FrontendConnection::MiniBubbleTimeout = 10000;
        QTRY_COMPARE(kinds.size(), 1);
        QTRY_COMPARE(previews.size(), 1);
        // The one report belongs to the later request. The first, issued under the 5000 and 10000
        // waits, is still open.
        QCOMPARE(kinds.at(0).at(0).value<quint64>(), kOpaque + 3);
        QCOMPARE(kinds.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        QCOMPARE(kinds.at(0).at(2).toInt(), 0);
        // Null, not merely empty: a time-out report has no URL at all.
        QVERIFY(kinds.at(0).at(3).toByteArray().isNull());
        QCOMPARE(previews.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        for (int i = 2; i < 5; ++i)
            QVERIFY(previews.at(0).at(i).toByteArray().isNull());
    }

    // A late join answer is a second report, as for every one-frame answer.
    void lateJoinAnswer()
    {
        QSignalSpy joins(connection_.get(), &FrontendConnectionInterface::callbackJoinToChatResult);
        FrontendConnection::commandTimeout = 10;
        chatLinksIssue(*connection_, Join, kOpaque);
        QTRY_COMPARE(joins.size(), 1);
        QCOMPARE(joins.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        // The join has no watchdog any more when this arrives, and the answer is reported
        // regardless.
        receive(0x8B2A, answerPayload(kOpaque, 0));
        QCOMPARE(joins.size(), 2);
        QCOMPARE(joins.at(1).at(1).value<quint64>(), 0ULL);
    }

    // The new-URL notice changes nothing and reports nothing, however it is cut.
    void newChatUrlNotice()
    {
        QSignalSpy joins(connection_.get(), &FrontendConnectionInterface::callbackJoinToChatResult);
        // An open join gives the notice something to disturb. Its watchdog must be the only one
        // left at the end, and no result may be reported for it.
        chatLinksIssue(*connection_, Join, kOpaque);
        receive(0x0B54, streamed(kChat, QByteArray("https://x")));
        // Four bytes are too few for the 64-bit chat.
        receive(0x0B54, hex("00000000"));
        // The chat is complete, but the URL claims 0x7fffffff bytes and none follow.
        receive(0x0B54, streamed(kChat) + hex("7fffffff"));
        QVERIFY(joins.isEmpty());
        QCOMPARE(connection_->watchDogCount(), 1);
        QVERIFY(connection_->skipped.isEmpty());
    }
};

ZORBEL_TEST(TstFrontendConnectionChatLinks)
#include "tst_frontend_connection_chat_links.moc"
