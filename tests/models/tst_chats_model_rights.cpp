/*
 * Checks who may change rights in a group and what a rights message does to the model, the stored
 * members and the announced events. The sender rule is tried first as a plain function and then
 * through the model, which looks up the sender's role itself. The remaining tests seed a group,
 * start the model, attach an event recorder and emit callbackSetRights. Event lines are compared
 * in order, with %1 standing for the chat's local id, and roles are read from memory and storage
 * alike.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include "core/models/chats/chat_change_rights.h"

#include <QtTest>

using namespace chats_model_test;
using LoadMode = FakeContactIdHashConverter::LoadMode;
using Role = CoreApi::ChatMemberRole;
using Change = ServiceMessageChange;
using Pairs = QList<QPair<QByteArray, quint8>>;

Q_DECLARE_METATYPE(ServiceMessageChange)

namespace {

constexpr qint64 kRightsGroup = 4401;
// A contact the tests register themselves, because the converter must know his hash even where he
// is not in the group.
constexpr qint64 kRightsDave = 4;
const QByteArray kRightsDaveHash = QByteArrayLiteral("dave-hash");
constexpr qint64 kRightsCarol = 5;
// Lies outside the roles used here and is turned into an empty optional before the rule is asked.
constexpr int kNoMember = -1;
// ignoreMessage() compares the whole text, so the quotes that QDebug puts around a string are part
// of it.
const char kRightsAbortLine[] = "\"ChatsModel\" contact profile loading failed, aborting user adding!";

} // namespace

// Administrator rights given and taken by service messages, and the rule of which sender may
// make a change that needs a right.
class TstChatsModelRights : public QObject
{
    Q_OBJECT

    static qint64 seedGroup(ChatsModelFixture &f, const QList<MemberInfo> &members, bool adminsOnlyList)
    {
        // Sets flag2, under which a user without admin rights is shown the administrators but not
        // the plain members.
        ChatsLocalStorageInterface::ChatInfo info;
        info.properties.flag2 = adminsOnlyList;
        return f.addGroup(kRightsGroup, members, info);
    }

private slots:
    void theSenderMustHoldTheRight_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("senderIsUser");
        QTest::addColumn<int>("senderRole"); // kNoMember: not in the chat
        QTest::addColumn<bool>("allowed");
        const QList<QPair<const char *, Change>> needAdmin {{"remove a member", Change::RemoveMember},
                                                            {"set rights", Change::SetRights},
                                                            {"close the chat", Change::CloseChat},
                                                            {"delete the chat for all", Change::DeleteChatForAll}};
        // Six senders for each of the four changes give 24 rows. Of these, the user and an
        // administrator are allowed, and the four others are refused.
        for (const auto &change : needAdmin) {
            const QByteArray name(change.first);
            // The user is allowed even without a role, so the rule must look at senderIsUser
            // before it looks at the role.
            QTest::newRow((name + ", the user").constData()) << change.second << true << kNoMember << true;
            QTest::newRow((name + ", an admin").constData()) << change.second << false << int(Role::Admin) << true;
            QTest::newRow((name + ", a member").constData()) << change.second << false << int(Role::User) << false;
            QTest::newRow((name + ", invited").constData())
                << change.second << false << int(Role::PendingUser) << false;
            QTest::newRow((name + ", excluded").constData()) << change.second << false << int(Role::Excluded) << false;
            QTest::newRow((name + ", no member").constData()) << change.second << false << kNoMember << false;
        }
        // Leaving is the sender's own act: here an administrator's role does not help, since only
        // the user may report that he left.
        QTest::newRow("the user left, the user") << Change::UserLeft << true << int(Role::User) << true;
        QTest::newRow("the user left, an admin") << Change::UserLeft << false << int(Role::Admin) << false;
        QTest::newRow("the user left, no member") << Change::UserLeft << false << kNoMember << false;
    }

    void theSenderMustHoldTheRight()
    {
        QFETCH(Change, change);
        QFETCH(bool, senderIsUser);
        QFETCH(int, senderRole);
        QFETCH(bool, allowed);
        // Stays empty for a sender outside the chat, which is not the same as holding the lowest
        // role in it.
        utility::optional<Role> role;
        if (senderRole != kNoMember)
            role = Role(senderRole);
        QCOMPARE(senderMayChange(change, senderIsUser, role), allowed);
    }

    // The model finds the sender's role in the chat as stored, and makes no contact of a stranger.
    void theModelLooksTheSenderUpInTheChat_data()
    {
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the user") << kMyHash << true;
        QTest::newRow("an admin") << kAliceHash << true;
        QTest::newRow("a member") << kBobHash << false;
        // Dave is a known contact, so his hash resolves, but he has no entry in this group. The
        // stranger below fails one step earlier, at the hash.
        QTest::newRow("an admin of no chat here") << kRightsDaveHash << false;
        QTest::newRow("a stranger") << QByteArray("stranger-hash") << false;
        QTest::newRow("nobody") << QByteArray() << false;
    }

    void theModelLooksTheSenderUpInTheChat()
    {
        QFETCH(QByteArray, sender);
        QFETCH(bool, allowed);
        ChatsModelFixture f;
        f.contacts->addContact(kRightsDave, kRightsDaveHash);
        // The user is seeded as a plain member, so the row that allows him rests on who he is and
        // not on his role.
        const qint64 id = seedGroup(f, {member(kMyId, Role::User), member(kAlice, Role::Admin), member(kBob)}, false);
        QVERIFY(f.start());
        // Starting the model may use the converter too; clearing the log makes the count below
        // speak for the lookup alone.
        f.contacts->log.clear();
        QCOMPARE(f.model->senderMayChange(*f.model->getChatById(id), sender, Change::SetRights), allowed);
        // getId() adds a contact for a hash it does not know, so a message from a stranger would
        // leave one behind if the lookup used it.
        QCOMPARE(f.contacts->log.callCount(QStringLiteral("getId")), 0);
    }

    void rightsInAnOrdinaryChat_data()
    {
        QTest::addColumn<QByteArray>("initiator");
        QTest::addColumn<qint64>("memberId");
        QTest::addColumn<Role>("role");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<Role>("roleAfter");
        // In the event lines role=0 is Admin and role=1 is User; ids 1, 2 and 3 are the user,
        // Alice and Bob.
        QTest::newRow("granted") << kAliceHash << kBob << Role::Admin << false
                                 << QStringList {QStringLiteral("setAdmin %1 3 by 2 role=0"),
                                                 QStringLiteral("onSuccess")}
                                 << Role::Admin;
        // When the change hits the user, his own new role is announced before the change of
        // rights.
        QTest::newRow("taken from the user")
            << kAliceHash << kMyId << Role::User << false
            << QStringList {QStringLiteral("myRole %1 1"), QStringLiteral("setAdmin %1 1 by 2 role=1"),
                            QStringLiteral("onSuccess")}
            << Role::User;
        // Dave is no member, so nothing changes and he is not added, yet the message still counts
        // as handled. The last column is not read for this row.
        QTest::newRow("not listed") << kAliceHash << kRightsDave << Role::Admin << false
                                    << QStringList {QStringLiteral("onSuccess")} << Role::Admin;
        // A failed write keeps Bob a plain member in memory too and announces no change, but
        // onSuccess still runs.
        QTest::newRow("not written") << kAliceHash << kBob << Role::Admin << true
                                     << QStringList {QStringLiteral("onSuccess")} << Role::User;
        // A refused sender differs from a failed write: not even onSuccess is called.
        QTest::newRow("sent by a member without the right")
            << kBobHash << kBob << Role::Admin << false << QStringList() << Role::User;
    }

    void rightsInAnOrdinaryChat()
    {
        QFETCH(QByteArray, initiator);
        QFETCH(qint64, memberId);
        QFETCH(Role, role);
        QFETCH(bool, writeFails);
        QFETCH(QStringList, events);
        QFETCH(Role, roleAfter);
        ChatsModelFixture f;
        f.contacts->addContact(kRightsDave, kRightsDaveHash);
        const qint64 id = seedGroup(f, {member(kMyId, Role::Admin), member(kAlice, Role::Admin), member(kBob)}, false);
        QVERIFY(f.start());
        // Set up after seeding and starting, so that the failure hits the write made for the event
        // and not the preparation.
        if (writeFails)
            QVERIFY(f.failEvery(QStringLiteral("UPDATE"), QStringLiteral("ChatUsers")));
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackSetRights(kRightsGroup, initiator, f.contacts->getHash(memberId), role,
                                                  QDateTime(), seen.noting(), {});

        QCOMPARE(seen.lines, forChat(events, id));
        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        QCOMPARE(chat->members.contains(memberId), memberId != kRightsDave);
        if (memberId != kRightsDave) {
            QCOMPARE(chat->members.value(memberId).role, roleAfter);
            QCOMPARE(f.stored(id).members.value(memberId).role, roleAfter);
        }
    }

    // Who holds no rights there sees only the administrators: the local list follows.
    void rightsTakenInAnAdminsOnlyListChat_data()
    {
        QTest::addColumn<Role>("myRole");
        QTest::addColumn<qint64>("memberId");
        QTest::addColumn<QStringList>("removedFirst"); // in any order
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<qint64>>("members");
        // Losing his rights, the user no longer sees Bob (3) or Carol (5), who go first. A
        // memberRemoved line follows for the user himself, though he stays in the list beside the
        // administrators Alice and Dave.
        QTest::newRow("from the user") << Role::Admin << kMyId
                                       << QStringList {QStringLiteral("memberRemoved %1 3 by 2 fake=0"),
                                                       QStringLiteral("memberRemoved %1 5 by 2 fake=0")}
                                       << QStringList {QStringLiteral("setAdmin %1 1 by 2 role=1"),
                                                       QStringLiteral("memberRemoved %1 1 by 2 fake=0"),
                                                       QStringLiteral("myRole %1 1"), QStringLiteral("onSuccess")}
                                       << QList<qint64> {kMyId, kAlice, kRightsDave};
        QTest::newRow("from an admin the user still sees")
            << Role::Admin << kRightsDave << QStringList()
            << QStringList {QStringLiteral("setAdmin %1 4 by 2 role=1"), QStringLiteral("onSuccess")}
            << QList<qint64> {kMyId, kAlice, kBob, kRightsDave, kRightsCarol};
        // For a plain member, Dave is visible only as an administrator, so he leaves the list
        // together with his rights. Bob and Carol stay, as the change is about Dave alone.
        QTest::newRow("from an admin, seen by a member")
            << Role::User << kRightsDave << QStringList()
            << QStringList {QStringLiteral("setAdmin %1 4 by 2 role=1"),
                            QStringLiteral("memberRemoved %1 4 by 2 fake=0"), QStringLiteral("onSuccess")}
            << QList<qint64> {kMyId, kAlice, kBob, kRightsCarol};
    }

    void rightsTakenInAnAdminsOnlyListChat()
    {
        QFETCH(Role, myRole);
        QFETCH(qint64, memberId);
        QFETCH(QStringList, removedFirst);
        QFETCH(QStringList, events);
        QFETCH(QList<qint64>, members);
        ChatsModelFixture f;
        f.contacts->addContact(kRightsDave, kRightsDaveHash);
        f.contacts->addContact(kRightsCarol, hashOf("carol"));
        const qint64 id = seedGroup(f,
                                    {member(kMyId, myRole), member(kAlice, Role::Admin), member(kBob),
                                     member(kRightsDave, Role::Admin), member(kRightsCarol, Role::PendingUser)},
                                    true);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackSetRights(kRightsGroup, kAliceHash, f.contacts->getHash(memberId), Role::User,
                                                  QDateTime(), seen.noting(), {});

        // Members are kept in a QHash, whose order is not fixed, so the leading removals are
        // sorted before comparing. The row must therefore list them in ascending order. If fewer
        // lines were seen, mid() returns a shorter list and the comparison fails.
        QStringList removed = seen.lines.mid(0, removedFirst.size());
        removed.sort();
        QCOMPARE(removed, forChat(removedFirst, id));
        QCOMPARE(seen.lines.mid(removedFirst.size()), forChat(events, id));
        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        QCOMPARE(sortedKeys(chat->members), members);
        QCOMPARE(sortedKeys(f.stored(id).members), members);
        // In the last row Dave is gone from the chat, so he has no role left to compare.
        if (members.contains(memberId))
            QCOMPARE(f.stored(id).members.value(memberId).role, Role::User);
    }

    // A user given rights sees every member: those listed with the event come in with the role
    // their flags give, each contact loaded first.
    void rightsGrantedInAnAdminsOnlyListChatListTheMembers()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        f.contacts->addContact(kRightsDave, kRightsDaveHash);
        const qint64 id = seedGroup(f, {member(kMyId), member(kAlice, Role::Admin)}, true);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        // The flags become roles as follows: 0x2 is User, 0x0 PendingUser and 0x1 Admin. Bob is
        // listed twice to show that a repeated entry does no harm.
        const Pairs listed {{kBobHash, 0x2}, {hashOf("carol"), 0x0}, {kRightsDaveHash, 0x1}, {kBobHash, 0x2}};
        emit f.serviceMessages->callbackSetRights(kRightsGroup, kAliceHash, kMyHash, Role::Admin, QDateTime(),
                                                  seen.noting(), listed);
        // Carol is the one hash without a contact, and until hers is loaded no part of the change
        // may be announced, not even the user's new role.
        QCOMPARE(seen.lines, QStringList());
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {hashOf("carol")});
        QVERIFY(f.contacts->answerNextLoad());

        // The user is announced as added by Alice, but the listed members get no line of their
        // own.
        QCOMPARE(seen.lines,
                 forChat({QStringLiteral("myRole %1 0"), QStringLiteral("memberAdded %1 1 by 2 fake=0"),
                          QStringLiteral("setAdmin %1 1 by 2 role=0"), QStringLiteral("onSuccess")},
                         id));
        const qint64 carol = FakeContactIdHashConverter::kFirstAddedId;
        const QHash<qint64, CoreApi::ChatMemberInfo> members = f.stored(id).members;
        QCOMPARE(members, f.model->getChatById(id)->members);
        QCOMPARE(sortedKeys(members), (QList<qint64> {kMyId, kAlice, kBob, kRightsDave, carol}));
        QCOMPARE(members.value(kMyId).role, Role::Admin);
        QCOMPARE(members.value(kBob).role, Role::User);
        QCOMPARE(members.value(carol).role, Role::PendingUser);
        QCOMPARE(members.value(kRightsDave).role, Role::Admin);
        // Dave, Bob and Bob's second entry were known already, so Carol's load must have been the
        // only one.
        QCOMPARE(f.contacts->pendingLoads(), 0);
    }

    // The contacts model may answer a load at once, failed: the event runs again once at most.
    void aRightsChangeLoadsItsContactsOnlyOnce_data()
    {
        QTest::addColumn<LoadMode>("mode");
        QTest::addColumn<bool>("logged");
        QTest::newRow("failed at once") << LoadMode::FailAtOnce << true;
        QTest::newRow("failed at once, not logged in") << LoadMode::FailAtOnce << false;
    }

    void aRightsChangeLoadsItsContactsOnlyOnce()
    {
        QFETCH(LoadMode, mode);
        QFETCH(bool, logged);
        ChatsModelFixture f;
        f.contacts->loadMode = mode;
        f.groupChats->logged = logged;
        const qint64 id = seedGroup(f, {member(kMyId), member(kAlice, Role::Admin)}, true);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        // Has to be registered before the signal is emitted; the test also fails if the line never
        // comes.
        QTest::ignoreMessage(QtDebugMsg, kRightsAbortLine);

        emit f.serviceMessages->callbackSetRights(kRightsGroup, kAliceHash, kMyHash, Role::Admin, QDateTime(),
                                                  seen.noting(), {{hashOf("carol"), 0x2}});

        // The load fails inside the request itself, so the event may be handled again at once. One
        // request shows that the second pass gave up instead of asking for Carol again.
        QCOMPARE(f.contacts->log.callCount(QStringLiteral("requestAddContactAndUpdate")), 1);
        QCOMPARE(seen.lines, QStringList());
        // After the abort Carol must not be written as a member, even though the message listed
        // her.
        QVERIFY(!f.stored(id).members.contains(FakeContactIdHashConverter::kFirstAddedId));
    }
};

ZORBEL_TEST(TstChatsModelRights)
#include "tst_chats_model_rights.moc"
