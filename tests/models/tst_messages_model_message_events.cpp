/*
 * Feeds service messages to the messages model and checks what comes out: lines in a chat, calls
 * to the chats model, deleted rows, or nothing. Each test builds a payload byte by byte in the
 * order the reader expects, wraps it with a MIME type, a server chat id (0 for none) and a sender,
 * and hands it to the model, or to its helper where the flags and the handled result matter. The
 * fixture records the events and lines that follow. Many rows differ only in the sender, because
 * the sender decides whether a message may act at all. The last test calls the payload readers
 * directly.
 */
#include "test_registry.h"

#include "contacts_model_fixture.h"
#include "service_messages_fixture.h"

#include "core/models/messages/service_payloads_events.h"
#include "serialization/chat_message_records.h"
#include "serialization/qdatastream_serializer.h"

#include <QtTest>

// Service messages that act on messages or tell of calls, played through the messages model over
// the real messages storage and the fake chats model: deletions by their senders, the wipe of a
// single chat, edits, screenshots, missed calls and group calls.

namespace {

using Fixture = ServiceMessagesFixture;
using Type = CoreApi::MessageType;

const QByteArray kMessageEventsScreenshot = "com.zorbel.service.screenshot.taken";
const QByteArray kMessageEventsDeleted = "com.zorbel.service.chat.messagesdeleted";
const QByteArray kDeletedV2 = "com.zorbel.service.chat.messagesdeleted.v2";
// The model recognises the message by this exact text, so its spelling has to stay as it is, byte
// for byte.
const QByteArray kSingleChatDeleted = "com.zorbel.service.chat.signlechatmessagesdeleted.v1";
const QByteArray kEdited = "com.zorbel.service.editmessage.v2";
const QByteArray kMissedCall = "com.zorbel.service.missedcall";
const QByteArray kCallStarted = "com.zorbel.service.conferencecall.started";
const QByteArray kCallEnded = "com.zorbel.service.groupchat.callended";
constexpr qint64 kSingle = 5;
// The hash given to this device in the edit test; any other number stands for another device.
constexpr qint64 kMessageEventsThisDevice = 4242;

// An edit as the service message carries it: the edited message's record, naming that message by
// its sender and sender message id.
QByteArray editOf(const QByteArray &sender, qint64 senderMessageId)
{
    Messenger::SerializedChatMessageData_v2 edited;
    edited.senderId = sender;
    edited.senderMessageId = senderMessageId;
    edited.messageId = 901;
    edited.message = "new text";
    Messenger::QDataStreamSerializer writer;
    // The writer has to be initialized before the record is written into it.
    writer.initialize();
    edited.serialize(&writer, nullptr);
    // The bytes are copied here, since the writer and its buffer are gone once the function
    // returns.
    return QByteArray(writer.data(), int(writer.size()));
}

QList<qint64> messageEventsIdsOf(const QVariant &value)
{
    return value.value<QList<qint64>>();
}

// Each callbackMessagesDeleted as (chat, ids).
QList<QPair<qint64, QList<qint64>>> deletions(const QSignalSpy &spy)
{
    // The order of the signals is kept, so a comparison also fixes which chat is announced first.
    QList<QPair<qint64, QList<qint64>>> result;
    for (const QList<QVariant> &emission : spy)
        result.append(qMakePair(emission.at(0).toLongLong(), messageEventsIdsOf(emission.at(1))));
    return result;
}

} // namespace

class TstMessagesModelMessageEvents : public QObject
{
    Q_OBJECT

private slots:
    // The name is given as the signal spells it: qint64 is an alias, and a signal argument is
    // looked up by its written type name.
    void initTestCase() { qRegisterMetaType<QList<qint64>>("QList<qint64>"); }

