#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QtTest>

#include <algorithm>

using namespace chats_model_test;
using LoadMode = FakeContactIdHashConverter::LoadMode;
using Role = CoreApi::ChatMemberRole;
using Result = GroupChatServerApiInterface::GroupChatInfoResult;

namespace {

constexpr qint64 kGroup = 4001;
constexpr qint64 kOther = 4002;
constexpr qint64 kHiddenBit = qint64(1) << 11;
constexpr qint64 kChannelBit = qint64(1) << 1;
constexpr qint64 kFreeToJoinBit = qint64(1) << 6;

QList<qint64> cachedIdsRemoved(FakeGroupChatServerApi &api)
{
    QList<qint64> ids;
    for (const QVariantList &call : api.log.callsNamed(QStringLiteral("removeGroupchatInfoRequestByCachedId")))
        ids.append(call.at(0).value<qint64>());
    return ids;
}

} // namespace

// Group chats built from the server's group information, on the real chats storage.
class TstChatsModelGroupInfo : public QObject
{
    Q_OBJECT

private slots:
    void unknownMembersLoadOneAtATimeBeforeTheChatIsBuilt_data()
    {
        QTest::addColumn<QList<QByteArray>>("listed");
        QTest::addColumn<QList<QByteArray>>("loadOrder");
        const QByteArray carol = hashOf("carol");
        const QByteArray dave = hashOf("dave");
        QTest::newRow("all known") << QList<QByteArray> {kMyHash, kAliceHash} << QList<QByteArray>();
        // The newest hash of the chat loads first.
        QTest::newRow("two unknown") << QList<QByteArray> {kMyHash, carol, kAliceHash, dave}
                                     << QList<QByteArray> {dave, carol};
        QTest::newRow("one listed twice") << QList<QByteArray> {kMyHash, carol, carol} << QList<QByteArray> {carol};
    }

