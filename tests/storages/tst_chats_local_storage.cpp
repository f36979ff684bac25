/*
 * Tests the chats storage against a real container database: chats, their members, read horizons,
 * reserved ids, cached certificates and modification times. Each test builds its own ChatsFixture,
 * writes through the storage, and reads back through the chat list or by SQL on the same database.
 * SQL is also used to put in states that the storage would not write itself, such as unknown
 * property bits, a damaged list or a trigger that refuses members. Many tests keep a second chat
 * beside the one they change, to show that a write stays within its chat.
 */
#include "container_database_fixture.h"
#include "core/storages/chats_local_storage.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

using ChatInfo = ChatsLocalStorageInterface::ChatInfo;
using MemberInfo = ChatsLocalStorageInterface::MemberInfo;
using Certificates = QList<QPair<quint32, QByteArray>>;
using ChatWrite = std::function<bool(ChatsLocalStorage &, qint64)>;
using ChatCheck = std::function<bool(const _Chat &)>;

// The chats storage on a real container, beside the smallest messages table it reads.
struct ChatsFixture
{
    // Without the messages table the storage stands alone in the container, a state that the chat
    // reads must cope with. `initialized` is true only when each step asked for succeeded, so a
    // test checks one flag.
    ChatsFixture(bool withMessagesTable = true) : storage(nullptr, container.database())
    {
        initialized = storage.initialize();
        if (withMessagesTable)
            initialized = initialized
                && container.run(QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS Messages (id INTEGER PRIMARY KEY AUTOINCREMENT, chatId INTEGER, "
                    "dateTime INTEGER, type INTEGER, fileMimeType TEXT)"));
    }

    bool addMessage(qint64 chatId, qint64 dateTime)
    {
        // The fileMimeType column is left NULL, and each message has type 0.
        return container.run(QStringLiteral("INSERT INTO Messages(chatId, dateTime, type) VALUES(?, ?, 0)"),
                             {chatId, dateTime});
    }

    // Answers the new chat's local id, or 0 when the storage refused it. A server id of 0 stands
    // for a chat that the server does not know.
    qint64 addGroup(qint64 idOnServer = 0, bool hidden = false, bool temporary = false)
    {
        ChatInfo info;
        info.idOnServer = idOnServer;
        info.hidden = hidden;
        info.temporary = temporary;
        qint64 id = 0;
        return storage.addNewGroupChat(info, &id) ? id : 0;
    }

    // With `purge` this also deletes chats from the database, so the order of calls in a test
    // matters. The storage's own answer is kept in `listed`, because an empty list alone does not
    // tell a failure from having no chats.
    QList<_Chat> list(bool purge = false)
    {
        QList<_Chat> chats;
        listed = storage.getChatsList(chats, purge);
        return chats;
    }

    // Reads the whole list anew on each call, without purging, so it shows what is stored now. An
    // unknown id gives a default chat, which can pass a check for default values.
    _Chat chat(qint64 id)
    {
        for (const _Chat &chat : list())
            if (chat.id == id)
                return chat;
        return {};
    }

    // Keeps the order in which the storage lists the chats, so a comparison checks the order too.
    QList<qint64> listedIds(bool purge)
    {
        QList<qint64> ids;
        for (const _Chat &chat : list(purge))
            ids.append(chat.id);
        return ids;
    }

    // Declared before the storage, because members are built in this order and destroyed in
    // reverse: the storage gets an open database and is gone before the container closes it.
    ContainerDatabaseFixture container;
    ChatsLocalStorage storage;
    bool initialized = false;
    bool listed = false;
};

// The first value is the chat's id on the server and not its local id, as the storage's answers
// carry it.
ChatFirstMessagesInfo horizon(qint64 serverId, qint64 firstMessageId, const char *firstServiceMessageId)
{
    return {serverId, firstMessageId, QString::fromLatin1(firstServiceMessageId)};
}

// Takes pointers to the flag members, so that a test names just the flags it sets and the others
// keep their defaults.
CoreApi::ChatTypeProperties properties(std::initializer_list<bool CoreApi::ChatTypeProperties::*> flags)
{
    CoreApi::ChatTypeProperties result;
    for (auto flag : flags)
        result.*flag = true;
    return result;
}

CoreApi::ChatTypeProperties allProperties()
{
    using P = CoreApi::ChatTypeProperties;
    // Twelve flags, listed in the order of their bits. The last one, isLocal, is bit 12 and not
    // 11, as the packed values in the tests show.
    return properties({&P::flag0, &P::isChannel, &P::flag2, &P::flag3, &P::flag4, &P::isUnencrypted, &P::isFreeToJoin,
                       &P::flag7, &P::flag8, &P::isSingle, &P::isPrivate, &P::isLocal});
}

// Brings a list into the form in which a chat carries its members. The hash has no order, so
// comparisons do not depend on the order of rows; a contact listed twice would keep its last
// entry.
QHash<qint64, CoreApi::ChatMemberInfo> members(const QList<MemberInfo> &list)
{
    QHash<qint64, CoreApi::ChatMemberInfo> hash;
    for (const MemberInfo &member : list)
        hash.insert(member.contactId, {member.role, member.description});
    return hash;
}

