/*
 * Checks what a chats model answers when asked about its chats: which ids it lists and in what
 * order, who is in a chat, what kind of chat it is, and which calls it passes on. Chats reach the
 * model in two ways: written through the fixture before start(), or built as a _Chat and handed to
 * appendChat() afterwards. Tests with several cases take their rows from the slot of the same name
 * ending in _data. Output arguments are often preset to a marker, so that a query that writes when
 * it should not, or fails to write, shows up.
 */
#include "chats_model_fixture.h"
#include "test_registry.h"

#include "core/storages/local_messages_storage.h"

#include <QtTest>

#include <algorithm>

using namespace chats_model_test;
using ChatInfo = ChatsLocalStorageInterface::ChatInfo;
using Role = CoreApi::ChatMemberRole;
using Ids = QList<qint64>;

namespace {

// A chat of the ordered list: its server id (0: none), whether it is local or hidden, and the time
// of its one message in seconds (0: no message).
struct ListedChat
{
    qint64 idOnServer = 0;
    bool local = false;
    bool hidden = false;
    int messageAt = 0;
};

// Sorts its own copy, so lists whose order a test leaves open can be compared while a duplicate id
// still counts.
Ids queriesSorted(Ids ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Opens chats in memory and records the contact each open was for.
class OpeningChatsModel : public ChatsModel
{
public:
    using ChatsModel::ChatsModel;

    // The same answer for every contact, so a test can tell an id that came from the override from
    // one found among the model's chats.
    static constexpr qint64 kOpenedChatId = 77;

    qint64 requestOpenSingleChat(qint64 contactId) override
    {
        opened.append(contactId);
        return kOpenedChatId;
    }

    Ids opened;
};

} // namespace

// Data columns travel through QVariant, so their types must be declared as metatypes, at global
// scope and before the test class uses them.
Q_DECLARE_METATYPE(ListedChat)
Q_DECLARE_METATYPE(ChatsModelResult)
Q_DECLARE_METATYPE(QList<ListedChat>)

class TstChatsModelQueries : public QObject
{
    Q_OBJECT

private slots:
    // Expected: indexes into the chats of the row.
    void orderedListPutsChatsWithMessagesFirst_data()
    {
        QTest::addColumn<QList<ListedChat>>("chats");
        QTest::addColumn<QList<int>>("expected");

        // Times 5, 3 and 2 give indexes 1, 3 and 0, then server chat 2 without a message. Index 6
        // has a message at 4 but is left out, being neither local nor known to the server. So are
        // local chat 4 without a message and the hidden chats 5 and 7.
        QTest::newRow("newest message first, then server chats without messages")
            << QList<ListedChat> {{10, false, false, 2}, {11, false, false, 5}, {12, false, false, 0},
                                  {0, true, false, 3},   {0, true, false, 0},   {13, false, true, 9},
                                  {0, false, false, 4},  {14, false, true, 0}}
            << QList<int> {1, 3, 0, 2};
        // Both chats have a message, so the hidden one at 9 comes before the one at 2, while the
        // hidden chat at 9 in the row above is left out.
        QTest::newRow("as many listed as held: the storage's list, hidden chat and all")
            << QList<ListedChat> {{10, false, false, 2}, {13, false, true, 9}} << QList<int> {1, 0};
    }

    void orderedListPutsChatsWithMessagesFirst()
    {
        QFETCH(QList<ListedChat>, chats);
        QFETCH(QList<int>, expected);

        ChatsModelFixture f;
        // Opened on the fixture's own database, so the messages added here lie beside the chats
        // the model works on.
        LocalMessagesStorage messages(nullptr, f.storages.database(), nullptr, nullptr);
        QVERIFY(messages.initialize());
        // Ids are given out while seeding, so rows name chats by position. The id is appended
        // before a chat without a message is skipped, which keeps positions and indexes aligned.
        Ids ids;
        for (const ListedChat &chat : chats) {
            ChatInfo info;
            info.properties.isLocal = chat.local;
            info.hidden = chat.hidden;
            const qint64 id = f.addGroup(chat.idOnServer, {member(kMyId)}, info);
            QVERIFY(id != 0);
            ids.append(id);
            if (chat.messageAt == 0)
                continue;
            LocalMessagesStorage::_MessageData message;
            message.chatId = id;
            // Whole seconds after one fixed moment: messageAt 5 becomes 1700000005000 ms, later
            // than 1700000002000 ms for messageAt 2.
            message.dateTime = QDateTime::fromMSecsSinceEpoch(1700000000000 + chat.messageAt * 1000, Qt::UTC);
            message.senderHash = kAliceHash;
            qint64 messageId = 0;
            QVERIFY(messages.addNewMessage(message, messageId, false));
        }
        QVERIFY(f.start());

        Ids wanted;
        for (const int index : expected)
            wanted.append(ids.at(index));
        Ids listed;
        f.model->getChatsListOrdered(listed);
        QCOMPARE(listed, wanted);
    }

