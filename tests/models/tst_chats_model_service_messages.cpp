/*
 * Drives a chats model with service messages about a whole chat and checks what ends up in memory,
 * in the storage and in the announced events. Most tests seed a group, start the model, attach an
 * event recorder and then emit a signal of the fake service messages, so lines caused by the
 * preparation are not recorded. With contacts set to load later, the test answers each load by
 * hand and can look at the state in between. Chats still being built hold the callbacks waiting
 * for them, and much here is about when those run, in what order, or not at all.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QSqlQuery>
#include <QtTest>

using namespace chats_model_test;
using LoadMode = FakeContactIdHashConverter::LoadMode;
using Role = CoreApi::ChatMemberRole;

namespace {

constexpr qint64 kServiceMessagesGroup = 4201;
// Stands for a second chat, or for one the model does not know, depending on the test.
constexpr qint64 kServiceMessagesOther = 4202;

// The real chats storage, noting the writes that replace a chat's members and the transaction
// around them.
class RecordingChatsStorage : public ChatsLocalStorage
{
public:
    using ChatsLocalStorage::ChatsLocalStorage;

    // Names of the calls in the order they finished. A test compares the whole list, so an extra,
    // missing or reordered write shows.
    QStringList writes;

    // The argument is evaluated first, so the real write has run by the time it is noted.
    bool beginTransaction() override { return note("begin", ChatsLocalStorage::beginTransaction()); }
    bool commitTransaction() override { return note("commit", ChatsLocalStorage::commitTransaction()); }
    bool removeAllMembersFromChat(qint64 chatId) override
    {
        return note("removeAllMembers", ChatsLocalStorage::removeAllMembersFromChat(chatId));
    }
    bool addMembersToChat(qint64 chatId, const QList<MemberInfo> &members) override
    {
        return note("addMembers", ChatsLocalStorage::addMembersToChat(chatId, members));
    }
    bool updateChatName(qint64 chatId, const QString &name) override
    {
        return note("name", ChatsLocalStorage::updateChatName(chatId, name));
    }
    bool updateChatSmallAvatar(qint64 chatId, const QByteArray &avatar) override
    {
        return note("smallAvatar", ChatsLocalStorage::updateChatSmallAvatar(chatId, avatar));
    }
    bool updateChatBigAvatar(qint64 chatId, const QByteArray &avatar) override
    {
        return note("bigAvatar", ChatsLocalStorage::updateChatBigAvatar(chatId, avatar));
    }

private:
    // Notes the call whether it succeeded or not and passes the result on unchanged, so the model
    // acts as it would with the plain storage.
    bool note(const char *write, bool result)
    {
        writes.append(QLatin1String(write));
        return result;
    }
};

} // namespace

// Service messages about a chat as a whole: created, the user added, a message from a chat not
// known yet, name, avatar, mute, deletions and horizons after an import.
class TstChatsModelServiceMessages : public QObject
{
    Q_OBJECT

    // A group of the user, Alice as its admin, and Bob; named "Old" with both avatars.
    // The group with alice, bob and the user in that role; without the user when he is no member.
    static qint64 seedGroup(ChatsModelFixture &f, Role myRole = Role::User, bool withUser = true)
    {
        // Name and avatars start with "old" values, so a test can tell a value that was kept from
        // one that was replaced.
        ChatsLocalStorageInterface::ChatInfo info;
        info.chatName = QStringLiteral("Old");
        info.chatAvatar = "old-small";
        QList<MemberInfo> members {member(kAlice, Role::Admin), member(kBob)};
        if (withUser)
            members.prepend(member(kMyId, myRole));
        const qint64 id = f.addGroup(kServiceMessagesGroup, members, info);
        // QVERIFY leaves a function with a plain return and cannot be used here, so a failure of
        // either write is reported as id 0.
        return id != 0 && f.chats().updateChatBigAvatar(id, "old-big") ? id : 0;
    }

    // Reads the first column of the first row. A statement that fails gives -1, which no expected
    // count equals, so an error cannot pass for "no rows".
    static int count(ChatsModelFixture &f, const QString &statement)
    {
        QSqlQuery query(f.storages.database());
        if (!query.exec(statement) || !query.next())
            return -1;
        return query.value(0).toInt();
    }

private slots:
    void aCreatedEventForAKnownChatOnlyAddsItsMessage_data()
    {
        QTest::addColumn<bool>("v2");
        QTest::addColumn<bool>("storedTemporary");
        QTest::addColumn<bool>("eventTemporary");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("temporaryAfter");
        const QStringList onlySuccess {QStringLiteral("onSuccess")};
        const QStringList added {QStringLiteral("added %1"), QStringLiteral("onSuccess")};
        // The first kind of message never touches the temporary flag: the chat stays temporary and
        // nothing but onSuccess is seen.
        QTest::newRow("first kind") << false << true << false << false << onlySuccess << true;
        QTest::newRow("second kind") << true << false << false << false << onlySuccess << false;
        // The second kind announces a temporary chat as added and clears the flag, because the
        // event itself says it is not temporary.
        QTest::newRow("second kind, temporary chat") << true << true << false << false << added << false;
        // The flag follows the event, so the chat remains temporary, but it is announced as added
        // all the same.
        QTest::newRow("second kind, still temporary") << true << true << true << false << added << true;
        // When the flag cannot be written, memory must keep the old one too, so both copies still
        // agree. The announcement is made regardless.
        QTest::newRow("second kind, the flag not written") << true << true << false << true << added << true;
    }

    void aCreatedEventForAKnownChatOnlyAddsItsMessage()
    {
        QFETCH(bool, v2);
        QFETCH(bool, storedTemporary);
        QFETCH(bool, eventTemporary);
        QFETCH(bool, writeFails);
        QFETCH(QStringList, events);
        QFETCH(bool, temporaryAfter);
        ChatsModelFixture f;
        qint64 id = seedGroup(f);
        QVERIFY(id != 0);
        QVERIFY(f.start());
        if (storedTemporary) {
            // A temporary chat lives for one run only: this one is built as the user looks into it.
            ChatInfoParams look = chatInfo(QStringLiteral("Old"), {serverMember(kAliceHash, Role::Admin)});
            look.temporary = true;
            // Passes an empty callback and comes before the recorder is attached, so building the
            // chat leaves no lines in the comparison.
            emit f.serviceMessages->callbackCreatedV2(kServiceMessagesOther, kAliceHash, look, {});
            QVERIFY(f.chatOnServer(kServiceMessagesOther));
            id = f.chatOnServer(kServiceMessagesOther)->id;
            // Cleared so that the check for an empty log at the end covers the event under test
            // alone.
            f.groupChats->log.clear();
        }
        const qint64 idOnServer = storedTemporary ? kServiceMessagesOther : kServiceMessagesGroup;
        // Must follow the building of the temporary chat, whose own writes have to succeed.
        if (writeFails)
            QVERIFY(f.failEvery(QStringLiteral("UPDATE"), QStringLiteral("Chats")));
        ChatsModelEvents seen(*f.model);

        if (v2) {
            ChatInfoParams params = chatInfo(QStringLiteral("Other"), {serverMember(kAliceHash, Role::Admin)});
            params.temporary = eventTemporary;
            emit f.serviceMessages->callbackCreatedV2(idOnServer, kAliceHash, params, seen.noting());
        } else {
            emit f.serviceMessages->callbackCreated(idOnServer, kAliceHash, {{kAliceHash, QByteArray()}},
                                                    QStringLiteral("Other"), QByteArray(), QDateTime(), 0, QByteArray(),
                                                    QByteArray(), seen.noting());
        }

        QCOMPARE(seen.lines, forChat(events, id));
        QCOMPARE(f.model->getChatById(id)->temporary, temporaryAfter);
        QCOMPARE(f.stored(id).temporary, temporaryAfter);
        // Both kinds of message carry the name "Other"; a chat already known keeps its own.
        QCOMPARE(f.model->getChatById(id)->chatName, QStringLiteral("Old"));
        QVERIFY(f.groupChats->log.calls().isEmpty());
    }

    void aCreatedEventForAnUnknownChatBuildsItThenAnnounces_data()
    {
        QTest::addColumn<bool>("v2");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withMembers");
        QTest::addColumn<bool>("asksTheServer");
        QTest::newRow("first kind") << false << QStringLiteral("Team") << true << false;
        // A message of the first kind lacking a name or members is not enough to build a chat
        // from, so the model asks the server. A missing name has the same effect for the second
        // kind.
        QTest::newRow("first kind without a name") << false << QString() << true << true;
        QTest::newRow("first kind without members") << false << QStringLiteral("Team") << false << true;
        QTest::newRow("second kind") << true << QStringLiteral("Team") << true << false;
        QTest::newRow("second kind without a name") << true << QString() << true << true;
    }

    void aCreatedEventForAnUnknownChatBuildsItThenAnnounces()
    {
        QFETCH(bool, v2);
        QFETCH(QString, name);
        QFETCH(bool, withMembers);
        QFETCH(bool, asksTheServer);
        ChatsModelFixture f;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        if (v2) {
            // The user is listed with false as the last argument, yet must end up as a plain
            // member below.
            const ChatInfoParams params
                = chatInfo(name, {serverMember(kAliceHash, Role::Admin), serverMember(kMyHash, Role::User, false)});
            emit f.serviceMessages->callbackCreatedV2(kServiceMessagesGroup, kAliceHash, params, seen.noting());
        } else {
            QList<QPair<QByteArray, QByteArray>> members;
            // The second half of each pair is the member's description, which is checked for Alice
            // at the end.
            if (withMembers)
                members = {{kMyHash, QByteArray("me")}, {kAliceHash, QByteArray("founder")}};
            emit f.serviceMessages->callbackCreated(kServiceMessagesGroup, kAliceHash, members, name,
                                                    QByteArray("avatar"), QDateTime(), 0, QByteArray(), QByteArray(),
                                                    seen.noting());
        }

        // The request names the group's server id in both places, there being no local id yet.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestGetGroupChatInfoV4")),
                 (asksTheServer ? QList<QVariantList> {{kServiceMessagesGroup, kServiceMessagesGroup}}
                                : QList<QVariantList>()));
        // Until the server answers there is neither a chat nor an event, and the message's
        // callback waits. The answer then leads to the same lines as a chat built from the message
        // itself.
        if (asksTheServer) {
            QVERIFY(!f.chatOnServer(kServiceMessagesGroup));
            QCOMPARE(seen.lines, QStringList());
            f.answerGroupInfo(kServiceMessagesGroup,
                              groupInfo("Team", {serverMember(kAliceHash, Role::Admin), serverMember(kMyHash)}));
        }
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServiceMessagesGroup);
        QVERIFY(chat);
        // The order matters to listeners: the chat exists and is listed before its creation is
        // reported, and the sender's callback comes last.
        QCOMPARE(seen.lines,
                 forChat({QStringLiteral("created %1"), QStringLiteral("added %1"),
                          QStringLiteral("groupCreated %1 by 2"), QStringLiteral("onSuccess")},
                         chat->id));
        QCOMPARE(chat->chatName, QStringLiteral("Team"));
        // The creator is the admin; the user's invitation was accepted.
        QCOMPARE(chat->members.value(kAlice).role, Role::Admin);
        QCOMPARE(chat->members.value(kMyId).role, Role::User);
        QCOMPARE(f.stored(chat->id).members, chat->members);
        // Checked only where the chat was built from the pairs of the first kind of message; the
        // other ways do not carry the text "founder".
        if (!v2 && !asksTheServer)
            QCOMPARE(chat->members.value(kAlice).description, QStringLiteral("founder"));
    }

    // The build was started by the server's answer, so the message finds a chat under way. It
    // neither waits for it nor asks for it again, and no groupCreated line follows when the build
    // ends.
    void aCreatedEventWhileItsMembersLoadAddsOnlyItsMessage()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        // Dave loads first; Carol still waits for hers.
        f.answerGroupInfo(
            kServiceMessagesGroup,
            groupInfo("Team", {serverMember(kMyHash), serverMember(hashOf("carol")), serverMember(hashOf("dave"))}));

        emit f.serviceMessages->callbackCreatedV2(kServiceMessagesGroup, kAliceHash,
                                                  chatInfo(QStringLiteral("Team"), {serverMember(kAliceHash)}),
                                                  seen.noting());
        // The callback has run while both contacts are still missing.
        QCOMPARE(seen.lines, QStringList {QStringLiteral("onSuccess")});
        QVERIFY(f.groupChats->log.callsNamed(QStringLiteral("requestGetGroupChatInfoV4")).isEmpty());

        // Carol and Dave each need an answer; the chat appears after the second one, and the early
        // onSuccess stays in front of its lines.
        QVERIFY(f.contacts->answerNextLoad());
        QVERIFY(f.contacts->answerNextLoad());
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServiceMessagesGroup);
        QVERIFY(chat);
        QCOMPARE(
            seen.lines,
            forChat({QStringLiteral("onSuccess"), QStringLiteral("created %1"), QStringLiteral("added %1")}, chat->id));
    }

    // Loads run one at a time across all chats being built: the second chat's contact is asked for
    // only after the first chat is complete.
    void twoChatsLoadTheirMembersInQueueOrder()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        emit f.serviceMessages->callbackCreatedV2(
            kServiceMessagesGroup, kAliceHash,
            chatInfo(QStringLiteral("A"),
                     {serverMember(kMyHash), serverMember(hashOf("carol")), serverMember(hashOf("dave"))}),
            seen.noting(QStringLiteral("onSuccess A")));
        emit f.serviceMessages->callbackCreatedV2(
            kServiceMessagesOther, kAliceHash,
            chatInfo(QStringLiteral("B"), {serverMember(kMyHash), serverMember(hashOf("erin"))}),
            seen.noting(QStringLiteral("onSuccess B")));

        // Carol is listed before Dave, yet Dave is asked for first, and Erin of the second chat is
        // not pending at all.
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("dave")});
        QVERIFY(f.contacts->answerNextLoad());
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("carol")});
        QVERIFY(f.contacts->answerNextLoad());
        // Carol's answer completes the first chat, runs its callback and moves the queue on to
        // Erin, while the second chat must still be absent.
        QVERIFY(f.chatOnServer(kServiceMessagesGroup));
        QVERIFY(!f.chatOnServer(kServiceMessagesOther));
        QCOMPARE(seen.named(QStringLiteral("onSuccess")), QStringList {QStringLiteral("onSuccess A")});
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("erin")});
        QVERIFY(f.contacts->answerNextLoad());
        QVERIFY(f.chatOnServer(kServiceMessagesOther));
        QCOMPARE(seen.named(QStringLiteral("onSuccess")),
                 (QStringList {QStringLiteral("onSuccess A"), QStringLiteral("onSuccess B")}));
        QCOMPARE(f.contacts->pendingLoads(), 0);
    }

    // The build under way keeps its own members; the second event's waiters still run with it.
    void aSecondBuildOfALoadingChatIsDropped()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        emit f.serviceMessages->callbackCreatedV2(
            kServiceMessagesGroup, kAliceHash,
            chatInfo(QStringLiteral("Team"),
                     {serverMember(kMyHash), serverMember(hashOf("carol")), serverMember(hashOf("dave"))}),
            seen.noting(QStringLiteral("onSuccess created")));
        // Names the same group with one member more, Erin. Since a build of that group is running,
        // this list is not used, but its callback is kept.
        emit f.serviceMessages->callbackYouAdded(kServiceMessagesGroup, kAliceHash,
                                                 chatInfo(QStringLiteral("Team"),
                                                          {serverMember(kMyHash), serverMember(hashOf("carol")),
                                                           serverMember(hashOf("dave")), serverMember(hashOf("erin"))}),
                                                 seen.noting(QStringLiteral("onSuccess you added")));

        // Dave is still the one load pending: the second message has neither restarted the build
        // nor added a load.
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("dave")});
        QVERIFY(f.contacts->answerNextLoad());
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("carol")});
        QVERIFY(f.contacts->answerNextLoad());
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServiceMessagesGroup);
        QVERIFY(chat);
        // Dave is answered first and gets the first new id, so Carol has the one after it.
        const qint64 dave = FakeContactIdHashConverter::kFirstAddedId;
        // The user, Dave and Carol are the members of the first message; Erin is not among them.
        QCOMPARE(sortedKeys(chat->members), (QList<qint64> {kMyId, dave, dave + 1}));
        // Both waiters run once the chat is announced, the later message's before the earlier
        // one's: the user's admission comes ahead of the group's creation.
        QCOMPARE(seen.lines,
                 forChat({QStringLiteral("created %1"), QStringLiteral("added %1"),
                          QStringLiteral("memberAdded %1 1 by 2 fake=1"), QStringLiteral("onSuccess you added"),
                          QStringLiteral("groupCreated %1 by 2"), QStringLiteral("onSuccess created")},
                         chat->id));
        QCOMPARE(f.contacts->pendingLoads(), 0);
    }

    void aFailedLoadAbandonsEveryWaiterOfflineAndSkipsTheMemberOnline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }

    void aFailedLoadAbandonsEveryWaiterOfflineAndSkipsTheMemberOnline()
    {
        QFETCH(bool, online);
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        QVERIFY(f.start());
        // Decides what a failed load means: offline the builds are given up, online the build goes
        // on without that contact's data.
        f.dispatcher->setOnlineState(online);
        ChatsModelEvents seen(*f.model);
        emit f.serviceMessages->callbackCreatedV2(
            kServiceMessagesGroup, kAliceHash,
            chatInfo(QStringLiteral("A"), {serverMember(kMyHash), serverMember(hashOf("carol"))}),
            seen.noting(QStringLiteral("onSuccess A")));
        emit f.serviceMessages->callbackCreatedV2(
            kServiceMessagesOther, kAliceHash,
            chatInfo(QStringLiteral("B"), {serverMember(kMyHash), serverMember(hashOf("erin"))}),
            seen.noting(QStringLiteral("onSuccess B")));

        // The failed load is Carol's. Erin's has not been asked for yet, as the second chat waits
        // behind the first.
        QVERIFY(f.contacts->failNextLoad());

        if (online) {
            const std::shared_ptr<_Chat> chat = f.chatOnServer(kServiceMessagesGroup);
            QVERIFY(chat);
            // She is still a member under the id given to her hash; what is skipped is waiting for
            // her contact, not her place in the chat.
            QVERIFY(chat->members.contains(FakeContactIdHashConverter::kFirstAddedId));
            QCOMPARE(seen.named(QStringLiteral("onSuccess")), QStringList {QStringLiteral("onSuccess A")});
            // The failure of one chat's contact does not stop the next chat: the queue goes on
            // with Erin.
            QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("erin")});
            return;
        }
        // Offline, both chats are dropped and not only the one whose load failed, so nothing is
        // pending and no callback has run.
        QVERIFY(!f.chatOnServer(kServiceMessagesGroup));
        QCOMPARE(f.contacts->pendingLoads(), 0);
        QCOMPARE(seen.lines, QStringList());
        // Built later from the server's answer, the chat finds no waiter left.
        f.answerGroupInfo(kServiceMessagesOther, groupInfo("B", {serverMember(kMyHash)}));
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServiceMessagesOther);
        QVERIFY(chat);
        // Neither groupCreated nor "onSuccess B" may appear: the waiters were discarded with the
        // failed builds.
        QCOMPARE(seen.lines, forChat({QStringLiteral("created %1"), QStringLiteral("added %1")}, chat->id));
    }

    void theUserAddedToAnUnknownChatIsAnnouncedBeforeTheMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asksTheServer");
        // With a name the message is enough to build the chat; without one the server is asked,
        // and the test supplies its answer.
        QTest::newRow("built from the event") << QStringLiteral("Team") << false;
        QTest::newRow("built from the server's answer") << QString() << true;
    }

    void theUserAddedToAnUnknownChatIsAnnouncedBeforeTheMessage()
    {
        QFETCH(QString, name);
        QFETCH(bool, asksTheServer);
        ChatsModelFixture f;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        emit f.serviceMessages->callbackYouAdded(
            kServiceMessagesGroup, kAliceHash,
            chatInfo(name, {serverMember(kAliceHash, Role::Admin), serverMember(kMyHash)}), seen.noting());
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestGetGroupChatInfoV4")), asksTheServer ? 1 : 0);
        if (asksTheServer)
            f.answerGroupInfo(kServiceMessagesGroup,
                              groupInfo("Team", {serverMember(kAliceHash, Role::Admin), serverMember(kMyHash)}));

        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServiceMessagesGroup);
        QVERIFY(chat);
        // The user's admission (member 1, added by 2) is reported once the chat exists and before
        // the callback, in both ways of building it.
        QCOMPARE(seen.lines,
                 forChat({QStringLiteral("created %1"), QStringLiteral("added %1"),
                          QStringLiteral("memberAdded %1 1 by 2 fake=1"), QStringLiteral("onSuccess")},
                         chat->id));
    }

    // Back after being excluded, or in a group the user only looked at by its link and has joined:
    // the notice's members replace the chat's, the user among them.
    void theReadmittedUserGetsTheMembersInOneTransaction_data()
    {
        QTest::addColumn<bool>("wasMember");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("avatar");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("events");
        const QString begin = QStringLiteral("begin");
        const QString removeAll = QStringLiteral("removeAllMembers");
        const QString add = QStringLiteral("addMembers");
        const QString commit = QStringLiteral("commit");
        // Common ending of all rows: the new member list as a whole, then the user's admission by
        // Alice.
        const QStringList last {QStringLiteral("membersUpdated %1"), QStringLiteral("memberAdded %1 1 by 2 fake=1")};
        // A changed small avatar makes the stored big one out of date, so both are written, the
        // big one after the small one and inside the same transaction.
        QTest::newRow("name and avatar changed")
            << true << QStringLiteral("New") << QByteArray("new-small") << QStringList {begin,
                                                                                        removeAll,
                                                                                        add,
                                                                                        QStringLiteral("name"),
                                                                                        QStringLiteral("smallAvatar"),
                                                                                        QStringLiteral("bigAvatar"),
                                                                                        commit}
            << QStringList {QStringLiteral("renamed %1 by 0"), QStringLiteral("avatar %1 by 0")} + last;
        // The name is written even when it is the same, but no renaming is announced, and neither
        // avatar is touched.
        QTest::newRow("name and avatar as they were")
            << true << QStringLiteral("Old") << QByteArray("old-small")
            << QStringList {begin, removeAll, add, QStringLiteral("name"), commit} << last;
        // The user has no entry in the chat beforehand, and the writes and events are the same as
        // for one who was excluded.
        QTest::newRow("joined a group only looked at")
            << false << QStringLiteral("Old") << QByteArray("old-small")
            << QStringList {begin, removeAll, add, QStringLiteral("name"), commit} << last;
    }

    void theReadmittedUserGetsTheMembersInOneTransaction()
    {
        QFETCH(bool, wasMember);
        QFETCH(QString, name);
        QFETCH(QByteArray, avatar);
        QFETCH(QStringList, writes);
        QFETCH(QStringList, events);
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        // The role matters only when wasMember is true; otherwise the user is left out of the
        // seeded members.
        const qint64 id = seedGroup(f, Role::Excluded, wasMember);
        QVERIFY(id != 0);
        // Works on the same database as the fixture's storage, so it sees the group seeded just
        // before.
        auto storage = std::make_shared<RecordingChatsStorage>(nullptr, f.storages.database());
        QVERIFY(storage->initialize());
        // Must be set before start(), so that the model is given the recording storage.
        f.modelChats = storage;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        // Bob is missing from this list although he is in the seeded group, and Carol is new and
        // has to be loaded first.
        ChatInfoParams params = chatInfo(
            name, {serverMember(kMyHash), serverMember(kAliceHash, Role::Admin), serverMember(hashOf("carol"))});
        params.avatar = avatar;
        emit f.serviceMessages->callbackYouAdded(kServiceMessagesGroup, kAliceHash, params, seen.noting());
        // The message is added at once; the members follow their contacts.
        QCOMPARE(seen.lines, QStringList {QStringLiteral("onSuccess")});
        // No transaction may be open while a contact loads: removing the old members early would
        // leave the chat without any if the load never ended.
        QVERIFY(storage->writes.isEmpty());

        QVERIFY(f.contacts->answerNextLoad());
        QCOMPARE(storage->writes, writes);
        // The callback's line stays first, because it ran before the members were exchanged.
        QCOMPARE(seen.lines, QStringList {QStringLiteral("onSuccess")} + forChat(events, id));
        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        const qint64 carol = FakeContactIdHashConverter::kFirstAddedId;
        // Bob is gone and Carol is in, which shows that the old list was replaced and not merged
        // with the new one.
        QCOMPARE(sortedKeys(chat->members), (QList<qint64> {kMyId, kAlice, carol}));
        QCOMPARE(chat->members.value(kMyId).role, Role::User);
        const _Chat stored = f.stored(id);
        QCOMPARE(stored.members, chat->members);
        QCOMPARE(stored.chatName, name);
        QCOMPARE(stored.chatAvatar, avatar);
        // The big avatar survives only together with the small one it belongs to: "old-small"
        // keeps "old-big", and "new-small" leaves it empty.
        QCOMPARE(stored.chatBigAvatar, QByteArray(avatar == "old-small" ? "old-big" : ""));
    }

    void aChatDeletedWhileTheReadmissionLoadsIsNotWrittenAgain()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        const qint64 id = seedGroup(f, Role::Excluded);
        QVERIFY(f.start());
        // Carol's unknown contact keeps the readmission waiting, which leaves room for the
        // deletion below.
        emit f.serviceMessages->callbackYouAdded(
            kServiceMessagesGroup, kAliceHash,
            chatInfo(QStringLiteral("New"), {serverMember(kMyHash), serverMember(hashOf("carol"))}), {});
        emit f.serviceMessages->callbackGroupChatDeletedByServiceMessage(kServiceMessagesGroup);
        // Attached after the deletion, whose own lines are not of interest; whatever is recorded
        // comes from the load's answer.
        ChatsModelEvents seen(*f.model);

        QVERIFY(f.contacts->answerNextLoad());
        QCOMPARE(seen.lines, QStringList());
        // The late answer must not add members for a chat that is gone, as they would stay behind
        // as rows without a chat.
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM ChatUsers WHERE chatId = %1").arg(id)), 0);
    }

    void messagesOfAnUnknownChatAskForItOnce()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        // The second message arrives while the first request is unanswered, and a single request
        // is expected for both.
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(kServiceMessagesGroup);
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(kServiceMessagesGroup);
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestGetGroupChatInfoV4")),
                 (QList<QVariantList> {{kServiceMessagesGroup, kServiceMessagesGroup}}));

        f.answerGroupInfo(kServiceMessagesGroup, groupInfo("Team", {serverMember(kMyHash)}));
        QVERIFY(f.chatOnServer(kServiceMessagesGroup));
        // Once the chat exists, the service messages are told so by its server id, a single time
        // for both messages.
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{kServiceMessagesGroup, true}}));
    }

    void theSystemChatIsHiddenUnderServerIdZeroOnly()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(0);

        // Here the chat is found by its server id 0, while getChatById() further down must not
        // return it under its local id.
        const std::shared_ptr<_Chat> chat = f.chatOnServer(0);
        QVERIFY(chat);
        QCOMPARE(chat->chatName, QStringLiteral("%system%"));
        QVERIFY(chat->hidden);
        QVERIFY(chat->properties.isLocal);
        QVERIFY(!f.model->getChatById(chat->id));
        QCOMPARE(seen.lines, QStringList());
        // Server id 0 is handled locally: the chat is made at once, without asking the server for
        // it.
        QVERIFY(f.groupChats->log.calls().isEmpty());
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{qint64(0), true}}));
        const _Chat stored = f.stored(chat->id);
        QVERIFY(stored.hidden);
        QCOMPARE(stored.chatName, QStringLiteral("%system%"));

        // Asked for again, in this run or the next, the one chat serves.
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(0);
        QVERIFY(f.restart());
        emit f.serviceMessages->callbackMessageFromUnknownGroupChat(0);
        // Three messages and a restart leave one row, so the model has to find the stored chat
        // again instead of making another.
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM Chats WHERE idOnServer = 0")), 1);
        // Each of the three messages is answered, including those that created nothing, and the
        // fake's log has outlived the restart.
        QCOMPARE(f.serviceMessages->log.callCount(QStringLiteral("groupChatCreated")), 3);
    }

    // A new name or avatar is taken from a member or the user; nothing of it from anyone else.
    void nameAndAvatarSenders_data()
    {
        QTest::addColumn<bool>("avatarEvent");
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<bool>("applied");
        // Five senders for each of the two kinds of event, ten rows in all.
        for (const bool avatar : {false, true}) {
            const QByteArray type = avatar ? "avatar, " : "name, ";
            QTest::newRow((type + "the user").constData()) << avatar << kMyHash << true;
            QTest::newRow((type + "an administrator").constData()) << avatar << kAliceHash << true;
            QTest::newRow((type + "a member").constData()) << avatar << kBobHash << true;
            // Dave has an entry in the chat, but a pending one, and that does not count as
            // membership here.
            QTest::newRow((type + "invited").constData()) << avatar << hashOf("dave") << false;
            QTest::newRow((type + "a stranger").constData()) << avatar << hashOf("mallory") << false;
        }
    }

    void nameAndAvatarSenders()
    {
        QFETCH(bool, avatarEvent);
        QFETCH(QByteArray, sender);
        QFETCH(bool, applied);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        f.contacts->addContact(4, hashOf("dave"));
        // Written to the storage before the start, so the model finds Dave among the members from
        // the beginning.
        QVERIFY(f.chats().addMembersToChat(id, {member(4, Role::PendingUser)}));
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        if (avatarEvent)
            emit f.serviceMessages->callbackAvatarChanged(kServiceMessagesGroup, sender, "new-small", QDateTime(),
                                                          sender);
        else
            emit f.serviceMessages->callbackNameChanged(kServiceMessagesGroup, sender, QStringLiteral("New"),
                                                        QDateTime(), sender);

        // Events and data must agree: a change that is applied is announced, and a refused one
        // leaves no line.
        QCOMPARE(seen.lines.isEmpty(), !applied);
        const _Chat stored = f.stored(id);
        // Checks both values in every row, so a name event that disturbed the avatar, or the other
        // way round, would fail as well.
        QCOMPARE(stored.chatName, applied && !avatarEvent ? QStringLiteral("New") : QStringLiteral("Old"));
        QCOMPARE(stored.chatAvatar, applied && avatarEvent ? QByteArray("new-small") : QByteArray("old-small"));
    }

    void nameAndAvatarEventsAlwaysAnnounce_data()
    {
        QTest::addColumn<bool>("avatarEvent");
        QTest::addColumn<qint64>("idOnServer");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("small");
        QTest::addColumn<QByteArray>("big");
        QTest::addColumn<QStringList>("events");
        const QStringList renamed {QStringLiteral("renamed %1 by 2")};
        const QStringList avatar {QStringLiteral("avatar %1 by 2")};
        QTest::newRow("a new name") << false << kServiceMessagesGroup << QByteArray("New") << QStringLiteral("New")
                                    << QByteArray("old-small") << QByteArray("old-big") << renamed;
        // Nothing differs, but the event is announced again, unlike the readmission of the user,
        // which announces only a name that changed.
        QTest::newRow("the same name") << false << kServiceMessagesGroup << QByteArray("Old") << QStringLiteral("Old")
                                       << QByteArray("old-small") << QByteArray("old-big") << renamed;
        // The length 8 covers "New", the zero and "junk" (3 + 1 + 4); without it the array would
        // end at the zero. The name that arrives is "New".
        QTest::newRow("a name with a zero")
            << false << kServiceMessagesGroup << QByteArray("New\0junk", 8) << QStringLiteral("New")
            << QByteArray("old-small") << QByteArray("old-big") << renamed;
        // The old big avatar no longer fits the new small one and is emptied.
        QTest::newRow("a new avatar") << true << kServiceMessagesGroup << QByteArray("new-small")
                                      << QStringLiteral("Old") << QByteArray("new-small") << QByteArray() << avatar;
        // The same picture sent again is announced but must not cost the chat its big avatar.
        QTest::newRow("the same avatar") << true << kServiceMessagesGroup << QByteArray("old-small")
                                         << QStringLiteral("Old") << QByteArray("old-small") << QByteArray("old-big")
                                         << avatar;
        // For an unknown chat the last columns describe the seeded group, which must remain as it
        // was.
        QTest::newRow("the name of an unknown chat")
            << false << kServiceMessagesOther << QByteArray("New") << QStringLiteral("Old") << QByteArray("old-small")
            << QByteArray("old-big") << QStringList();
        QTest::newRow("the avatar of an unknown chat")
            << true << kServiceMessagesOther << QByteArray("new") << QStringLiteral("Old") << QByteArray("old-small")
            << QByteArray("old-big") << QStringList();
    }

    void nameAndAvatarEventsAlwaysAnnounce()
    {
        QFETCH(bool, avatarEvent);
        QFETCH(qint64, idOnServer);
        QFETCH(QByteArray, value);
        QFETCH(QString, name);
        QFETCH(QByteArray, small);
        QFETCH(QByteArray, big);
        QFETCH(QStringList, events);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        if (avatarEvent)
            emit f.serviceMessages->callbackAvatarChanged(idOnServer, kAliceHash, value, QDateTime(), kAliceHash);
        else
            emit f.serviceMessages->callbackNameChanged(idOnServer, kAliceHash, QString::fromUtf8(value), QDateTime(),
                                                        kAliceHash);

        QCOMPARE(seen.lines, forChat(events, id));
        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        QCOMPARE(chat->chatName, name);
        QCOMPARE(chat->chatAvatar, small);
        QCOMPARE(chat->chatBigAvatar, big);
        const _Chat stored = f.stored(id);
        QCOMPARE(stored.chatName, name);
        QCOMPARE(stored.chatAvatar, small);
        QCOMPARE(stored.chatBigAvatar, big);
    }

    void muteFromAnotherDeviceIsStoredThenAnnounced_data()
    {
        QTest::addColumn<bool>("knownChat");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<bool>("muted");
        QTest::newRow("stored") << true << false << true;
        // The storage decides: if the write fails, memory stays unmuted and nothing is announced.
        QTest::newRow("not stored") << true << true << false;
        QTest::newRow("an unknown chat") << false << false << false;
    }

    void muteFromAnotherDeviceIsStoredThenAnnounced()
    {
        QFETCH(bool, knownChat);
        QFETCH(bool, writeFails);
        QFETCH(bool, muted);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        if (writeFails)
            QVERIFY(f.failEvery(QStringLiteral("UPDATE"), QStringLiteral("Chats")));
        ChatsModelEvents seen(*f.model);

        // This signal carries the local chat id, unlike most others here, which carry the
        // server's. Adding 100 gives an id that no chat has.
        emit f.serviceMessages->callbackGroupChatMuteChanged(knownChat ? id : id + 100, true);

        QCOMPARE(seen.lines, muted ? QStringList {QStringLiteral("muted %1").arg(id)} : QStringList());
        QCOMPARE(f.model->getChatById(id)->muted, muted);
        QCOMPARE(f.stored(id).muted, muted);
    }

    // The memory copy goes whatever the storage answers: the user deleted it elsewhere.
    void aChatDeletedOnAnotherDeviceLeaves_data()
    {
        QTest::addColumn<bool>("deleteFails");
        QTest::newRow("deleted") << false;
        QTest::newRow("not deleted from the storage") << true;
    }

    void aChatDeletedOnAnotherDeviceLeaves()
    {
        QFETCH(bool, deleteFails);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        if (deleteFails)
            QVERIFY(f.failEvery(QStringLiteral("DELETE"), QStringLiteral("Chats")));
        ChatsModelEvents seen(*f.model);

        // A deletion naming a chat the model does not know must pass without a line and without
        // touching the seeded one.
        emit f.serviceMessages->callbackGroupChatDeletedByServiceMessage(kServiceMessagesOther);
        QCOMPARE(seen.lines, QStringList());
        emit f.serviceMessages->callbackGroupChatDeletedByServiceMessage(kServiceMessagesGroup);

        QCOMPARE(seen.lines, forChat({QStringLiteral("removed %1"), QStringLiteral("deletedOnOtherDevice %1")}, id));
        QVERIFY(!f.chatOnServer(kServiceMessagesGroup));
        // An id of 0 means that no row was found. If the delete failed, the row is still stored
        // although the model has let go of the chat.
        QCOMPARE(f.stored(id).id, deleteFails ? id : qint64(0));
    }

    void aChatDeletedByItsAdminLeavesOnlyWhenStorageAndSenderAgree_data()
    {
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<bool>("deleteFails");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("by its admin") << kAliceHash << false << true;
        QTest::newRow("by the user") << kMyHash << false << true;
        // Bob belongs to the group but is not an administrator, so his message is ignored, just as
        // the stranger's is.
        QTest::newRow("by a member") << kBobHash << false << false;
        QTest::newRow("by a stranger") << QByteArray("stranger-hash") << false << false;
        // Here a failed delete keeps the chat in memory and stays silent, while a deletion from
        // the user's other device drops it from memory in any case.
        QTest::newRow("not deleted from the storage") << kAliceHash << true << false;
    }

    void aChatDeletedByItsAdminLeavesOnlyWhenStorageAndSenderAgree()
    {
        QFETCH(QByteArray, sender);
        QFETCH(bool, deleteFails);
        QFETCH(bool, deleted);
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        if (deleteFails)
            QVERIFY(f.failEvery(QStringLiteral("DELETE"), QStringLiteral("Chats")));
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackGroupChatDeletedByAdminServiceMessage(kServiceMessagesGroup, sender);

        QCOMPARE(seen.lines,
                 deleted ? forChat({QStringLiteral("removed %1"), QStringLiteral("closedAndDeleted %1")}, id)
                         : QStringList());
        // Memory and storage are compared with the same flag, so a chat removed from one but not
        // the other fails.
        QCOMPARE(!f.chatOnServer(kServiceMessagesGroup), deleted);
        QCOMPARE(f.stored(id).id, deleted ? qint64(0) : id);
    }

    void horizonsMovedByAnImportReachTheChat()
    {
        ChatsModelFixture f;
        const qint64 id = seedGroup(f);
        // Gives the chat a starting horizon of 900, so that 700 below is seen to replace an older
        // value. This call takes the local id.
        QVERIFY(f.chats().setChatFirstMessages(id, 900, QStringLiteral("s-900")));
        QVERIFY(f.start());

        // The storage names chats by their server id.
        QVERIFY(f.chats().updateChatsFirstMessages({{kServiceMessagesGroup, 700, QStringLiteral("s-700")},
                                                    {kServiceMessagesOther, 5, QStringLiteral("s-5")}}));

        const ChatFirstMessagesInfoInt horizon = f.model->getChatById(id)->firstMessages;
        // The horizon held by the model carries the local id, although the import named the chat
        // by its server id 4201.
        QCOMPARE(horizon.chatId, id);
        QCOMPARE(horizon.firstMessageId, qint64(700));
        QCOMPARE(horizon.firstServiceMessageId, QStringLiteral("s-700"));
    }
};

ZORBEL_TEST(TstChatsModelServiceMessages)
#include "tst_chats_model_service_messages.moc"
