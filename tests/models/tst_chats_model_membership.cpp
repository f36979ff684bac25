/*
 * Sends membership, administrator, activity and screenshot requests through the model and plays
 * the server by emitting the group chat API's callbacks by hand. The fixture is seeded first, then
 * started, and the event recorder is attached after that, so that it holds what the request and
 * its answer caused. Member requests are matched to their answers by a running opaque number,
 * administrator requests by the local chat id. Results are checked in the recorded signals, in the
 * delegate's values and, where members change, both in the model's memory and in storage.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

#include <algorithm>

using namespace chats_model_test;
using Role = CoreApi::ChatMemberRole;
using MembersResult = CoreApi::UpdateChatMembersResult;
using UpdateResult = CoreApi::UpdateChatResult;
using AdminResult = CoreApi::SetAdminResult;
using Roles = QMap<qint64, int>;

namespace {

constexpr qint64 kMembershipGroup = 4501;
constexpr qint64 kDave = 4;
const QByteArray kDaveHash = QByteArrayLiteral("dave-hash");
constexpr qint64 kMembershipCarol = 5;
const QByteArray kCarolHash = QByteArrayLiteral("carol-hash");

// The single operations report through the model's signals alone; the two batch ones also take a
// delegate, which gets one value for the whole batch.
enum class Op { AddOne, RemoveOne, AddMany, RemoveMany };

// Reduces the members to their roles, so that descriptions and other fields stay out of the
// comparison. Roles become plain integers, in which an admin is 0, a member 1 and an invited one
// 3.
Roles rolesOf(const QHash<qint64, CoreApi::ChatMemberInfo> &members)
{
    Roles roles;
    for (auto member = members.constBegin(); member != members.constEnd(); ++member)
        roles.insert(member.key(), int(member.value().role));
    return roles;
}

} // namespace

// Needed before Op can be a test data column or be fetched with QFETCH; the macro has to stand at
// global scope, after the enum and before the class that uses it.
Q_DECLARE_METATYPE(Op)

// Members added and removed, administrator rights, activity and the screenshot notice, from the
// request to the server's answer.
class TstChatsModelMembership : public QObject
{
    Q_OBJECT

    // The user an admin, Alice a member, Bob invited; Dave and Carol known contacts outside.
    static qint64 seed(ChatsModelFixture &f)
    {
        // Dave and Carol must be known to the contacts before a request names them, because the
        // server is sent their hashes and not their local ids.
        f.contacts->addContact(kDave, kDaveHash);
        f.contacts->addContact(kMembershipCarol, kCarolHash);
        return f.addGroup(kMembershipGroup,
                          {member(kMyId, Role::Admin), member(kAlice), member(kBob, Role::PendingUser)});
    }

    // Collects what the delegate was called with, in order, so that a missing or a repeated call
    // shows up as a wrong list. The delegate keeps a pointer to this object, which therefore has
    // to outlive every request it was given to.
    struct Answers
    {
        QList<int> values;
        ChatsModelInterface::UpdateChatMembersDelegate delegate()
        {
            return ChatsModelInterface::UpdateChatMembersDelegate::direct(
                [this](MembersResult result) { values.append(int(result)); });
        }
    };

    // Issues the operation with fixed contacts, so that the expected roles and hashes in the tests
    // can be constant. The single operations leave the answers untouched, which is why their rows
    // expect an empty delegate list.
    static void request(ChatsModelFixture &f, Op op, qint64 chatId, Answers &answers)
    {
        switch (op) {
        case Op::AddOne:
            f.model->requestAddMemberToChat(chatId, {kDave, QStringLiteral("déjà")});
            break;
        case Op::RemoveOne:
            f.model->requestRemoveMemberFromChat(chatId, kAlice);
            break;
        case Op::AddMany:
            // Three different cases in one batch: Dave is new and has a description, Carol is new
            // with a null one, and Alice is in the group already.
            f.model->requestAddMembersToChatV3(
                chatId,
                {{kDave, QStringLiteral("d")}, {kMembershipCarol, QString()}, {kAlice, QStringLiteral("again")}},
                answers.delegate());
            break;
        case Op::RemoveMany:
            f.model->requestRemoveMembersFromChatV2(chatId, {kAlice, kBob}, answers.delegate());
            break;
        }
    }

    // Emits the callback that belongs to the operation. The integer is cast to that callback's own
    // enum, so a number must be taken from the right one: single operations use UpdateResult,
    // batches MembersResult. The opaque number is signed in the first two signals and unsigned in
    // the third.
    static void answer(ChatsModelFixture &f, Op op, quint64 opaque, int result)
    {
        switch (op) {
        case Op::AddOne:
            emit f.groupChats->callbackAddNewGroupChatUserResult(qint64(opaque), UpdateResult(result));
            break;
        case Op::RemoveOne:
            emit f.groupChats->callbackDeleteGroupChatUserResult(qint64(opaque), UpdateResult(result));
            break;
        case Op::AddMany:
        case Op::RemoveMany:
            emit f.groupChats->callbackUpdateGroupChatMembersResult(opaque, MembersResult(result));
            break;
        }
    }

private slots:
    // In the expected events %1 stands for the local chat id, which is not known until the fixture
    // has added the group; the test fills it in with forChat.
    void theServersAnswerChangesTheMembers_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<int>>("delegate");
        QTest::addColumn<Roles>("roles");
        const Roles before {{kMyId, 0}, {kAlice, 1}, {kBob, 3}};
        // Dave ends with role 3, the same as Bob: adding somebody invites him and does not make
        // him a full member at once.
        QTest::newRow("one added") << Op::AddOne << 0 << lines({"addResult %1 0"}) << QList<int>()
                                   << Roles {{kMyId, 0}, {kAlice, 1}, {kBob, 3}, {kDave, 3}};
        // A refused single request is reported as 3 whichever error came: InsufficientPrivileges
        // here and NetworkError in the refused removal give the same event. The members stay as
        // they were.
        QTest::newRow("one add refused, whatever the server said")
            << Op::AddOne << int(UpdateResult::InsufficientPrivileges) << lines({"addResult %1 3"}) << QList<int>()
            << before;
        QTest::newRow("one removed") << Op::RemoveOne << 0 << lines({"removeResult %1 0"}) << QList<int>()
                                     << Roles {{kMyId, 0}, {kBob, 3}};
        QTest::newRow("one removal refused") << Op::RemoveOne << int(UpdateResult::NetworkError)
                                             << lines({"removeResult %1 3"}) << QList<int>() << before;
        // Alice, already a member, is invited again: her row is rewritten, not added twice.
        QTest::newRow("three added") << Op::AddMany << 0
                                     << lines({"addResult %1 0", "addResult %1 0", "addResult %1 0"}) << QList<int> {0}
                                     << Roles {{kMyId, 0}, {kAlice, 3}, {kBob, 3}, {kDave, 3}, {kMembershipCarol, 3}};
        // A refused batch raises no event for its members; the delegate alone hears of it, and
        // gets the server's own number, 3 here and 5 for the network error below.
        QTest::newRow("three refused, the server's value passed on")
            << Op::AddMany << int(MembersResult::InsufficientPrivileges) << QStringList() << QList<int> {3} << before;
        // One event for each member removed, but a single delegate call for the batch. Bob, who
        // was only invited, can be removed just as Alice can.
        QTest::newRow("two removed") << Op::RemoveMany << 0 << lines({"removeResult %1 0", "removeResult %1 0"})
                                     << QList<int> {0} << Roles {{kMyId, 0}};
        QTest::newRow("two removals not got through")
            << Op::RemoveMany << int(MembersResult::NetworkError) << QStringList() << QList<int> {5} << before;
    }

    void theServersAnswerChangesTheMembers()
    {
        QFETCH(Op, op);
        QFETCH(int, result);
        QFETCH(QStringList, events);
        QFETCH(QList<int>, delegate);
        QFETCH(Roles, roles);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        Answers answers;

        request(f, op, id, answers);
        // The model counts as fetching from the moment the request is sent until its answer has
        // been handled; the last check of this test expects the flag to be down again.
        QVERIFY(f.model->isFetchingGroupData());
        // The first request of a new model carries opaque number 1, so this is the answer it waits
        // for.
        answer(f, op, 1, result);
        // The same answer again, and one nobody asked for, change nothing more.
        answer(f, op, 1, 0);
        // Both surplus answers report success. In the refused rows, taking either of them for a
        // real one would change the members or add an event, and the comparisons below would fail.
        answer(f, op, 77, 0);

        // The whole list is compared, so an event too many fails the test as surely as a missing
        // one.
        QCOMPARE(seen.lines, forChat(events, id));
        QCOMPARE(answers.values, delegate);
        QCOMPARE(rolesOf(f.model->getChatById(id)->members), roles);
        // Storage is read separately from memory: a change made in just one of them would
        // otherwise come to light only after a restart.
        QCOMPARE(rolesOf(f.stored(id).members), roles);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // None of the four requests is answered, so they are all outstanding together. Their opaque
    // numbers must run on from 1 to 4 across the different operations, since a number used twice
    // would make the answers ambiguous.
    void theRequestsCarryHashesAndDescriptions()
    {
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        Answers answers;

        request(f, Op::AddOne, id, answers);
        request(f, Op::RemoveOne, id, answers);
        request(f, Op::AddMany, id, answers);
        request(f, Op::RemoveMany, id, answers);

        const auto &log = f.groupChats->log;
        // The server is given its own group id, 4501, and not the local chat id; the description
        // goes out as UTF-8, which the accented letters would reveal if another encoding were
        // used.
        QCOMPARE(log.callsNamed(QStringLiteral("requestAddMemberToChatV2")),
                 (QList<QVariantList> {{kMembershipGroup, qint64(1), kDaveHash, QStringLiteral("déjà").toUtf8()}}));
        QCOMPARE(log.callsNamed(QStringLiteral("requestRemoveMemberFromChat")),
                 (QList<QVariantList> {{kMembershipGroup, qint64(2), kAliceHash}}));
        using Pairs = QList<QPair<QByteArray, QByteArray>>;
        const QVariantList added = log.lastCall(QStringLiteral("requestAddMembersToChat"));
        QCOMPARE(added.mid(0, 2), (QVariantList {kMembershipGroup, quint64(3)}));
        // The list is taken out of the QVariant and compared as its real type. Its order is that
        // of the request, Carol's null description has become an empty byte array, and Alice is
        // sent although she is a member already.
        QCOMPARE(added.at(2).value<Pairs>(),
                 (Pairs {{kDaveHash, QByteArray("d")}, {kCarolHash, QByteArray()}, {kAliceHash, QByteArray("again")}}));
        const QVariantList removed = log.lastCall(QStringLiteral("requestRemoveMembersFromChat"));
        QCOMPARE(removed.mid(0, 2), (QVariantList {kMembershipGroup, quint64(4)}));
        QCOMPARE(removed.at(2).value<QList<QByteArray>>(), (QList<QByteArray> {kAliceHash, kBobHash}));
    }

    // The numbers depend on the operation: a chat that is no group gives 6 in a single operation's
    // event but 7 in a batch's delegate, while an unknown chat gives 1 in both.
    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<int>>("delegate");
        QTest::newRow("one added, single chat")
            << Op::AddOne << QStringLiteral("single") << lines({"addResult %1 6"}) << QList<int>();
        QTest::newRow("one removed, private chat")
            << Op::RemoveOne << QStringLiteral("private") << lines({"removeResult %1 6"}) << QList<int>();
        QTest::newRow("one added, unknown chat")
            << Op::AddOne << QStringLiteral("unknown") << lines({"addResult %1 1"}) << QList<int>();
        QTest::newRow("several added, single chat")
            << Op::AddMany << QStringLiteral("single") << QStringList() << QList<int> {7};
        QTest::newRow("several removed, private chat")
            << Op::RemoveMany << QStringLiteral("private") << QStringList() << QList<int> {7};
        QTest::newRow("several added, unknown chat")
            << Op::AddMany << QStringLiteral("unknown") << QStringList() << QList<int> {1};
    }

    void refusedBeforeAnythingIsSent()
    {
        QFETCH(Op, op);
        QFETCH(QString, chat);
        QFETCH(QStringList, events);
        QFETCH(QList<int>, delegate);
        ChatsModelFixture f;
        const qint64 single = f.addSingle(kAlice);
        // A single chat with the user's own id as its contact serves as the private chat of the
        // rows.
        const qint64 own = f.addSingle(kMyId);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        Answers answers;
        // 999 is the id of no chat in this fixture.
        const qint64 id = chat == QLatin1String("single") ? single : chat == QLatin1String("private") ? own : 999;

        request(f, op, id, answers);

        QCOMPARE(seen.lines, forChat(events, id));
        QCOMPARE(answers.values, delegate);
        // No call of any kind may be in the log: the chat is checked before the server API is
        // touched, and nothing is left waiting for an answer.
        QCOMPARE(f.groupChats->log.calls().size(), 0);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // The caller of a batch is owed its answer even if the chat has gone by the time it arrives,
    // while the chat itself must neither come back nor raise member events.
    void aChatDeletedMeanwhileOnlyAnswersTheDelegate()
    {
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        Answers answers;
        request(f, Op::AddMany, id, answers);
        f.model->requestDeleteChat(id);
        // Attached after the deletion, so that the deletion's own events are not mixed with those
        // of the late answer.
        ChatsModelEvents seen(*f.model);

        answer(f, Op::AddMany, 1, 0);

        QCOMPARE(answers.values, QList<int> {0});
        QCOMPARE(seen.lines, QStringList());
        QVERIFY(!f.model->getChatById(id));
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // WrongCurrentRole covers three cases: an admin made admin again, a plain member stripped of
    // rights he does not have, and an invited one who has not joined yet. Dave is a known contact,
    // but being outside the group makes his id invalid here.
    void setAdminIsRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("result");
        QTest::newRow("granted to an admin")
            << QStringLiteral("group") << kMyId << true << int(AdminResult::WrongCurrentRole);
        QTest::newRow("withdrawn from a member")
            << QStringLiteral("group") << kAlice << false << int(AdminResult::WrongCurrentRole);
        QTest::newRow("granted to an invited member")
            << QStringLiteral("group") << kBob << true << int(AdminResult::WrongCurrentRole);
        QTest::newRow("not a member") << QStringLiteral("group") << kDave << true << int(AdminResult::InvalidContactId);
        QTest::newRow("single chat") << QStringLiteral("single") << kAlice << true
                                     << int(AdminResult::NotForSingleChat);
        QTest::newRow("unknown chat") << QStringLiteral("unknown") << kAlice << true << int(AdminResult::InvalidChatId);
    }

    void setAdminIsRefusedWithoutARequest()
    {
        QFETCH(QString, chat);
        QFETCH(qint64, contactId);
        QFETCH(bool, admin);
        QFETCH(int, result);
        ChatsModelFixture f;
        const qint64 group = seed(f);
        const qint64 single = f.addSingle(kAlice);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        const qint64 id = chat == QLatin1String("group") ? group : chat == QLatin1String("single") ? single : 999;

        f.model->requestSetChatAdmin(id, contactId, admin);

        // The refusal is reported by the same signal as a server answer, before the request call
        // has returned, so there is no callback to emit in this test.
        QCOMPARE(seen.lines, QStringList {QStringLiteral("setAdminResult %1 %2").arg(id).arg(result)});
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestSetGroupChatAdmin")), 0);
    }

    void setAdminAppliesTheServersAnswer_data()
    {
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("roleAfter");
        QTest::newRow("granted") << kAlice << true << 0 << false << lines({"setAdminResult %1 0"}) << 0;
        // Losing his own rights is announced to the user separately, and before the result; the
        // row above, where Alice's role changes, has no such event.
        QTest::newRow("the user's own withdrawn")
            << kMyId << false << 0 << false << lines({"myRole %1 1", "setAdminResult %1 0"}) << 1;
        QTest::newRow("refused by the server") << kAlice << true << int(AdminResult::InsufficientPrivileges) << false
                                               << lines({"setAdminResult %1 3"}) << 1;
        // When the role cannot be written, it stays 0 in memory too, so that memory and storage
        // agree, and no change of the user's own role is announced. The event still carries the 0
        // that the server sent.
        QTest::newRow("not stored: the server's success still reported")
            << kMyId << false << 0 << true << lines({"setAdminResult %1 0"}) << 0;
    }

    void setAdminAppliesTheServersAnswer()
    {
        QFETCH(qint64, contactId);
        QFETCH(bool, admin);
        QFETCH(int, result);
        QFETCH(bool, writeFails);
        QFETCH(QStringList, events);
        QFETCH(int, roleAfter);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->requestSetChatAdmin(id, contactId, admin);
        // The local chat id travels along with the server's group id; the callback brings it back,
        // and that is how the answer finds its request.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestSetGroupChatAdmin")),
                 (QList<QVariantList> {{kMembershipGroup, id, f.contacts->getHash(contactId), admin}}));
        // While one administrator request waits for a chat, a second is turned down at once with
        // 7. That is why every expected list below starts with this event, ahead of the row's own.
        f.model->requestSetChatAdmin(id, kAlice, true);
        QVERIFY(f.model->isFetchingGroupData());
        // Set up after seeding, starting and sending, and limited to updates of ChatUsers, so that
        // the stored role change is what fails.
        if (writeFails)
            QVERIFY(f.failEvery(QStringLiteral("UPDATE"), QStringLiteral("ChatUsers")));
        // An answer for another chat is not this request's.
        emit f.groupChats->callbackSetGroupChatAdminResult(id + 1, AdminResult::Ok);
        emit f.groupChats->callbackSetGroupChatAdminResult(id, AdminResult(result));
        // A repeated answer must find nothing waiting. In the row refused by the server, accepting
        // this Ok would make Alice an admin after all.
        emit f.groupChats->callbackSetGroupChatAdminResult(id, AdminResult::Ok);

        QCOMPARE(seen.lines, forChat(lines({"setAdminResult %1 7"}) + events, id));
        QCOMPARE(int(f.model->getChatById(id)->members.value(contactId).role), roleAfter);
        QCOMPARE(int(f.stored(id).members.value(contactId).role), roleAfter);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    void goingOfflineEndsTheWaitingSetAdmin()
    {
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        // Online first, so that the switch below is a real change of state.
        f.dispatcher->setOnlineState(true);
        ChatsModelEvents seen(*f.model);
        f.model->requestSetChatAdmin(id, kAlice, true);

        // Nobody may be left waiting for an answer that the lost connection could have swallowed:
        // the request ends with 6 and the fetching flag goes down.
        f.dispatcher->setOnlineState(false);
        QCOMPARE(seen.lines, forChat(lines({"setAdminResult %1 6"}), id));
        QVERIFY(!f.model->isFetchingGroupData());
        // Late, the answer finds nothing to answer; the next request goes out.
        emit f.groupChats->callbackSetGroupChatAdminResult(id, AdminResult::Ok);
        // The late answer said Ok, yet Alice is still a plain member.
        QCOMPARE(f.model->getChatById(id)->members.value(kAlice).role, Role::User);
        f.dispatcher->setOnlineState(true);
        f.model->requestSetChatAdmin(id, kAlice, true);
        // Still just the event from going offline: had the old request been left in place, the new
        // one would have been refused with a second event.
        QCOMPARE(seen.lines.size(), 1);
        // Two calls in all, one from before the connection was lost and one from after.
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestSetGroupChatAdmin")), 2);
    }

    void activityIsSentAndShownForGroupsOnly()
    {
        ChatsModelFixture f;
        const qint64 group = seed(f);
        ChatsLocalStorageInterface::ChatInfo channel;
        channel.properties.isChannel = true;
        const qint64 channelId = f.addGroup(kMembershipGroup + 1, {member(kMyId), member(kAlice)}, channel);
        const qint64 single = f.addSingle(kAlice);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        // Drops the calls made while seeding and starting, so that the count of getId at the end
        // belongs to the activity alone.
        f.contacts->log.clear();
        const auto typing = CoreApi::ChatActivity(3);

        f.model->sendChatActivityStatus(channelId, typing);
        f.model->sendChatActivityStatus(single, typing);
        f.model->sendChatActivityStatus(999, typing);
        f.model->sendChatActivityStatus(group, typing);
        const QList<QVariantList> sent = f.groupChats->log.callsNamed(QStringLiteral("sendGroupChatActivityStatus"));
        // Of the four chats tried, the channel, the single chat and the unknown one send nothing.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(0), QVariant(kMembershipGroup));
        QList<QByteArray> receivers = sent.at(0).at(1).value<QList<QByteArray>>();
        // The members are kept in a hash, whose order is not fixed, so the receivers are sorted
        // before they are compared. They include the user himself and Bob, who is only invited.
        std::sort(receivers.begin(), receivers.end());
        QCOMPARE(receivers, (QList<QByteArray> {kAliceHash, kBobHash, kMyHash}));

        // Through the server API's notification: Alice is shown, a stranger and Dave are not.
        emit f.groupChats->callbackGroupChatActivityStatusNotify(kMembershipGroup, kAliceHash, typing);
        // Dave is in the contacts but not in the group, which is not enough to be shown.
        emit f.groupChats->callbackGroupChatActivityStatusNotify(kMembershipGroup, kDaveHash, typing);
        emit f.groupChats->callbackGroupChatActivityStatusNotify(kMembershipGroup, QByteArrayLiteral("stranger"),
                                                                 typing);
        emit f.groupChats->callbackGroupChatActivityStatusNotify(9999, kAliceHash, typing);
        QCOMPARE(seen.lines, (QStringList {QStringLiteral("activity %1 %2 3").arg(group).arg(kAlice)}));
        // The sender is looked for among the group's members; the contacts are not asked for an
        // id, even for a hash nobody knows.
        QCOMPARE(f.contacts->log.callCount(QStringLiteral("getId")), 0);
    }

    void screenshotNoticesSkipSilentChats()
    {
        ChatsModelFixture f;
        const qint64 group = seed(f);
        ChatsLocalStorageInterface::ChatInfo silent;
        // With this flag set the group has a server id and would otherwise qualify, so it shows
        // that the flag alone holds the notice back.
        silent.properties.flag3 = true;
        const qint64 silentId = f.addGroup(kMembershipGroup + 1, {member(kMyId)}, silent);
        // Server id 0 marks a group that the server does not know, so there is nobody to send a
        // notice to.
        const qint64 local = f.addGroup(0, {member(kMyId)});
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->sendChatScreenshotTaken(silentId);
        f.model->sendChatScreenshotTaken(local);
        f.model->sendChatScreenshotTaken(999);
        f.model->sendChatScreenshotTaken(group);
        ChatScreenShotInfo expected;
        expected.localChatId = group;
        expected.serverGroupId = kMembershipGroup;
        const QList<QVariantList> sent = f.groupChats->log.callsNamed(QStringLiteral("sendChatScreenshotTaken"));
        QCOMPARE(sent.size(), 1);
        // The structure is compared as a whole: the fields not set above have to arrive with their
        // defaults.
        QCOMPARE(sent.at(0).at(0).value<ChatScreenShotInfo>(), expected);
        // This result comes with the local chat id, so it needs no translation from a server id
        // before the event is raised.
        emit f.groupChats->callbackChatScreenshotTakenResult(group, CoreApi::ChatScreenshonTakenResult::NetworkError);
        QCOMPARE(seen.lines, forChat(lines({"screenshotResult %1 2"}), group));
    }
};

ZORBEL_TEST(TstChatsModelMembership)
#include "tst_chats_model_membership.moc"
