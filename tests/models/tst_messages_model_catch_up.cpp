#include "test_registry.h"

#include "service_messages_fixture.h"

#include "core/models/messages/page_request_fields.h"

#include <QtTest>

// A chat whose newest message, as a modified-chats report names it, is not stored here catches up
// through its history pages: what it missed is stored once and announced in the server's order,
// together with what reaches it meanwhile by any other road, and the gap is remembered until a
// page fills it.

namespace {

using Fixture = ServiceMessagesFixture;
using ChangesInfo = CoreApi::ApiV2::ChatChangesInfo;
using ApiResult = CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult;
using Messages = QList<std::shared_ptr<CoreApi::ApiV2::DownloadedMessage>>;

// The group's report naming the peer's message of that number as its newest.
ChangesInfo reportWithNewest(const Fixture &f, qint64 newest)
{
    ChangesInfo info;
    info.chatId = Fixture::kServerChatId;
    info.changed = QDateTime::fromMSecsSinceEpoch(1710000000000, Qt::UTC);
    info.lastMessageSenderHash = f.peerHash();
    info.lastMessageSenderMessageId = newest;
    return info;
}

// The peer's text of that server id (and sender message id) in the group, as any road brings it.
CoreApi::ApiV2::DownloadedMessage groupFetched(const Fixture &f, qint64 serverMessageId)
{
    CoreApi::ApiV2::DownloadedMessage message = f.fetched(serverMessageId);
    message.chatId = Fixture::kServerChatId;
    message.metaChatId = Fixture::kServerChatId;
    return message;
}

Messages page(const Fixture &f, const QList<qint64> &serverIds)
{
    Messages messages;
    for (const qint64 serverId : serverIds)
        messages.append(std::make_shared<CoreApi::ApiV2::DownloadedMessage>(groupFetched(f, serverId)));
    return messages;
}

// The server ids of the announced messages, in the order announced.
QList<qint64> announced(Fixture &f, const QSignalSpy &added)
{
    QList<qint64> serverIds;
    for (const QList<QVariant> &event : added)
        serverIds.append(f.readStored(event.at(1).toLongLong())->serverMessageId);
    return serverIds;
}

QList<qint64> storedServerIds(Fixture &f)
{
    QList<Fixture::MessagePtr> stored;
    f.storage->getChatMessages(Fixture::kChatId, 0, 50, stored);
    QList<qint64> serverIds;
    for (const Fixture::MessagePtr &message : qAsConst(stored))
        serverIds.append(message->serverMessageId);
    return serverIds;
}

void answerLastPage(Fixture &f, ApiResult result, const Messages &messages)
{
    f.model->onCallbackGetChatMessagesResult(pagerequest::requestId(f.api->pageRequests().last()), result, messages);
}

} // namespace