// Covers three roles, and descriptions both filled and empty, so that a mix-up of rows or columns
// shows. Tests that remove members by role rely on contact 1 being the only admin here.
const QList<MemberInfo> kThreeMembers {{1, CoreApi::ChatMemberRole::Admin, QStringLiteral("founder")},
                                       {2, CoreApi::ChatMemberRole::User, QString()},
                                       {3, CoreApi::ChatMemberRole::PendingUser, QStringLiteral("invited")}};

} // namespace

// Values in test data columns travel in a QVariant, which needs these types declared, and the
// macro has to stand outside any namespace. The aliases also keep the comma in the function
// signature from splitting the macro's argument.
Q_DECLARE_METATYPE(ChatWrite)
Q_DECLARE_METATYPE(ChatCheck)

class TstChatsLocalStorage : public QObject
{
    Q_OBJECT

private slots:
    void groupChatWithMembersRoundTrips()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        ChatInfo info;
        info.type = CoreApi::Channel;
        info.idOnServer = 9001;
        info.chatName = QStringLiteral("Ünïcode name");
        // The length is given because the data has a zero byte inside; without it the array would
        // end there and the test would not notice an avatar cut short.
        info.chatAvatar = QByteArray("\x89PNG\0\x01", 6);
        info.properties = properties({&CoreApi::ChatTypeProperties::isChannel, &CoreApi::ChatTypeProperties::flag8});
        info.parentUrl = QStringLiteral("https://example.org/post/1");
        info.referrer = QStringLiteral("https://example.org/");
        info.hidden = true;
        qint64 id = 0;
        QVERIFY(fixture.storage.addNewGroupChat(info, &id));
        QVERIFY(id > 0);
        QVERIFY(fixture.storage.addMembersToChat(id, kThreeMembers));

