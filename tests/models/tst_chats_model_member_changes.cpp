/*
 * Drives the chats model with signals from the fake service messages source and checks what it
 * reports, keeps in memory and writes to storage. Most cases share one path: seed a group in the
 * fixture, start the model, attach the event recorder, emit one signal, then compare the recorded
 * lines and member lists. Seeding comes before the start and recording after it, so the expected
 * lines cover only what the signal caused. The cases with contacts or chat info still loading also
 * answer those requests by hand between the signal and the final checks. Expected rows come from
 * the _data slot that Qt Test pairs with the test slot of the same name.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace chats_model_test;
using LoadMode = FakeContactIdHashConverter::LoadMode;
using Role = CoreApi::ChatMemberRole;

namespace {

// The group's id on the server, which the signals carry. The model and the storage are asked by
// the other id, the one addGroup returns.
constexpr qint64 kMemberChangesGroup = 4301;
// Stands for "no entry in the member list" in the listedAs column. It has to be tested before the
// value is cast to Role.
constexpr int kAbsent = -1;
// ignoreMessage compares a plain string with the whole message, so the inner quotes have to stay:
// they are part of the logged text.
const char kAbortLine[] = "\"ChatsModel\" contact profile loading failed, aborting user adding!";

} // namespace

// Service messages that change who belongs to a chat: added, removed, left, joined, the user
// excluded and the chat closed.
class TstChatsModelMemberChanges : public QObject
{
    Q_OBJECT

    // A group with Alice as its admin, the user and Bob as ordinary members.
    static qint64 seedGroup(ChatsModelFixture &f)
    {
        // Bob and the user have the ordinary role, so a message sent by Bob can serve as one
        // without the right, while Alice's are accepted.
        return f.addGroup(kMemberChangesGroup, {member(kAlice, Role::Admin), member(kMyId), member(kBob)});
    }

private slots:
    void anAddedUserTakesTheRoleOfWhoAddedThem_data()
    {
        QTest::addColumn<qint64>("added");
        QTest::addColumn<QByteArray>("initiator");
        QTest::addColumn<int>("listedAs"); // the added contact's role before, or kAbsent
        QTest::addColumn<bool>("freeToJoin");
        QTest::addColumn<Role>("role");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<QStringList>("events");
        // In the expected lines the user is 1, Alice 2 and Bob 3; %1 is filled with the chat's
        // local id by forChat. So "memberAdded %1 3 by 2" reads as Bob added by Alice. The order
        // counts too: onSuccess comes before the member event.
        const QStringList bobAdded {QStringLiteral("onSuccess"), QStringLiteral("memberAdded %1 3 by 2 fake=1")};
        const QStringList bobAddedHimself {QStringLiteral("onSuccess"), QStringLiteral("memberAdded %1 3 by 3 fake=1")};
        // When the user is the one added, the role change is reported ahead of the success
        // callback and the member event. The 1 after myRole is the ordinary member role, whereas
        // the 1 after memberAdded is the user's own id.
        const QStringList userAccepts {QStringLiteral("myRole %1 1"), QStringLiteral("onSuccess"),
                                       QStringLiteral("memberAdded %1 1 by 2 fake=1")};
        const QString given = QStringLiteral("added");
        QTest::newRow("added by another")
            << kBob << kAliceHash << kAbsent << false << Role::PendingUser << given << false << bobAdded;
        // Initiator and added contact are the same here, so Bob becomes a full member at once
        // instead of a pending one.
        QTest::newRow("added themselves")
            << kBob << kBobHash << kAbsent << false << Role::User << given << false << bobAddedHimself;
        // An excluded entry counts as not being a member: it is overwritten with the pending role
        // and the new description, as if Bob had not been listed.
        QTest::newRow("back from excluded")
            << kBob << kAliceHash << int(Role::Excluded) << false << Role::PendingUser << given << false << bobAdded;
        // Somebody already listed and not excluded keeps the old role, and the description in the
        // message is not taken over. The event and the success callback still come.
        QTest::newRow("already an admin")
            << kBob << kAliceHash << int(Role::Admin) << false << Role::Admin << QString() << false << bobAdded;
        QTest::newRow("already a member")
            << kBob << kAliceHash << int(Role::User) << false << Role::User << QString() << false << bobAdded;
        QTest::newRow("already invited") << kBob << kAliceHash << int(Role::PendingUser) << false << Role::PendingUser
                                         << QString() << false << bobAdded;
        // The user goes straight to the ordinary role even though Alice did the adding, and the
        // invitation is accepted on the server. In a chat free to join the outcome is the same,
        // but no accept request is sent.
        QTest::newRow("the user invited")
            << kMyId << kAliceHash << kAbsent << false << Role::User << given << true << userAccepts;
        QTest::newRow("the user invited to a chat free to join")
            << kMyId << kAliceHash << kAbsent << true << Role::User << given << false << userAccepts;
        QTest::newRow("the user invited again")
            << kMyId << kAliceHash << int(Role::PendingUser) << false << Role::User << given << true << userAccepts;
    }

    void anAddedUserTakesTheRoleOfWhoAddedThem()
    {
        QFETCH(qint64, added);
        QFETCH(QByteArray, initiator);
        QFETCH(int, listedAs);
        QFETCH(bool, freeToJoin);
        QFETCH(Role, role);
        QFETCH(QString, description);
        QFETCH(bool, accepts);
        QFETCH(QStringList, events);
        ChatsModelFixture f;
        ChatsLocalStorageInterface::ChatInfo info;
        info.properties.isFreeToJoin = freeToJoin;
        QList<MemberInfo> members {member(kAlice, Role::Admin)};
        if (listedAs != kAbsent)
            members.append(member(added, Role(listedAs)));
        // The user is seeded as an ordinary member unless the row is about adding the user; then
        // only listedAs decides whether there is an entry. Without this check "the user invited"
        // would start with the user already in the chat.
        if (added != kMyId)
            members.append(member(kMyId));
        const qint64 id = f.addGroup(kMemberChangesGroup, members, info);
        QVERIFY(id != 0);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        // The signal is emitted in the same thread, so the model's handling has run by the time
        // emit returns and the checks below need no waiting.
        emit f.serviceMessages->callbackUserAdded(kMemberChangesGroup, initiator, f.contacts->getHash(added),
                                                  QStringLiteral("added"), QDateTime(), seen.noting(), false);

        QCOMPARE(seen.lines, forChat(events, id));
        const CoreApi::ChatMemberInfo expected {role, description};
        QCOMPARE(f.model->getChatById(id)->members.value(added), expected);
        QCOMPARE(f.stored(id).members.value(added), expected);
        // The request has to carry the server's id first and the local one second, and be sent
        // exactly once; for rows that do not accept, the list of calls must be empty.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestAcceptGroupChatInvite")),
                 (accepts ? QList<QVariantList> {{kMemberChangesGroup, id}} : QList<QVariantList>()));
    }

    void aUserAddedToAChatNotBuiltWaitsForIt_data()
    {
        QTest::addColumn<bool>("buildLoading");
        QTest::addColumn<bool>("available");
        // How many chat info requests the signal itself must cause. It is 0 while a build is
        // already under way, because the waiting event joins that build instead of asking again.
        QTest::addColumn<int>("requests");
        QTest::newRow("the chat asked for") << false << true << 1;
        QTest::newRow("a build already loading") << true << true << 0;
        QTest::newRow("the chat not available") << false << false << 1;
    }

    void aUserAddedToAChatNotBuiltWaitsForIt()
    {
        QFETCH(bool, buildLoading);
        QFETCH(bool, available);
        QFETCH(int, requests);
        ChatsModelFixture f;
        // Contact loads stay open until answered by hand, which keeps the build unfinished while
        // the signal arrives.
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        // Carol and Dave are contacts not known beforehand, so the build has to wait for their
        // loads. Bob is left out of the server's list, so his entry at the end can come only from
        // the held event.
        const GetGroupChatResultParamsV4 info
            = groupInfo("Team",
                        {serverMember(kMyHash), serverMember(kAliceHash, Role::Admin), serverMember(hashOf("carol")),
                         serverMember(hashOf("dave"))});
        if (buildLoading)
            f.answerGroupInfo(kMemberChangesGroup, info);

        emit f.serviceMessages->callbackUserAdded(kMemberChangesGroup, kAliceHash, kBobHash, QString(), QDateTime(),
                                                  seen.noting(), false);
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestGetGroupChatInfoV4")), requests);
        // Not even onSuccess may be reported yet: the event is held until the chat exists.
        QCOMPARE(seen.lines, QStringList());

        // With the chat refused by the server, the held event is dropped silently: no chat
        // appears, and neither the callback nor a member event follows.
        if (!available) {
            f.answerGroupInfo(kMemberChangesGroup, {}, 0,
                              GroupChatServerApiInterface::GroupChatInfoResult::UserNotExist);
            QVERIFY(!f.chatOnServer(kMemberChangesGroup));
            QCOMPARE(seen.lines, QStringList());
            return;
        }
        if (!buildLoading)
            f.answerGroupInfo(kMemberChangesGroup, info);
        f.contacts->answerPendingLoads();
        f.contacts->answerPendingLoads();
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kMemberChangesGroup);
        QVERIFY(chat);
        QCOMPARE(chat->members.value(kBob).role, Role::PendingUser);
        // Building the chat may report lines of its own, so only the last two are compared. With
        // five lines, for example, mid(3) keeps the fourth and fifth. This also shows that the
        // held event is applied after the build's own reports.
        QCOMPARE(seen.lines.mid(seen.lines.size() - 2),
                 forChat({QStringLiteral("onSuccess"), QStringLiteral("memberAdded %1 3 by 2 fake=1")}, chat->id));
    }

    // The contacts model may answer a load at once, failed: the event runs again once at most.
    void anAddedContactIsLoadedFirstAndOnlyOnce_data()
    {
        QTest::addColumn<LoadMode>("mode");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("applied");
        QTest::newRow("loaded") << LoadMode::Later << false << true << true;
        // A failed load does not end the matter: the contact is then added through the server, and
        // if that works the event is applied after all. Without a login the adding fails and the
        // event is given up.
        QTest::newRow("failed later, the contact added") << LoadMode::Later << true << true << true;
        QTest::newRow("failed later, not logged in") << LoadMode::Later << true << false << false;
        // Here the failure comes back while the signal is still being handled. The event is given
        // up even when logged in, which keeps a contact that fails every time from restarting it
        // without end.
        QTest::newRow("failed at once") << LoadMode::FailAtOnce << true << true << false;
        QTest::newRow("failed at once, not logged in") << LoadMode::FailAtOnce << true << false << false;
    }

    void anAddedContactIsLoadedFirstAndOnlyOnce()
    {
        QFETCH(LoadMode, mode);
        QFETCH(bool, fails);
        QFETCH(bool, logged);
        QFETCH(bool, applied);
        ChatsModelFixture f;
        f.contacts->loadMode = mode;
        f.groupChats->logged = logged;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        // This has to be set before the signal, since the line may be logged during emit. It also
        // works as a check: Qt Test fails the case if the announced message does not appear.
        if (!applied)
            QTest::ignoreMessage(QtDebugMsg, kAbortLine);

        emit f.serviceMessages->callbackUserAdded(kMemberChangesGroup, kAliceHash, hashOf("carol"), QString(),
                                                  QDateTime(), seen.noting(), false);
        if (mode == LoadMode::Later) {
            QCOMPARE(seen.lines, QStringList());
            QVERIFY(fails ? f.contacts->failNextLoad() : f.contacts->answerNextLoad());
        }

        // One adding request is expected in every row, including those that end with the event
        // dropped.
        QCOMPARE(f.contacts->log.callCount(QStringLiteral("requestAddContactAndUpdate")), 1);
        // Carol is the first contact the fake has to add, as Alice, Bob and the user are known to
        // it already, so she gets the first id it gives out.
        const qint64 carol = FakeContactIdHashConverter::kFirstAddedId;
        const QStringList added {QStringLiteral("onSuccess"),
                                 QStringLiteral("memberAdded %1 %2 by 2 fake=1").arg(id).arg(carol)};
        QCOMPARE(seen.lines, applied ? added : QStringList());
        QCOMPARE(f.stored(id).members.contains(carol), applied);
    }

    void aRemovedMemberLeavesTheList_data()
    {
        QTest::addColumn<QByteArray>("removed");
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<qint64>>("members");
        QTest::newRow("a member") << kBobHash << kAliceHash
                                  << QStringList {QStringLiteral("memberRemoved %1 3 by 2 fake=1")}
                                  << QList<qint64> {kMyId, kAlice};
        // The removal is reported before the user's new role. The chat itself stays, with the user
        // gone from its list, unlike when the user leaves.
        QTest::newRow("the user") << kMyHash << kAliceHash
                                  << QStringList {QStringLiteral("memberRemoved %1 1 by 2 fake=1"),
                                                  QStringLiteral("myRole %1 2")}
                                  << QList<qint64> {kAlice, kBob};
        QTest::newRow("not listed") << QByteArray("stranger-hash") << kAliceHash << QStringList()
                                    << QList<qint64> {kMyId, kAlice, kBob};
        // Bob is an ordinary member, so his attempt to remove Alice must change nothing and report
        // nothing.
        QTest::newRow("sent by a member without the right")
            << kAliceHash << kBobHash << QStringList() << QList<qint64> {kMyId, kAlice, kBob};
    }

    void aRemovedMemberLeavesTheList()
    {
        QFETCH(QByteArray, removed);
        QFETCH(QByteArray, sender);
        QFETCH(QStringList, events);
        QFETCH(QList<qint64>, members);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackUserRemoved(kMemberChangesGroup, sender, removed, QDateTime(), sender);

        QCOMPARE(seen.lines, forChat(events, id));
        // The expected lists are written in ascending id order (1, 2, 3) because the keys of the
        // hash have no order of their own and are sorted first.
        QCOMPARE(sortedKeys(f.model->getChatById(id)->members), members);
        QCOMPARE(sortedKeys(f.stored(id).members), members);
    }

    void aMemberWhoLeavesGoesAndTheUserTakesTheChatAlong_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<bool>("deleteFails");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<qint64>>("members"); // empty: the chat is gone
        const QList<qint64> everybody {kMyId, kAlice, kBob};
        QTest::newRow("a member") << kBobHash << kBobHash << false << QStringList {QStringLiteral("memberLeft %1 3")}
                                  << QList<qint64> {kMyId, kAlice};
        QTest::newRow("not listed") << QByteArray("stranger-hash") << QByteArray("stranger-hash") << false
                                    << QStringList() << everybody;
        // The user's own leaving, sent by the user, deletes the whole chat here as well, from the
        // model and from the storage.
        QTest::newRow("the user on another device")
            << kMyHash << kMyHash << false
            << QStringList {QStringLiteral("removed %1"), QStringLiteral("deletedOnOtherDevice %1")} << QList<qint64>();
        // If the storage refuses the deletion, the model must keep the chat and stay silent;
        // otherwise it would lose a chat that is still stored and would be back at the next start.
        QTest::newRow("the user, not deleted from the storage")
            << kMyHash << kMyHash << true << QStringList() << everybody;
        // Leaving counts only when the sender is the one who left. Even Alice, an admin, cannot
        // make the user's chat go away with this message.
        QTest::newRow("the user, said by another") << kMyHash << kAliceHash << false << QStringList() << everybody;
    }

    void aMemberWhoLeavesGoesAndTheUserTakesTheChatAlong()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, sender);
        QFETCH(bool, deleteFails);
        QFETCH(QStringList, events);
        QFETCH(QList<qint64>, members);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        // The failure is switched on only after the start, so it concerns the deletion this signal
        // causes and not the preparation.
        if (deleteFails)
            QVERIFY(f.failEvery(QStringLiteral("DELETE"), QStringLiteral("Chats")));
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackLeaved(kMemberChangesGroup, left, QDateTime(), sender);

        QCOMPARE(seen.lines, forChat(events, id));
        if (members.isEmpty()) {
            QVERIFY(!f.chatOnServer(kMemberChangesGroup));
            // A lookup of a chat that is not stored gives an info with id 0.
            QCOMPARE(f.stored(id).id, qint64(0));
            return;
        }
        QCOMPARE(sortedKeys(f.model->getChatById(id)->members), members);
        QCOMPARE(sortedKeys(f.stored(id).members), members);
    }

    void aJoinedMemberIsStillThereAfterARestart_data()
    {
        QTest::addColumn<QByteArray>("joined");
        QTest::addColumn<qint64>("joinedId");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("an invited member") << kBobHash << kBob << QStringList {QStringLiteral("memberJoined %1 3")};
        QTest::newRow("the user") << kMyHash << kMyId
                                  << QStringList {QStringLiteral("myRole %1 1"), QStringLiteral("memberJoined %1 1")};
        // Carol is in no list and has no id beforehand, so joining has to create her contact as
        // well as her entry. Her id is spliced into the expected line, leaving %1 for forChat.
        QTest::newRow("not listed before")
            << hashOf("carol") << FakeContactIdHashConverter::kFirstAddedId
            << QStringList {QStringLiteral("memberJoined %1 ")
                            + QString::number(FakeContactIdHashConverter::kFirstAddedId)};
    }

    void aJoinedMemberIsStillThereAfterARestart()
    {
        QFETCH(QByteArray, joined);
        QFETCH(qint64, joinedId);
        QFETCH(QStringList, events);
        ChatsModelFixture f;
        // The user and Bob start as pending, so finding the ordinary role afterwards proves that
        // joining changed it.
        const qint64 id = f.addGroup(
            kMemberChangesGroup,
            {member(kAlice, Role::Admin), member(kMyId, Role::PendingUser), member(kBob, Role::PendingUser)});
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackUserJoined(kMemberChangesGroup, joined, QDateTime());

        QCOMPARE(seen.lines, forChat(events, id));
        QCOMPARE(f.model->getChatById(id)->members.value(joinedId).role, Role::User);
        QVERIFY(f.restart());
        // The chat is fetched again after the restart, so the checks see what was read back from
        // the storage and not the object changed by the signal.
        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        // Checked apart from the role because value() on a missing key returns a default entry
        // instead of failing.
        QVERIFY(chat->members.contains(joinedId));
        QCOMPARE(chat->members.value(joinedId).role, Role::User);
    }

    void exclusionAndClosingTouchOnlyTheUsersRole_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("excluded") << false << kAliceHash
                                  << QStringList {QStringLiteral("myRole %1 2"), QStringLiteral("kicked %1 by 2")};
        QTest::newRow("closed") << true << kAliceHash
                                << QStringList {QStringLiteral("myRole %1 2"), QStringLiteral("closed %1 by 2")};
        // A message from the user's own account is accepted although the user is no admin here,
        // and the user is then named as the one who did it.
        QTest::newRow("excluded on another device")
            << false << kMyHash << QStringList {QStringLiteral("myRole %1 2"), QStringLiteral("kicked %1 by 1")};
        QTest::newRow("excluded by a member without the right") << false << kBobHash << QStringList();
        QTest::newRow("closed by a member without the right") << true << kBobHash << QStringList();
    }

    void exclusionAndClosingTouchOnlyTheUsersRole()
    {
        QFETCH(bool, closing);
        QFETCH(QByteArray, sender);
        QFETCH(QStringList, events);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        if (closing)
            emit f.serviceMessages->callbackClosed(kMemberChangesGroup, sender, QDateTime(), sender);
        else
            emit f.serviceMessages->callbackExcluded(kMemberChangesGroup, sender, QDateTime(), sender);

        QCOMPARE(seen.lines, forChat(events, id));
        // An empty list of events marks the rows where the message is refused, so the user's role
        // must stay as seeded. In the others the user stays listed, as excluded, rather than being
        // removed.
        const Role mine = events.isEmpty() ? Role::User : Role::Excluded;
        // The same three checks run on the model's list and on the stored one, so a change made in
        // only one of them is caught.
        for (const QHash<qint64, CoreApi::ChatMemberInfo> &members :
             {f.model->getChatById(id)->members, f.stored(id).members}) {
            QCOMPARE(members.value(kMyId).role, mine);
            QCOMPARE(members.value(kAlice).role, Role::Admin);
            QCOMPARE(members.value(kBob).role, Role::User);
        }
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header; it has to follow the class definition.
ZORBEL_TEST(TstChatsModelMemberChanges)
#include "tst_chats_model_member_changes.moc"
