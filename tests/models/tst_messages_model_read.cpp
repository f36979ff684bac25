/*
 * Drives the messages model with read pointers, whole-chat reads and single-message marks, then
 * compares the cached message, the stored row, the chat record and the calls made to the server. A
 * fresh fixture per test row keeps state from passing between rows. The helpers build a pointer,
 * lay out a group chat and list the messages that ended up read. Data tables name messages by
 * index into the list of ids a test has stored, while pointers name them by server id. Spies are
 * set up after the messages are stored and before the tested call, so their counts belong to that
 * call.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"
#include "stderr_capture.h"

#include <QtTest>

// Read state over the real storage: read pointers of the user's devices and of the other members,
// the user reading a chat or one message, and the server told how far the user has read.

namespace {

using Status = CoreApi::MessageDeliveryStatus;
using Type = CoreApi::MessageType;

// The local id and the server id of the one chat differ, so a value used in the wrong id space
// fails a comparison instead of matching by chance.
constexpr qint64 kReadChat = 5;
constexpr qint64 kReadChatOnServer = 500;
// The by-time pointers take this base plus 102 seconds as the time of message 102, so it must stay
// in step with the dates the fixture gives stored messages.
const QDateTime kBase = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);

// No caller here passes a localChatId, so it stays 0 and the model has to find the chat by its
// server id. The time is not set either: by-time tests pass lastRead 0 and fill in messageDateTime
// themselves.
ReadPointerData pointer(int type, const QByteArray &userHash, qint64 lastRead, qint64 localChatId = 0)
{
    ReadPointerData value;
    value.localChatId = localChatId;
    value.chatIdOnServer = kReadChatOnServer;
    value.userHash = userHash;
    value.lastReadMessageId = lastRead;
    // The type arrives as an int so that a data row can hand in 7, which the model must meet as an
    // unknown enum value.
    value.pointerType = ReadPointerData::PointerType(type);
    return value;
}

// A group chat with the peer; its messages with these server ids, the peer's unless listed as
// the user's, each in the model's cache. Their ids.
QList<qint64> groupTimeline(MessagesModelFixture &f, const QList<qint64> &serverIds, const QList<qint64> &own = {})
{
    // Both hashes are listed as members because the pointers come from the user in some rows and
    // from the peer in others.
    f.chats->addChat(kReadChat, kReadChatOnServer).members = {f.myHash(), f.peerHash()};
    QList<qint64> ids;
    for (const qint64 serverId : serverIds) {
        ids.append(f.storeInChat(kReadChat, serverId, own.contains(serverId) ? Type::Sent : Type::Incoming));
        // Called for its effect on the cache, not for its result. Without it the model would mark
        // the message in the storage alone and emit no status change, and the signal counts below
        // would fail.
        f.model->getMessageById(ids.last());
    }
    return ids;
}

// Returns those of the given ids that are read, in the order given, so the result compares
// directly with an expected list in ascending order. The ids must be stored, as the looked-up
// messages are dereferenced unchecked.
QList<qint64> readOnes(MessagesModelFixture &f, const QList<qint64> &ids)
{
    QList<qint64> read;
    for (const qint64 id : ids) {
        const Status stored = f.readStored(id)->deliveryStatus;
        // When the storage and the model disagree on a status, the result is -1 alone, which
        // matches no expected list. One comparison thus checks both the read state and that the
        // two copies agree.
        if (stored != f.model->getMessageById(id)->deliveryStatus)
            return {-1};
        if (stored == Status::Read)
            read.append(id);
    }
    return read;
}

} // namespace

// Qt Test calls a slot named with _data first and then runs its partner once for each row. The
// Road values are the ways of reading that serviceLinesAreReadAsReceived switches over; they pass
// through the data table as plain ints. With Q_OBJECT in a .cpp file, the .moc include at the end
// is needed for the class to link.
class TstMessagesModelRead : public QObject
{
    Q_OBJECT

    enum Road { ReadTheLine, ReadTheTextAfter, ReadTheChat, AnotherDevice, ByTime, AMember };

private slots:
    // The peer's 101 and 103, the user's 102 and 104; every pointer reaches 103.
    void pointerDirections_data()
    {
        // The read column holds indexes into the ids of 101 to 104: {0, 2} is the peer's 101 and
        // 103, {1} is the user's 102. Index 3, the user's 104, is in no row because the pointer
        // stops at 103.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QList<int>>("read");
        QTest::addColumn<bool>("unhandled");
        QTest::newRow("incoming") << int(ReadPointerData::Incoming) << true << QList<int> {0, 2} << false;
        QTest::newRow("outgoing") << int(ReadPointerData::Outgoing) << false << QList<int> {1} << false;
        // A pointer from the server has no direction of its own; whose hash it carries decides.
        // The user's hash marks what he received, the peer's hash marks what the user sent.
        QTest::newRow("from the server, another device of the user")
            << int(ReadPointerData::FromServer) << true << QList<int> {0, 2} << false;
        QTest::newRow("from the server, the peer")
            << int(ReadPointerData::FromServer) << false << QList<int> {1} << false;
        // An unknown type raises one debug check and is still applied: with the peer's hash it
        // marks 102, as the outgoing row does.
        QTest::newRow("of no known type") << 7 << false << QList<int> {1} << true;
    }

    void pointerDirections()
    {
        QFETCH(int, type);
        QFETCH(bool, mine);
        QFETCH(QList<int>, read);
        QFETCH(bool, unhandled);
        MessagesModelFixture f;
        const QList<qint64> ids = groupTimeline(f, {101, 102, 103, 104}, {102, 104});
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);
        // The capture has to begin before the update, since the debug check writes its line to
        // stderr during that call.
        StderrCapture stderrCapture;

        f.model->updateStatusesByReadPointerData(pointer(type, mine ? f.myHash() : f.peerHash(), 103));

        const QStringList checks = stderrCapture.dcheckLines();
        QCOMPARE(checks.size(), unhandled ? 1 : 0);
        if (unhandled)
            QVERIFY(checks.first().endsWith(QStringLiteral("Unhandled ReadPointerData::PointerType")));
        QCOMPARE(readOnes(f, ids), MessagesModelFixture::pick(ids, read));
        // One signal per message that became read, and none for those the pointer does not cover
        // or that belong to the other side.
        QCOMPARE(changed.size(), read.size());
        // Index 0 is the peer's 101, so its presence means the user's own reading moved. Then the
        // chat keeps 103 as its last read message; a pointer of the peer leaves that field at 0.
        const bool incoming = read.contains(0);
        QCOMPARE(f.chats->chat(kReadChat)->lastReadMessageId, incoming ? qint64(103) : qint64(0));
    }

    // Messages the model does not hold are marked in the storage alone; the chat's last message is
    // taken into the model.
    void uncachedMessagesInTheStorageOnly()
    {
        MessagesModelFixture f;
        f.chats->addChat(kReadChat, kReadChatOnServer);
        const qint64 id = f.storeInChat(kReadChat, 101);
        // This second message makes 102 the chat's last one. Were 101 the last, the model would
        // take it into its cache and the spy below would see its change.
        f.storeInChat(kReadChat, 102);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);
        // Message 101 was never asked for by id, so the model does not hold it when the pointer
        // arrives.
        f.model->updateStatusesByReadPointerData(pointer(ReadPointerData::Incoming, f.myHash(), 101));
        QVERIFY(changed.isEmpty());
        QCOMPARE(f.readStored(id)->deliveryStatus, Status::Read);
    }

    // Without a server id, the pointer's time tells how far the chat is read.
    void pointerByTime()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = groupTimeline(f, {101, 102, 103});
        // A last read id of 0 makes the pointer count by time. The time of 102 is itself covered,
        // so 101 and 102 become read and 103 does not.
        ReadPointerData byTime = pointer(ReadPointerData::Incoming, f.myHash(), 0);
        byTime.messageDateTime = kBase.addSecs(102);
        f.model->updateStatusesByReadPointerData(byTime);
        QCOMPARE(readOnes(f, ids), MessagesModelFixture::pick(ids, {0, 1}));
        // A time gives no server id to keep, so the chat's last read id stays at 0 although two
        // messages are now read.
        QCOMPARE(f.chats->chat(kReadChat)->lastReadMessageId, qint64(0));
    }

    // Reading the chat's newest incoming message leaves nothing unread in it.
    void newestReadClearsTheUnreadCount_data()
    {
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<int>("unread");
        // A pointer at 101 reads that message but leaves the count at 2: it is not lowered message
        // by message. At 102, the newest, it drops straight to 0.
        QTest::newRow("not the newest") << qint64(101) << 2;
        QTest::newRow("the newest") << qint64(102) << 0;
    }

    void newestReadClearsTheUnreadCount()
    {
        QFETCH(qint64, lastRead);
        QFETCH(int, unread);
        MessagesModelFixture f;
        const QList<qint64> ids = groupTimeline(f, {101, 102});
        // The count is set by hand on the chat record, so the test sees just what the pointer does
        // to it.
        f.chats->chat(kReadChat)->unread = 2;
        QSignalSpy lastStatus(f.model.get(), &UserMessagesModelInterface::callbackChatLastMessageStatusChanged);
        f.model->updateStatusesByReadPointerData(pointer(ReadPointerData::Incoming, f.myHash(), lastRead));
        QCOMPARE(f.chats->chat(kReadChat)->unread, unread);
        // The chat's last message changes status only when the pointer reaches it, so the signal
        // comes with 102 and not with 101. It carries the local chat id and the local message id.
        QCOMPARE(lastStatus.size(), unread == 0 ? 1 : 0);
        if (unread == 0)
            QCOMPARE(lastStatus.first(), (QVariantList {kReadChat, ids.at(1)}));
    }

    // A pointer behind the kept one is not kept, yet marks what it covers; the kept one still
    // covers a message the server numbers later.
    void olderPointerStillMarks()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = groupTimeline(f, {101, 102}, {101, 102});
        // 105 lies past both stored messages: it marks 101 and 102 and stays with the model as the
        // peer's newest pointer.
        f.model->updateStatusesByReadPointerData(pointer(ReadPointerData::Outgoing, f.peerHash(), 105));
        QCOMPARE(readOnes(f, ids), ids);

        // Stored after the pointer at 105 was handled, so this message is still unread. The next
        // pointer, 103, is behind 105 and must mark it all the same.
        const qint64 late = f.storeInChat(kReadChat, 103, Type::Sent);
        f.model->updateStatusesByReadPointerData(pointer(ReadPointerData::Outgoing, f.peerHash(), 103));
        QCOMPARE(f.readStored(late)->deliveryStatus, Status::Read);

        const qint64 sending = f.storeSending(kReadChat, 7);
        // The message being sent has no server id until this call gives it 105. The kept pointer
        // covers 105, so the message becomes read at once, with no new pointer.
        f.model->onServerMessageIdRecieved(sending, 105);
        QCOMPARE(f.model->getMessageById(sending)->deliveryStatus, Status::Read);
        QCOMPARE(f.readStored(sending)->deliveryStatus, Status::Read);
    }

    // A post answered with a server id below that of a text which reached this device before the
    // message was written names another, earlier message: the message failed, and neither that
    // number, nor its time, nor the receipt that covers it is taken. A text that came after the
    // message was written may well carry a higher number.
    void serverIdOfAnEarlierMessage_data()
    {
        QTest::addColumn<bool>("incomingFirst");
        QTest::addColumn<qint64>("incomingServerId");
        QTest::addColumn<bool>("taken");
        // The message is answered with 105 in each row. Against a 120 stored earlier that number
        // is too low and the message fails; against a 100 stored earlier it fits. A 120 stored
        // after the message proves nothing, so 105 is taken.
        QTest::newRow("below a text stored before") << true << qint64(120) << false;
        QTest::newRow("above a text stored before") << true << qint64(100) << true;
        QTest::newRow("below a text stored after") << false << qint64(120) << true;
    }

    void serverIdOfAnEarlierMessage()
    {
        QFETCH(bool, incomingFirst);
        QFETCH(qint64, incomingServerId);
        QFETCH(bool, taken);
        MessagesModelFixture f;
        // With an empty list this still creates the chat. What the rows vary is whether the
        // incoming text is stored before or after the message being sent, so the two store calls
        // must stay in this order.
        groupTimeline(f, incomingFirst ? QList<qint64> {incomingServerId} : QList<qint64> {});
        const qint64 sending = f.storeSending(kReadChat, 7);
        if (!incomingFirst)
            f.storeInChat(kReadChat, incomingServerId);
        // The partner read the other message: the receipt covers its number.
        f.model->updateStatusesByReadPointerData(pointer(ReadPointerData::Outgoing, f.peerHash(), 105));
        // Read before the server answers, because a failed message has to keep this time.
        const QDateTime written = f.readStored(sending)->dateTime;
        const QDateTime otherTime = kBase.addSecs(1);

        // The 7 given to onUploadingComplete is the number storeSending was called with, which
        // ties the answer to this message. That second call comes after the message may already
        // have failed, and must then change neither its status nor its time.
        f.model->onServerMessageIdRecieved(sending, 105);
        f.model->onUploadingComplete(7, otherTime);

        const auto stored = f.readStored(sending);
        QCOMPARE(f.model->getMessageById(sending)->deliveryStatus, stored->deliveryStatus);
        QCOMPARE(stored->deliveryStatus, taken ? Status::Read : Status::Error);
        // A refused number must not stay on the row either, or a later receipt covering 105 could
        // match this message.
        QCOMPARE(stored->serverMessageId > 0, taken);
        QCOMPARE(stored->dateTime, taken ? otherTime : written);
    }

    // The server's pointers that come together are applied once, behind them: each reader's
    // newest, in whatever order they came; one by time is kept apart from one by server id.
    void notifiedPointersOfABurst_data()
    {
        QTest::addColumn<QList<qint64>>("lastReads"); // 0: by time, message 102's
        QTest::addColumn<QList<int>>("read");
        QTest::addColumn<qint64>("lastRead");
        QTest::newRow("in order") << QList<qint64> {101, 102, 103} << QList<int> {0, 1, 2} << qint64(103);
        // 101 and 102 arrive after 103 and must not replace it: the newest pointer wins, not the
        // last to come.
        QTest::newRow("newest first") << QList<qint64> {103, 101, 102} << QList<int> {0, 1, 2} << qint64(103);
        // The pointer at 101 and the one by time are both applied. The time reaches 102, so
        // indexes 0 and 1 are read, but the kept id is 101, as the time has none.
        QTest::newRow("by time beside by id") << QList<qint64> {101, 0} << QList<int> {0, 1} << qint64(101);
    }

    void notifiedPointersOfABurst()
    {
        QFETCH(QList<qint64>, lastReads);
        QFETCH(QList<int>, read);
        QFETCH(qint64, lastRead);
        MessagesModelFixture f;
        const QList<qint64> ids = groupTimeline(f, {101, 102, 103, 104});
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);
        // qAsConst keeps the range loop from detaching the list, which QFETCH declares non-const.
        for (const qint64 last : qAsConst(lastReads)) {
            ReadPointerData notified = pointer(ReadPointerData::FromServer, f.myHash(), last);
            if (last == 0)
                notified.messageDateTime = kBase.addSecs(102);
            emit f.api->callbackChatReadPtrNotification(notified);
        }
        // Nothing may be marked while the signals are still coming in; applying them is left to a
        // queued call.
        QVERIFY(readOnes(f, ids).isEmpty());

        // Delivers the queued calls waiting for the model and nothing else, so the test needs no
        // event loop and no timeout.
        QCoreApplication::sendPostedEvents(f.model.get(), QEvent::MetaCall);
        QCOMPARE(readOnes(f, ids), MessagesModelFixture::pick(ids, read));
        // Although up to three pointers cover message 101, its change is reported once.
        QCOMPARE(changed.size(), read.size());
        QCOMPARE(f.chats->chat(kReadChat)->lastReadMessageId, lastRead);
    }

    // The pointer goes to the newest message the server has numbered; the server hears of it
    // once.
    void readChat_data()
    {
        QTest::addColumn<QList<qint64>>("serverIds");
        QTest::addColumn<int>("sending");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("read");
        // 0 in this column means that no call to the server is expected.
        QTest::addColumn<qint64>("told");
        QTest::newRow("all on the server") << QList<qint64> {101, 102} << 0 << true << QList<int> {0, 1} << qint64(102);
        QTest::newRow("the newest not on the server")
            << QList<qint64> {101, 102} << 2 << true << QList<int> {0, 1} << qint64(102);
        // Messages still being sent have no server id to point at, so the read reports false, the
        // same as for an empty chat.
        QTest::newRow("none on the server") << QList<qint64>() << 2 << false << QList<int>() << qint64(0);
        QTest::newRow("no messages") << QList<qint64>() << 0 << false << QList<int>() << qint64(0);
    }

    void readChat()
    {
        QFETCH(QList<qint64>, serverIds);
        QFETCH(int, sending);
        QFETCH(bool, result);
        QFETCH(QList<int>, read);
        QFETCH(qint64, told);
        MessagesModelFixture f;
        const QList<qint64> ids = f.timeline(kReadChat, kReadChatOnServer, serverIds);
        // These are stored after the numbered messages and so are the chat's newest. Their ids are
        // not added to the list, so the read state is checked for the numbered ones alone.
        for (int i = 0; i < sending; ++i)
            f.storeSending(kReadChat, 300 + i);

        QCOMPARE(f.model->readChatUnreadMessages(kReadChat), result);
        QCOMPARE(readOnes(f, ids), MessagesModelFixture::pick(ids, read));
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), told != 0 ? 1 : 0);
        if (told == 0)
            return;
        QCOMPARE(f.api->lastCall(QStringLiteral("updateChatLastReadPtr")), (QVariantList {quint64(500), told}));
        QCOMPARE(f.chats->chat(kReadChat)->lastReadMessageId, told);
        // The second read still succeeds, but the pointer is already at this message, so the call
        // count stays at 1.
        QVERIFY(f.model->readChatUnreadMessages(kReadChat));
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), 1);
    }

    void readLocalChat()
    {
        MessagesModelFixture f;
        // The reference points into the chat record itself, so the checks below see what the model
        // writes there. A server id of 0 together with the local flag makes this a chat the server
        // does not know.
        FakeChatInfo::Chat &chat = f.singleChat(kReadChat, 0, f.peerHash());
        chat.local = true;
        chat.unread = 3;
        chat.unreadMentions = 1;
        QVERIFY(f.model->readChatUnreadMessages(kReadChat));
        QCOMPARE(chat.unread, 0);
        // The mention count goes from 1 to -1, not to 0 like the unread count, so code that reads
        // it must allow for a negative value.
        QCOMPARE(chat.unreadMentions, -1);
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), 0);
        QCOMPARE(f.rows(QStringLiteral("MessageStatuses")), qint64(0));
    }

    // A group's service line (102, the peer's doing) among the peer's texts 101 and 103 and the
    // user's 104: read as what the user receives, by each road that reads a chat, and never by a
    // member's pointer.
    void serviceLinesAreReadAsReceived_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<QList<int>>("read");
        QTest::addColumn<qint64>("told");
        QTest::newRow("the line itself") << int(ReadTheLine) << QList<int> {0, 1} << qint64(102);
        QTest::newRow("a text after it") << int(ReadTheTextAfter) << QList<int> {0, 1, 2} << qint64(103);
        // The server is told 104, the newest numbered message, though that one is the user's own
        // and is not marked read itself.
        QTest::newRow("the whole chat") << int(ReadTheChat) << QList<int> {0, 1, 2} << qint64(104);
        // A pointer that comes in is applied without being sent back, so this row and the two
        // after it expect no call to the server.
        QTest::newRow("another device of the user") << int(AnotherDevice) << QList<int> {0, 1, 2} << qint64(0);
        QTest::newRow("by the line's time") << int(ByTime) << QList<int> {0, 1} << qint64(0);
        QTest::newRow("a member's pointer") << int(AMember) << QList<int> {3} << qint64(0);
    }

    void serviceLinesAreReadAsReceived()
    {
        QFETCH(int, road);
        QFETCH(QList<int>, read);
        QFETCH(qint64, told);
        MessagesModelFixture f;
        f.chats->addChat(kReadChat, kReadChatOnServer).members = {f.myHash(), f.peerHash()};
        QList<qint64> ids;
        // Built by hand because groupTimeline makes only incoming and sent messages, not service
        // lines. The cache is filled in the same way.
        for (const auto &[serverId, type] :
             {std::pair {qint64(101), Type::Incoming}, std::pair {qint64(102), Type::Service},
              std::pair {qint64(103), Type::Incoming}, std::pair {qint64(104), Type::Sent}}) {
            ids.append(f.storeInChat(kReadChat, serverId, type));
            f.model->getMessageById(ids.last());
        }
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);

        switch (Road(road)) {
        case ReadTheLine:
            // 0 is the success result of setMessageReadStatus; markOneMessage below gets 1 for an
            // id that does not exist.
            QCOMPARE(f.model->setMessageReadStatus(ids.at(1), true), 0);
            break;
        case ReadTheTextAfter:
            QCOMPARE(f.model->setMessageReadStatus(ids.at(2), true), 0);
            break;
        case ReadTheChat:
            QVERIFY(f.model->readChatUnreadMessages(kReadChat));
            break;
        case AnotherDevice:
            f.model->updateStatusesByReadPointerData(pointer(ReadPointerData::FromServer, f.myHash(), 103));
            break;
        // The braces end the scope of byTime before the next case. Without them the jump to that
        // case would pass its initialisation, which C++ does not allow.
        case ByTime: {
            ReadPointerData byTime = pointer(ReadPointerData::Incoming, f.myHash(), 0);
            byTime.messageDateTime = kBase.addSecs(102);
            f.model->updateStatusesByReadPointerData(byTime);
            break;
        }
        case AMember:
            // The pointer reaches 104 and so passes over every message, yet marks the user's 104
            // alone: the service line is not something he sent.
            f.model->updateStatusesByReadPointerData(pointer(ReadPointerData::Outgoing, f.peerHash(), 104));
            break;
        }

        QCOMPARE(readOnes(f, ids), MessagesModelFixture::pick(ids, read));
        QCOMPARE(changed.size(), read.size());
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), told != 0 ? 1 : 0);
        if (told != 0)
            QCOMPARE(f.api->lastCall(QStringLiteral("updateChatLastReadPtr")),
                     (QVariantList {quint64(kReadChatOnServer), told}));
    }

    // The line that tells the user he was removed is the chat's newest: read, it leaves nothing
    // unread in the chat.
    void aNewestServiceLineReadLeavesNothingUnread()
    {
        MessagesModelFixture f;
        FakeChatInfo::Chat &chat = f.chats->addChat(kReadChat, kReadChatOnServer);
        chat.members = {f.myHash(), f.peerHash()};
        const qint64 text = f.storeInChat(kReadChat, 101);
        const qint64 line = f.storeInChat(kReadChat, 102, Type::Service);
        chat.unread = 2;
        qint64 last = 0;
        // Confirms that a service line counts as the chat's last message, on which the cleared
        // unread count depends.
        QVERIFY(f.model->getLastMessageId(kReadChat, last));
        QCOMPARE(last, line);

        QCOMPARE(f.model->setMessageReadStatus(line, true), 0);

        // Reading the line also marks the earlier text, as a read reaches back over what was
        // received before it.
        QCOMPARE(readOnes(f, {text, line}), (QList<qint64> {text, line}));
        QCOMPARE(chat.unread, 0);
        QCOMPARE(chat.lastReadMessageId, qint64(102));
    }

    // The peer's message 101 or the user's 102 of a single chat.
    void markOneMessage_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("told");
        QTest::newRow("incoming read") << true << int(Status::Delivered) << true << int(Status::Read) << true;
        // Marking the user's own message changes its status but says nothing about how far he has
        // read, so the server is not told.
        QTest::newRow("own read") << false << int(Status::Delivered) << true << int(Status::Read) << false;
        QTest::newRow("read again") << true << int(Status::Read) << true << int(Status::Read) << false;
        QTest::newRow("read made unread") << true << int(Status::Read) << false << int(Status::Delivered) << false;
        // Making a message unread gives Delivered whatever it had before, so an Uploaded message
        // moves forward rather than staying as it was.
        QTest::newRow("uploaded made unread")
            << false << int(Status::Uploaded) << false << int(Status::Delivered) << false;
        QTest::newRow("unread again") << true << int(Status::Delivered) << false << int(Status::Delivered) << false;
    }

    void markOneMessage()
    {
        QFETCH(bool, incoming);
        QFETCH(int, from);
        QFETCH(bool, read);
        QFETCH(int, expected);
        QFETCH(bool, told);
        MessagesModelFixture f;
        const QList<qint64> ids = f.timeline(kReadChat, kReadChatOnServer, {101, 102}, 102);
        const qint64 id = ids.at(incoming ? 0 : 1);
        // Puts the message into the row's starting status. The server id goes with its sender's
        // hash: 101 with the peer's, 102 with the user's.
        QVERIFY(f.storage->updateDeliveryStatus(incoming ? 101 : 102, incoming ? f.peerHash() : f.myHash(), kBase,
                                                Status(from)));
        // Counted after the starting status is written, so that write does not show up in the
        // comparison below.
        const qint64 logged = f.rows(QStringLiteral("MessageStatuses"));
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);

        QCOMPARE(f.model->setMessageReadStatus(id, read), 0);

        QCOMPARE(f.model->getMessageById(id)->deliveryStatus, Status(expected));
        QCOMPARE(f.readStored(id)->deliveryStatus, Status(expected));
        // When the status would not change, there is neither a signal nor a new row in the status
        // log.
        QCOMPARE(changed.size(), expected == from ? 0 : 1);
        if (expected == from)
            QCOMPARE(f.rows(QStringLiteral("MessageStatuses")), logged);
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), told ? 1 : 0);
        // An id that is not stored gives 1, whether the call asks for read or unread.
        QCOMPARE(f.model->setMessageReadStatus(9999, read), 1);
    }
};

ZORBEL_TEST(TstMessagesModelRead)

#include "tst_messages_model_read.moc"
