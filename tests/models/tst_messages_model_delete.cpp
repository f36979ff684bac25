/*
 * Drives the model through each way a message can leave a chat and checks four places afterwards:
 * the emitted signals, the calls recorded by the API, the stored messages and what the model still
 * returns. Every test builds its own fixture, so no messages carry over between tests or table
 * rows. Spies are created after the setup and before the removal, so their counts cover the
 * removal alone. Two kinds of id are in play: the model's removal calls take local message ids,
 * while events from a sender and quotes in replies name a message by sender hash and sender
 * message id.
 */
#include "test_registry.h"

#include "log_capture.h"
#include "messages_model_fixture.h"

#include <QtTest>

// Messages leaving a chat, through the real storage: deleted by their sender, removed by the user
// for everyone or only here, cleared with the chat; the chat's last message, the unread count and
// the replies to them follow.

namespace {

using Status = CoreApi::MessageDeliveryStatus;
using State = CoreApi::MessageContentState;
using Type = CoreApi::MessageType;

// The local chat id and the server's id of the same chat. Model calls and signals use the first;
// the group deletion event arrives with the second.
constexpr qint64 kDeleteChat = 5;
constexpr qint64 kDeleteServerChat = 500;
const QByteArray kHidden = "com.zorbel.removedmessagehidden";

// Unpacks the id list from a recorded signal argument. A variant holding another type gives an
// empty list, not an error.
QList<qint64> idsOf(const QVariant &value)
{
    return value.value<QList<qint64>>();
}

// The peer's file message of that sender message id, its content at `path`, in `state`; its id.
qint64 storeFileMessage(MessagesModelFixture &f, qint64 senderMessageId, const QString &path, State state)
{
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = kDeleteChat;
    data.text = QStringLiteral("file");
    // The date grows with the id, so a higher sender message id is a newer message: 101 is dated
    // one second after 100.
    data.dateTime = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC).addSecs(senderMessageId);
    data.senderHash = f.peerHash();
    data.senderMessageId = senderMessageId;
    data.serverMessageId = senderMessageId;
    ContentFileInfo content;
    content.fileMimeType = "com.zorbel.filemessage";
    content.contentFileName = path;
    qint64 id = 0;
    qint64 thumbnailId = 0;
    if (!f.storage->addNewMessageWithContent(data, content, id, thumbnailId, false)
        || !f.storage->updateContentState(senderMessageId, f.peerHash(), QDateTime::currentDateTime(), state))
        return 0;
    return id;
}

// A message of the user quoting (quotedSender, quotedId); its id.
qint64 storeReply(MessagesModelFixture &f, qint64 senderMessageId, const QByteArray &quotedSender, qint64 quotedId)
{
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = kDeleteChat;
    data.type = Type::Sent;
    data.text = QStringLiteral("reply");
    data.dateTime = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC).addSecs(senderMessageId);
    data.senderHash = f.myHash();
    data.senderMessageId = senderMessageId;
    data.serverMessageId = senderMessageId;
    data.replyMessageId = quotedId;
    data.replyMessageSenderHash = quotedSender;
    qint64 id = 0;
    return f.storage->addNewMessage(data, id, false) ? id : 0;
}

} // namespace