    void chatsListLeavesOutHiddenAndTemporaryChats()
    {
        ChatsModelFixture f;
        ChatInfo hidden;
        hidden.hidden = true;
        const qint64 shown = f.addGroup(10, {member(kMyId)});
        const qint64 own = f.addSingle(kMyId);
        QVERIFY(f.addGroup(11, {member(kMyId)}, hidden) != 0);
        QVERIFY(f.start());
        // Put into the running model through appendChat(), since a chat seeded with addGroup()
        // would not carry the temporary flag set here.
        auto temporary = std::make_shared<_Chat>();
        temporary->id = 900;
        temporary->type = CoreApi::Group;
        temporary->temporary = true;
        f.model->appendChat(temporary);

        // The 5 stands for an id the caller already holds: getChatsList() must add to the list and
        // not clear it. The user's chat with himself is expected as well.
        Ids listed {5};
        f.model->getChatsList(listed);
        QCOMPARE(queriesSorted(listed), queriesSorted({5, shown, own}));
    }

    void singleChatMemberIsTheOtherOne_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<ChatsModelResult>("result");
        QTest::addColumn<qint64>("contactId");

        QTest::newRow("single") << 0 << ChatsModelResult::Ok << kAlice;
        QTest::newRow("private: the user") << 1 << ChatsModelResult::Ok << kMyId;
        QTest::newRow("flag 2 hides a plain member, not the other") << 2 << ChatsModelResult::Ok << kAlice;
        QTest::newRow("group") << 3 << ChatsModelResult::NoSingleChatMember << qint64(-1);
        QTest::newRow("single without members") << 4 << ChatsModelResult::NoSingleChatMember << qint64(-1);
        // A missing chat gives the same result as a chat without a partner here, whereas
        // getChatMembersList() answers ChatNotFound for one.
        QTest::newRow("unknown chat: 3, not 1") << 5 << ChatsModelResult::NoSingleChatMember << qint64(-1);
    }

    void singleChatMemberIsTheOtherOne()
    {
        QFETCH(int, kind);
        QFETCH(ChatsModelResult, result);
        QFETCH(qint64, contactId);

        ChatsModelFixture f;
        ChatInfo info;
        info.type = CoreApi::Single;
        // With this flag set, a user who is a plain member drops out of the members list. The
        // partner lookup must still find Alice in such a chat.
        info.properties.flag2 = true;
        const qint64 ids[]
            = {f.addSingle(kAlice), f.addSingle(kMyId), f.addGroup(0, {member(kMyId), member(kAlice)}, info),
               f.addGroup(12, {member(kMyId), member(kAlice)})};
        QVERIFY(f.start());
        auto empty = std::make_shared<_Chat>();
        empty->id = 900;
        f.model->appendChat(empty);
        // Kinds 0 to 3 index the seeded chats, kind 4 is the chat without members, and kind 5 asks
        // for 901, which was never appended.
        const qint64 chatId = kind < 4 ? ids[kind] : kind == 4 ? 900 : 901;

        // Rows that expect a failure also expect -1, so a failed lookup must leave the caller's
        // variable as it was.
        qint64 found = -1;
        QCOMPARE(f.model->getSingleChatMemberId(chatId, found), result);
        QCOMPARE(found, contactId);
    }

    void membersListHidesTheUserWhenFlagTwoAsksIt_data()
    {
        QTest::addColumn<bool>("flag2");
        QTest::addColumn<Role>("myRole");
        QTest::addColumn<Ids>("members");

        QTest::newRow("flag 2, the user no admin") << true << Role::User << Ids {kAlice};
        QTest::newRow("flag 2, the user admin") << true << Role::Admin << Ids {kMyId, kAlice};
        QTest::newRow("no flag 2") << false << Role::User << Ids {kMyId, kAlice};
    }

    void membersListHidesTheUserWhenFlagTwoAsksIt()
    {
        QFETCH(bool, flag2);
        QFETCH(Role, myRole);
        QFETCH(Ids, members);

        ChatsModelFixture f;
        ChatInfo info;
        info.properties.flag2 = flag2;
        const qint64 id = f.addGroup(12, {member(kMyId, myRole), member(kAlice)}, info);
        QVERIFY(f.start());

        Ids listed;
        QCOMPARE(f.model->getChatMembersList(id, listed), ChatsModelResult::Ok);
        // The answer is sorted but the row's list is not, so rows must give their members in
        // ascending order, the user before Alice.
        QCOMPARE(queriesSorted(listed), members);
        QCOMPARE(f.model->getChatMembersList(id + 1, listed), ChatsModelResult::ChatNotFound);
    }

