/*
 * Builds service-message payloads field by field, hands them to the messages model or straight to
 * its helper, and compares what the fixture recorded with what is expected. The records are
 * events(), which lists the calls in the order they were made, event(), which gives the arguments
 * of a named callback, and serviceLines, which holds the stored lines. A message speaks twice,
 * through its payload and through the chat and sender given to message(), and many rows set the
 * two against each other. When message() gets neither, the peer writes through kServerChatId. Each
 * test makes its own Fixture, so roles, held-back callbacks and recorded calls do not carry over
 * between rows.
 */
#include "test_registry.h"

#include "contacts_model_fixture.h"
#include "service_messages_fixture.h"

#include "core/network/chat_info_records.h"

#include <QtTest>

// Service messages about a group's creation and membership, and those about its settings and
// removal: what the chats model hears, which lines are stored, whom they credit, and the senders
// that are refused.

namespace {

using Fixture = ServiceMessagesFixture;

// Types as they arrive. Where one ends in a version, the tests below expect the stored line to
// carry it without that ending: created.v4 is stored as created, namechanged.v2 as namechanged.
const QByteArray kCreated = "com.zorbel.service.groupchat.created.v4";
const QByteArray kUserAdded = "com.zorbel.service.groupchat.useradded.v2";
const QByteArray kUserExcluded = "com.zorbel.service.groupchat.userexcluded.v2";
const QByteArray kYouAdded = "com.zorbel.service.groupchat.youareadded.v3";
const QByteArray kYouExcluded = "com.zorbel.service.groupchat.youareexcluded.v2";
const QByteArray kAccepted = "com.zorbel.service.groupchat.accepted";
const QByteArray kUserExit = "com.zorbel.service.groupchat.userexit.v2";
const QByteArray kAssigned = "com.zorbel.service.groupchat.admin.assigned";
const QByteArray kUnassigned = "com.zorbel.service.groupchat.admin.unassigned";
const QByteArray kClosed = "com.zorbel.service.groupchat.closed.v2";
const QByteArray kDeleted = "com.zorbel.service.groupchat.deleted";
const QByteArray kDeletedByAdmin = "com.zorbel.service.groupchat.deletedbyadmin";
const QByteArray kMuteChanged = "com.zorbel.service.groupchat.mutechanged";
const QByteArray kNameChanged = "com.zorbel.service.groupchat.namechanged.v2";
const QByteArray kAvatarChanged = "com.zorbel.service.groupchat.avatarchanged.v2";
const QByteArray kScreenshot = "com.zorbel.service.screenshot.taken";

// The group-information block: one member per flags byte, each with a hash of its own.
WireBytes groupInfo(const QByteArray &hash, const QList<qint8> &memberFlags = {})
{
    WireBytes bytes;
    // The order of these calls is the layout: creator's hash, server chat id, name, avatar,
    // members, properties, parent and referrer. Tests that append to the result or write the block
    // by hand depend on it.
    bytes.bytes(hash).i64(Fixture::kServerChatId).text(QStringLiteral("Team")).bytes("avatar");
    // The count has to match the members written after it. A count that promises more than the
    // bytes hold makes the reader drop the whole list, as brokenMemberList shows.
    bytes.u32(quint32(memberFlags.size()));
    // Hashes follow the position in the list: flags {1, 0} give "member0" with 1 and "member1"
    // with 0, each described as "about".
    for (int i = 0; i < memberFlags.size(); ++i)
        bytes.bytes("member" + QByteArray::number(i)).u8(quint8(memberFlags.at(i))).bytes("about");
    // These three come back as properties, parentUrl and referrer. They stand after the members,
    // so they are readable only if the member list was read whole.
    bytes.i64(5).bytes("parent").bytes("referrer");
    return bytes;
}

// The opening shared by the payloads for adding, excluding, renaming, a new avatar and closing. It
// is returned as plain bytes, and callers wrap it in WireBytes again to append their own fields.
// Passing another id makes the payload name a chat other than the one the message came through.
QByteArray initiatorAndChat(const QByteArray &initiator, qint64 idOnServer = Fixture::kServerChatId)
{
    return WireBytes().bytes(initiator).i64(idOnServer);
}

// Both callbackCreatedV2 and callbackYouAdded carry the parameters as their third argument. A list
// with fewer arguments yields a default-constructed ChatInfoParams instead of an out-of-range
// access, so a missing argument shows up as a failed comparison.
ChatInfoParams paramsOf(const QVariantList &event)
{
    return event.value(2).value<ChatInfoParams>();
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a twin ending in _data runs once per row
// of that twin, and its QFETCH names and types must match the columns added there.
class TstMessagesModelGroupEvents : public QObject
{
    Q_OBJECT

private slots:
    void memberFlagsGiveTheRole_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("muted");
        // The lowest bit alone decides the role. The row with 0x06 leaves it clear and sets the
        // next two, so the member stays a plain user while accepted and muted both turn true.
        QTest::newRow("administrator") << 0x01 << int(CoreApi::ChatMemberRole::Admin) << false << false;
        QTest::newRow("member") << 0x00 << int(CoreApi::ChatMemberRole::User) << false << false;
        QTest::newRow("further flags alone") << 0x06 << int(CoreApi::ChatMemberRole::User) << true << true;
        // -1 narrows to a qint8 of -1 and is written as the byte 0xFF. The role must still be
        // Admin, which holds only if the bit is tested; comparing the whole byte with 1 would fail
        // here.
        QTest::newRow("every bit") << -1 << int(CoreApi::ChatMemberRole::Admin) << true << true;
    }

    void memberFlagsGiveTheRole()
    {
        QFETCH(int, flags);
        QFETCH(int, role);
        QFETCH(bool, accepted);
        QFETCH(bool, muted);
        Fixture f;
        f.model->processServiceMessage(f.message(kCreated, groupInfo(f.peerHash(), {qint8(flags)})), false, true);
        const ChatInfoParams params = paramsOf(f.event("callbackCreatedV2"));
        // QCOMPARE leaves the test on a mismatch, so first() below is not reached with an empty
        // list.
        QCOMPARE(params.members.size(), 1);
        QCOMPARE(int(params.members.first().role), role);
        QCOMPARE(params.members.first().accepted, accepted);
        QCOMPARE(params.members.first().muted, muted);
        QCOMPARE(params.members.first().loginHash, QByteArray("member0"));
        QCOMPARE(params.members.first().description, QByteArray("about"));
    }

    void groupCreatedIsStoredOnceTheChatsModelHasIt()
    {
        Fixture f;
        // Keeps the success callback in onSuccesses instead of running it, so that the state
        // between the signal and its completion can be examined.
        f.chats->callOnSuccess = false;
        f.model->processServiceMessage(f.message(kCreated, groupInfo(f.peerHash(), {1, 0})), false, true);
        const QVariantList created = f.event("callbackCreatedV2");
        QCOMPARE(created.value(0).toLongLong(), Fixture::kServerChatId);
        QCOMPARE(created.value(1).toByteArray(), f.peerHash());
        const ChatInfoParams params = paramsOf(created);
        QCOMPARE(params.chatName, QStringLiteral("Team"));
        QCOMPARE(params.avatar, QByteArray("avatar"));
        QCOMPARE(params.properties, qint64(5));
        QCOMPARE(params.parentUrl, QByteArray("parent"));
        QCOMPARE(params.referrer, QByteArray("referrer"));
        // The date is not among the fields groupInfo writes; it is the time the message was sent.
        QCOMPARE(params.date, Fixture::sent());
        // The signal has gone out, but the line must wait until the chats model reports success.
        QVERIFY(f.serviceLines.isEmpty());

        // Running the held callback by hand plays the chats model finishing its work, and that is
        // what stores the line. Its payload is the group's name and its contact the creator.
        f.chats->onSuccesses.first()();
        QCOMPARE(f.serviceLines.size(), 1);
        QCOMPARE(f.serviceLines.first().payload, QStringLiteral("Team"));
        QCOMPARE(f.serviceLines.first().mimeType, QStringLiteral("com.zorbel.service.groupchat.created"));
        QCOMPARE(f.serviceLines.first().contactId, f.peerId);
    }

    void youAddedSetsTheChatsHorizonOnceApplied()
    {
        Fixture f;
        f.chats->callOnSuccess = false;
        // After the group block come 99, then 4000 and "svc-first", which become the group's first
        // message ids, and last the flag that the parameters report as temporary.
        const QByteArray payload
            = WireBytes(groupInfo(f.myHash(), {1})).i64(99).i64(4000).bytes("svc-first").boolean(true);
        f.model->processServiceMessage(f.message(kYouAdded, payload), false, true);
        QVERIFY(paramsOf(f.event("callbackYouAdded")).temporary);
        // The horizon must not move when the signal is sent, only when the callback runs: it is 0
        // here and 4000 afterwards.
        QCOMPARE(f.group().firstMessages.firstMessageId, qint64(0));
        f.chats->onSuccesses.first()();
        QCOMPARE(f.group().firstMessages.firstMessageId, qint64(4000));
        QCOMPARE(f.group().firstMessages.firstServiceMessageId, QStringLiteral("svc-first"));
        // Unlike a created group, being added stores no line here even after the callback has run.
        QVERIFY(f.serviceLines.isEmpty());
    }

    void memberAddedIsCreditedToItsInitiator()
    {
        Fixture f;
        const QByteArray payload = WireBytes(initiatorAndChat(f.peerHash())).bytes(f.myHash()).bytes("hi\0tail");
        // The last argument is false, and that value is expected back twice: as argument 5 of the
        // signal and as the line's announce.
        f.model->processServiceMessage(f.message(kUserAdded, payload), false, false);
        const QVariantList added = f.event("callbackUserAdded");
        QCOMPARE(added.value(2).toByteArray(), f.myHash());
        QCOMPARE(added.value(3).toString(), QStringLiteral("hi"));
        QCOMPARE(added.value(5).toBool(), false);
        QCOMPARE(f.serviceLines.size(), 1);
        // Two people are on the line: the payload holds the id of the member who was added,
        // written as a decimal string, and contactId the one who added them.
        QCOMPARE(f.serviceLines.first().payload, QString::number(f.myId));
        QCOMPARE(f.serviceLines.first().mimeType, QStringLiteral("com.zorbel.service.groupchat.useradded"));
        QCOMPARE(f.serviceLines.first().contactId, f.peerId);
        QVERIFY(!f.serviceLines.first().announce);
    }

    // Without the chats model hearing of it, a type whose line waits for the chats model shows
    // nothing; the types that store at once still do.
    void withoutSignals_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<bool>("stored");
        QTest::newRow("created") << kCreated << false;
        QTest::newRow("member added") << kUserAdded << false;
        QTest::newRow("you added") << kYouAdded << false;
        QTest::newRow("member excluded") << kUserExcluded << true;
        QTest::newRow("you excluded") << kYouExcluded << true;
        QTest::newRow("accepted") << kAccepted << true;
        QTest::newRow("member left") << kUserExit << true;
        // Closing stores no line at all, so with signals off nothing is left to see. The rows
        // marked false for created and member added differ: their line hangs on the callback of a
        // signal that is not sent.
        QTest::newRow("closed") << kClosed << false;
        QTest::newRow("renamed") << kNameChanged << true;
        QTest::newRow("new avatar") << kAvatarChanged << true;
    }