class TstMessagesModelDelete : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy can record only argument types known to the meta-object system, so these
        // lists are registered before the first spy is made.
        qRegisterMetaType<QList<qint64>>("QList<qint64>");
        qRegisterMetaType<QList<CoreApi::MessageRemoveResultStruct>>("QList<CoreApi::MessageRemoveResultStruct>");
    }

    // The unread column is the third argument expected in the deletion signal: 1 while the
    // received message is only delivered, 0 once it is read.
    void ownRemovedForAllReceivedHidden_data()
    {
        QTest::addColumn<int>("receivedStatus");
        QTest::addColumn<int>("unread");
        QTest::newRow("received unread") << int(Status::Delivered) << 1;
        QTest::newRow("received read") << int(Status::Read) << 0;
    }

    // The own message leaves as an edit that the others show as removed, then goes from here; the
    // received one stays stored, hidden, so that it is never received again.
    void ownRemovedForAllReceivedHidden()
    {
        QFETCH(int, receivedStatus);
        QFETCH(int, unread);
        MessagesModelFixture f;
        // The last argument makes 101 the user's own message and leaves 102 as the peer's, so one
        // call covers both kinds of removal.
        const QList<qint64> ids = f.timeline(kDeleteChat, kDeleteServerChat, {101, 102}, 101);
        QVERIFY(
            f.storage->updateDeliveryStatus(102, f.peerHash(), QDateTime::currentDateTime(), Status(receivedStatus)));
        QSignalSpy results(f.model.get(), &UserMessagesModelInterface::markMessagesRemovedResult);
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);
        QSignalSpy edited(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);

        f.model->markMessagesRemoved(kDeleteChat, ids);

        QCOMPARE(results.size(), 1);
        // Results come one per requested id, in the order of the request, and 0 means the message
        // was removed.
        const auto got = results.at(0).at(1).value<QList<CoreApi::MessageRemoveResultStruct>>();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).messageId, ids.at(0));
        QCOMPARE(got.at(0).result, 0);
        QCOMPARE(got.at(1).messageId, ids.at(1));
        QCOMPARE(got.at(1).result, 0);

        // Two messages are removed but one is sent: hiding the received message is a local matter.
        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.attributes.mimeType, QByteArray("com.zorbel.removedmessage"));
        QCOMPARE(sent.attributes.senderMessageId, qint64(101));
        // The edit names the message itself: sender message id and edited id are both 101.
        QCOMPARE(sent.attributes.editMessageId, qint64(101));
        // The explicit length keeps the terminating zero in the comparison: nine visible
        // characters plus the zero make 10. Without it the array would end before the zero.
        QVERIFY(sent.attributes.content.startsWith(QByteArray("*removed*\0", 10)));
        QVERIFY(sent.destination.noPush);
        // Although the others receive an edit, on this side the removal is announced as a deletion
        // only.
        QVERIFY(edited.isEmpty());

        QVERIFY(!f.readStored(ids.at(0)));
        QVERIFY(!f.model->getMessageById(ids.at(0)));
        const auto hidden = f.readStored(ids.at(1));
        QVERIFY(hidden);
        // The received message keeps its row under the same id, and its MIME type alone marks it
        // as hidden. Storage and model must agree on that.
        QCOMPARE(hidden->content.fileMimeType, kHidden);
        QCOMPARE(f.model->getMessageById(ids.at(1))->content.fileMimeType, kHidden);

        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).toLongLong(), kDeleteChat);
        QCOMPARE(idsOf(deleted.at(0).at(1)), ids);
        QCOMPARE(deleted.at(0).at(2).toInt(), unread);
        // Both are gone from the chat's pages.
        QVERIFY(f.model->getChatMessages(kDeleteChat, 0, 10).isEmpty());
    }

    // One id exists in chat 6 and the other nowhere; asked for under chat 5, both get result 2.
    // The existing one is the user's own sent message, so if the chat were not compared it would
    // go out as a removal for everyone.
    void idOfAnotherChatIsNotTouched()
    {
        MessagesModelFixture f;
        f.singleChat(kDeleteChat, kDeleteServerChat, f.peerHash());
        f.chats->addChat(6, 600).members = {f.peerHash()};
        const qint64 elsewhere = f.storeInChat(6, 101, Type::Sent);
        QSignalSpy results(f.model.get(), &UserMessagesModelInterface::markMessagesRemovedResult);
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);

        f.model->markMessagesRemoved(kDeleteChat, {elsewhere, 9999});

        const auto got = results.at(0).at(1).value<QList<CoreApi::MessageRemoveResultStruct>>();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).result, 2);
        QCOMPARE(got.at(1).messageId, qint64(9999));
        QCOMPARE(got.at(1).result, 2);
        QVERIFY(f.api->sentMessages().isEmpty());
        const auto kept = f.readStored(elsewhere);
        QVERIFY(kept);
        // The original text and the unset edited flag show that the message was not turned into a
        // removal notice either.
        QCOMPARE(kept->text, QStringLiteral("message 101"));
        QVERIFY(!kept->edited);
        // The deletion signal still comes when nothing was removed, with an empty list, so
        // receivers have to accept that.
        QVERIFY(idsOf(deleted.at(0).at(1)).isEmpty());

        // Nor does deleting it under the wrong chat reach the server or the storage.
        f.model->removeChatMessages(kDeleteChat, {elsewhere});
        QVERIFY(f.api->deleteRequests().isEmpty());
        QVERIFY(f.readStored(elsewhere));
    }

    // Deleted on the server by its sender's pair, then here; the chat's newest stored message
    // becomes its last.
    void deletingTheLastMessageAnnouncesTheNewOne()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = f.timeline(kDeleteChat, kDeleteServerChat, {101, 102, 103}, 103);
        qint64 last = 0;
        QVERIFY(f.model->getLastMessageId(kDeleteChat, last));
        QCOMPARE(last, ids.at(2));
        QSignalSpy lastChanged(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);

        // Newest first, against storage order. The request to the server and the deletion signal
        // both keep the caller's order.
        f.model->removeChatMessages(kDeleteChat, {ids.at(2), ids.at(1)});

        QCOMPARE(f.api->deleteRequests().size(), 1);
        const QList<DeletedMessage> request = f.api->deleteRequests().first();
        QCOMPARE(request.size(), 2);
        QCOMPARE(request.at(0).senderHash, f.myHash());
        QCOMPARE(request.at(0).senderMessageId, qint64(103));
        QCOMPARE(request.at(1).senderHash, f.peerHash());
        QCOMPARE(request.at(1).senderMessageId, qint64(102));
        QCOMPARE(f.api->lastCall(QStringLiteral("requestDeleteMessages")).at(1).toBool(), true);

        // Even a received message goes: the user asked for it to be deleted.
        QVERIFY(!f.readStored(ids.at(1)));
        QVERIFY(!f.readStored(ids.at(2)));
        // Two messages go, but the last message is announced once, after both: from 103 straight
        // to 101, without naming 102 on the way.
        QCOMPARE(lastChanged.size(), 1);
        QCOMPARE(lastChanged.at(0).at(0).toLongLong(), kDeleteChat);
        QCOMPARE(lastChanged.at(0).at(1).toLongLong(), ids.at(0));
        QVERIFY(f.model->getLastMessageId(kDeleteChat, last));
        QCOMPARE(last, ids.at(0));
        QCOMPARE(idsOf(deleted.at(0).at(1)), (QList<qint64> {ids.at(2), ids.at(1)}));
    }

    void clearing_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::newRow("announced") << true;
        QTest::newRow("silent") << false;
    }

    // The checks on storage, paging and scheduled messages hold for both rows; notify decides only
    // whether signals are emitted.
    void clearing()
    {
        QFETCH(bool, notify);
        MessagesModelFixture f;
        const QList<qint64> ids = f.timeline(kDeleteChat, kDeleteServerChat, {101, 102});
        f.chats->addChat(6, 600).members = {f.peerHash()};
        const qint64 other = f.storeInChat(6, 201);
        // Has the model read each message before clearing, so the later checks do not run against
        // messages it never handled.
        for (const qint64 id : ids)
            QVERIFY(f.model->getMessageById(id));
        QSignalSpy lastChanged(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);

        f.model->clearChatMessages(kDeleteChat, notify);

        QCOMPARE(f.api->lastCall(QStringLiteral("removeAllScheduledMessagesByChatId")), QVariantList {kDeleteChat});
        QVERIFY(!f.readStored(ids.at(0)));
        QVERIFY(!f.readStored(ids.at(1)));
        QVERIFY(f.readStored(other));
        QVERIFY(f.model->getChatMessages(kDeleteChat, 0, 10).isEmpty());
        qint64 last = 0;
        // For an empty chat the lookup returns false, while the signal below reports the same
        // condition as last message id 0.
        QVERIFY(!f.model->getLastMessageId(kDeleteChat, last));
        if (!notify) {
            QVERIFY(lastChanged.isEmpty());
            QVERIFY(deleted.isEmpty());
            return;
        }
        QCOMPARE(lastChanged.size(), 1);
        QCOMPARE(lastChanged.at(0).at(1).toLongLong(), qint64(0));
        QCOMPARE(deleted.size(), 1);
        QList<qint64> cleared = idsOf(deleted.at(0).at(1));
        // The order in the signal is not part of the contract here, so the list is sorted before
        // it is compared with ids, which is expected in ascending order.
        std::sort(cleared.begin(), cleared.end());
        QCOMPARE(cleared, ids);
        QCOMPARE(deleted.at(0).at(2).toInt(), 0);
    }

    // Replies name the quoted message by its sender's pair: only replies to that pair change, in
    // memory (announced) and in storage (cached or not).
    void repliesToARemovedMessagePointNowhere()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = f.timeline(kDeleteChat, kDeleteServerChat, {101});
        const qint64 cachedReply = storeReply(f, 201, f.peerHash(), 101);
        const qint64 storedReply = storeReply(f, 202, f.peerHash(), 101);
        // Quotes the same number 101, but under the user's own hash. It would change too if
        // replies were matched by number alone.
        const qint64 otherReply = storeReply(f, 203, f.myHash(), 101);
        QVERIFY(cachedReply && storedReply && otherReply);
        // This read is what puts the first reply in the model's memory. The second is deliberately
        // not read before the removal, so it must change in storage without a signal, which is why
        // exactly one is expected below.
        QCOMPARE(f.model->getMessageById(cachedReply)->replyMessageId, qint64(101));
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        f.model->removeChatMessages(kDeleteChat, {ids.at(0)});

        // A quoted id of -1 means that the reply no longer points at a message.
        QCOMPARE(f.model->getMessageById(cachedReply)->replyMessageId, qint64(-1));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toLongLong(), kDeleteChat);
        QCOMPARE(changed.at(0).at(1).toLongLong(), cachedReply);
        QCOMPARE(f.readStored(cachedReply)->replyMessageId, qint64(-1));
        QCOMPARE(f.readStored(storedReply)->replyMessageId, qint64(-1));
        QCOMPARE(f.readStored(otherReply)->replyMessageId, qint64(101));
    }

    // The file goes only in the Available state. With a download pending or failed, the path does
    // not belong to this message alone, so the file must stay. Both outcomes are tried in a single
    // and in a group chat.
    void deletedBySender_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("fileKept");
        QTest::newRow("single, downloaded") << false << int(State::Available) << false;
        QTest::newRow("group, downloaded") << true << int(State::Available) << false;
        QTest::newRow("single, not downloaded") << false << int(State::AvailableForDownload) << true;
        QTest::newRow("group, download failed") << true << int(State::DownloadError) << true;
    }

    // Only downloaded content has its own file, which goes with the message; the message leaves
    // the cache, and the chat shows its previous message last.
    void deletedBySender()
    {
        QFETCH(bool, group);
        QFETCH(int, state);
        QFETCH(bool, fileKept);
        MessagesModelFixture f;
        const QList<qint64> before = f.timeline(kDeleteChat, kDeleteServerChat, {100});
        // The file really exists in every row, so whether it is there afterwards depends on the
        // message's state alone.
        const QString path = f.writeContainerFile(QStringLiteral("/.chats/5/report.pdf"), "pdf bytes");
        QVERIFY(!path.isEmpty());
        const qint64 id = storeFileMessage(f, 101, path, State(state));
        QVERIFY(id > 0);
        // Also makes the model load the message, so that its absence from the cache can be checked
        // after the deletion.
        QCOMPARE(f.model->getMessageById(id)->contentState, State(state));
        qint64 last = 0;
        QVERIFY(f.model->getLastMessageId(kDeleteChat, last));
        QCOMPARE(last, id);
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);
        QSignalSpy lastChanged(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);

        // A group event finds its chat by the server's chat id. A single chat event carries no
        // chat id, so the chat has to follow from the sender's hash.
        if (group)
            f.model->onGroupChatMessageDeletedInternal(kDeleteServerChat, f.peerHash(), 101);
        else
            f.model->onSingleChatMessageDeletedInternal(f.peerHash(), 101);

        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).toLongLong(), kDeleteChat);
        QCOMPARE(idsOf(deleted.at(0).at(1)), QList<qint64> {id});
        QCOMPARE(deleted.at(0).at(2).toInt(), 0);
        QVERIFY(!f.readStored(id));
        QCOMPARE(f.container()->fileExist(path), fileKept);
        QString text;
        // Asks the model rather than the storage: a copy left in the cache would still yield the
        // text.
        QCOMPARE(f.model->getMessageText(id, text), UserMessagesModelInterface::NoMessage);
        QCOMPARE(lastChanged.size(), 1);
        // With 101 gone, message 100 from the timeline becomes the last one again.
        QCOMPARE(lastChanged.at(0).at(1).toLongLong(), before.at(0));
    }

    // Each row breaks one half of the pair: the first uses the right sender with the unused id
    // 999, the second the existing id 101 with the user's hash instead of the peer's.
    void deletedBySenderUnknown_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("otherSender");
        QTest::addColumn<QString>("warning");
        QTest::newRow("single, unknown id")
            << false << false << QStringLiteral("Received single chat message delete event, message not found");
        QTest::newRow("group, another sender's pair")
            << true << true << QStringLiteral("Received group chat message delete event, message not found");
    }

    // Nobody but the sender can delete a message this way: another hash finds nothing.
    void deletedBySenderUnknown()
    {
        QFETCH(bool, group);
        QFETCH(bool, otherSender);
        QFETCH(QString, warning);
        MessagesModelFixture f;
        const QList<qint64> ids = f.timeline(kDeleteChat, kDeleteServerChat, {101});
        const qint64 senderMessageId = otherSender ? 101 : 999;
        const QByteArray sender = otherSender ? f.myHash() : f.peerHash();
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);
        // The rule switches on warnings for the model's logging category, so the expected line is
        // not filtered out before it can be captured.
        LogCapture log(QStringLiteral("c.mesgs.md.warning=true"));

        if (group)
            f.model->onGroupChatMessageDeletedInternal(kDeleteServerChat, sender, senderMessageId);
        else
            f.model->onSingleChatMessageDeletedInternal(sender, senderMessageId);

        QVERIFY(deleted.isEmpty());
        QVERIFY(f.readStored(ids.at(0)));
        // Exactly one warning is expected. On failure the whole captured log is printed, to show
        // what was logged instead.
        QVERIFY2(log.lines.filter(warning).size() == 1, qPrintable(log.lines.join(QLatin1Char('\n'))));
        // The warning ends with the sender message id that was not found, 999 or 101 depending on
        // the row.
        QVERIFY(log.lines.filter(warning).first().endsWith(QString::number(senderMessageId)));
    }
};

ZORBEL_TEST(TstMessagesModelDelete)

#include "tst_messages_model_delete.moc"
