/*
 * Feeds the model hand-built server reports and checks the chat's counters, the stored rows, the
 * events and the calls made to the service. A report enters through onModifiedChatsInfo; for a
 * chat that does not exist it waits until groupChatCreated, which also replays the messages held
 * for that chat. Service messages take a second path: first come the chat ids, then a query goes
 * out, and its answer returns through onGetServiceMessagesResult.
 */
#include "test_registry.h"

#include "service_messages_fixture.h"

#include <QtTest>

// Catching up after being offline: the server's report of modified chats, kept for chats not known
// yet and applied once they exist, the unread counters it brings or that this device knows better,
// and the unread service messages fetched and dispatched.

namespace {

using Fixture = ServiceMessagesFixture;
using ChangesInfo = CoreApi::ApiV2::ChatChangesInfo;
using Result = CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult;

const QDateTime kChanged = QDateTime::fromMSecsSinceEpoch(1710000000000, Qt::UTC);

// `secondsLater` moves both the change time and the first message id, so two reports for one chat
// can be told apart: 60 gives 3060 and a minute past kChanged. The mention count stays 1 whatever
// `unread` is, which the checks on mentions rely on.
ChangesInfo report(qint64 serverChatId, qint64 unread, int secondsLater = 0)
{
    ChangesInfo info;
    info.chatId = serverChatId;
    info.unreadMessageCount = unread;
    info.unreadMentionCount = 1;
    info.unreadMentionMessageIds = {55};
    info.firstMessageId = 3000 + secondsLater;
    info.firstServiceMessageId = QStringLiteral("svc-first");
    info.changed = kChanged.addSecs(secondsLater);
    return info;
}

// The order of the calls is the order of the fields in the payload: who renamed the chat, the
// chat's server id, the new name.
QByteArray nameChange(const QByteArray &initiator)
{
    return WireBytes().bytes(initiator).i64(Fixture::kServerChatId).bytes("Team");
}

} // namespace