        // The list is appended to.
        QList<_Chat> chats {_Chat()};
        QVERIFY(fixture.storage.getChatsList(chats, false));
        // The chat that was in the list before the call is still there, and the stored one follows
        // it.
        QCOMPARE(chats.size(), 2);
        const _Chat &chat = chats.last();
        QCOMPARE(chat.id, id);
        QCOMPARE(chat.type, CoreApi::Channel);
        QCOMPARE(chat.idOnServer, qint64(9001));
        QCOMPARE(chat.chatName, info.chatName);
        QCOMPARE(chat.chatAvatar, info.chatAvatar);
        // Compared in packed form, which puts all flags into one number.
        QCOMPARE(packChatPropertiesIntoBits(chat.properties), packChatPropertiesIntoBits(info.properties));
        QCOMPARE(chat.parentUrl, info.parentUrl);
        QCOMPARE(chat.referrer, info.referrer);
        QVERIFY(chat.hidden);
        QVERIFY(!chat.temporary);
        QVERIFY(!chat.muted);
        QCOMPARE(chat.members, members(kThreeMembers));
        // The list does not fill in this id, although the chat has server id 9001; the horizon is
        // read with getChatFirstMessages().
        QCOMPARE(chat.firstMessages.chatId, qint64(0));
    }

    void propertiesAreStoredPacked_data()
    {
        QTest::addColumn<CoreApi::ChatTypeProperties>("properties");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("none") << CoreApi::ChatTypeProperties() << qint64(0);
        // 0x17FF is 0x7FF, the eleven bits 0 to 10, plus 0x1000, which is bit 12. Bit 11 belongs
        // to no flag.
        QTest::newRow("all: bits 0 to 10 and 12") << allProperties() << qint64(0x17FF);
        // Bit 1 gives 2 and bit 12 gives 4096, so the column holds 4098.
        QTest::newRow("channel and local only")
            << properties({&CoreApi::ChatTypeProperties::isChannel, &CoreApi::ChatTypeProperties::isLocal})
            << qint64(2 | 4096);
    }

    // There are three ways to insert a chat with properties, and each must write the same number
    // to the column. It is read once by SQL and once through the list, so packing and unpacking
    // errors that cancel each other out would still show.
    void propertiesAreStoredPacked()
    {
        QFETCH(CoreApi::ChatTypeProperties, properties);
        QFETCH(qint64, stored);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        ChatInfo info;
        info.properties = properties;
        qint64 group = 0;
        QVERIFY(fixture.storage.addNewGroupChat(info, &group));
        QVERIFY(fixture.storage.addNewGroupChatWithId(CoreApi::Group, 5, QString(), {}, properties, 50));
        QVERIFY(fixture.storage.addNewSingleChatWithId(60, 6, 7, properties));
        for (const qint64 id : {group, qint64(50), qint64(60)}) {
            QCOMPARE(fixture.container.scalar(QStringLiteral("SELECT properties FROM Chats WHERE id = ?"), {id})
                         .toLongLong(),
                     stored);
            QCOMPARE(packChatPropertiesIntoBits(fixture.chat(id).properties), stored);
        }
    }

    // Bits that belong to no flag may be in the column and must not disturb the others: of bit 11
    // (2048), bit 1 (2) and bit 40, only the 2 is left after reading.
    void bitElevenOfTheColumnUnpacksToNoFlag()
    {
        ChatsFixture fixture;
        const qint64 id = fixture.addGroup();
        QVERIFY(fixture.container.run(QStringLiteral("UPDATE Chats SET properties = ? WHERE id = ?"),
                                      {qint64(2048 | 2 | (qint64(1) << 40)), id}));
        QCOMPARE(packChatPropertiesIntoBits(fixture.chat(id).properties), qint64(2));
    }

    // A temporary chat goes whether or not it has members or is hidden. One that is not temporary
    // goes only when it is both visible and without members, so hiddenAlone stays.
    void purgeRemovesTemporaryAndMemberlessVisibleChats()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 visibleWithMembers = fixture.addGroup();
        const qint64 visibleAlone = fixture.addGroup();
        const qint64 hiddenAlone = fixture.addGroup(0, true);
        const qint64 temporaryWithMembers = fixture.addGroup(0, false, true);
        const qint64 hiddenTemporary = fixture.addGroup(0, true, true);
        QVERIFY(fixture.storage.addMembersToChat(visibleWithMembers, kThreeMembers));
        QVERIFY(fixture.storage.addMembersToChat(temporaryWithMembers, kThreeMembers));

        // The plain read comes first because the purging one deletes; it also shows that all five
        // chats were there to begin with.
        QCOMPARE(
            fixture.listedIds(false),
            (QList<qint64> {visibleWithMembers, visibleAlone, hiddenAlone, temporaryWithMembers, hiddenTemporary}));
        QCOMPARE(fixture.listedIds(true), (QList<qint64> {visibleWithMembers, hiddenAlone}));
        QVERIFY(fixture.listed);
        // Counted in the table, to show that the purged chats were deleted and not just left out
        // of the list.
        QCOMPARE(fixture.container.rows(QStringLiteral("Chats")), qint64(2));
        // The temporary chat's members went with it.
        QCOMPARE(fixture.container.rows(QStringLiteral("ChatUsers")), qint64(3));
    }

    void creationDateIsTheEarliestMessage()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 withMessages = fixture.addGroup();
        const qint64 without = fixture.addGroup();
        // The earliest time is neither the first nor the last one inserted, so taking any end of
        // the insertion order would give a wrong date.
        for (const qint64 time : {qint64(1700000003000), qint64(1700000001000), qint64(1700000002000)})
            QVERIFY(fixture.addMessage(withMessages, time));
        // Its time of 5 ms is far below the others, so it would show at once if messages were not
        // matched to their own chat.
        QVERIFY(fixture.addMessage(without + 1, 5)); // a chat not stored here

        QCOMPARE(fixture.chat(withMessages).creationDate, QDateTime::fromMSecsSinceEpoch(1700000001000, Qt::UTC));
        QVERIFY(fixture.chat(without).creationDate.isNull());
    }

    // Without a messages table both reads must still succeed: the chat is listed with no creation
    // date, and the ordered ids are empty because they hold only chats with messages.
    void noMessagesTableMeansNoChatHasMessages()
    {
        ChatsFixture fixture(false);
        QVERIFY(fixture.initialized);
        const qint64 id = fixture.addGroup();
        QCOMPARE(fixture.list().size(), 1);
        QVERIFY(fixture.listed);
        QVERIFY(fixture.chat(id).creationDate.isNull());
        QList<qint64> ids;
        QVERIFY(fixture.storage.getChatsIdsOrdered(ids));
        QVERIFY(ids.isEmpty());
    }

    // A chat is placed by its newest message, so `older` counts with 500 and not 100. Two chats
    // share time 900, and there the one with the higher id comes first.
    void chatsIdsOrderedNewestMessageFirst()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 older = fixture.addGroup();
        const qint64 newest = fixture.addGroup();
        fixture.addGroup(); // no messages
        const qint64 tiedLater = fixture.addGroup();
        QVERIFY(fixture.addMessage(older, 100));
        QVERIFY(fixture.addMessage(older, 500));
        QVERIFY(fixture.addMessage(newest, 900));
        QVERIFY(fixture.addMessage(tiedLater, 900));
        QVERIFY(fixture.addMessage(99, 5000)); // messages of a chat that is not stored

        // The 42 was in the list before the call and must stay in front, since the ids are
        // appended.
        QList<qint64> ids {42};
        QVERIFY(fixture.storage.getChatsIdsOrdered(ids));
        QCOMPARE(ids, (QList<qint64> {42, tiedLater, newest, older}));
    }

    // The calls take the local id, but the answers carry the server's id. A chat with no horizon
    // yet answers with its server id and message id 0, while an unknown chat gives a wholly
    // default answer.
    void firstMessagesWrittenAndReadPerChat()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 first = fixture.addGroup(701);
        const qint64 second = fixture.addGroup(702);
        QVERIFY(fixture.storage.setChatFirstMessages(second, 88, QStringLiteral("svc-88")));

        QCOMPARE(fixture.storage.getChatFirstMessages(second), horizon(702, 88, "svc-88"));
        QCOMPARE(fixture.storage.getChatFirstMessages(first), horizon(701, 0, ""));
        QCOMPARE(fixture.storage.getChatFirstMessages(999), ChatFirstMessagesInfo());
        QCOMPARE(fixture.storage.getChatsFirstMessages(),
                 (QList<ChatFirstMessagesInfo> {horizon(701, 0, ""), horizon(702, 88, "svc-88")}));
    }

    // The horizon may only move back to earlier messages: with 100 stored, 50 is taken, while 100
    // and 150 are ignored. An ignored entry is not an error; the update still succeeds.
    void importedFirstMessageApplies_data()
    {
        QTest::addColumn<qint64>("serverId");
        QTest::addColumn<qint64>("firstMessageId");
        QTest::addColumn<bool>("applies");
        // The stored chats: server id 77 and a chat the server does not know, both at horizon 100.
        QTest::newRow("earlier moves the horizon") << qint64(77) << qint64(50) << true;
        QTest::newRow("equal changes nothing") << qint64(77) << qint64(100) << false;
        QTest::newRow("later changes nothing") << qint64(77) << qint64(150) << false;
        QTest::newRow("unknown chat changes nothing") << qint64(78) << qint64(50) << false;
        // The local chat has server id 0 as well, so a plain comparison of ids would wrongly match
        // it and move its horizon to 50.
        QTest::newRow("server id 0 names no chat") << qint64(0) << qint64(50) << false;
    }

    void importedFirstMessageApplies()
    {
        QFETCH(qint64, serverId);
        QFETCH(qint64, firstMessageId);
        QFETCH(bool, applies);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 known = fixture.addGroup(77);
        const qint64 local = fixture.addGroup(0);
        QVERIFY(fixture.storage.setChatFirstMessages(known, 100, QStringLiteral("svc-100")));
        QVERIFY(fixture.storage.setChatFirstMessages(local, 100, QStringLiteral("svc-100")));
        // Created after the horizons are set, so that it counts only signals of the import.
        QSignalSpy spy(&fixture.storage, &ChatsLocalStorage::callbackChatFirstMessagesUpdatedViaImport);

        const ChatFirstMessagesInfo entry {serverId, firstMessageId, QStringLiteral("svc-new")};
        QVERIFY(fixture.storage.updateChatsFirstMessages({entry}));

        const ChatFirstMessagesInfo expected = applies ? entry : horizon(77, 100, "svc-100");
        QCOMPARE(fixture.storage.getChatFirstMessages(known), expected);
        QCOMPARE(fixture.storage.getChatFirstMessages(local).firstMessageId, qint64(100));
        // An import that changes nothing must stay silent, so that listeners are not told of an
        // update without entries.
        QCOMPARE(spy.count(), applies ? 1 : 0);
        if (applies)
            QCOMPARE(spy.first().first().value<QList<ChatFirstMessagesInfo>>(), QList<ChatFirstMessagesInfo> {entry});
    }

    // Entries are applied in order, each against the horizon as it stands by then. For chat 22
    // with 200 stored, 300 is later and skipped, 150 is taken, and 160 is skipped because it is
    // later than the new 150, though earlier than the old 200. Chat 33 is unknown and left out.
    void importSignalCarriesExactlyTheAppliedEntries()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        QVERIFY(fixture.storage.setChatFirstMessages(fixture.addGroup(11), 100, QStringLiteral("a")));
        QVERIFY(fixture.storage.setChatFirstMessages(fixture.addGroup(22), 200, QStringLiteral("b")));
        QSignalSpy spy(&fixture.storage, &ChatsLocalStorage::callbackChatFirstMessagesUpdatedViaImport);

        const QList<ChatFirstMessagesInfo> imported {horizon(11, 50, "a2"), horizon(22, 300, "b-later"),
                                                     horizon(33, 1, "unknown"), horizon(22, 150, "b2"),
                                                     horizon(22, 160, "b-after-b2")};
        QVERIFY(fixture.storage.updateChatsFirstMessages(imported));

        // One signal for the whole import, not one for each entry.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<QList<ChatFirstMessagesInfo>>(),
                 (QList<ChatFirstMessagesInfo> {horizon(11, 50, "a2"), horizon(22, 150, "b2")}));
        QCOMPARE(fixture.storage.getChatsFirstMessages(),
                 (QList<ChatFirstMessagesInfo> {horizon(11, 50, "a2"), horizon(22, 150, "b2")}));
    }

    void reserveNextChatId_data()
    {
        // A positive number inserts a chat with that id, 0 inserts one without an id, and -1
        // inserts one without an id and deletes it again.
        QTest::addColumn<QList<qint64>>("inserted"); // 0: a chat inserted without an id
        QTest::addColumn<qint64>("reserved");
        QTest::newRow("database that never held a chat") << QList<qint64> {} << qint64(1);
        QTest::newRow("after three chats") << QList<qint64> {0, 0, 0} << qint64(4);
        // The chat without an id gets 1 and the next is given 10, so numbering goes on after the
        // highest id and not in the gap between them.
        QTest::newRow("after a chat with a given id") << QList<qint64> {0, 10} << qint64(11);
        // The deleted chat had id 1, and its id is not given out a second time.
        QTest::newRow("after every chat was deleted") << QList<qint64> {-1} << qint64(2);
    }

    void reserveNextChatId()
    {
        QFETCH(QList<qint64>, inserted);
        QFETCH(qint64, reserved);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        for (const qint64 id : inserted) {
            if (id > 0) {
                QVERIFY(fixture.storage.addNewGroupChatWithId(CoreApi::Group, 0, QString(), {}, {}, id));
            } else {
                const qint64 added = fixture.addGroup();
                QVERIFY(added > 0);
                if (id < 0)
                    QVERIFY(fixture.storage.deleteChat(added));
            }
        }

        qint64 chatId = 0;
        QVERIFY(fixture.storage.reserveNextChatId(chatId));
        QCOMPARE(chatId, reserved);
        // Nothing was inserted since the first reservation, so the next id must follow from the
        // reservation itself and not from the stored chats.
        QVERIFY(fixture.storage.reserveNextChatId(chatId));
        QCOMPARE(chatId, reserved + 1);
        // Neither reserved id is handed to a chat inserted without one.
        QCOMPARE(fixture.addGroup(), reserved + 2);
        // The reserved id is still free for the caller that asked for it, even after a chat with a
        // higher id was added.
        QVERIFY(fixture.storage.addNewGroupChatWithId(CoreApi::Group, 0, QString(), {}, {}, reserved));
    }

    // The call takes no type, so the storage has to choose one: isPrivate makes it Private,
    // isSingle makes it Single.
    void singleChatWithIdTakesItsTypeFromThePrivateFlag_data()
    {
        QTest::addColumn<CoreApi::ChatTypeProperties>("properties");
        QTest::addColumn<int>("type");
        QTest::newRow("single") << properties({&CoreApi::ChatTypeProperties::isSingle}) << int(CoreApi::Single);
        QTest::newRow("private") << properties({&CoreApi::ChatTypeProperties::isPrivate}) << int(CoreApi::Private);
    }

    void singleChatWithIdTakesItsTypeFromThePrivateFlag()
    {
        QFETCH(CoreApi::ChatTypeProperties, properties);
        QFETCH(int, type);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        QVERIFY(fixture.storage.addNewSingleChatWithId(30, 3000, 44, properties));
        const _Chat chat = fixture.chat(30);
        QCOMPARE(int(chat.type), type);
        QCOMPARE(chat.idOnServer, qint64(3000));
        // The chat's one member is the contact passed in, stored as an ordinary user with no
        // description.
        QCOMPARE(chat.members, members({{44, CoreApi::ChatMemberRole::User, QString()}}));
    }

    // This way of adding takes only the contact; the id comes back through the argument, and the
    // chat starts with no server id and no flags.
    void singleChatAddsTheChatAndItsMember()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        qint64 chatId = 0;
        QVERIFY(fixture.storage.addNewSingleChat(44, chatId));
        const _Chat chat = fixture.chat(chatId);
        QCOMPARE(chat.id, chatId);
        QCOMPARE(chat.type, CoreApi::Single);
        QCOMPARE(chat.idOnServer, qint64(0));
        QCOMPARE(packChatPropertiesIntoBits(chat.properties), qint64(0));
        QCOMPARE(chat.members, members({{44, CoreApi::ChatMemberRole::User, QString()}}));
    }

    // The chat and its member are two inserts that must stand or fall together. The cases cover
    // both ways to add such a chat, each with and without a transaction already begun by the
    // caller.
    void singleChatIsUndoneWhenItsMemberIsRefused_data()
    {
        QTest::addColumn<bool>("withId");
        QTest::addColumn<bool>("insideTransaction");
        QTest::newRow("new id") << false << false;
        QTest::newRow("given id") << true << false;
        QTest::newRow("new id, inside the caller's transaction") << false << true;
        QTest::newRow("given id, inside the caller's transaction") << true << true;
    }

    void singleChatIsUndoneWhenItsMemberIsRefused()
    {
        QFETCH(bool, withId);
        QFETCH(bool, insideTransaction);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        // Aborts each insert into the members table, so the chat row goes in and the step after it
        // fails.
        QVERIFY(fixture.container.run(QStringLiteral("CREATE TRIGGER refuseMembers BEFORE INSERT ON ChatUsers "
                                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        ChatsLocalStorageInterface &storage = fixture.storage;
        if (insideTransaction)
            QVERIFY(storage.beginTransaction());
        // A group is added without members, so the trigger does not stop it. In the cases with a
        // transaction it belongs to the caller's open work, which the undo must not touch.
        const qint64 kept = fixture.addGroup(5);

        // A value that no chat would get, to show that a failed call leaves the caller's variable
        // alone.
        qint64 chatId = -7;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("insertMember .*refused")));
        const bool added
            = withId ? storage.addNewSingleChatWithId(40, 400, 44, {}) : storage.addNewSingleChat(44, chatId);
        QVERIFY(!added);
        // The undo runs statements of its own after the failure, and the first error must still be
        // the one reported.
        QVERIFY(fixture.storage.lastError().text().contains(QStringLiteral("refused")));
        QCOMPARE(chatId, qint64(-7));
        // Fails if the undo had ended the caller's transaction: only the single chat may be taken
        // back, not the group added before it.
        if (insideTransaction)
            QVERIFY(storage.commitTransaction());

        // Only the chat added before the failure is left, and the caller's transaction was not lost.
        QCOMPARE(fixture.listedIds(false), QList<qint64> {kept});
        QCOMPARE(fixture.container.rows(QStringLiteral("ChatUsers")), qint64(0));
    }

    void membersAreAddedAllOrNone()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 id = fixture.addGroup();
        // An empty list is nothing to do and counts as success.
        QVERIFY(fixture.storage.addMembersToChat(id, {}));
        QVERIFY(fixture.storage.addMembersToChat(id, kThreeMembers));
        // Contact 2 is in the chat already, so contact 4 is not added either.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("insertMember .*UNIQUE")));
        // Contact 4 stands first, so its insert has already worked when contact 2 is refused as a
        // duplicate, and it has to be undone.
        QVERIFY(!fixture.storage.addMembersToChat(
            id, {{4, CoreApi::ChatMemberRole::User, QString()}, {2, CoreApi::ChatMemberRole::Admin, QString()}}));
        QCOMPARE(fixture.chat(id).members, members(kThreeMembers));
    }

    // The column picks the call: 0 removes the contacts named, 1 all of them, 2 those that are not
    // admins. The members are contacts 1 and 4 as admins, 2 as a user and 3 as a pending user, so
    // the last case leaves 1 and 4.
    void membersAreRemoved_data()
    {
        QTest::addColumn<int>("removal");
        QTest::addColumn<QList<qint64>>("left");
        QTest::newRow("named contacts") << 0 << QList<qint64> {1};
        QTest::newRow("all") << 1 << QList<qint64> {};
        QTest::newRow("every one that is not an admin") << 2 << QList<qint64> {1, 4};
    }

    void membersAreRemoved()
    {
        QFETCH(int, removal);
        QFETCH(QList<qint64>, left);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 id = fixture.addGroup();
        const qint64 other = fixture.addGroup();
        QList<MemberInfo> four = kThreeMembers;
        four.append({4, CoreApi::ChatMemberRole::Admin, QString()});
        QVERIFY(fixture.storage.addMembersToChat(id, four));
        QVERIFY(fixture.storage.addMembersToChat(other, kThreeMembers));

        // Contact 99 is not in the chat; naming it must not make the removal fail.
        const bool removed = removal == 0 ? fixture.storage.removeMembersFromChat(id, {2, 3, 4, 99})
            : removal == 1                ? fixture.storage.removeAllMembersFromChat(id)
                                          : fixture.storage.removeNotAdminMembersFromChat(id);
        QVERIFY(removed);
        QList<qint64> ids = fixture.chat(id).members.keys();
        // The keys of a hash come in no fixed order, so they are sorted before being compared with
        // a list.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, left);
        // The other chat holds the same contacts, so a removal that forgot the chat id would empty
        // it too.
        QCOMPARE(fixture.chat(other).members, members(kThreeMembers));
    }

    // Contact 9 is not a member. Both updates for it succeed, and neither may add a row; the final
    // comparison would show a fourth member.
    void memberRoleAndDescriptionChangeOnlyExistingRows()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 id = fixture.addGroup();
        QVERIFY(fixture.storage.addMembersToChat(id, kThreeMembers));
        QVERIFY(fixture.storage.updateMemberRole(id, 2, CoreApi::ChatMemberRole::Excluded));
        QVERIFY(fixture.storage.updateMemberDescription(id, 3, QStringLiteral("moderator")));
        QVERIFY(fixture.storage.updateMemberRole(id, 9, CoreApi::ChatMemberRole::Admin));
        QVERIFY(fixture.storage.updateMemberDescription(id, 9, QStringLiteral("nobody")));

        QCOMPARE(fixture.chat(id).members,
                 members({{1, CoreApi::ChatMemberRole::Admin, QStringLiteral("founder")},
                          {2, CoreApi::ChatMemberRole::Excluded, QString()},
                          {3, CoreApi::ChatMemberRole::PendingUser, QStringLiteral("moderator")}}));
    }

    // Both chats have the same three contacts, so of six member rows exactly the three of the kept
    // chat must be left.
    void deletedChatTakesItsMembers()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 deleted = fixture.addGroup();
        const qint64 kept = fixture.addGroup();
        QVERIFY(fixture.storage.addMembersToChat(deleted, kThreeMembers));
        QVERIFY(fixture.storage.addMembersToChat(kept, kThreeMembers));
        QVERIFY(fixture.storage.deleteChat(deleted));
        QCOMPARE(fixture.listedIds(false), QList<qint64> {kept});
        QCOMPARE(fixture.container.rows(QStringLiteral("ChatUsers")), qint64(3));
    }

    // Each row pairs a write with the check that must hold for the chat afterwards, so one test
    // body serves all the simple column updates. A new column writer needs only a new row here.
    void columnWriters_data()
    {
        QTest::addColumn<ChatWrite>("write");
        QTest::addColumn<ChatCheck>("check");
        // The binary part has a zero byte inside and so needs its length, to show that it is not
        // cut there.
        const CoreApi::ChatDraftV2 draft {QStringLiteral("half a thought"), 2, 314, QByteArray("\x01\x00\x02", 3)};
        QTest::newRow("name") << ChatWrite([](auto &s, qint64 id) {
            return s.updateChatName(id, QStringLiteral("Renamed"));
        }) << ChatCheck([](const _Chat &c) { return c.chatName == QLatin1String("Renamed"); });
        // The two avatars have columns of their own; each row also checks that the other avatar
        // stayed empty.
        QTest::newRow("small avatar") << ChatWrite([](auto &s, qint64 id) {
            return s.updateChatSmallAvatar(id, QByteArray("small\0", 6));
        }) << ChatCheck([](const _Chat &c) {
            return c.chatAvatar == QByteArray("small\0", 6) && c.chatBigAvatar.isEmpty();
        });
        QTest::newRow("big avatar") << ChatWrite([](auto &s, qint64 id) {
            return s.updateChatBigAvatar(id, QByteArray("big"));
        }) << ChatCheck([](const _Chat &c) { return c.chatBigAvatar == "big" && c.chatAvatar.isEmpty(); });
        QTest::newRow("temporary") << ChatWrite([](auto &s, qint64 id) { return s.updateChatTemporary(id, true); })
                                   << ChatCheck([](const _Chat &c) { return c.temporary; });
        QTest::newRow("unread messages") << ChatWrite([](auto &s, qint64 id) {
            return s.updateUnreadMessagesCount(id, 17);
        }) << ChatCheck([](const _Chat &c) { return c.unreadMessagesCount == 17; });
        // The ids are deliberately not in ascending order: the list must come back as it was
        // given, not sorted by number.
        QTest::newRow("unread mentions, oldest first") << ChatWrite([](auto &s, qint64 id) {
            return s.updateUnreadMentionsCount(id, 3, {30, 10, 20});
        }) << ChatCheck([](const _Chat &c) {
            return c.unreadMentionsCount == 3 && c.unreadMentionMessageIds == QList<qint64> {30, 10, 20};
        });
        // Writes a mention first, because clearing a chat that never had one would prove nothing.
        QTest::newRow("unread mentions cleared") << ChatWrite([](auto &s, qint64 id) {
            return s.updateUnreadMentionsCount(id, 1, {5}) && s.updateUnreadMentionsCount(id, 0, {});
        }) << ChatCheck([](const _Chat &c) {
            return c.unreadMentionsCount == 0 && c.unreadMentionMessageIds.isEmpty();
        });
        QTest::newRow("missed calls") << ChatWrite([](auto &s, qint64 id) { return s.updateMissedCallsCount(id, 4); })
                                      << ChatCheck([](const _Chat &c) { return c.missedCallsCount == 4; });
        QTest::newRow("sender display name")
            << ChatWrite([](auto &s, qint64 id) { return s.updateSenderDisplayName(id, QStringLiteral("Me, here")); })
            << ChatCheck([](const _Chat &c) { return c.senderDisplayName == QLatin1String("Me, here"); });
        QTest::newRow("draft") << ChatWrite([draft](auto &s, qint64 id) { return s.updateChatDraftV2(id, draft); })
                               << ChatCheck([draft](const _Chat &c) { return c.draft == draft; });
        // The id does not fit into 32 bits, so a narrower type anywhere on the way would change
        // it.
        QTest::newRow("last read message")
            << ChatWrite([](auto &s, qint64 id) { return s.setChatLastReadMessage(id, 123456789012); })
            << ChatCheck([](const _Chat &c) { return c.lastReadServerMessageId == 123456789012; });
        QTest::newRow("muted") << ChatWrite([](auto &s, qint64 id) { return s.updateChatMuted(id, true); })
                               << ChatCheck([](const _Chat &c) { return c.muted; });
        QTest::newRow("muted, then not") << ChatWrite([](auto &s, qint64 id) {
            return s.updateChatMuted(id, true) && s.updateChatMuted(id, false);
        }) << ChatCheck([](const _Chat &c) { return !c.muted; });
    }

    void columnWriters()
    {
        QFETCH(ChatWrite, write);
        QFETCH(ChatCheck, check);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 id = fixture.addGroup();
        const qint64 other = fixture.addGroup();
        QVERIFY(fixture.storage.updateChatName(other, QStringLiteral("untouched")));
        // Rows that write a chat back to its defaults cannot tell the other chat apart by their check.
        const bool otherHoldsAlready = check(fixture.chat(other));
        QVERIFY(write(fixture.storage, id));
        QVERIFY(check(fixture.chat(id)));
        QCOMPARE(check(fixture.chat(other)), otherHoldsAlready);
        QCOMPARE(fixture.chat(other).chatName, QStringLiteral("untouched"));
        // A write to a chat that is not stored succeeds and adds none.
        QVERIFY(write(fixture.storage, 999));
        // Still the two chats made above: the write to id 999 did not insert a row.
        QCOMPARE(fixture.container.rows(QStringLiteral("Chats")), qint64(2));
    }

    // Muting is the lowest bit of a shared column: 6 is binary 110, muting makes it 7 (111), and
    // unmuting gives 6 back. Writing plain 1 or 0 would lose the two other bits.
    void mutingKeepsTheOtherOptionBits()
    {
        ChatsFixture fixture;
        const qint64 id = fixture.addGroup();
        QVERIFY(fixture.container.run(QStringLiteral("UPDATE Chats SET options = 6 WHERE id = ?"), {id}));
        const QString options = QStringLiteral("SELECT options FROM Chats WHERE id = ?");
        QVERIFY(fixture.storage.updateChatMuted(id, true));
        QCOMPARE(fixture.container.scalar(options, {id}).toInt(), 7);
        QVERIFY(fixture.storage.updateChatMuted(id, false));
        QCOMPARE(fixture.container.scalar(options, {id}).toInt(), 6);
    }

    void cachedCertificatesRoundTrip_data()
    {
        QTest::addColumn<Certificates>("certificates");
        QTest::newRow("none") << Certificates {};
        // The number 0xFFFFFFFF is the largest that 32 bits hold and would turn negative in a
        // signed type; the second certificate begins with a zero byte, which text handling would
        // cut.
        QTest::newRow("two, binary") << Certificates {{7, QByteArray("-----BEGIN CERTIFICATE-----\n")},
                                                      {0xFFFFFFFFu, QByteArray("\0\xff\x01", 3)}};
    }

    void cachedCertificatesRoundTrip()
    {
        QFETCH(Certificates, certificates);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 id = fixture.addGroup();
        // Writing replaces the whole stored list, so the stale entry must be gone even when the
        // new list is empty.
        QVERIFY(fixture.storage.updateChatCachedCertificates(id, {{1, "stale"}}));
        QVERIFY(fixture.storage.updateChatCachedCertificates(id, certificates));
        // Reading replaces what the caller's list held, unlike getChatsList(), which appends.
        Certificates read {{9, "left over"}};
        QVERIFY(fixture.storage.getChatCachedCertificates(id, read));
        QCOMPARE(read, certificates);
    }

    // Bytes that do not form a list must give a failed read with a warning and an empty result, so
    // that a caller can tell damage from a chat that has no certificates.
    void damagedCachedCertificatesAreAFailedRead()
    {
        ChatsFixture fixture;
        const qint64 id = fixture.addGroup();
        QVERIFY(fixture.container.run(QStringLiteral("UPDATE Chats SET knownCertificates = ? WHERE id = ?"),
                                      {QByteArray("\x00\x00\x00\x05\x01", 5), id}));
        Certificates read;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the stored list is damaged")));
        QVERIFY(!fixture.storage.getChatCachedCertificates(id, read));
        QVERIFY(read.isEmpty());
    }

    // The login asks from this moment: with nothing stored, from the very start, in UTC, so the
    // question carries the epoch and not a null time.
    void maxModifiedTimestampWithoutOneIsTheEpoch_data()
    {
        QTest::addColumn<int>("chats");
        QTest::newRow("no chat") << 0;
        QTest::newRow("chats never modified") << 2;
    }

    void maxModifiedTimestampWithoutOneIsTheEpoch()
    {
        QFETCH(int, chats);
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        for (int i = 0; i < chats; ++i)
            fixture.addGroup();
        const QDateTime latest = fixture.storage.getMaxChatsModifiedTimestamp();
        // Checked apart from the value, because a null time is what must not come back here.
        QVERIFY(latest.isValid());
        QCOMPARE(latest.toMSecsSinceEpoch(), qint64(0));
        // Comparing two times in Qt looks only at the moment, so the time zone needs a check of
        // its own.
        QCOMPARE(latest.timeSpec(), Qt::UTC);
    }

    void maxModifiedTimestampOverAllChats()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 first = fixture.addGroup();
        const qint64 second = fixture.addGroup();
        fixture.addGroup(); // never modified

        // The 123 milliseconds would be lost if times were stored in whole seconds.
        const QDateTime later = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        QVERIFY(fixture.storage.setChatModifiedTimestamp(first, later));
        // One hour earlier, but written at two hours ahead of UTC: `later` is 22:13:20 UTC, and
        // this is 21:13:20 UTC shown as 23:13:20. Comparing the clock readings instead of the
        // moments would pick the wrong chat.
        QVERIFY(fixture.storage.setChatModifiedTimestamp(second, later.addSecs(-3600).toOffsetFromUtc(7200)));
        QCOMPARE(fixture.storage.getMaxChatsModifiedTimestamp(), later);
        QCOMPARE(fixture.storage.getMaxChatsModifiedTimestamp().timeSpec(), Qt::UTC);
    }

    // An empty answer stands both for a chat that has no such id yet and for a chat that is not
    // stored, so callers cannot tell the two apart by it.
    void lastServiceMessageId()
    {
        ChatsFixture fixture;
        QVERIFY(fixture.initialized);
        const qint64 id = fixture.addGroup();
        QVERIFY(fixture.storage.getChatLastServiceMessageId(id).isEmpty());
        QVERIFY(fixture.storage.setChatLastServiceMessageId(id, QStringLiteral("svc:0042")));
        QCOMPARE(fixture.storage.getChatLastServiceMessageId(id), QStringLiteral("svc:0042"));
        QVERIFY(fixture.storage.getChatLastServiceMessageId(id + 1).isEmpty());
    }
};

ZORBEL_TEST(TstChatsLocalStorage)
#include "tst_chats_local_storage.moc"