    void memberRoleAndInfo()
    {
        ChatsModelFixture f;
        const qint64 id
            = f.addGroup(12, {member(kMyId, Role::Admin), {kAlice, Role::PendingUser, QStringLiteral("new")}});
        QVERIFY(f.start());

        CoreApi::ChatMemberInfo info;
        QCOMPARE(f.model->getChatMemberInfo(id, kAlice, info), ChatsModelResult::Ok);
        QCOMPARE(info, (CoreApi::ChatMemberInfo {Role::PendingUser, QStringLiteral("new")}));
        // Starts at a role nobody in this chat has, so Admin below can only come from the query.
        Role role = Role::Excluded;
        QCOMPARE(f.model->getChatMemberRoleInChat(id, kMyId, role), ChatsModelResult::Ok);
        QCOMPARE(role, Role::Admin);
        QCOMPARE(f.model->getChatMemberRoleInChat(id, kBob, role), ChatsModelResult::MemberNotFound);
        QCOMPARE(f.model->getChatMemberInfo(id + 1, kAlice, info), ChatsModelResult::ChatNotFound);
        // The failed lookup of Bob must not have reset the role found before it.
        QCOMPARE(role, Role::Admin);
    }

    // A hash that belongs to a single chat is answered from the chats held. An unknown one goes
    // through getId(), which makes a contact, and then through requestOpenSingleChat(), whose
    // override notes that contact and returns 77.
    void singleChatByHashOpensOneForAnUnknownUser()
    {
        ChatsModelFixture f;
        const qint64 alice = f.addSingle(kAlice);
        QVERIFY(f.start<OpeningChatsModel>());
        auto &model = static_cast<OpeningChatsModel &>(*f.model);

        // Starts as true, so the known chat passes only if the call really writes false.
        bool created = true;
        QCOMPARE(model.getSingleChatId(kAliceHash, created), alice);
        QVERIFY(!created);
        // Asking the converter would already create a contact for a hash it does not know, so a
        // known partner has to be found without it.
        QCOMPARE(f.contacts->log.callCount(QStringLiteral("getId")), 0);

        QCOMPARE(model.getSingleChatId(QByteArrayLiteral("carol-hash"), created), OpeningChatsModel::kOpenedChatId);
        QVERIFY(created);
        QCOMPARE(f.contacts->log.callsNamed(QStringLiteral("getId")),
                 QList<QVariantList> {{QByteArrayLiteral("carol-hash")}});
        QCOMPARE(model.opened, Ids {FakeContactIdHashConverter::kFirstAddedId});
    }

    void chatKindQueries_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<Ids>("members");
        QTest::addColumn<QList<bool>>("answers"); // private, single, unencrypted, free to join, local