class TstMessagesModelCatchUp : public QObject
{
    Q_OBJECT

private slots:
    // The messages after the newest received one come page by page until one brings the named
    // newest; downloads end in any order, and a repeat is stored once.
    void missingMessagesComePageByPageInTheServersOrder()
    {
        Fixture f;
        f.storeInChat(Fixture::kChatId, 101);
        f.storeInChat(Fixture::kChatId, 102);
        // The user's own later post does not hide what came before it.
        f.storeInChat(Fixture::kChatId, 110, CoreApi::MessageType::Sent);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});

        QCOMPARE(f.api->pageRequests().size(), 1);
        const CoreApi::ApiV2::GetChatMessagesRequestParams first = f.api->pageRequests().first();
        QCOMPARE(pagerequest::chatIdOnServer(first), Fixture::kServerChatId);
        QCOMPARE(pagerequest::fromServerMessageId(first), qint64(102));
        QCOMPARE(pagerequest::serverOffset(first), 1);
        QCOMPARE(int(pagerequest::serverCount(first)), 100);
        answerLastPage(f, ApiResult::Success, page(f, {102, 103}));
        QCOMPARE(f.api->pageRequests().size(), 2);
        QCOMPARE(pagerequest::fromServerMessageId(f.api->pageRequests().last()), qint64(103));
        QCOMPARE(added.size(), 0);
        answerLastPage(f, ApiResult::Success, page(f, {105, 103, 104}));

        QCOMPARE(f.api->pageRequests().size(), 2);
        QCOMPARE(announced(f, added), QList<qint64>({103, 104, 105}));
        QCOMPARE(storedServerIds(f), QList<qint64>({101, 102, 103, 104, 105, 110}));
        // Filled: neither the next report of the same newest nor a restart asks again.
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        f.restartModel();
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        QCOMPARE(f.api->pageRequests().size(), 2);
    }

    // A chat of the user's own posts only catches up from the newest of them: a reply that came
    // while the user was away is announced, by whichever road it arrives first.
    void aChatOfOwnPostsOnlyCatchesUpFromTheNewest()
    {
        Fixture f;
        f.storeInChat(Fixture::kChatId, 101, CoreApi::MessageType::Sent);
        f.storeInChat(Fixture::kChatId, 102, CoreApi::MessageType::Sent);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        QCOMPARE(f.api->pageRequests().size(), 1);
        QCOMPARE(pagerequest::fromServerMessageId(f.api->pageRequests().first()), qint64(102));
        f.model->onLastMessageReceivedNotify(105, groupFetched(f, 105));
        f.model->onMessageReceivedNotify(0, groupFetched(f, 105), false);
        answerLastPage(f, ApiResult::Success, page(f, {105}));
        QCOMPARE(announced(f, added), QList<qint64>({105}));
    }

    // While the chat catches up, what reaches it by a notification or by the report's own download
    // is stored at once and announced with the pages' messages, by server id; a message that comes
    // both ways is stored and announced once. Afterwards the chat announces as before.
    void messagesArrivingMeanwhileAreAnnouncedInOrderOnce()
    {
        Fixture f;
        f.storeInChat(Fixture::kChatId, 102);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        QCOMPARE(f.api->pageRequests().size(), 1);

        f.model->onMessageReceivedNotify(0, groupFetched(f, 106), false);
        f.model->onLastMessageReceivedNotify(105, groupFetched(f, 105));
        f.model->onMessageReceivedNotify(0, groupFetched(f, 104), false);
        QCOMPARE(added.size(), 0);
        QCOMPARE(storedServerIds(f), QList<qint64>({102, 104, 105, 106}));

        answerLastPage(f, ApiResult::Success, page(f, {103, 104, 105}));
        QCOMPARE(announced(f, added), QList<qint64>({103, 104, 105, 106}));
        QCOMPARE(storedServerIds(f), QList<qint64>({102, 103, 104, 105, 106}));
        f.model->onMessageReceivedNotify(0, groupFetched(f, 104), false);
        f.model->onMessageReceivedNotify(0, groupFetched(f, 107), false);
        QCOMPARE(announced(f, added), QList<qint64>({103, 104, 105, 106, 107}));
        QCOMPARE(f.api->pageRequests().size(), 1);
    }

    // A failed page leaves the gap stored: asked again after the retry pause, and from where it
    // began after a restart, also when the named newest came meanwhile by the report's download
    // (the next report then names a stored message). What waited is announced at the failure.
    void anUnfilledGapIsAskedAgainUntilFilled_data()
    {
        QTest::addColumn<bool>("newestCameMeanwhile");
        QTest::addColumn<QList<qint64>>("announcedAtTheFailure");
        QTest::addColumn<QList<qint64>>("announcedOnceFilled");
        QTest::newRow("newest still missing") << false << QList<qint64>() << QList<qint64>({103, 104, 105});
        QTest::newRow("newest came by the report") << true << QList<qint64>({105}) << QList<qint64>({103, 104});
    }

    void anUnfilledGapIsAskedAgainUntilFilled()
    {
        QFETCH(bool, newestCameMeanwhile);
        QFETCH(QList<qint64>, announcedAtTheFailure);
        QFETCH(QList<qint64>, announcedOnceFilled);
        Fixture f;
        f.storeInChat(Fixture::kChatId, 102);
        f.stateDispatcher->setOnlineState(true);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        if (newestCameMeanwhile)
            f.model->onLastMessageReceivedNotify(105, groupFetched(f, 105));
        answerLastPage(f, ApiResult::ConnectionError, {});
        QCOMPARE(announced(f, added), announcedAtTheFailure);
        QTRY_COMPARE(f.api->pageRequests().size(), 2);
        QCOMPARE(pagerequest::fromServerMessageId(f.api->pageRequests().last()), qint64(102));

        f.restartModel();
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        QCOMPARE(f.api->pageRequests().size(), 3);
        QCOMPARE(pagerequest::fromServerMessageId(f.api->pageRequests().last()), qint64(102));
        QSignalSpy addedAfterRestart(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        answerLastPage(f, ApiResult::Success, page(f, {103, 104, 105}));
        QCOMPARE(announced(f, addedAfterRestart), announcedOnceFilled);
        QCOMPARE(storedServerIds(f), QList<qint64>({102, 103, 104, 105}));
    }

    // No gap to fill: the newest is here, none is named, or the chat holds nothing yet (its history
    // is paged when it is opened), where the report's newest is stored silently.
    void nothingIsFetchedWithoutAGap_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("newest");
        QTest::newRow("newest stored") << qint64(105) << qint64(105);
        QTest::newRow("no newest named") << qint64(102) << qint64(0);
        QTest::newRow("nothing stored yet") << qint64(0) << qint64(105);
    }

    void nothingIsFetchedWithoutAGap()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, newest);
        Fixture f;
        if (stored != 0)
            f.storeInChat(Fixture::kChatId, stored);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, newest)});
        f.model->onLastMessageReceivedNotify(105, groupFetched(f, 105));
        QCOMPARE(f.api->pageRequests().size(), 0);
        QCOMPARE(added.size(), 0);
        QVERIFY(f.model->getMessageBySenderMessageId(f.peerHash(), 105));
    }

    // A chat cleared while it catches up gets nothing back: the page's answer is dropped and the
    // gap is not asked for again.
    void clearingTheChatForgetsItsGap()
    {
        Fixture f;
        f.storeInChat(Fixture::kChatId, 102);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        f.model->clearChatMessages(Fixture::kChatId, false);
        answerLastPage(f, ApiResult::Success, page(f, {103, 104, 105}));
        QCOMPARE(storedServerIds(f), QList<qint64>());
        f.restartModel();
        f.model->onModifiedChatsInfo(ApiResult::Success, {reportWithNewest(f, 105)});
        QCOMPARE(f.api->pageRequests().size(), 1);
        QCOMPARE(added.size(), 0);
    }
};

ZORBEL_TEST(TstMessagesModelCatchUp)
#include "tst_messages_model_catch_up.moc"