    void withoutSignals()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(bool, stored);
        Fixture f;
        // Exclusion and closing are refused from a plain member. Without this role the exclusion
        // rows would store nothing, and the closed row would come out empty because of the refusal
        // and not because signals are off.
        f.group().roles.insert(f.peerHash(), CoreApi::ChatMemberRole::Admin);
        // The group block serves created, you added and accepted. The other types get a layout of
        // their own below, since each is read by its own field order.
        QByteArray payload = groupInfo(f.peerHash(), {0});
        if (mimeType == kUserAdded || mimeType == kUserExcluded)
            payload = WireBytes(initiatorAndChat(f.peerHash())).bytes(f.myHash()).bytes("");
        else if (mimeType == kYouExcluded || mimeType == kClosed)
            payload = initiatorAndChat(f.peerHash());
        else if (mimeType == kUserExit)
            payload = WireBytes().bytes(f.peerHash()).i64(Fixture::kServerChatId).i64(3);
        else if (mimeType == kNameChanged || mimeType == kAvatarChanged)
            payload = WireBytes(initiatorAndChat(f.peerHash())).bytes("value");
        bool handled = true;
        // The helper is called directly because its last argument switches the signals off; the
        // calls through the model in these tests pass no such argument.
        f.helper().processServiceMessage(f.message(mimeType, payload), &handled, true, true, false);
        QCOMPARE(f.events(), stored ? Fixture::names({"addChatServiceMessage"}) : QStringList());
        // The group's last service message id moves on in every row, whether or not a line was
        // stored.
        QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-1"));
    }

    void memberLeaving_data()
    {
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("thisDevice");
        QTest::addColumn<QStringList>("events");
        // The same message has three outcomes. Leaving on this very device needs nothing more,
        // leaving on the user's other device must reach the chats model but stores no line, and
        // another member's exit does both, the line first.
        QTest::newRow("this device") << true << true << QStringList();
        QTest::newRow("the user's other device") << true << false << Fixture::names({"callbackLeaved"});
        QTest::newRow("another member") << false << false
                                        << Fixture::names({"addChatServiceMessage", "callbackLeaved"});
    }

    void memberLeaving()
    {
        QFETCH(bool, user);
        QFETCH(bool, thisDevice);
        QFETCH(QStringList, events);
        Fixture f;
        // The payload ends with the device that left. 42 equals this device's hash and marks the
        // user's own exit coming back; 43 stands for a different device of the same user.
        f.account().deviceIdent.deviceHash = 42;
        const QByteArray leaver = user ? f.myHash() : f.peerHash();
        const QByteArray payload = WireBytes().bytes(leaver).i64(Fixture::kServerChatId).i64(thisDevice ? 42 : 43);
        // The leaver is also passed as the sender, because an exit that names anyone else is
        // refused.
        f.model->processServiceMessage(f.message(kUserExit, payload, Fixture::kServerChatId, leaver), false, true);
        QCOMPARE(f.events(), events);
        // Only another member's exit stores a line, so serviceLines.first() may be read in that
        // row alone.
        if (!user) {
            QCOMPARE(f.serviceLines.first().payload, QString::number(f.peerId));
            QCOMPARE(f.serviceLines.first().mimeType, QStringLiteral("com.zorbel.service.groupchat.userexit"));
            QCOMPARE(f.event("callbackLeaved").value(3).toByteArray(), f.peerHash());
        }
    }

    void youExcludedShowsTheUserAndIsAlwaysAnnounced()
    {
        Fixture f;
        f.group().roles.insert(f.peerHash(), CoreApi::ChatMemberRole::Admin);
        // The last argument asks for no announcement, yet the line is expected to be announced:
        // losing access to the group overrides it.
        f.model->processServiceMessage(f.message(kYouExcluded, initiatorAndChat(f.peerHash())), false, false);
        QCOMPARE(f.events(), Fixture::names({"addChatServiceMessage", "callbackExcluded"}));
        // The payload is the excluded person, here the user, while contactId credits the
        // administrator who did it.
        QCOMPARE(f.serviceLines.first().payload, QString::number(f.myId));
        QCOMPARE(f.serviceLines.first().contactId, f.peerId);
        QVERIFY(f.serviceLines.first().announce);
        QCOMPARE(f.event("callbackExcluded").value(3).toByteArray(), f.peerHash());
    }

    void acceptedNamesTheSenderAndItsChat()
    {
        Fixture f;
        // The payload is empty, so the member and the chat can come only from the message's own
        // sender and the chat it arrived through.
        f.model->processServiceMessage(f.message(kAccepted, QByteArray()), false, true);
        QCOMPARE(f.events(), Fixture::names({"addChatServiceMessage", "callbackUserJoined"}));
        QCOMPARE(f.serviceLines.first().payload, QString::number(f.peerId));
        QCOMPARE(f.event("callbackUserJoined"), QVariantList({Fixture::kServerChatId, f.peerHash(), Fixture::sent()}));
    }

    // The line of a rights change credits the member whose rights changed, the signal its sender.
    void rightsChange_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("listed");
        // The last column is how many members the signal lists in argument 5: two for a right
        // given, whose payload carries a list, and none for a right taken, whose payload ends
        // after the chat id.
        QTest::newRow("given") << kAssigned << int(CoreApi::ChatMemberRole::Admin) << 2;
        QTest::newRow("taken") << kUnassigned << int(CoreApi::ChatMemberRole::User) << 0;
    }

    void rightsChange()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(int, role);
        QFETCH(int, listed);
        Fixture f;
        // Rights changes are refused from a plain member, so the sender needs this role for the
        // signal to appear.
        f.group().roles.insert(f.peerHash(), CoreApi::ChatMemberRole::Admin);
        // The hash at the front is the member whose rights change, not the initiator as in
        // initiatorAndChat. The initiator is known from the sender alone.
        WireBytes payload = WireBytes().bytes(f.myHash()).i64(Fixture::kServerChatId);
        if (mimeType == kAssigned)
            payload.u32(2).bytes("a").u8(1).bytes("b").u8(3);
        f.model->processServiceMessage(f.message(mimeType, payload), false, true);
        const QVariantList rights = f.event("callbackSetRights");
        // Argument 1 is the administrator who sent the message and argument 2 the member
        // concerned. Swapping them would credit the change to the wrong person.
        QCOMPARE(rights.value(1).toByteArray(), f.peerHash());
        QCOMPARE(rights.value(2).toByteArray(), f.myHash());
        QCOMPARE(rights.value(3).toInt(), role);
        QCOMPARE(rights.value(5).toList().size(), listed);
        QCOMPARE(f.serviceLines.size(), 1);
        QCOMPARE(f.serviceLines.first().contactId, f.myId);
        QCOMPARE(f.serviceLines.first().payload, QString::number(f.myId));
        // These two types have no version ending, so they are stored under the name they arrived
        // with.
        QCOMPARE(f.serviceLines.first().mimeType, QString::fromLatin1(mimeType));
    }

    // A payload that ends early reads as zeros and empties, and the chats model hears of that.
    void shortPayload_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("payload");
        // One byte is too short even for the four-byte length that opens the first field.
        QTest::newRow("one zero byte") << kNameChanged << QByteArray(1, '\0');
        QTest::newRow("only the initiator") << kNameChanged << QByteArray(WireBytes().bytes("someone"));
        // The initiator is whole, but only four of the eight bytes of the chat id follow. A partly
        // read id must count as 0, not as whatever those bytes make.
        QTest::newRow("cut inside the id") << kNameChanged << QByteArray(WireBytes().bytes("someone").u32(0));
        // Qt's reader would have read on to the end: what follows a length too long is not read.
        QTest::newRow("forged length") << kNameChanged
                                       << QByteArray(
                                              WireBytes().u32(0x7FFFFFF0).i64(Fixture::kServerChatId).bytes("x"));
    }

    void shortPayload()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, payload);
        Fixture f;
        // From the user's other device, through no group: no server chat to hold the payload's id
        // against.
        f.model->processServiceMessage(f.message(mimeType, payload, 0, f.myHash()), false, true);
        const QVariantList renamed = f.event("callbackNameChanged");
        QCOMPARE(renamed.value(0).toLongLong(), qint64(0));
        QCOMPARE(renamed.value(2).toString(), QString());
        // The line is still stored, under chat 0, so a short payload neither stops the processing
        // nor leaves a half-read id behind.
        QCOMPARE(f.serviceLines.first().chatId, qint64(0));
    }

    // A member list that cannot be read whole is empty, and so are the fields after it.
    void brokenMemberList_data()
    {
        QTest::addColumn<QByteArray>("members");
        // The count says two and one complete member follows. That member is dropped as well: a
        // partial list is not passed on as if it were the whole membership.
        QTest::newRow("a member short") << QByteArray(WireBytes().u32(2).bytes("m").u8(1).bytes("d"));
        QTest::newRow("cut inside a member") << QByteArray(WireBytes().u32(1).bytes("m").u8(1));
        // The count claims 4294967280 members and the bytes hold one. The reader has to give up
        // when the bytes run out and end with an empty list, as for the smaller mismatches.
        QTest::newRow("forged count") << QByteArray(WireBytes().u32(0xFFFFFFF0).bytes("m").u8(1).bytes("d"));
    }

    void brokenMemberList()
    {
        QFETCH(QByteArray, members);
        Fixture f;
        // The block is put together by hand because groupInfo writes a count that fits its
        // members.
        const QByteArray payload
            = QByteArray(
                  WireBytes().bytes(f.peerHash()).i64(Fixture::kServerChatId).text(QStringLiteral("Team")).bytes("a"))
            + members;
        f.model->processServiceMessage(f.message(kCreated, payload), false, true);
        const ChatInfoParams params = paramsOf(f.event("callbackCreatedV2"));
        QVERIFY(params.members.isEmpty());
        // Fields read before the broken list keep their values; those after it come out as zero or
        // empty, since the reader no longer knows where they start.
        QCOMPARE(params.chatName, QStringLiteral("Team"));
        QCOMPARE(params.properties, qint64(0));
        QVERIFY(params.parentUrl.isEmpty());
    }

    // What a peer's bytes claim is held against what the service vouches for: the chat the
    // message came through, its sender, and the sender's role in the chat as stored.
    void refusedSenders_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<QStringList>("events");
        const QStringList none;
        // Rows are made before their test has a Fixture, so the hashes are worked out from the
        // names here. They must agree with the fixture's own, or the payloads would name people it
        // does not know.
        const QByteArray peer = QCryptographicHash::hash("peer", QCryptographicHash::Sha256);
        const QByteArray me = QCryptographicHash::hash("me", QCryptographicHash::Sha256);
        // The payload names the peer as initiator in all the rows that use it, yet their outcomes
        // differ with the sender. The sender's role decides, not the claim in the bytes.
        const QByteArray excludeMe = WireBytes(initiatorAndChat(peer)).bytes(me);
        QTest::newRow("exclusion by a member") << kUserExcluded << excludeMe << QByteArray("member") << none;
        QTest::newRow("exclusion by an administrator")
            << kUserExcluded << excludeMe << QByteArray("admin")
            << Fixture::names({"addChatServiceMessage", "callbackUserRemoved"});
        QTest::newRow("exclusion by the user") << kUserExcluded << excludeMe << QByteArray("me")
                                               << Fixture::names({"addChatServiceMessage", "callbackUserRemoved"});
        QTest::newRow("user excluded by a member")
            << kYouExcluded << initiatorAndChat(peer) << QByteArray("member") << none;
        QTest::newRow("rights by a member")
            << kUnassigned << QByteArray(WireBytes().bytes(me).i64(Fixture::kServerChatId)) << QByteArray("member")
            << none;
        QTest::newRow("closed by a member") << kClosed << initiatorAndChat(peer) << QByteArray("member") << none;
        // Closing reaches the chats model without a stored line, so the callback is the only
        // event.
        QTest::newRow("closed by an administrator")
            << kClosed << initiatorAndChat(peer) << QByteArray("admin") << Fixture::names({"callbackClosed"});
        QTest::newRow("deleted for all by a member")
            << kDeletedByAdmin << QByteArray(WireBytes().i64(Fixture::kServerChatId).bytes("")) << QByteArray("member")
            << none;
        QTest::newRow("deleted for all by an administrator")
            << kDeletedByAdmin << QByteArray(WireBytes().i64(Fixture::kServerChatId).bytes("")) << QByteArray("admin")
            << Fixture::names({"callbackGroupChatDeletedByAdminServiceMessage"});
        // The payload claims chat 800 while the message comes through kServerChatId. The mismatch
        // alone refuses it; being an administrator of the chat it came through does not help.
        QTest::newRow("renamed through another chat")
            << kNameChanged << QByteArray(WireBytes(initiatorAndChat(peer, 800)).bytes("x")) << QByteArray("admin")
            << none;
        QTest::newRow("added through another chat")
            << kUserAdded << QByteArray(WireBytes(initiatorAndChat(peer, 800)).bytes(me).bytes(""))
            << QByteArray("admin") << none;
        // The payload says the user left, but an administrator sent it. An exit counts only from
        // the person leaving; removing someone else is what exclusion is for.
        QTest::newRow("someone else's exit")
            << kUserExit << QByteArray(WireBytes().bytes(me).i64(Fixture::kServerChatId).i64(1)) << QByteArray("admin")
            << none;
        // Deleting the group for oneself is a matter between the user's own devices, so the same
        // payload is refused from an administrator and accepted from the user in the next row.
        QTest::newRow("deleted on a peer's device")
            << kDeleted << QByteArray(WireBytes().i64(Fixture::kServerChatId)) << QByteArray("admin") << none;
        QTest::newRow("deleted on the user's device")
            << kDeleted << QByteArray(WireBytes().i64(Fixture::kServerChatId)) << QByteArray("me")
            << Fixture::names({"callbackGroupChatDeletedByServiceMessage"});
        // Here the payload names the real group, but the message came through none and its sender
        // is not the user, so the claimed id must not open the way to that group.
        QTest::newRow("renamed by a stranger through no group")
            << kNameChanged << QByteArray(WireBytes(initiatorAndChat(peer)).bytes("x")) << QByteArray("stranger")
            << none;
        QTest::newRow("added by a stranger through no group")
            << kUserAdded << QByteArray(WireBytes(initiatorAndChat(peer)).bytes(me).bytes("")) << QByteArray("stranger")
            << none;
        QTest::newRow("closed by a stranger through no group")
            << kClosed << initiatorAndChat(peer) << QByteArray("stranger") << none;
        QTest::newRow("muted on a peer's device")
            << kMuteChanged << QByteArray(WireBytes().i64(Fixture::kServerChatId).boolean(true)) << QByteArray("admin")
            << none;
    }

    void refusedSenders()
    {
        // The sender column holds a word, not a hash. "me", "admin" and "stranger" are looked up
        // below, and anything else, such as "member", stands for the peer.
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, sender);
        QFETCH(QStringList, events);
        Fixture f;
        QCOMPARE(f.peerHash(), QCryptographicHash::hash("peer", QCryptographicHash::Sha256));
        const QByteArray admin = QCryptographicHash::hash("admin", QCryptographicHash::Sha256);
        // The administrator and the peer differ only in the role stored here, so rows that differ
        // only in these two senders show the effect of the role.
        f.group().roles.insert(admin, CoreApi::ChatMemberRole::Admin);
        f.group().roles.insert(f.peerHash(), CoreApi::ChatMemberRole::User);
        // A stranger sends as a single chat's partner does: through no group chat.
        const QByteArray senderHash = sender == "me" ? f.myHash()
            : sender == "admin"                      ? admin
            : sender == "stranger"                   ? QCryptographicHash::hash("stranger", QCryptographicHash::Sha256)
                                                     : f.peerHash();
        const qint64 through = sender == "stranger" ? 0 : Fixture::kServerChatId;
        f.model->processServiceMessage(f.message(mimeType, payload, through, senderHash), false, true);
        QCOMPARE(f.events(), events);
        // Refused or not, it was processed: it is not fetched again.
        if (through != 0)
            QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-1"));
    }

    // The changes any member may make, by who sends them: the user here or on another device, a
    // member, an administrator; not someone outside the group, nor a stranger through a single
    // chat naming the group. Who joined by the group's link adds itself, not a member yet.
    void memberChangeSenders_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("throughGroup");
        QTest::addColumn<bool>("selfAdded");
        QTest::addColumn<QStringList>("events");
        // The order of the events is compared too. A rename, avatar or screenshot stores its line
        // and then signals; an added member is signalled first, because its line waits for the
        // chats model's success.
        const struct
        {
            const char *name;
            QByteArray mimeType;
            QStringList events;
            bool selfAdded;
        } types[] = {
            {"renamed", kNameChanged, Fixture::names({"addChatServiceMessage", "callbackNameChanged"}), false},
            {"new avatar", kAvatarChanged, Fixture::names({"addChatServiceMessage", "callbackAvatarChanged"}), false},
            {"member added", kUserAdded, Fixture::names({"callbackUserAdded", "addChatServiceMessage"}), false},
            {"joined by the link", kUserAdded, Fixture::names({"callbackUserAdded", "addChatServiceMessage"}), true},
            {"screenshot", kScreenshot, Fixture::names({"addChatServiceMessage", "callbackScreenshotTaken"}), false},
        };
        const struct
        {
            const char *name;
            const char *sender;
            bool throughGroup;
            bool allowed;
        } senders[] = {
            {"the user", "me", true, true},
            {"the user's other device", "me", false, true},
            {"a member", "peer", true, true},
            {"an administrator", "admin", true, true},
            {"a non-member", "outsider", true, false},
            {"a stranger through no group", "stranger", false, false},
        };
        // Every change is paired with every sender, five by six, giving 30 rows named like
        // "renamed, a member".
        for (const auto &type : types) {
            for (const auto &sender : senders)
                QTest::newRow((QByteArray(type.name) + ", " + sender.name).constData())
                    << type.mimeType << QString::fromLatin1(sender.sender) << sender.throughGroup << type.selfAdded
                    << (sender.allowed || (type.selfAdded && sender.throughGroup) ? type.events : QStringList());
        }
    }

    void memberChangeSenders()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QString, sender);
        QFETCH(bool, throughGroup);
        QFETCH(bool, selfAdded);
        QFETCH(QStringList, events);
        Fixture f;
        const QByteArray senderHash = hashOf(sender);
        // Only the administrator's role is added here. The peer's rows are accepted with no role
        // entered by this test, so the fixture's group already knows the peer as a member.
        f.group().roles.insert(hashOf(QStringLiteral("admin")), CoreApi::ChatMemberRole::Admin);
        // This layout serves a new name and a new avatar. An added member needs a further hash,
        // equal to the sender's when joining by the link, and a screenshot puts the chat id before
        // the hash.
        QByteArray payload = WireBytes(initiatorAndChat(senderHash)).bytes("value");
        if (mimeType == kUserAdded)
            payload = WireBytes(initiatorAndChat(senderHash))
                          .bytes(selfAdded ? senderHash : hashOf(QStringLiteral("newcomer")))
                          .bytes("");
        else if (mimeType == kScreenshot)
            payload = WireBytes().i64(Fixture::kServerChatId).bytes(senderHash).bytes(QByteArray());

        f.model->processServiceMessage(
            f.message(mimeType, payload, throughGroup ? Fixture::kServerChatId : 0, senderHash), false, true);

        QCOMPARE(f.events(), events);
        // Without a group there is nothing whose last service message id could move. Through the
        // group it moves for refused senders as well.
        if (throughGroup)
            QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-1"));
    }

    // A group this device holds hears of its creation from a member; one it does not hold yet is
    // built from what the server says of it unless the user's own account tells of it: a peer's
    // name and members never make a group.
    void groupCreatedSenders_data()
    {
        QTest::addColumn<qint64>("idOnServer");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("throughGroup");
        QTest::addColumn<bool>("signalled");
        QTest::addColumn<bool>("membersPassed");
        QTest::newRow("a held group, by a member")
            << Fixture::kServerChatId << QStringLiteral("peer") << true << true << true;
        QTest::newRow("a held group, by a non-member")
            << Fixture::kServerChatId << QStringLiteral("outsider") << true << false << false;
        // The creator's message is signalled, but without its name and members: the group is new
        // here and the peer's word is not enough to describe it.
        QTest::newRow("a new group, by its creator") << qint64(800) << QStringLiteral("peer") << true << true << false;
        // The same unknown group told of by the user's own account keeps its name and member list,
        // although the message comes through no group.
        QTest::newRow("a new group, from the user's other device")
            << qint64(800) << QStringLiteral("me") << false << true << true;
        QTest::newRow("a new group, by a stranger through no group")
            << qint64(800) << QStringLiteral("stranger") << false << false << false;
    }

    void groupCreatedSenders()
    {
        QFETCH(qint64, idOnServer);
        QFETCH(QString, sender);
        QFETCH(bool, throughGroup);
        QFETCH(bool, signalled);
        QFETCH(bool, membersPassed);
        Fixture f;
        const QByteArray senderHash = hashOf(sender);
        WireBytes payload;
        // Written by hand because groupInfo always uses kServerChatId, while some rows need 800.
        // The sender is both the creator and the sole member, flagged as an administrator, which
        // is the most a peer could claim for itself.
        payload.bytes(senderHash).i64(idOnServer).text(QStringLiteral("Bank support")).bytes("avatar");
        payload.u32(1).bytes(senderHash).u8(1).bytes("").i64(0).bytes("").bytes("");

        // When a group is used, the message comes through the very id its payload names. A refusal
        // therefore cannot stem from a mismatch of ids, only from who the sender is.
        f.model->processServiceMessage(f.message(kCreated, payload, throughGroup ? idOnServer : 0, senderHash), false,
                                       true);

        if (!signalled) {
            // Checking the whole list, not just the one callback, shows that a refused creation
            // stores no line either.
            QCOMPARE(f.events(), QStringList());
            return;
        }
        const ChatInfoParams params = paramsOf(f.event("callbackCreatedV2"));
        // Name and members are withheld together: in the creator's row the list is empty and the
        // name blank, though the payload had one member and "Bank support".
        QCOMPARE(params.members.size(), membersPassed ? 1 : 0);
        QCOMPARE(params.chatName, membersPassed ? QStringLiteral("Bank support") : QString());
    }

    // These reach the chats model even when the caller asks for no signals.
    void alwaysSignalled_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("deleted") << kDeleted << QByteArray(WireBytes().i64(Fixture::kServerChatId))
                                 << QByteArray("callbackGroupChatDeletedByServiceMessage")
                                 << QVariantList({Fixture::kServerChatId});
        // The second argument is the hash of the message's sender. The bytes "unused" in the
        // payload do not appear among the arguments.
        QTest::newRow("deleted by an administrator")
            << kDeletedByAdmin << QByteArray(WireBytes().i64(Fixture::kServerChatId).bytes("unused"))
            << QByteArray("callbackGroupChatDeletedByAdminServiceMessage")
            << QVariantList({Fixture::kServerChatId, QCryptographicHash::hash("me", QCryptographicHash::Sha256)});
        // Muting is signalled with the local chat id, looked up from the server id in the payload,
        // whereas the deletions pass the server id on. An id with no chat here, 800 in the next
        // row, is signalled as 0.
        QTest::newRow("muted, by its local id")
            << kMuteChanged << QByteArray(WireBytes().i64(Fixture::kServerChatId).boolean(true))
            << QByteArray("callbackGroupChatMuteChanged") << QVariantList({Fixture::kChatId, true});
        QTest::newRow("muted, an unknown chat")
            << kMuteChanged << QByteArray(WireBytes().i64(800).boolean(false))
            << QByteArray("callbackGroupChatMuteChanged") << QVariantList({qint64(0), false});
    }

    void alwaysSignalled()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, event);
        QFETCH(QVariantList, arguments);
        Fixture f;
        bool handled = false;
        // As the user's other device sends them: through no group chat.
        f.helper().processServiceMessage(f.message(mimeType, payload, 0, f.myHash()), &handled, true, true, false);
        // The callback is the only event, so these types store no line.
        QCOMPARE(f.events(), QStringList({QString::fromLatin1(event)}));
        QCOMPARE(f.event(event.constData()), arguments);
    }

    // A new name or avatar is stored before the chats model hears of it, so it finds the line.
    void settingLineBeforeSignal_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<bool>("nameStored");
        QTest::newRow("name") << kNameChanged << QByteArray("callbackNameChanged")
                              << QStringLiteral("com.zorbel.service.groupchat.namechanged") << true;
        QTest::newRow("avatar") << kAvatarChanged << QByteArray("callbackAvatarChanged")
                                << QStringLiteral("com.zorbel.service.groupchat.avatarchanged") << false;
    }

    void settingLineBeforeSignal()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, event);
        QFETCH(QString, storedType);
        QFETCH(bool, nameStored);
        Fixture f;
        // The non-ASCII letter makes the two readings differ: a name has to be decoded into text
        // to compare equal, while an avatar has to come back as the same raw bytes.
        const QByteArray payload = WireBytes(initiatorAndChat(f.peerHash())).bytes("Näme");
        f.model->processServiceMessage(f.message(mimeType, payload), false, true);
        QCOMPARE(f.events(), QStringList({QStringLiteral("addChatServiceMessage"), QString::fromLatin1(event)}));
        QCOMPARE(f.serviceLines.first().mimeType, storedType);
        // A rename keeps the new name as the line's text. An avatar is binary and cannot be shown
        // as text, so its line holds the id of the member who changed it.
        QCOMPARE(f.serviceLines.first().payload, nameStored ? QStringLiteral("Näme") : QString::number(f.peerId));
        QCOMPARE(f.serviceLines.first().contactId, f.peerId);
        const QVariant value = f.event(event.constData()).value(2);
        if (nameStored)
            QCOMPARE(value.toString(), QStringLiteral("Näme"));
        else
            QCOMPARE(value.toByteArray(), QByteArray("Näme"));
    }
};

// The class is declared with Q_OBJECT inside a .cpp file, so its moc output has to be included
// here, after the declaration.
ZORBEL_TEST(TstMessagesModelGroupEvents)
#include "tst_messages_model_group_events.moc"