        // Positions in the packed properties that unpackChatPropertiesFromBits() reads back. A
        // channel with both has 32 | 64 = 96, and the local row uses 1 << 12.
        const qint64 unencrypted = 1 << 5;
        const qint64 freeToJoin = 1 << 6;
        QTest::newRow("unencrypted group") << int(CoreApi::Group) << unencrypted << Ids {kMyId, kAlice}
                                           << QList<bool> {false, false, true, false, false};
        QTest::newRow("unencrypted channel free to join")
            << int(CoreApi::Channel) << (unencrypted | freeToJoin) << Ids {kMyId}
            << QList<bool> {false, false, true, true, false};
        QTest::newRow("group free to join is no free channel")
            << int(CoreApi::Group) << freeToJoin << Ids {kMyId} << QList<bool> {false, false, false, false, false};
        // The bit alone does not make a chat count as unencrypted: a single chat carrying it still
        // answers false.
        QTest::newRow("unencrypted single") << int(CoreApi::Single) << unencrypted << Ids {kMyId, kAlice}
                                            << QList<bool> {false, true, false, false, false};
        // With no member but the user, a single chat is private as well as single. A chat of type
        // Private, in the next row but one below this kind, is private but not single.
        QTest::newRow("single of the user alone")
            << int(CoreApi::Single) << qint64(0) << Ids {kMyId} << QList<bool> {true, true, false, false, false};
        QTest::newRow("private") << int(CoreApi::Private) << qint64(0) << Ids {kMyId}
                                 << QList<bool> {true, false, false, false, false};
        QTest::newRow("local") << int(CoreApi::Single) << qint64(1 << 12) << Ids {kMyId, kBob}
                               << QList<bool> {false, true, false, false, true};
    }

    void chatKindQueries()
    {
        QFETCH(int, type);
        QFETCH(qint64, bits);
        QFETCH(Ids, members);
        QFETCH(QList<bool>, answers);

        ChatsModelFixture f;
        QVERIFY(f.start());
        auto chat = std::make_shared<_Chat>();
        chat->id = 900;
        chat->type = CoreApi::ChatType(type);
        unpackChatPropertiesFromBits(chat->properties, bits);
        for (const qint64 contact : members)
            chat->members.insert(contact, {});
        f.model->appendChat(chat);

        // Chat 901 was never appended, so every query must answer false for it, whatever the row
        // expects of 900.
        for (const qint64 id : {qint64(900), qint64(901)}) {
            const bool known = id == 900;
            QCOMPARE(f.model->isChatPrivate(id), known && answers.at(0));
            QCOMPARE(f.model->isChatSingle(id), known && answers.at(1));
            QCOMPARE(f.model->isChatUnencrypted(id), known && answers.at(2));
            QCOMPARE(f.model->isUnencryptedChannelFreeToJoin(id), known && answers.at(3));
            QCOMPARE(f.model->isChatLocal(id), known && answers.at(4));
        }
    }

    void bigAvatarIsAskedForOnEveryCallWhileMissing_data()
    {
        QTest::addColumn<QByteArray>("big");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("not loaded: the small one, one request a call") << QByteArray() << QByteArray("small") << 2;
        QTest::newRow("loaded") << QByteArray("big") << QByteArray("big") << 0;
    }

    void bigAvatarIsAskedForOnEveryCallWhileMissing()
    {
        QFETCH(QByteArray, big);
        QFETCH(QByteArray, answer);
        QFETCH(int, requests);

        ChatsModelFixture f;
        ChatInfo info;
        info.chatAvatar = QByteArrayLiteral("small");
        const qint64 id = f.addGroup(12, {member(kMyId)}, info);
        QVERIFY(f.chats().updateChatBigAvatar(id, big));
        QVERIFY(f.start());

        // Two calls tell one request per call from one request per chat: while the big avatar is
        // missing, 2 requests are expected, not 1.
        for (int call = 0; call < 2; ++call) {
            QByteArray avatar;
            QCOMPARE(f.model->getChatBigAvatarV2(id, avatar), ChatsModelResult::Ok);
            QCOMPARE(avatar, answer);
        }
        const QList<QVariantList> asked
            = f.groupChats->log.callsNamed(QStringLiteral("requestGetGroupChatBigAvatarV2"));
        QCOMPARE(asked.size(), requests);
        // The request carries the server's id first and the local id second.
        for (const QVariantList &request : asked)
            QCOMPARE(request, (QVariantList {qint64(12), id}));
        QByteArray untouched("kept");
        QCOMPARE(f.model->getChatBigAvatarV2(id + 1, untouched), ChatsModelResult::ChatNotFound);
        QCOMPARE(untouched, QByteArray("kept"));
    }

    void callServicesGoThroughTheMessagesModel()
    {
        ChatsModelFixture f;
        const qint64 id = f.addGroup(12, {member(kMyId)});
        QVERIFY(f.start());

        qint64 messageId = 0;
        QCOMPARE(f.model->sendChatCallService(id, QStringLiteral("missed"), true, messageId), ChatsModelResult::Ok);
        // The fake hands out 500 and then 501, so the ids show that the caller gets the message id
        // of its own call.
        QCOMPARE(messageId, qint64(500));
        QCOMPARE(f.model->sendConferenceCallStarted(id, messageId), ChatsModelResult::Ok);
        QCOMPARE(messageId, qint64(501));
        QCOMPARE(f.model->sendChatCallService(id + 1, QString(), false, messageId), ChatsModelResult::ChatNotFound);
        QCOMPARE(f.model->sendConferenceCallStarted(id + 1, messageId), ChatsModelResult::ChatNotFound);
        QCOMPARE(messageId, qint64(501));
        // Four calls were made, but the two for an unknown chat must stop in the model before they
        // reach the service messages.
        QCOMPARE(f.serviceMessages->log.calls().size(), 2);
        QCOMPARE(f.serviceMessages->log.lastCall(QStringLiteral("sendVoiceCallService")),
                 (QVariantList {id, QStringLiteral("missed"), true}));
        QCOMPARE(f.serviceMessages->log.lastCall(QStringLiteral("sendConferenceCallStarted")), QVariantList {id});
    }
};

// The class has Q_OBJECT inside a .cpp, so the moc output included after this line is needed for
// it to link.
ZORBEL_TEST(TstChatsModelQueries)
#include "tst_chats_model_queries.moc"
