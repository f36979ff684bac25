/*
 * Builds a chat's timeline with chosen server ids, asks for a page and compares what the recorder
 * collected with what the service was asked. A request is refused, answered from the storage, or
 * sent to the service, whose answer the test then delivers with answerPage. The result numbers
 * tell the outcomes apart: 0 is a page, 1 a refusal, 4 cancelled or replaced, 5 a stored page
 * given in place of a fetched one, 6 another error. The fixture starts offline, so a test that
 * expects a fetch has to set the online state first.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"
#include "messages_page_recorder.h"

#include "core/models/messages/page_request_fields.h"

#include <QElapsedTimer>
#include <QtTest>

#include <limits>

// A chat's timeline by pages over the real storage: what is answered from the storage, what is
// fetched and with which numbers, the fetched page stored and read again, the cache mode while the
// server cannot be reached, and every continuation answered once.

namespace {

using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;
using ApiResult = Api::ChatMessagesApiResult;

constexpr qint64 kPagingChat = 5;
constexpr qint64 kChatOnServer = 500;
// The starting server id expected in a fetch from the newest message, where no particular message
// is named.
constexpr qint64 kNewest = std::numeric_limits<qint64>::max();

// Unscoped, and carried through the data tables as int, since QTest columns need a type known to
// the meta-type system.
enum Operation { FromMessage, FromLast, FromFirstUnread, FromFirstUnreadMention };

// Returns the local ids in the order of `serverIds`, so an index in the tables below stands for
// the same message in both lists: with range(101, 120), index 10 is server id 111. `ownServerId`
// picks the message written by the user; 0 picks none.
QList<qint64> pagingTimeline(MessagesModelFixture &f, const QList<qint64> &serverIds, qint64 ownServerId = 0)
{
    return f.timeline(kPagingChat, kChatOnServer, serverIds, ownServerId);
}

// Both ends are included: 8 and 12 give five values. A `last` below `first` gives an empty list,
// and `last` has to stay below the type's maximum for the loop to end.
template<typename T> QList<T> sequence(T first, T last)
{
    QList<T> values;
    for (T value = first; value <= last; ++value)
        values.append(value);
    return values;
}

QList<qint64> range(qint64 first, qint64 last)
{
    return sequence<qint64>(first, last);
}

// Positions in the list pagingTimeline returned, not message ids; MessagesModelFixture::pick turns
// them into local ids.
QList<int> indexes(int first, int last)
{
    return sequence<int>(first, last);
}

// Local ids of fetched messages are not known in advance, so pages that contain them are compared
// by server id. The order is kept, and an id whose lookup writes nothing shows up as 0.
QList<qint64> serverIdsOf(MessagesModelFixture &f, const QList<qint64> &ids)
{
    QList<qint64> serverIds;
    for (const qint64 id : ids) {
        qint64 serverId = 0;
        f.model->getMessageServerId(id, serverId);
        serverIds.append(serverId);
    }
    return serverIds;
}

// `reference` is a local message id for FromMessage; `offset` is the position for FromLast.
void request(MessagesModelFixture &f, int operation, qint64 requestId, qint64 reference, int offset, int count,
             const UserMessagesModelInterface::MessagesIdsDelegate &delegate)
{
    // All four calls go to kPagingChat. `reference` is used by the first case alone; the others
    // find their own starting point in the chat, so callers pass 0.
    switch (operation) {
    case FromMessage:
        f.model->requestChatMessagesFromMessageV4(requestId, kPagingChat, reference, offset, count, delegate);
        break;
    case FromLast:
        f.model->requestChatMessagesFromLastV2(requestId, kPagingChat, offset, count, delegate);
        break;
    case FromFirstUnread:
        f.model->requestChatMessagesFromFirstUnread(requestId, kPagingChat, offset, count, delegate);
        break;
    // Stands for FromFirstUnreadMention, the one remaining value.
    default:
        f.model->requestChatMessagesFromFirstUnreadMention(requestId, kPagingChat, offset, count, delegate);
        break;
    }
}

// An ordinary fetched message except for its type, so when it is left out of the storage, the type
// is the reason.
CoreApi::ApiV2::DownloadedMessage serviceMessage(MessagesModelFixture &f, qint64 serverId)
{
    CoreApi::ApiV2::DownloadedMessage message = f.fetched(serverId);
    message.mimeType = "com.zorbel.service.user.joined.messenger";
    return message;
}

} // namespace

// Each test makes its own fixture and with it a fresh storage, chat and list of service calls.
// Answers are recorded by delegates, so the recorder has to outlive every request that may still
// be answered.
class TstMessagesModelPaging : public QObject
{
    Q_OBJECT

private slots:
    void refusedWithoutAsking_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        // An offset of 1 is still allowed, with the page starting right after the reference; 2
        // would leave a message between them.
        QTest::newRow("offset 2") << int(FromMessage) << 2 << 5;
        QTest::newRow("count -1") << int(FromMessage) << 0 << -1;
        QTest::newRow("first unread, offset 2") << int(FromFirstUnread) << 2 << 5;
        QTest::newRow("first unread mention, count -1") << int(FromFirstUnreadMention) << 0 << -1;
        // Its fetch would ask for count + 2, past what the 16-bit field holds.
        QTest::newRow("count past a fetch") << int(FromMessage) << 0 << 32766;
        // A fetch from the newest message asks for count + 1, and 40000 is past a signed 16-bit
        // field's 32767 even before that. In the row above, 32766 + 2 = 32768 is over by one.
        QTest::newRow("newest, count past a fetch") << int(FromLast) << 0 << 40000;
    }

    void refusedWithoutAsking()
    {
        QFETCH(int, operation);
        QFETCH(int, offset);
        QFETCH(int, count);
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, range(101, 105));
        // Forgets the calls made while the timeline was built, so that the list checked at the end
        // holds those of the request alone.
        f.api->clear();
        PageRecorder pages;
        request(f, operation, 7, ids.at(2), offset, count, pages.delegate());
        // The refusal is delivered before the request call returns; no event loop has run.
        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(pages.got.first().result, 1);
        QCOMPARE(pages.got.first().requestId, qint64(7));
        QVERIFY(pages.got.first().messagesIds.isEmpty());
        // Only the cancellation of an earlier request of the same id reached the service.
        QCOMPARE(f.api->callNames(), QStringList {QStringLiteral("cancelChatMessagesRequest")});
    }

    void unknownReferenceRefused()
    {
        MessagesModelFixture f;
        pagingTimeline(f, range(101, 105));
        PageRecorder pages;
        // 9999 is no stored message. The fixture is offline here, and still the answer is 1 and
        // not a stored page with 5: the reference is checked first.
        f.model->requestChatMessagesFromMessageV4(7, kPagingChat, 9999, 0, 3, pages.delegate());
        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(pages.got.first().result, 1);
        QVERIFY(f.api->pageRequests().isEmpty());
    }

    // Twenty messages with server ids 101 to 120.
    void wholePagesFromTheStorage_data()
    {
        // A `referenceIndex` of -1 means that the operation takes no reference. `lastRead` is a
        // server id, while `expected` holds indexes; `position` is where the reference or the
        // first unread message sits in the page, or -1 when it is not there.
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("referenceIndex");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("hasMoreBefore");
        QTest::addColumn<bool>("hasMoreAfter");

        // The page starts at 10 - 2 = 8 and takes five, 8 to 12, so the reference sits at position
        // 2.
        QTest::newRow("around a message")
            << int(FromMessage) << 10 << -2 << 5 << qint64(0) << indexes(8, 12) << 2 << true << true;
        // The older message read beside the page only says there is more.
        QTest::newRow("right after a message")
            << int(FromMessage) << 10 << 1 << 3 << qint64(0) << indexes(11, 13) << -1 << true << true;
        // Nothing is older than index 0, so only hasMoreAfter is set.
        QTest::newRow("from the oldest") << int(FromMessage) << 0 << 0 << 4 << qint64(0) << indexes(0, 3) << 0 << false
                                         << true;
        // 17 - 2 = 15, and five messages from there end exactly at the newest, 19.
        QTest::newRow("up to the newest")
            << int(FromMessage) << 17 << -2 << 5 << qint64(0) << indexes(15, 19) << 2 << true << false;
        QTest::newRow("the newest") << int(FromLast) << -1 << 0 << 5 << qint64(0) << indexes(15, 19) << 0 << true
                                    << false;
        // The offset counts back from the newest: 17, 18 and 19 are passed over and the four
        // before them taken. hasMoreAfter is false all the same, although three newer messages
        // exist.
        QTest::newRow("before the newest")
            << int(FromLast) << -1 << 3 << 4 << qint64(0) << indexes(13, 16) << 0 << true << false;
        QTest::newRow("the whole chat") << int(FromLast) << -1 << 0 << 20 << qint64(0) << indexes(0, 19) << 0 << false
                                        << false;
        // 110 was the last one read, so the first unread is 111 at index 10, and the page is the
        // same as around that message.
        QTest::newRow("at the first unread")
            << int(FromFirstUnread) << -1 << -2 << 5 << qint64(110) << indexes(8, 12) << 2 << true << true;
        // With 0 as the last read message, the oldest one counts as the first unread.
        QTest::newRow("nothing read yet")
            << int(FromFirstUnread) << -1 << 0 << 5 << qint64(0) << indexes(0, 4) << 0 << false << true;
        // Nothing lies after 120, so the newest five are given instead, and position -1 says that
        // no first unread message is among them.
        QTest::newRow("everything read") << int(FromFirstUnread) << -1 << -2 << 5 << qint64(120) << indexes(15, 19)
                                         << -1 << true << false;
        // The test sets no unread mention, which leads to the same newest page with position -1.
        QTest::newRow("no unread mention")
            << int(FromFirstUnreadMention) << -1 << -2 << 5 << qint64(0) << indexes(15, 19) << -1 << true << false;
    }

    void wholePagesFromTheStorage()
    {
        QFETCH(int, operation);
        QFETCH(int, referenceIndex);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(qint64, lastRead);
        QFETCH(QList<int>, expected);
        QFETCH(int, position);
        QFETCH(bool, hasMoreBefore);
        QFETCH(bool, hasMoreAfter);
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, range(101, 120));
        f.chats->chat(kPagingChat)->lastReadMessageId = lastRead;
        PageRecorder pages;
        // The index is looked up only when there is one; ids.at(-1) would be out of range.
        request(f, operation, 7, referenceIndex >= 0 ? ids.at(referenceIndex) : 0, offset, count, pages.delegate());
        QCOMPARE(pages.got.size(), 1);
        const CoreApi::MessagesIdsResultV2 &page = pages.got.first();
        QCOMPARE(page.result, 0);
        QCOMPARE(page.requestId, qint64(7));
        QCOMPARE(page.messagesIds, MessagesModelFixture::pick(ids, expected));
        QCOMPARE(page.position, position);
        QCOMPARE(page.hasMoreBefore, hasMoreBefore);
        QCOMPARE(page.hasMoreAfter, hasMoreAfter);
        // The chat is online, so the absence of a fetch means that the storage was enough.
        QVERIFY(f.api->pageRequests().isEmpty());
    }

    void fetchesWhatTheStorageLacks_data()
    {
        // The expected columns describe one fetch. `serverCount` and `serverOffset` are what the
        // service is asked for, `fromServer` the server id it starts at, `fromIndex` the local
        // reference or -1 for none. `localIndexes` and `localPosition` are the stored page that
        // travels with the request.
        QTest::addColumn<QList<qint64>>("serverIds");
        QTest::addColumn<qint64>("ownServerId");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("referenceIndex");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<qint64>("mention");
        QTest::addColumn<qint64>("horizon");
        QTest::addColumn<int>("serverCount");
        QTest::addColumn<int>("serverOffset");
        QTest::addColumn<qint64>("fromServer");
        QTest::addColumn<int>("fromIndex");
        QTest::addColumn<QList<int>>("localIndexes");
        QTest::addColumn<int>("localPosition");

        const QList<qint64> ten = range(101, 110);
        // Around a message the fetch is wider than the page by two older messages: count 0 becomes
        // 0 + 2 = 2 and offset 0 becomes 0 - 2 = -2. The later rows that start at a message follow
        // the same rule, as with count 5 and offset -2, which give 7 and -4.
        QTest::newRow("count 0") << ten << qint64(0) << int(FromMessage) << 5 << 0 << 0 << qint64(0) << qint64(0)
                                 << qint64(0) << 2 << -2 << qint64(106) << 5 << QList<int>() << -1;
        // The message asked for is stored and still fetched; it travels along as the kept page, at
        // position 0.
        QTest::newRow("one message is never whole")
            << ten << qint64(0) << int(FromMessage) << 5 << 0 << 1 << qint64(0) << qint64(0) << qint64(0) << 3 << -2
            << qint64(106) << 5 << QList<int> {5} << 0;
        // The fifteen older messages, not the reference: never `count` ids.
        QTest::newRow("offset below minus count")
            << range(101, 120) << qint64(0) << int(FromMessage) << 17 << -15 << 10 << qint64(0) << qint64(0)
            << qint64(0) << 12 << -17 << qint64(118) << 17 << indexes(2, 16) << -1;
        // Two steps walked, one server id missing: the fetch asks for the whole page and one more.
        QTest::newRow("a hole from the newest")
            << QList<qint64> {100, 101, 103} << qint64(0) << int(FromLast) << -1 << 0 << 3 << qint64(0) << qint64(0)
            << qint64(0) << 4 << -4 << kNewest << -1 << indexes(0, 2) << 0;
        // Three steps walked before the hole: only the newer part and the hole are asked again.
        QTest::newRow("a hole after three steps")
            << QList<qint64> {99, 100, 101, 102, 104} << qint64(0) << int(FromLast) << -1 << 0 << 5 << qint64(0)
            << qint64(0) << qint64(0) << 4 << -4 << kNewest << -1 << indexes(0, 4) << 0;
        // The stored messages end at 110 and the last read is 115, so the fetch starts at 115 + 1
        // = 116.
        QTest::newRow("first unread not stored")
            << ten << qint64(0) << int(FromFirstUnread) << -1 << -2 << 5 << qint64(115) << qint64(0) << qint64(0) << 7
            << -4 << qint64(116) << -1 << QList<int>() << -1;
        // The chat's first message id is 200 here. As 116 lies before it, the fetch starts at 200.
        QTest::newRow("first unread behind the horizon")
            << ten << qint64(0) << int(FromFirstUnread) << -1 << -2 << 5 << qint64(115) << qint64(0) << qint64(200) << 7
            << -4 << qint64(200) << -1 << QList<int>() << -1;
        // The fetch starts at 105 + 1 = 106, even though 106 is the user's own message and already
        // stored.
        QTest::newRow("own message after the last read")
            << ten << qint64(106) << int(FromFirstUnread) << -1 << 0 << 5 << qint64(105) << qint64(0) << qint64(0) << 7
            << -2 << qint64(106) << -1 << QList<int>() << -1;
        // The mention's server id is taken as it is, without adding one, and 108 is asked for
        // although it is in the storage.
        QTest::newRow("first unread mention on the server")
            << ten << qint64(0) << int(FromFirstUnreadMention) << -1 << -2 << 5 << qint64(0) << qint64(108) << qint64(0)
            << 7 << -4 << qint64(108) << -1 << QList<int>() << -1;
    }

    void fetchesWhatTheStorageLacks()
    {
        QFETCH(QList<qint64>, serverIds);
        QFETCH(qint64, ownServerId);
        QFETCH(int, operation);
        QFETCH(int, referenceIndex);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(qint64, lastRead);
        QFETCH(qint64, mention);
        QFETCH(qint64, horizon);
        QFETCH(int, serverCount);
        QFETCH(int, serverOffset);
        QFETCH(qint64, fromServer);
        QFETCH(int, fromIndex);
        QFETCH(QList<int>, localIndexes);
        QFETCH(int, localPosition);
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, serverIds, ownServerId);
        // These fields steer the request, so they have to be set before it is made.
        FakeChatInfo::Chat &chat = *f.chats->chat(kPagingChat);
        chat.lastReadMessageId = lastRead;
        chat.firstUnreadMentionId = mention;
        chat.firstMessages.firstMessageId = horizon;
        chat.firstMessages.firstServiceMessageId = QStringLiteral("service-horizon");
        PageRecorder pages;
        request(f, operation, 7, referenceIndex >= 0 ? ids.at(referenceIndex) : 0, offset, count, pages.delegate());

        // The caller hears nothing while the fetch is under way, even when part of the page is
        // stored.
        QVERIFY(pages.got.isEmpty());
        QCOMPARE(f.api->pageRequests().size(), 1);
        const CoreApi::ApiV2::GetChatMessagesRequestParams params = f.api->pageRequests().first();
        QCOMPARE(pagerequest::requestId(params), quint64(7));
        QCOMPARE(pagerequest::chatId(params), kPagingChat);
        QCOMPARE(pagerequest::chatIdOnServer(params), kChatOnServer);
        QCOMPARE(int(pagerequest::count(params)), count);
        // The caller's own count and offset travel beside the widened server ones. From the newest
        // message the offset becomes -count: count 3 is recorded as -3, while the server is asked
        // with -4.
        QCOMPARE(pagerequest::offset(params), operation == FromLast ? -count : offset);
        QCOMPARE(int(pagerequest::serverCount(params)), serverCount);
        QCOMPARE(pagerequest::serverOffset(params), serverOffset);
        QCOMPARE(pagerequest::fromServerMessageId(params), fromServer);
        // -1, not 0, marks a request without a local reference.
        QCOMPARE(pagerequest::fromMessageId(params), fromIndex >= 0 ? ids.at(fromIndex) : qint64(-1));
        QCOMPARE(pagerequest::firstMessageId(params), horizon);
        QCOMPARE(pagerequest::firstServiceMessageId(params), QStringLiteral("service-horizon"));
        // The page kept here is the one given to the caller if the network fails, as
        // networkErrorAnswersTheKeptPage checks.
        QCOMPARE(pagerequest::messagesIds(params), MessagesModelFixture::pick(ids, localIndexes));
        QCOMPARE(pagerequest::position(params), localPosition);
    }

    // The storage compares times strictly: a message of the reference's own time is on neither side.
    void equalTimesOnNeitherSide()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = pagingTimeline(f, range(101, 105));
        // Gives the message at index 3 the time of the one at index 2, which then serves as the
        // reference.
        QVERIFY(f.run(QStringLiteral("UPDATE Messages SET dateTime = (SELECT dateTime FROM Messages WHERE id = ?) "
                                     "WHERE id = ?"),
                      {ids.at(2), ids.at(3)}));
        QList<qint64> page;
        // Starts at -2, a position no page here has, so a call that left it unwritten would show.
        int position = -2;
        bool before = false;
        bool after = false;
        f.model->requestChatMessagesFromMessageV3internal(kPagingChat, ids.at(2), -1, 3, page, position, &before,
                                                          &after);
        // One before the reference, the reference, one after: index 3 has the reference's time and
        // is passed over, so 4 takes its place. Index 0 is still older, hence `before`; nothing is
        // newer than 4, hence not `after`.
        QCOMPARE(page, MessagesModelFixture::pick(ids, {1, 2, 4}));
        QCOMPARE(position, 1);
        QVERIFY(before);
        QVERIFY(!after);
    }

    // The answer to a fetch is stored in one pack, service messages left out, and the page read
    // again: from the newest message, around the reference, or around the message the server id
    // names once it is stored.
    // What a blocked person wrote is dropped when a page brings it, as when it is notified: neither
    // stored nor in the page, while what was kept before the block stays.
    void aBlockedSendersFetchedMessagesAreNotStored()
    {
        MessagesModelFixture f(MessagesModelFixture::PeerBlocked);
        f.stateDispatcher->setOnlineState(true);
        // The gap between 102 and 105 and the count of 5 leave the stored page incomplete, so a
        // fetch goes out.
        pagingTimeline(f, {101, 102, 105});
        PageRecorder pages;
        request(f, FromLast, 9, 0, 0, 5, pages.delegate());
        QCOMPARE(f.api->pageRequests().size(), 1);
        f.api->answerPage(9, ApiResult::Success, {f.fetched(103), f.fetched(104)});

        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(pages.got.first().result, 0);
        // The answer still counts as a success with result 0; the page is just shorter than the
        // five asked for.
        QCOMPARE(serverIdsOf(f, pages.got.first().messagesIds), (QList<qint64> {101, 102, 105}));
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(3));
    }

    void fetchedPageIsStoredAndReadAgain_data()
    {
        QTest::addColumn<QList<qint64>>("serverIds");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("referenceIndex");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<QList<qint64>>("fetched");
        QTest::addColumn<QList<qint64>>("expectedServerIds");
        QTest::addColumn<int>("position");

        // The page is read again from the newest message, not from offset 2: with 103 stored, the
        // offset would have given 102, 103, 104, but 104, 105, 106 is expected. 105 is fetched
        // although stored, to show that it is not doubled.
        QTest::newRow("from the newest, asked before it")
            << QList<qint64> {101, 102, 104, 105, 106} << int(FromLast) << -1 << 2 << 3 << qint64(0)
            << QList<qint64> {103, 105} << QList<qint64> {104, 105, 106} << 0;
        // The reference is 102. Before the fetch its newer neighbour was 104; once 103 is stored,
        // 103 takes that place.
        QTest::newRow("around a message") << QList<qint64> {101, 102, 104, 105} << int(FromMessage) << 1 << -1 << 3
                                          << qint64(0) << QList<qint64> {103} << QList<qint64> {101, 102, 103} << 1;
        // 102 was the last one read, so the fetch is for 103, which has no local id until the
        // answer is stored. Only then can it be found and the page read from it.
        QTest::newRow("first unread by its server id")
            << QList<qint64> {101, 102, 105} << int(FromFirstUnread) << -1 << 0 << 2 << qint64(102)
            << QList<qint64> {103, 104} << QList<qint64> {103, 104} << 0;
        // 103 is missing from the answer, so the page begins with the next stored message, 104,
        // and position -1 says that the one asked for is not there.
        QTest::newRow("first unread that never came")
            << QList<qint64> {101, 102, 105} << int(FromFirstUnread) << -1 << 0 << 2 << qint64(102)
            << QList<qint64> {104} << QList<qint64> {104, 105} << -1;
    }

    void fetchedPageIsStoredAndReadAgain()
    {
        QFETCH(QList<qint64>, serverIds);
        QFETCH(int, operation);
        QFETCH(int, referenceIndex);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(qint64, lastRead);
        QFETCH(QList<qint64>, fetched);
        QFETCH(QList<qint64>, expectedServerIds);
        QFETCH(int, position);
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, serverIds);
        f.chats->chat(kPagingChat)->lastReadMessageId = lastRead;
        PageRecorder pages;
        request(f, operation, 9, referenceIndex >= 0 ? ids.at(referenceIndex) : 0, offset, count, pages.delegate());
        QCOMPARE(f.api->pageRequests().size(), 1);
        QVERIFY(pages.got.isEmpty());

        QList<CoreApi::ApiV2::DownloadedMessage> answer;
        for (const qint64 serverId : fetched)
            answer.append(f.fetched(serverId));
        // Mixed into every answer with an id above all the others; if it were stored, the row
        // count and the page from the newest message would both change.
        answer.append(serviceMessage(f, 150));
        f.api->answerPage(9, ApiResult::Success, answer);

        QCOMPARE(pages.got.size(), 1);
        const CoreApi::MessagesIdsResultV2 &page = pages.got.first();
        QCOMPARE(page.result, 0);
        QCOMPARE(page.requestId, qint64(9));
        QCOMPARE(serverIdsOf(f, page.messagesIds), expectedServerIds);
        QCOMPARE(page.position, position);
        // A message already stored is stored once; a service message not at all.
        QSet<qint64> all(serverIds.cbegin(), serverIds.cend());
        // In the first row five stored and two fetched ids have 105 in common, which makes six
        // rows.
        all.unite(QSet<qint64>(fetched.cbegin(), fetched.cend()));
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(all.size()));
    }

    void sameRequestIdAnswersTheFirstWithFour()
    {
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, range(101, 105));
        PageRecorder first;
        PageRecorder second;
        // A single message is always fetched when online, even when stored, so this keeps the
        // first request pending.
        f.model->requestChatMessagesFromMessageV4(7, kPagingChat, ids.at(2), 0, 1, first.delegate());
        QVERIFY(first.got.isEmpty());
        f.model->requestChatMessagesFromMessageV4(7, kPagingChat, ids.at(3), 0, 1, second.delegate());
        QCOMPARE(first.got.size(), 1);
        QCOMPARE(first.got.first().result, 4);
        // The replaced request is answered with id 0 and not 7, so the answer cannot be mistaken
        // for that of the request now using the id.
        QCOMPARE(first.got.first().requestId, qint64(0));
        QCOMPARE(first.got.first().position, 0);
        QVERIFY(first.got.first().messagesIds.isEmpty());
        QVERIFY(second.got.isEmpty());
        // The answer under that id is the second request's.
        f.api->answerPage(7, ApiResult::Success, {});
        QCOMPARE(first.got.size(), 1);
        QCOMPARE(second.got.size(), 1);
        // The service sent nothing, but the page is read from the storage again, where the
        // reference already was.
        QCOMPARE(second.got.first().messagesIds, QList<qint64> {ids.at(3)});
    }

    // Offline, a page the storage can give is given from it and the cache mode begins; back online
    // with the cache mode still on, the page is answered at once and the fetch goes on behind it.
    void offlinePageTurnsTheCacheModeOn()
    {
        // The online state is left unset, and 104 is missing. The same gap would lead to a fetch
        // when online.
        MessagesModelFixture f;
        const QList<qint64> ids = pagingTimeline(f, {101, 102, 103, 105});
        PageRecorder pages;
        f.model->requestChatMessagesFromLastV2(1, kPagingChat, 0, 4, pages.delegate());
        f.model->requestChatMessagesFromMessageV4(2, kPagingChat, ids.at(2), -1, 3, pages.delegate());
        QCOMPARE(pages.got.size(), 2);
        QCOMPARE(pages.got.at(0).result, 5);
        QCOMPARE(pages.got.at(0).messagesIds, ids);
        // All four stored messages are in the page and hasMoreBefore is still true: offline, the
        // end of the storage is not taken for the start of the chat.
        QVERIFY(pages.got.at(0).hasMoreBefore);
        QCOMPARE(pages.got.at(1).result, 5);
        QCOMPARE(pages.got.at(1).messagesIds, MessagesModelFixture::pick(ids, {1, 2, 3}));
        QVERIFY(pages.got.at(1).hasMoreBefore);
        QVERIFY(f.api->pageRequests().isEmpty());

        QSignalSpy restored(f.model.get(), &UserMessagesModelInterface::onlineMessagesModeRestored);
        f.stateDispatcher->setOnlineState(true);
        // The return to online mode is signalled some time after the state changes, so the test
        // has to wait for it before turning the cache mode on again.
        QTRY_COMPARE_WITH_TIMEOUT(restored.size(), 1, 2000);
        // Set by hand to get the rare pairing of online state and cache mode.
        f.model->setMessagesCacheMode(true);
        f.model->requestChatMessagesFromLastV2(3, kPagingChat, 0, 4, pages.delegate());
        QCOMPARE(pages.got.size(), 3);
        QCOMPARE(pages.got.at(2).result, 5);
        QCOMPARE(pages.got.at(2).messagesIds, ids);
        QCOMPARE(f.api->pageRequests().size(), 1);
        f.api->answerPage(3, ApiResult::Success, {f.fetched(104)});
        // The successful fetch ends the cache mode a second time; the first was on coming back
        // online.
        QCOMPARE(restored.size(), 2);
        // The fetched page went to no one: the caller has had its answer.
        QCoreApplication::processEvents();
        QCOMPARE(pages.got.size(), 3);
        // Although no caller gets the page, its message is kept: four stored and 104 make five.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(5));
    }

    // A network error answers the page the storage gave, turns the cache mode on and, while
    // retries are on, asks again at once: a fetch that gets through ends the cache mode.
    void networkErrorAnswersTheKeptPage_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("retries on") << true;
        QTest::newRow("retries off") << false;
    }

    void networkErrorAnswersTheKeptPage()
    {
        QFETCH(bool, retry);
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        // Set before the request, so the choice is in force when the error comes in.
        f.model->setRetryGetMessagesOnNetworkError(retry);
        const QList<qint64> ids = pagingTimeline(f, {101, 102, 103, 105});
        QSignalSpy restored(f.model.get(), &UserMessagesModelInterface::onlineMessagesModeRestored);
        PageRecorder pages;
        // The newest three are 102, 103 and 105; the missing 104 between them causes the fetch,
        // and these three are the page kept for the error.
        f.model->requestChatMessagesFromLastV2(4, kPagingChat, 0, 3, pages.delegate());
        QCOMPARE(f.api->pageRequests().size(), 1);
        f.api->answerPage(4, ApiResult::ConnectionError);
        QCOMPARE(pages.got.size(), 1);
        const CoreApi::MessagesIdsResultV2 &kept = pages.got.first();
        QCOMPARE(kept.result, 5);
        QCOMPARE(kept.requestId, qint64(4));
        QCOMPARE(kept.messagesIds, MessagesModelFixture::pick(ids, {1, 2, 3}));
        QCOMPARE(kept.position, 0);
        QVERIFY(kept.hasMoreBefore);

        if (!retry) {
            // Gives a queued retry the chance to run, so that a count still at 1 means none was
            // made.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(f.api->pageRequests().size(), 1);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.api->pageRequests().size(), 2, 2000);
        // The retry goes out under the same request id, so the test can answer it with 4 again.
        QCOMPARE(pagerequest::requestId(f.api->pageRequests().last()), quint64(4));
        // Sending the retry does not end the cache mode; only its success does.
        QCOMPARE(restored.size(), 0);
        f.api->answerPage(4, ApiResult::Success, {f.fetched(104)});
        QCOMPARE(restored.size(), 1);
        // The caller was answered with the kept page, so the retried fetch must not answer it
        // again.
        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(f.api->pageRequests().size(), 2);
    }

    // A message service that refuses or does not answer keeps the service asking until its
    // deadline: the caller gets the stored page after a moment, as in the cache mode, and the
    // fetch that gets through later ends the cache mode for no one's page.
    void aSlowFetchIsAnsweredFromTheStorage()
    {
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, {101, 102, 103, 105});
        QSignalSpy restored(f.model.get(), &UserMessagesModelInterface::onlineMessagesModeRestored);
        PageRecorder pages;
        QElapsedTimer opened;
        opened.start();
        f.model->requestChatMessagesFromLastV2(4, kPagingChat, 0, 3, pages.delegate());
        QCOMPARE(f.api->pageRequests().size(), 1);
        QVERIFY(pages.got.isEmpty());

        // The wait is longer than the limit checked next, so an answer that comes too late fails
        // with the measured time instead of a bare timeout.
        QTRY_COMPARE_WITH_TIMEOUT(pages.got.size(), 1, 10000);
        QVERIFY2(opened.elapsed() < 5000, qPrintable(QString::number(opened.elapsed())));
        const CoreApi::MessagesIdsResultV2 &kept = pages.got.first();
        QCOMPARE(kept.result, 5);
        QCOMPARE(kept.requestId, qint64(4));
        QCOMPARE(kept.messagesIds, MessagesModelFixture::pick(ids, {1, 2, 3}));

        // The fetch is still alive after the caller was answered: its late success ends the cache
        // mode and leaves the number of answers at one.
        f.api->answerPage(4, ApiResult::Success, {f.fetched(104)});
        QCOMPARE(restored.size(), 1);
        QCOMPARE(pages.got.size(), 1);
    }

    // An error other than a lost connection does not fall back to the stored page: the caller gets
    // 6 and an empty page, although three messages were there to give.
    void otherErrorAnswersSix()
    {
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        pagingTimeline(f, {101, 102, 103, 105});
        PageRecorder pages;
        f.model->requestChatMessagesFromLastV2(4, kPagingChat, 0, 3, pages.delegate());
        f.api->answerPage(4, ApiResult::Error);
        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(pages.got.first().result, 6);
        QCOMPARE(pages.got.first().requestId, qint64(4));
        QCOMPARE(pages.got.first().position, 0);
        QVERIFY(pages.got.first().messagesIds.isEmpty());
        QVERIFY(!pages.got.first().hasMoreBefore);
    }

    // The newest message alone is the chat's cached last message, not what the storage holds.
    void lastMessageShortcut()
    {
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, range(101, 103));
        // This record goes into the model's cache and not into the storage, so an answer with 9999
        // can have come only from the cache.
        f.model->appendMessage(f.record(9999, kPagingChat, 500, "com.zorbel.textmessage"));
        PageRecorder pages;
        f.model->requestChatMessagesFromLastV2(7, kPagingChat, 0, 1, pages.delegate());
        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(pages.got.first().result, 0);
        // The shortcut answers with request id 0 instead of the caller's 7.
        QCOMPARE(pages.got.first().requestId, qint64(0));
        QCOMPARE(pages.got.first().messagesIds, QList<qint64> {9999});
        QCOMPARE(f.model->getChatMessages(kPagingChat, 0, 1), QList<qint64> {9999});
        // Any other offset or count goes to the storage, which does not have 9999: offset 1 passes
        // over 103 and gives 102, and a count of 2 gives 102 and 103.
        QCOMPARE(f.model->getChatMessages(kPagingChat, 1, 1), QList<qint64> {ids.at(1)});
        QCOMPARE(f.model->getChatMessages(kPagingChat, 0, 2), (QList<qint64> {ids.at(1), ids.at(2)}));
        QVERIFY(f.api->pageRequests().isEmpty());
    }

    // Every continuation is answered once: the service forgets all its fetches when they are
    // cancelled together, the first-unread one too.
    void cancellingAnswersEveryContinuation()
    {
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, range(101, 105));
        // Server id 120 lies past the stored 105, so the first unread message is not in the
        // storage and has to be fetched.
        f.chats->chat(kPagingChat)->lastReadMessageId = 120;
        // Keeps the id of the first-unread fetch away from the ids 1 to 4 chosen below; an equal
        // id would replace one of those requests.
        f.api->nextOpaque = 100;
        PageRecorder pages;
        FirstUnreadRecorder first;
        for (qint64 requestId = 1; requestId <= 4; ++requestId)
            f.model->requestChatMessagesFromMessageV4(requestId, kPagingChat, ids.at(1), 0, 1, pages.delegate());
        f.model->requestChatFirstUnreadMessageV2(kPagingChat, first.delegate());
        // Four pages and the first-unread request, all unanswered.
        QCOMPARE(f.api->pageRequests().size(), 5);

        f.model->cancelChatMessagesRequest(4);
        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(f.api->lastCall(QStringLiteral("cancelChatMessagesRequest")), QVariantList {quint64(4)});
        f.model->cancelAllChatMessagesRequests();
        // One answer came from cancelling request 4; the other three come now, and 4 is not
        // answered again.
        QCOMPARE(pages.got.size(), 4);
        for (const CoreApi::MessagesIdsResultV2 &page : qAsConst(pages.got)) {
            QCOMPARE(page.result, 4);
            QCOMPARE(page.requestId, qint64(0));
            QVERIFY(page.messagesIds.isEmpty());
        }
        QCOMPARE(first.got.size(), 1);
        // The first-unread continuation gets the same result 4, with its chat and 0 for the
        // message.
        QCOMPARE(first.got.first(), std::make_tuple(4, kPagingChat, qint64(0)));
        QCOMPARE(f.api->callNames().last(), QStringLiteral("cancelAllChatMessagesRequests"));
        // A late answer finds nothing to answer.
        f.api->answerPage(2, ApiResult::Success, {});
        // The test did not choose the id of the first-unread fetch, so it is read from the last
        // recorded request.
        f.api->answerPage(pagerequest::requestId(f.api->pageRequests().last()), ApiResult::Success, {});
        QCOMPARE(pages.got.size(), 4);
        QCOMPARE(first.got.size(), 1);
    }

    void deinitializationAnswersWhatIsPending()
    {
        MessagesModelFixture f;
        f.stateDispatcher->setOnlineState(true);
        const QList<qint64> ids = pagingTimeline(f, range(101, 105));
        f.chats->chat(kPagingChat)->lastReadMessageId = 120;
        f.api->nextOpaque = 100;
        PageRecorder pages;
        FirstUnreadRecorder first;
        f.model->requestChatMessagesFromMessageV4(1, kPagingChat, ids.at(1), 0, 1, pages.delegate());
        f.model->requestChatFirstUnreadMessageV2(kPagingChat, first.delegate());
        // Both continuations are answered during the call, so neither outlives the model's working
        // state.
        f.model->deinitialize();
        QCOMPARE(pages.got.size(), 1);
        QCOMPARE(pages.got.first().result, 4);
        QCOMPARE(first.got, (QList<std::tuple<int, qint64, qint64>> {std::make_tuple(4, kPagingChat, qint64(0))}));
        // After a new start the model must not remember request 1: its late answer finds no
        // continuation, and the count stays at one.
        QVERIFY(f.model->initialize());
        f.api->answerPage(1, ApiResult::Success, {});
        QCOMPARE(pages.got.size(), 1);
    }
};

ZORBEL_TEST(TstMessagesModelPaging)

#include "tst_messages_model_paging.moc"