    void screenshot_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("addToChat");
        QTest::newRow("group") << true << true;
        QTest::newRow("single chat") << false << true;
        QTest::newRow("single chat, not shown") << false << false;
    }

    // The line names the taker; the chats model hears of it whether a line is shown or not.
    void screenshot()
    {
        QFETCH(bool, group);
        QFETCH(bool, addToChat);
        Fixture f;
        f.singleChat(kSingle, 500, f.peerHash());
        // A single chat is sent with chat id 0. The payload then finds it by the second hash, the
        // chat partner; the first hash is the taker.
        const qint64 groupId = group ? Fixture::kServerChatId : 0;
        const QByteArray payload = WireBytes().i64(groupId).bytes(f.peerHash()).bytes(f.peerHash());
        bool handled = false;

        // The first flag decides whether a line is added to the chat. The second comes back as the
        // line's announce, which is why it is true below.
        f.helper().processServiceMessage(f.message(kMessageEventsScreenshot, payload, groupId), &handled, addToChat,
                                         true, false);

        // The chats model gets the server's chat id, so it sees 0 for a single chat, while the
        // line below carries the local id.
        QCOMPARE(f.event("callbackScreenshotTaken"),
                 (QVariantList {groupId, f.peerHash(), f.peerHash(), Fixture::sent()}));
        if (!addToChat) {
            QVERIFY(f.serviceLines.isEmpty());
            return;
        }
        QCOMPARE(f.serviceLines.size(), 1);
        const auto &line = f.serviceLines.first();
        QCOMPARE(line.chatId, group ? Fixture::kChatId : kSingle);
        // The line's payload is the taker's contact id written as text, not a name or a hash.
        QCOMPARE(line.payload, QString::number(f.peerId));
        QCOMPARE(line.mimeType, QString::fromLatin1(kMessageEventsScreenshot));
        QCOMPARE(line.contactId, f.peerId);
        QCOMPARE(line.dateTime, Fixture::sent());
        QVERIFY(line.announce);
    }

    // A screenshot notice credits its own sender, in a chat the sender is in.
    void screenshotSenders_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("taker");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<bool>("passed");
        QTest::newRow("the peer, in its chat with the user")
            << QStringLiteral("peer") << QStringLiteral("peer") << QStringLiteral("peer") << true;
        QTest::newRow("the user's other device")
            << QStringLiteral("me") << QStringLiteral("me") << QStringLiteral("peer") << true;
        QTest::newRow("a stranger crediting the peer")
            << QStringLiteral("stranger") << QStringLiteral("peer") << QStringLiteral("peer") << false;
        QTest::newRow("the peer, naming a chat it is not in")
            << QStringLiteral("peer") << QStringLiteral("peer") << QStringLiteral("carol") << false;
    }

    void screenshotSenders()
    {
        QFETCH(QString, sender);
        QFETCH(QString, taker);
        QFETCH(QString, partner);
        QFETCH(bool, passed);
        Fixture f;
        f.singleChat(kSingle, 500, f.peerHash());
        const QByteArray payload = WireBytes().i64(0).bytes(hashOf(taker)).bytes(hashOf(partner));
        // Going through the model and not the helper includes its decision whether the sender may
        // report this at all.
        f.model->processServiceMessage(f.message(kMessageEventsScreenshot, payload, 0, hashOf(sender)), false, true);
        // A refused notice leaves no trace: neither a line nor a word to the chats model.
        QCOMPARE(f.events(),
                 passed ? Fixture::names({"addChatServiceMessage", "callbackScreenshotTaken"}) : QStringList());
    }

    // Found by the sender's own pairs, whatever chat the payload names: each chat's messages go
    // under that chat. Another sender's message of the same number stays.
    void deletedBySenderMessageIds()
    {
        Fixture f;
        f.singleChat(kSingle, 500, f.peerHash());
        const qint64 inSingle = f.storeInChat(kSingle, 101);
        const qint64 inGroup = f.storeInChat(Fixture::kChatId, 102);
        const qint64 mine = f.storeInChat(kSingle, 103, Type::Sent);
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);
        // Chat 99 does not exist, and it doesn't matter. Of the four numbers 101 and 102 are the
        // peer's, 103 belongs to a message of the user's, and 555 matches nothing.
        const QByteArray payload = WireBytes().i64(99).boolean(true).u32(4).i64(101).i64(102).i64(103).i64(555);

        f.model->processServiceMessage(f.message(kMessageEventsDeleted, payload, 0), false, true);

        // One signal goes out per chat, with the ids that were really removed; 103 and 555 are not
        // mentioned in any.
        QCOMPARE(deletions(deleted),
                 (QList<QPair<qint64, QList<qint64>>> {{kSingle, {inSingle}}, {Fixture::kChatId, {inGroup}}}));
        QVERIFY(!f.readStored(inSingle));
        QVERIFY(!f.readStored(inGroup));
        QVERIFY(f.readStored(mine));
    }

    // Each entry names its sender: taken from that sender, from the user's other devices, from an
    // administrator of the group the message came through for that group's messages, or from
    // either user of a single chat for that chat's; any other entry is skipped. Entries: the
    // peer's messages in the single chat and in the group, a third member's in the group, and the
    // user's own in the single chat.
    void deletedByPairs_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<qint64>("cameThrough");
        QTest::addColumn<QList<int>>("removed"); // indexes of the four entries
        // Entries 0 and 1 are the peer's own, and 3 goes because the peer is one of the two users
        // of that single chat. Entry 2 is carol's and stays.
        QTest::newRow("the peer, as a single chat message")
            << QStringLiteral("peer") << qint64(0) << QList<int> {0, 1, 3};
        QTest::newRow("the user's other device") << QStringLiteral("me") << qint64(0) << QList<int> {0, 1, 2, 3};
        // The same sender loses entry 3 here: a message that came through the group gives no
        // rights over the single chat beyond the sender's own messages.
        QTest::newRow("a member, through the group")
            << QStringLiteral("peer") << Fixture::kServerChatId << QList<int> {0, 1};
        // The administrator's right ends at the group, so entries 1 and 2 go, while 0 and 3, which
        // lie in the single chat, stay.
        QTest::newRow("an administrator, through the group")
            << QStringLiteral("admin") << Fixture::kServerChatId << QList<int> {1, 2};
        // The role counts only when the message came through the group, so the same sender now
        // removes nothing.
        QTest::newRow("an administrator, through no group") << QStringLiteral("admin") << qint64(0) << QList<int> {};
        QTest::newRow("a non-member, through the group")
            << QStringLiteral("outsider") << Fixture::kServerChatId << QList<int> {};
        QTest::newRow("a stranger, through no group") << QStringLiteral("stranger") << qint64(0) << QList<int> {};
    }

    void deletedByPairs()
    {
        QFETCH(QString, sender);
        QFETCH(qint64, cameThrough);
        QFETCH(QList<int>, removed);
        Fixture f;
        f.singleChat(kSingle, 500, f.peerHash());
        const QByteArray carol = hashOf(QStringLiteral("carol"));
        // Both roles are set before the message is played, because the model needs them to tell a
        // member from an administrator or an outsider.
        f.group().roles.insert(carol, CoreApi::ChatMemberRole::User);
        f.group().roles.insert(hashOf(QStringLiteral("admin")), CoreApi::ChatMemberRole::Admin);
        // The order matters: the rows name these messages by their index in this list.
        const QList<qint64> ids {f.storeInChat(kSingle, 101), f.storeInChat(Fixture::kChatId, 102),
                                 f.storeIncoming(Fixture::kChatId, 301, carol),
                                 f.storeInChat(kSingle, 103, Type::Sent)};
        QVERIFY(!ids.contains(0));
        // The fifth entry, the peer's number 999, matches no stored message and must not keep the
        // other four from being handled.
        const QByteArray payload = WireBytes()
                                       .u32(5)
                                       .bytes(f.peerHash())
                                       .i64(101)
                                       .bytes(f.peerHash())
                                       .i64(102)
                                       .bytes(carol)
                                       .i64(301)
                                       .bytes(f.myHash())
                                       .i64(103)
                                       .bytes(f.peerHash())
                                       .i64(999);

        f.model->processServiceMessage(f.message(kDeletedV2, payload, cameThrough, hashOf(sender)), false, true);

        // Both directions are checked, so a message deleted without the right to do so fails as
        // well as one left behind.
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(bool(f.readStored(ids.at(i))), !removed.contains(i));
    }

    void deletionsOfUnknownMessages_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("by ids") << kMessageEventsDeleted
                                << QByteArray(WireBytes().i64(0).boolean(false).u32(1).i64(555));
        // The number 101 is that of the stored message, but the sender is not, so the pair must
        // not match.
        QTest::newRow("by pairs") << kDeletedV2 << QByteArray(WireBytes().u32(1).bytes("nobody").i64(101));
        // The count claims 100000 ids where the bytes hold one. The whole list is then taken as
        // empty, so even 101, which is stored, is not deleted.
        QTest::newRow("count past the end")
            << kMessageEventsDeleted << QByteArray(WireBytes().i64(0).boolean(false).u32(100000).i64(101));
    }

    void deletionsOfUnknownMessages()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, payload);
        Fixture f;
        f.singleChat(kSingle, 500, f.peerHash());
        const qint64 kept = f.storeInChat(kSingle, 101);
        QSignalSpy deleted(f.model.get(), &UserMessagesModelInterface::callbackMessagesDeleted);
        f.model->processServiceMessage(f.message(mimeType, payload, 0), false, true);
        // With nothing removed there must be no signal at all, not one with an empty list.
        QVERIFY(deleted.isEmpty());
        QVERIFY(f.readStored(kept));
    }

    void singleChatWiped_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("passed");
        QTest::newRow("the partner") << QStringLiteral("peer") << true;
        QTest::newRow("the user's other device") << QStringLiteral("me") << true;
        QTest::newRow("a third user") << QStringLiteral("stranger") << false;
    }

    void singleChatWiped()
    {
        QFETCH(QString, sender);
        QFETCH(bool, passed);
        Fixture f;
        // The payload names the chat by its partner's hash. The sender must be that partner or the
        // user, and the hash is passed on to the chats model.
        f.model->processServiceMessage(
            f.message(kSingleChatDeleted, WireBytes().bytes(f.peerHash()), 0, hashOf(sender)), false, true);
        QCOMPARE(f.events(),
                 passed ? Fixture::names({"callbackSingleChatMessagesDeletedByServiceMessage"}) : QStringList());
        if (passed)
            QCOMPARE(f.event("callbackSingleChatMessagesDeletedByServiceMessage"), QVariantList {f.peerHash()});
    }

    // The edit names its message by that message's sender, who must be the edit's own sender.
    void edit_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<qint64>("device");
        QTest::addColumn<QString>("edited"); // the sender of the message the edit names
        QTest::addColumn<bool>("passed");
        // The user's own edit coming back to the device it was made on is ignored; the same edit
        // from device 7 is taken.
        QTest::newRow("this device") << QStringLiteral("me") << kMessageEventsThisDevice << QStringLiteral("me")
                                     << false;
        QTest::newRow("the user's other device") << QStringLiteral("me") << qint64(7) << QStringLiteral("me") << true;
        QTest::newRow("the user's other device, the peer's message")
            << QStringLiteral("me") << qint64(7) << QStringLiteral("peer") << false;
        // The device number equals this device's, yet the edit passes: the device is compared only
        // when the sender is the user.
        QTest::newRow("the peer") << QStringLiteral("peer") << kMessageEventsThisDevice << QStringLiteral("peer")
                                  << true;
        QTest::newRow("the peer, the user's message")
            << QStringLiteral("peer") << kMessageEventsThisDevice << QStringLiteral("me") << false;
        QTest::newRow("a stranger, the peer's message")
            << QStringLiteral("stranger") << kMessageEventsThisDevice << QStringLiteral("peer") << false;
        QTest::newRow("bytes that do not read")
            << QStringLiteral("peer") << kMessageEventsThisDevice << QString() << false;
    }

    // The send and receive service decodes it, from the bytes as they came.
    void edit()
    {
        QFETCH(QString, sender);
        QFETCH(qint64, device);
        QFETCH(QString, edited);
        QFETCH(bool, passed);
        Fixture f;
        f.account().deviceIdent.deviceHash = kMessageEventsThisDevice;
        // A null name chooses bytes that are no record, so the sender of the edited message can't
        // be read and the edit is refused.
        const QByteArray raw = edited.isNull() ? QByteArray("raw edit\0bytes") : editOf(hashOf(edited), 55);
        auto message = f.message(kEdited, raw, Fixture::kServerChatId, hashOf(sender));
        message.senderDevHash = device;
        f.model->processServiceMessage(message, false, true);
        if (!passed) {
            // A refused edit reaches neither the chats model nor the service.
            QVERIFY(f.events().isEmpty());
            QCOMPARE(f.api->callCount(QStringLiteral("processMessageEditedRawData")), 0);
            return;
        }
        // Both get the server's chat id and the content untouched; the record is read here only to
        // check whose message it names.
        QCOMPARE(f.event("callbackMessageEditedRawData"), (QVariantList {Fixture::kServerChatId, message.content}));
        QCOMPARE(f.api->lastCall(QStringLiteral("processMessageEditedRawData")),
                 (QVariantList {Fixture::kServerChatId, message.content}));
    }

    void missedCall_data()
    {
        QTest::addColumn<qint64>("serverChatId");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("receivers");
        QTest::addColumn<qint64>("chat"); // -1: the single chat with the peer
        QTest::addColumn<int>("type");
        QTest::newRow("group") << Fixture::kServerChatId << QStringLiteral("peer") << 0 << Fixture::kChatId << 0;
        QTest::newRow("from the peer") << qint64(0) << QStringLiteral("peer") << 0 << qint64(-1) << 0;
        // For the user's own call the chat follows from the receiver: with exactly one, it is the
        // single chat with them.
        QTest::newRow("own, one receiver") << qint64(0) << QStringLiteral("me") << 1 << qint64(-1) << 2;
        // Two receivers name no one single chat, so nothing is reported. The same goes for a group
        // the chats model does not know.
        QTest::newRow("own, two receivers") << qint64(0) << QStringLiteral("me") << 2 << qint64(0) << 2;
        QTest::newRow("unknown group") << qint64(701) << QStringLiteral("peer") << 0 << qint64(0) << 0;
    }

    // The chats model asks for the line when it wants one, and is told the stored line's id.
    void missedCall()
    {
        QFETCH(qint64, serverChatId);
        QFETCH(QString, sender);
        QFETCH(int, receivers);
        QFETCH(qint64, chat);
        QFETCH(int, type);
        Fixture f;
        f.singleChat(kSingle, 500, f.peerHash());
        // The constant can't be told apart from a real id in the table, so -1 is swapped for the
        // single chat's local id here.
        if (chat == -1)
            chat = kSingle;
        // The fake now keeps the callback it is given and does not run it, so the test can look at
        // the state before and after.
        f.chats->callOnSuccess = false;
        // The length is given because the text holds a zero byte: 14 characters of JSON, the zero
        // and "tail" make 19. What follows the zero must not show up in the line.
        auto message = f.message(kMissedCall, QByteArray("{\"duration\":0}\0tail", 19), serverChatId, hashOf(sender));
        // The peer is always the first receiver, so one receiver leads to the single chat set up
        // above.
        for (int i = 0; i < receivers; ++i)
            message.receiversCopy.append(i == 0 ? f.peerHash() : hashOf(QStringLiteral("other")));

        f.model->processServiceMessage(message, false, true);

        if (chat == 0) {
            QVERIFY(f.events().isEmpty());
            return;
        }
        QCOMPARE(f.event("callbackVoiceCallService"),
                 (QVariantList {chat, QStringLiteral("{\"duration\":0}"), Fixture::sent(), type}));
        // Up to here the chats model has only been told of the call. The line appears when it runs
        // the callback it was handed.
        QVERIFY(f.serviceLines.isEmpty());
        QCOMPARE(f.chats->addMessageCallbacks.size(), 1);
        QList<qint64> told;
        f.chats->addMessageCallbacks.first()([&told](qint64 id) { told.append(id); });
        QCOMPARE(f.serviceLines.size(), 1);
        const auto &line = f.serviceLines.first();
        QCOMPARE(line.chatId, chat);
        QCOMPARE(line.payload, QStringLiteral("{\"duration\":0}"));
        QCOMPARE(line.mimeType, QString::fromLatin1(kMissedCall));
        QCOMPARE(int(line.type), type);
        QCOMPARE(line.contactId, f.contacts->getId(hashOf(sender)));
        QVERIFY(line.received);
        QVERIFY(line.announce);
        // The continuation must be called exactly once, with the id of the line that was stored.
        QCOMPARE(told, f.serviceLineIds);
        const auto stored = f.readStored(told.first());
        QVERIFY(stored);
        QCOMPARE(stored->chatId, chat);
        QCOMPARE(stored->content.fileMimeType, kMissedCall);
    }

    void missedCallNotShown()
    {
        Fixture f;
        f.chats->callOnSuccess = false;
        bool handled = false;
        // With the first flag false the chats model still hears of the call and still gets a
        // callback, but running that callback adds no line and never calls the continuation.
        f.helper().processServiceMessage(f.message(kMissedCall, "call"), &handled, false, true, true);
        QCOMPARE(f.chats->addMessageCallbacks.size(), 1);
        bool told = false;
        f.chats->addMessageCallbacks.first()([&told](qint64) { told = true; });
        QVERIFY(!told);
        QVERIFY(f.serviceLines.isEmpty());
    }

    void groupCalls_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("creditedToSender");
        QTest::addColumn<bool>("handled");
        // The payload of a started call goes into the line as text, and an empty one gives an
        // empty line text.
        QTest::newRow("started by the peer") << kCallStarted << QByteArray("room-1") << QStringLiteral("peer")
                                             << QStringLiteral("room-1") << 0 << true << true;
        QTest::newRow("started by the user")
            << kCallStarted << QByteArray() << QStringLiteral("me") << QString() << 2 << true << true;
        // The number is written as unsigned, so -42 travels as 4294967254 and must be read back as
        // signed to give the text "-42".
        QTest::newRow("ended") << kCallEnded << QByteArray(WireBytes().i64(Fixture::kServerChatId).u32(quint32(-42)))
                               << QStringLiteral("peer") << QStringLiteral("-42") << 3 << false << false;
    }

    // An ended call's line carries the payload's number and is credited to nobody: the user.
    void groupCalls()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, payload);
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(bool, creditedToSender);
        QFETCH(bool, handled);
        Fixture f;
        // The flag starts as the opposite of what is expected, so the helper has to write it in
        // every row, also when the answer is false.
        bool gotHandled = !handled;
        f.helper().processServiceMessage(f.message(mimeType, payload, Fixture::kServerChatId, hashOf(sender)),
                                         &gotHandled, true, false, true);
        QCOMPARE(gotHandled, handled);
        // A group call adds its line straight away, without any call to the chats model as a
        // missed call makes.
        QVERIFY(f.events() == Fixture::names({"addChatServiceMessage"}));
        const auto &line = f.serviceLines.first();
        QCOMPARE(line.chatId, Fixture::kChatId);
        QCOMPARE(line.payload, text);
        QCOMPARE(line.mimeType, QString::fromLatin1(mimeType));
        QCOMPARE(int(line.type), type);
        // The contact id 0 stands for the user, so the peer who sent the end of the call must not
        // appear in the line.
        QCOMPARE(line.contactId, creditedToSender ? f.contacts->getId(hashOf(sender)) : qint64(0));
        QCOMPARE(line.dateTime, Fixture::sent());
        QVERIFY(line.received);
        // The second flag passed above was false, and the line has to carry it.
        QVERIFY(!line.announce);
    }

    // A count the bytes left cannot hold reads as an empty list, before anything is reserved.
    void listsThatCannotFitReadEmpty()
    {
        const QByteArray tail = WireBytes().i64(101).i64(102);
        // Three ids need 24 bytes and the tail has 16, so the list is empty and not cut to the two
        // that are there. With a count of 2 the same tail fits exactly.
        QVERIFY(servicepayload::readMessagesDeleted(WireBytes().i64(5).boolean(true).u32(3) + tail)
                    .senderMessageIds.isEmpty());
        QCOMPARE(servicepayload::readMessagesDeleted(WireBytes().i64(5).boolean(true).u32(2) + tail).senderMessageIds,
                 (QList<qint64> {101, 102}));
        // The count is 268435456 with bytes for a single entry, so reserving space for it first
        // would ask for gigabytes.
        QVERIFY(servicepayload::readMessagesDeletedV2(WireBytes().u32(0x10000000).bytes("a").i64(1)).isEmpty());
        // This is the largest 32-bit count, with no bytes after it; taken as a signed number it
        // would be -1.
        QVERIFY(
            servicepayload::readImportedContacts(WireBytes().bytes("x").i64(0).i64(9).u32(0xFFFFFFFF)).cards.isEmpty());
        // A count that fits still reads normally, so the check does not reject good lists.
        QCOMPARE(servicepayload::readImportedContacts(WireBytes().bytes("x").i64(0).i64(9).u32(1).bytes("card")).cards,
                 QList<QByteArray> {"card"});
    }
};

ZORBEL_TEST(TstMessagesModelMessageEvents)

#include "tst_messages_model_message_events.moc"