// QtTest runs a `_data` slot before the test of the same name, then the test once per row. Each
// run builds its own fixture, so no chat, stored row or recorded call carries over.
class TstMessagesModelModifiedChats : public QObject
{
    Q_OBJECT

private slots:
    void knownChatIsCaughtUp()
    {
        Fixture f;
        // The report arrives with Error and is applied all the same: the result does not gate it.
        f.model->onModifiedChatsInfo(Result::Error, {report(Fixture::kServerChatId, 4)});
        QCOMPARE(f.group().unread, 4);
        QCOMPARE(f.group().unreadMentions, 1);
        QCOMPARE(f.group().unreadMentionIds, QList<qint64>({55}));
        QCOMPARE(f.group().modified, kChanged);
        QCOMPARE(f.group().firstMessages.firstMessageId, qint64(3000));
        QCOMPARE(f.group().firstMessages.firstServiceMessageId, QStringLiteral("svc-first"));
        QCOMPARE(f.api->lastCall(QStringLiteral("updateModifiedChatsInfoTimestamp")), QVariantList({kChanged}));
        // The report names no newest message, so there is nothing to show that the chat was read
        // here and no read pointer is sent.
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), 0);
    }

    // The report's two read pointers: how far another member read the user's messages, and how
    // far the user read on another device.
    void readPointers_data()
    {
        QTest::addColumn<qint64>("maxReadMessageId");
        QTest::addColumn<qint64>("lastReadMessageId");
        QTest::addColumn<bool>("ownRead");
        QTest::addColumn<bool>("incomingRead");
        QTest::newRow("read by another member") << qint64(10005) << qint64(0) << true << false;
        // Each pointer works in one direction only: 10006 lies past the user's own message 10005,
        // yet that message does not become Read.
        QTest::newRow("read on another device") << qint64(0) << qint64(10006) << false << true;
        // A pointer of 0 marks nothing as read.
        QTest::newRow("neither") << qint64(0) << qint64(0) << false << false;
    }

    void readPointers()
    {
        QFETCH(qint64, maxReadMessageId);
        QFETCH(qint64, lastReadMessageId);
        QFETCH(bool, ownRead);
        QFETCH(bool, incomingRead);
        Fixture f;
        const qint64 own = f.storeInChat(Fixture::kChatId, 10005, CoreApi::MessageType::Sent);
        const qint64 incoming = f.storeInChat(Fixture::kChatId, 10006);
        ChangesInfo info = report(Fixture::kServerChatId, 0);
        info.maxReadMessageId = maxReadMessageId;
        info.lastReadMessageId = lastReadMessageId;
        f.model->onModifiedChatsInfo(Result::Success, {info});
        QCOMPARE(f.readStored(own)->deliveryStatus == CoreApi::MessageDeliveryStatus::Read, ownRead);
        QCOMPARE(f.readStored(incoming)->deliveryStatus == CoreApi::MessageDeliveryStatus::Read, incomingRead);
    }

    void unknownChatKeepsOnlyItsLatestReportUntilItExists()
    {
        Fixture f;
        // Each of the two reports raises the event, but the second takes the place of the first,
        // which is why 5 and not 3 turns up once the chat exists.
        f.model->onModifiedChatsInfo(Result::Success, {report(800, 3)});
        f.model->onModifiedChatsInfo(Result::Success, {report(800, 5, 60)});
        QCOMPARE(f.events(),
                 Fixture::names({"callbackMessageFromUnknownGroupChat", "callbackMessageFromUnknownGroupChat"}));
        QCOMPARE(f.event(("callbackMessageFromUnknownGroupChat")), QVariantList({qint64(800)}));
        // The timestamp goes to the service when a report is applied, not when it is merely kept.
        QCOMPARE(f.api->callCount(QStringLiteral("updateModifiedChatsInfoTimestamp")), 0);

        f.chats->addChat(8, 800);
        f.model->groupChatCreated(800, true);
        QCOMPARE(f.chats->chat(8)->unread, 5);
        QCOMPARE(f.chats->chat(8)->modified, kChanged.addSecs(60));
        QCOMPARE(f.chats->chat(8)->firstMessages.firstMessageId, qint64(3060));
        QCOMPARE(f.api->callCount(QStringLiteral("updateModifiedChatsInfoTimestamp")), 1);

        // A count the report does not have: if the kept report were applied a second time, 9 would
        // fall back to 5.
        f.chats->chat(8)->unread = 9;
        f.model->groupChatCreated(800, true);
        QCOMPARE(f.chats->chat(8)->unread, 9);
        QCOMPARE(f.api->callCount(QStringLiteral("updateModifiedChatsInfoTimestamp")), 1);
    }

    // The newest message already read here means nothing is unread, whatever the server counted;
    // only a message in the cache is asked about.
    void newestMessageReadHere_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("unreadAfter");
        QTest::addColumn<bool>("pointerMoved");
        // The server's 4 becomes 0, and the read pointer is sent because the server's count was
        // overruled.
        QTest::newRow("cached as read") << qint64(4) << true << true << 0 << true;
        QTest::newRow("cached, not read") << qint64(4) << true << false << 4 << false;
        QTest::newRow("not cached") << qint64(4) << false << false << 4 << false;
        // A count of 0 leaves nothing to overrule, so no pointer goes out although the newest
        // message is read.
        QTest::newRow("nothing unread") << qint64(0) << true << true << 0 << false;
    }

    void newestMessageReadHere()
    {
        QFETCH(qint64, unread);
        QFETCH(bool, cached);
        QFETCH(bool, read);
        QFETCH(int, unreadAfter);
        QFETCH(bool, pointerMoved);
        Fixture f;
        if (cached) {
            const MessagesModelFixture::MessagePtr newest
                = MessagesModelFixture::record(50, Fixture::kChatId, 1, "com.zorbel.textmessage");
            // The report names its newest message by sender hash and sender message id, so these
            // two must equal the values set in `info` below. The server id 10007 is not in the
            // report; the read pointer has to take it from this cached record.
            newest->senderHash = f.peerHash();
            newest->senderMessageId = 7;
            newest->serverMessageId = 10007;
            newest->deliveryStatus
                = read ? CoreApi::MessageDeliveryStatus::Read : CoreApi::MessageDeliveryStatus::Delivered;
            f.model->appendMessage(newest);
        }
        ChangesInfo info = report(Fixture::kServerChatId, unread);
        info.lastMessageSenderHash = f.peerHash();
        info.lastMessageSenderMessageId = 7;
        f.model->onModifiedChatsInfo(Result::Success, {info});
        QCOMPARE(f.group().unread, unreadAfter);
        // The report's single mention is cleared only together with an overruled count. In the
        // last row the server itself said 0, so the mention stays 1.
        QCOMPARE(f.group().unreadMentions, unreadAfter == 0 && unread != 0 ? 0 : 1);
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), pointerMoved ? 1 : 0);
        if (pointerMoved)
            QCOMPARE(f.api->lastCall(QStringLiteral("updateChatLastReadPtr")),
                     QVariantList({quint64(Fixture::kServerChatId), qint64(10007)}));
    }

    // Messages carried inside a report are stored, but they raise no callbackMessageAdded, and the
    // line made from a rename is marked as not to be announced.
    void newestMessagesAreStoredSilently()
    {
        Fixture f;
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        ChangesInfo info = report(Fixture::kServerChatId, 1);
        info.messages = {f.incoming(7, f.peerHash(), Fixture::kServerChatId),
                         f.message("com.zorbel.service.groupchat.namechanged.v2", nameChange(f.peerHash()))};
        f.model->onModifiedChatsInfo(Result::Success, {info});
        // The text and the rename's visible line.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(2));
        QCOMPARE(added.size(), 0);
        QCOMPARE(f.serviceLines.size(), 1);
        QVERIFY(!f.serviceLines.first().announce);
        // The rename also moves the chat's last service message id, the value a later query for
        // service messages sends along.
        QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-1"));
    }

    void heldMessagesAreReplayedNewestFirstOnce()
    {
        Fixture f;
        // Chat 800 does not exist yet, so both messages are held back without a row in Messages.
        f.model->onMessageReceivedNotify(0, f.incoming(1, f.peerHash(), 800), false);
        f.model->onMessageReceivedNotify(0, f.incoming(2, f.peerHash(), 800), false);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        f.chats->addChat(8, 800);
        // The spy is set up after the messages were held, so the two signals it counts are those
        // of the replay.
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->groupChatCreated(800, true);
        QCOMPARE(added.size(), 2);
        // The signal's second argument is the local id of the stored message. Reading the records
        // back by it shows the order: sender message 2 first, then 1.
        QCOMPARE(f.readStored(added.at(0).at(1).toLongLong())->senderMessageId, qint64(2));
        QCOMPARE(f.readStored(added.at(1).at(1).toLongLong())->senderMessageId, qint64(1));
        f.model->groupChatCreated(800, true);
        QCOMPARE(added.size(), 2);
    }

    void unreadServiceMessagesAreAskedForKnownChatsOnly_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<qint64>>("chatIds");
        QTest::addColumn<int>("queries");
        QTest::newRow("known and unknown") << int(Result::Success) << QList<qint64>({800, 700}) << 1;
        // Unlike a report of modified chats, this list counts only with Success: 700 is a known
        // chat and is still not asked about.
        QTest::newRow("failed report") << int(Result::Error) << QList<qint64>({700}) << 0;
        // When no known chat is left in the list, the service is not called at all.
        QTest::newRow("only unknown chats") << int(Result::Success) << QList<qint64>({800, 900}) << 0;
    }

    void unreadServiceMessagesAreAskedForKnownChatsOnly()
    {
        QFETCH(int, result);
        QFETCH(QList<qint64>, chatIds);
        QFETCH(int, queries);
        Fixture f;
        // Both ids are put into the chat beforehand because the query has to copy them from there.
        f.group().lastServiceMessageId = QStringLiteral("svc-last");
        f.group().firstMessages.firstServiceMessageId = QStringLiteral("svc-first");
        f.model->onCallbackChatsWithUnreadServiceMessageForDeviceResult(Result(result), chatIds);
        QCOMPARE(f.api->callCount(QStringLiteral("requestServiceMessages")), queries);
        QCOMPARE(f.api->serviceMessageQueries.size(), queries);
        if (queries == 1) {
            const CoreApi::ApiV2::ChatServiceMessagesQueryParam &query = f.api->serviceMessageQueries.first();
            QCOMPARE(query.chatId, Fixture::kServerChatId);
            QCOMPARE(query.lastServiceMessageId, QStringLiteral("svc-last"));
            QCOMPARE(query.firstServiceMessageId, QStringLiteral("svc-first"));
        }
    }

    void fetchedServiceMessagesAreDispatchedWhateverTheResult()
    {
        Fixture f;
        const auto renamed = std::make_shared<CoreApi::ApiV2::DownloadedMessage>(
            f.message("com.zorbel.service.groupchat.namechanged.v2", nameChange(f.peerHash())));
        // The Error result comes with one usable message and one null pointer: the message is
        // handled, the null is skipped.
        f.model->onGetServiceMessagesResult(Result::Error, {renamed, nullptr});
        QCOMPARE(f.events(), Fixture::names({"addChatServiceMessage", "callbackNameChanged"}));
        QVERIFY(!f.serviceLines.first().announce);
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its moc output included after the class, as
// below; without it the meta-object would be missing at link time.
ZORBEL_TEST(TstMessagesModelModifiedChats)
#include "tst_messages_model_modified_chats.moc"