    void unknownMembersLoadOneAtATimeBeforeTheChatIsBuilt()
    {
        QFETCH(QList<QByteArray>, listed);
        QFETCH(QList<QByteArray>, loadOrder);
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        ChatsModelEvents events(*f.model);
        QList<GroupChatMemberInfo> members;
        for (const QByteArray &hash : listed)
            members.append(serverMember(hash));

        f.answerGroupInfo(kGroup, groupInfo("Team", members), 11);
        // A second answer while the members load is dropped, its cached request kept for the build.
        f.answerGroupInfo(kGroup, groupInfo("Team", members), 12);
        for (const QByteArray &hash : loadOrder) {
            QVERIFY(!f.chatOnServer(kGroup));
            QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hash});
            QVERIFY(f.contacts->answerNextLoad());
        }
        QCOMPARE(f.contacts->pendingLoads(), 0);

        const std::shared_ptr<_Chat> chat = f.chatOnServer(kGroup);
        QVERIFY(chat);
        QCOMPARE(chat->chatName, QStringLiteral("Team"));
        QCOMPARE(chat->type, CoreApi::Group);
        QCOMPARE(chat->members.size(), QSet<QByteArray>(listed.cbegin(), listed.cend()).size());
        QCOMPARE(sortedKeys(f.stored(chat->id).members), sortedKeys(chat->members));
        QCOMPARE(f.stored(chat->id).idOnServer, kGroup);
        QCOMPARE(events.lines,
                 (QStringList {QStringLiteral("created %1").arg(chat->id), QStringLiteral("added %1").arg(chat->id)}));
        QList<qint64> removed = cachedIdsRemoved(*f.groupChats);
        std::sort(removed.begin(), removed.end());
        QCOMPARE(removed, (QList<qint64> {11, 12}));
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{kGroup, true}}));
    }

    void twoChatsLoadTheirMembersInQueueOrder()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        f.answerGroupInfo(
            kGroup,
            groupInfo("A", {serverMember(kMyHash), serverMember(hashOf("carol")), serverMember(hashOf("dave"))}));
        f.answerGroupInfo(kOther, groupInfo("B", {serverMember(kMyHash), serverMember(hashOf("erin"))}));

        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("dave")});
        QVERIFY(f.contacts->answerNextLoad());
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("carol")});
        QVERIFY(f.contacts->answerNextLoad());
        QVERIFY(f.chatOnServer(kGroup));
        QVERIFY(!f.chatOnServer(kOther));
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("erin")});
        QVERIFY(f.contacts->answerNextLoad());
        QVERIFY(f.chatOnServer(kOther));
    }

    void aFailedLoadAbandonsEveryBuildOfflineAndSkipsTheMemberOnline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }

    void aFailedLoadAbandonsEveryBuildOfflineAndSkipsTheMemberOnline()
    {
        QFETCH(bool, online);
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        f.dispatcher->setOnlineState(online);
        ChatsModelEvents events(*f.model);
        int added = 0;
        // A member added to the first chat waits for it to be built.
        emit f.serviceMessages->callbackUserAdded(
            kGroup, kAliceHash, kBobHash, QString(), QDateTime(), [&added] { ++added; }, false);
        f.answerGroupInfo(
            kGroup, groupInfo("A", {serverMember(kMyHash), serverMember(kAliceHash), serverMember(hashOf("carol"))}));
        f.answerGroupInfo(kOther, groupInfo("B", {serverMember(kMyHash), serverMember(hashOf("dave"))}));

        QVERIFY(f.contacts->failNextLoad());

        if (!online) {
            QVERIFY(!f.chatOnServer(kGroup));
            QVERIFY(!f.chatOnServer(kOther));
            QCOMPARE(f.contacts->pendingLoads(), 0);
            // Built later from another answer, the chat finds no waiter left.
            f.contacts->loadMode = LoadMode::AtOnce;
            f.answerGroupInfo(kGroup, groupInfo("A", {serverMember(kMyHash), serverMember(kAliceHash)}));
            QVERIFY(f.chatOnServer(kGroup));
            QCOMPARE(added, 0);
            QVERIFY(events.named(QStringLiteral("memberAdded")).isEmpty());
            return;
        }
        // Only the load is skipped: the member is in the chat with the contact it has so far.
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kGroup);
        QVERIFY(chat);
        const qint64 carol = FakeContactIdHashConverter::kFirstAddedId;
        QCOMPARE(f.contacts->contact(carol).hash, hashOf("carol"));
        QVERIFY(f.contacts->contact(carol).needUpdate);
        QCOMPARE(sortedKeys(chat->members), (QList<qint64> {kMyId, kAlice, kBob, carol}));
        QCOMPARE(added, 1);
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("dave")});
    }

    void anAnswerForAChatThatExistsOnlyDropsItsCachedRequests()
    {
        ChatsModelFixture f;
        ChatsLocalStorageInterface::ChatInfo info;
        info.chatName = QStringLiteral("Old");
        const qint64 id = f.addGroup(kGroup, {member(kMyId), member(kAlice)}, info);
        QVERIFY(id != 0);
        QVERIFY(f.start());
        ChatsModelEvents events(*f.model);

        f.answerGroupInfo(kGroup, groupInfo("New", {serverMember(kMyHash), serverMember(kBobHash)}, 0, "avatar"), 21);

        QCOMPARE(cachedIdsRemoved(*f.groupChats), QList<qint64> {21});
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kGroup);
        QCOMPARE(chat->id, id);
        QCOMPARE(chat->chatName, QStringLiteral("Old"));
        QCOMPARE(sortedKeys(chat->members), (QList<qint64> {kMyId, kAlice}));
        QCOMPARE(f.stored(id).chatName, QStringLiteral("Old"));
        QVERIFY(events.lines.isEmpty());
    }

    void answersThatEndTheWaitOrChangeNothing_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<bool>("waitEnds");
        QTest::newRow("not available to the user") << Result::UserNotExist << true;
        QTest::newRow("database error") << Result::DbError << false;
        QTest::newRow("other error") << Result::UnknownError << false;
    }

    void answersThatEndTheWaitOrChangeNothing()
    {
        QFETCH(Result, result);
        QFETCH(bool, waitEnds);
        ChatsModelFixture f;
        QVERIFY(f.start());
        int added = 0;
        emit f.serviceMessages->callbackUserAdded(
            kGroup, kAliceHash, kBobHash, QString(), QDateTime(), [&added] { ++added; }, false);

        f.answerGroupInfo(kGroup, groupInfo("Team", {serverMember(kMyHash)}), 31, result);

        QVERIFY(!f.chatOnServer(kGroup));
        QCOMPARE(cachedIdsRemoved(*f.groupChats), waitEnds ? QList<qint64> {31} : QList<qint64>());
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 waitEnds ? (QList<QVariantList> {{kGroup, false}}) : QList<QVariantList>());
        // The waiter ran and found no chat: the event and its service line are dropped.
        QCOMPARE(added, 0);
        // Asked for again by the next message only once nothing waits any more.
        f.groupChats->log.clear();
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(kGroup);
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestGetGroupChatInfoV4")), waitEnds ? 1 : 0);
    }

    void aHiddenChatIsBuiltWithoutMembersOrAnnouncement()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        ChatsModelEvents events(*f.model);

        f.answerGroupInfo(kGroup,
                          groupInfo("Hidden", {serverMember(kMyHash), serverMember(hashOf("carol"))}, kHiddenBit));

        QCOMPARE(f.contacts->pendingLoads(), 0);
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kGroup);
        QVERIFY(chat);
        QVERIFY(chat->hidden);
        QVERIFY(chat->members.isEmpty());
        QVERIFY(f.stored(chat->id).hidden);
        QVERIFY(f.stored(chat->id).members.isEmpty());
        QVERIFY(events.lines.isEmpty());
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{kGroup, true}}));
    }

    void theUsersInvitationIsAcceptedUnlessTheChatIsFreeToJoin_data()
    {
        QTest::addColumn<qint64>("properties");
        QTest::addColumn<QList<GroupChatMemberInfo>>("members");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("myRole"); // -1: not a member
        const GroupChatMemberInfo pendingMe = serverMember(kMyHash, Role::User, false);
        const GroupChatMemberInfo admin = serverMember(kAliceHash, Role::Admin, false);
        QTest::newRow("invited to a group")
            << qint64(0) << QList<GroupChatMemberInfo> {admin, pendingMe} << true << int(Role::User);
        QTest::newRow("invited to a group free to join")
            << kFreeToJoinBit << QList<GroupChatMemberInfo> {admin, pendingMe} << false << int(Role::User);
        QTest::newRow("already an admin")
            << qint64(0) << QList<GroupChatMemberInfo> {serverMember(kMyHash, Role::Admin)} << false
            << int(Role::Admin);
        QTest::newRow("a channel without the user")
            << kChannelBit << QList<GroupChatMemberInfo> {admin} << true << int(Role::User);
        QTest::newRow("a channel free to join without the user")
            << (kChannelBit | kFreeToJoinBit) << QList<GroupChatMemberInfo> {admin} << false << int(Role::User);
        QTest::newRow("a group without the user") << qint64(0) << QList<GroupChatMemberInfo> {admin} << false << -1;
    }

    void theUsersInvitationIsAcceptedUnlessTheChatIsFreeToJoin()
    {
        QFETCH(qint64, properties);
        QFETCH(QList<GroupChatMemberInfo>, members);
        QFETCH(bool, accepted);
        QFETCH(int, myRole);
        ChatsModelFixture f;
        QVERIFY(f.start());

        f.answerGroupInfo(kGroup, groupInfo("Team", members, properties));

        const std::shared_ptr<_Chat> chat = f.chatOnServer(kGroup);
        QVERIFY(chat);
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestAcceptGroupChatInvite")),
                 accepted ? (QList<QVariantList> {{kGroup, chat->id}}) : QList<QVariantList>());
        const _Chat stored = f.stored(chat->id);
        QCOMPARE(chat->members.contains(kMyId), myRole >= 0);
        QCOMPARE(stored.members.contains(kMyId), myRole >= 0);
        if (myRole >= 0) {
            QCOMPARE(int(chat->members.value(kMyId).role), myRole);
            QCOMPARE(int(stored.members.value(kMyId).role), myRole);
        }
        // Invited, not accepted: the other member stays invited.
        if (members.contains(serverMember(kAliceHash, Role::Admin, false)))
            QCOMPARE(chat->members.value(kAlice).role, Role::Admin);
    }

    void theUsersMuteFlagComesFromTheirMemberEntry()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        f.answerGroupInfo(kGroup,
                          groupInfo("Team",
                                    {serverMember(kMyHash, Role::User, true, QByteArray(), true),
                                     serverMember(kAliceHash, Role::User, false)}));
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kGroup);
        QVERIFY(chat->muted);
        QVERIFY(f.stored(chat->id).muted);
        QCOMPARE(chat->members.value(kAlice).role, Role::PendingUser);
    }

    void aBuiltChatIsDatedNowAndTakesTextUpToItsFirstZero()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        const QDateTime before = QDateTime::currentDateTime();
        f.answerGroupInfo(kGroup,
                          groupInfo(QByteArray("Team\0junk", 9),
                                    {serverMember(kMyHash, Role::Admin, true, QByteArray("boss\0junk", 9))}));
        const QDateTime after = QDateTime::currentDateTime();

        const std::shared_ptr<_Chat> chat = f.chatOnServer(kGroup);
        QVERIFY(chat);
        QVERIFY(chat->creationDate >= before && chat->creationDate <= after);
        QCOMPARE(chat->chatName, QStringLiteral("Team"));
        QCOMPARE(f.stored(chat->id).chatName, QStringLiteral("Team"));
        QCOMPARE(chat->members.value(kMyId).description, QStringLiteral("boss"));
        QCOMPARE(f.stored(chat->id).members.value(kMyId).description, QStringLiteral("boss"));
    }

    void aChatWithoutSmallAvatarAsksForItsBigOne()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        f.answerGroupInfo(kGroup, groupInfo("Team", {serverMember(kMyHash)}));
        f.answerGroupInfo(kOther, groupInfo("Pictured", {serverMember(kMyHash)}, 0, "small"));
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestGetGroupChatBigAvatarV2")),
                 (QList<QVariantList> {{kGroup, f.chatOnServer(kGroup)->id}}));
    }

    void serverIdZeroIsRefused()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        LogCapture log(QStringLiteral("c.chats.*=true"));
        f.answerGroupInfo(0, groupInfo("Zero", {serverMember(kMyHash)}));
        QVERIFY(!f.chatOnServer(0));
        QVERIFY(!log.lines.filter(QStringLiteral("createChatV5 idOnServer == 0")).isEmpty());
        QList<_Chat> rows;
        QVERIFY(f.chats().getChatsList(rows, false));
        QVERIFY(rows.isEmpty());
    }

    void aChatThatCannotBeStoredEndsTheWait()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        QVERIFY(f.failInsertsInto(QStringLiteral("Chats")));
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(kGroup);

        f.answerGroupInfo(kGroup, groupInfo("Team", {serverMember(kMyHash)}));

        QVERIFY(!f.chatOnServer(kGroup));
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{kGroup, false}}));
        // Nothing waits for it: the next message asks for it again.
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(kGroup);
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestGetGroupChatInfoV4")), 2);
    }

    void loadsAnsweredAtOnceRunFlatThroughAnyNumberOfMembers()
    {
        // Each failing load starts the next inside the contacts model's call: nested, 20000 of
        // them would overflow the stack.
        constexpr int kMembers = 20000;
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::FailAtOnce;
        f.contacts->addingFails = true;
        QVERIFY(f.start());
        f.dispatcher->setOnlineState(true);
        QList<GroupChatMemberInfo> members {serverMember(kMyHash)};
        for (int i = 0; i < kMembers; ++i)
            members.append(serverMember(QByteArray::number(i)));

        f.answerGroupInfo(kGroup, groupInfo("Crowd", members));

        QVERIFY(f.chatOnServer(kGroup));
        QCOMPARE(f.contacts->log.callCount(QStringLiteral("requestAddContactAndUpdate")), kMembers);
        // Members without a contact are contact 0, once.
        QCOMPARE(sortedKeys(f.chatOnServer(kGroup)->members), (QList<qint64> {0, kMyId}));
    }
};

ZORBEL_TEST(TstChatsModelGroupInfo)
#include "tst_chats_model_group_info.moc"
