/*
 * Drives the forward dialog's recipient model and its filter proxy through repository signals over
 * a fake core. The tests build a RecipientWorld, put chats and contacts into its repositories and
 * mostly emit the list, rename, add or delete signals by hand, so they decide the order. The model
 * shows nothing until both the chat list and the contact list have come, then merges them into one
 * list by name. The result is read back with rows() and names(), and signal spies check that
 * insertions, moves and removals are announced correctly.
 */
#include "base/int64.h"
#include "fake_core_kit.h"
#include "log_capture.h"
#include "models/contact_and_chat_list_model.h"
#include "registered_repositories.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

namespace contact_and_chat_list_model_test {

using Ids = QList<qint64>;
using M = ContactAndChatListModel;

constexpr qint64 kRecipientSelf = 10;
constexpr qint64 kRecipientBob = 20;
constexpr qint64 kRecipientBobChat = 5;

Chat::Member recipientMember(qint64 id, Chat::ContactRole role = Chat::User)
{
    return {id, role, QString()};
}

// The recipients' world: the repositories over the fake core, the user signed in, and a model under
// Qt's model checks.
struct RecipientWorld
{
    // The model comes after the sign-in, whose lists it is not to hear.
    RecipientWorld() : signedIn(repositories.signIn(kRecipientSelf)) { }
    // The bot's chat id is a static shared by the whole process, and the proxy test sets it to 7;
    // without this reset a later world with a chat 7 would inherit it.
    ~RecipientWorld() { ChatRepository::deviceBotChatId_.store(0); }

    void contact(qint64 id, const QString &name, bool blocked = false) { repositories.addContact(id, name, blocked); }
    QSharedPointer<Chat> chat(qint64 id, Chat::Type type, const QString &name, QList<Chat::Member> members = {},
                              bool encrypted = true)
    {
        Chat *chat = makeChat(id, type, encrypted, members);
        chat->setName(name);
        return repositories.addChat(chat);
    }
    // The user and Bob are both members; the other member is what ties chat 5 to contact 20, so
    // that the chat can take the contact's row.
    QSharedPointer<Chat> bobChat()
    {
        return chat(kRecipientBobChat, Chat::SingleChat, "Bob"_s,
                    {recipientMember(kRecipientSelf), recipientMember(kRecipientBob)});
    }
    // Chats first, contacts second: on a fresh model the merge happens at the second signal. When
    // both lists are already in, calling this again plays a repeated load.
    void lists(const Ids &chats, const Ids &contacts)
    {
        emit repositories.chats()->chatListLoaded(chats);
        emit repositories.contacts()->contactListLoaded(contacts);
    }

    FakeCoreKit kit;
    // Members are built in this order and destroyed in reverse. The model is given no repositories
    // by argument, so they have to be registered before it, and the tester is gone before the
    // model it watches.
    RegisteredRepositories repositories {kit};
    const bool signedIn;
    M model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// Each row as its kind and id: "c" a contact, "s" a single chat, "g" any other chat.
QStringList rows(const QAbstractItemModel &model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        const bool chat = index.data(M::IsChat).toBool();
        // The chat type is read only for chat rows; a channel also shows as "g". So contact 21,
        // single chat 5 and group 6 read "c21", "s5" and "g6".
        const QString kind = !chat ? "c"_s : index.data(M::ChatType).toInt() == Chat::SingleChat ? "s"_s : "g"_s;
        shown << kind + QString::number(index.data(M::ID).value<Int64>().value());
    }
    return shown;
}

QStringList names(const QAbstractItemModel &model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row, 0).data(M::Name).toString();
    return shown;
}

} // namespace contact_and_chat_list_model_test

using namespace contact_and_chat_list_model_test;

// The recipients of a forward: chats and contacts in one name order, one row per person, kept
// current by the repositories' signals.
class TstContactAndChatListModel : public QObject
{
    Q_OBJECT

private slots:
    void theMergeWaitsForBothLists_data()
    {
        QTest::addColumn<bool>("chatsFirst");
        QTest::newRow("chats first") << true;
        QTest::newRow("contacts first") << false;
    }

    void theMergeWaitsForBothLists()
    {
        QFETCH(bool, chatsFirst);
        RecipientWorld world;
        QVERIFY(world.signedIn);
        world.contact(kRecipientBob, "Bob"_s);
        world.contact(21, "Ann"_s);
        world.chat(6, Chat::GroupChat, "Crew"_s, {recipientMember(kRecipientSelf)});
        QSignalSpy inserted(&world.model, &QAbstractItemModel::rowsInserted);
        QVERIFY(world.model.canFetchMore({}));
        if (chatsFirst)
            emit world.repositories.chats()->chatListLoaded({6});
        else
            emit world.repositories.contacts()->contactListLoaded({kRecipientBob, 21});
        QCOMPARE(world.model.rowCount(), 0);
        QCOMPARE(inserted.count(), 0);
        // One list alone is held back, not shown, and the model still says there is more to fetch.
        QVERIFY(world.model.canFetchMore({}));
        if (chatsFirst)
            emit world.repositories.contacts()->contactListLoaded({kRecipientBob, 21});
        else
            emit world.repositories.chats()->chatListLoaded({6});
        // One insertion covers the whole merge: rows 0 to 2 for Ann, Bob and Crew. Arguments 1 and
        // 2 of rowsInserted are the first and last row.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QCOMPARE(names(world.model), (QStringList {"Ann"_s, "Bob"_s, "Crew"_s}));
        QVERIFY(!world.model.canFetchMore({}));
    }

    // The person's row becomes the chat's in place, and comes back when the chat goes, unless the
    // person is blocked by then.
    void aSingleChatTakesItsPersonsRowInPlace_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("back to the contact") << false;
        QTest::newRow("blocked: gone") << true;
    }

    void aSingleChatTakesItsPersonsRowInPlace()
    {
        QFETCH(bool, blocked);
        RecipientWorld world;
        QVERIFY(world.signedIn);
        world.contact(kRecipientBob, "Bob"_s);
        world.contact(21, "Ann"_s);
        world.lists({}, {kRecipientBob, 21});
        QCOMPARE(rows(world.model), (QStringList {"c21"_s, "c20"_s}));
        QSignalSpy inserted(&world.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&world.model, &QAbstractItemModel::rowsRemoved);
        const QSharedPointer<Chat> chat = world.bobChat();
        // Announcing the chat turns row 1 from contact 20 into chat 5; the insertion spy staying
        // at 0 shows that the row was changed in place rather than removed and added.
        emit world.repositories.chats()->newChatResult(chat, CoreApi::NewChatResult::Ok);
        QCOMPARE(rows(world.model), (QStringList {"c21"_s, "s5"_s}));
        QCOMPARE(inserted.count(), 0);
        // Its data arriving changes nothing more.
        emit world.repositories.chats()->chatDataLoaded(kRecipientBobChat);
        emit world.repositories.contacts()->contactDataChanged(
            world.repositories.contacts()->findContact(kRecipientBob));
        QCOMPARE(rows(world.model), (QStringList {"c21"_s, "s5"_s}));
        // No contactDataChanged follows the flag, so the model has to look at the contact's
        // blocked state when the chat is deleted. The removal count covers the whole test: 1 only
        // if Bob is blocked.
        world.repositories.contacts()->findContact(kRecipientBob)->setBlockedFlag(blocked);
        emit world.repositories.chats()->deleteChatResult(chat, CoreApi::DeleteChatResult::Ok);
        QCOMPARE(rows(world.model), blocked ? (QStringList {"c21"_s}) : (QStringList {"c21"_s, "c20"_s}));
        QCOMPARE(removed.count(), blocked ? 1 : 0);
        QCOMPARE(inserted.count(), 0);
    }

    // Only the chat's own person gives way: a group and another contact of the same name stay.
    void aSameNameGroupAndContactSurviveTheMerge()
    {
        RecipientWorld world;
        QVERIFY(world.signedIn);
        world.contact(kRecipientBob, "Bob"_s);
        world.contact(22, "Bob"_s);
        world.chat(6, Chat::GroupChat, "Bob"_s, {recipientMember(kRecipientSelf)});
        world.bobChat();
        world.lists({6, kRecipientBobChat}, {kRecipientBob, 22});
        QStringList shown = rows(world.model);
        // The three names are equal, so their order among themselves is left open and the rows are
        // sorted before comparing. Contact 20 is missing because chat 5 stands for him; contact 22
        // has the same name but is not in that chat.
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, (QStringList {"c22"_s, "g6"_s, "s5"_s}));
        QCOMPARE(names(world.model), (QStringList {"Bob"_s, "Bob"_s, "Bob"_s}));
    }

    void chatsThatCannotReceiveAreNeverListed_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("selfRole");
        QTest::addColumn<bool>("listed");
        // What counts is the user's own role in the chat: a plain user cannot post to a channel
        // but an admin can, and an excluded member cannot post to a group.
        QTest::newRow("channel, user") << int(Chat::Channel) << int(Chat::User) << false;
        QTest::newRow("channel, admin") << int(Chat::Channel) << int(Chat::Admin) << true;
        QTest::newRow("group, excluded") << int(Chat::GroupChat) << int(Chat::Excluded) << false;
        QTest::newRow("group, user") << int(Chat::GroupChat) << int(Chat::User) << true;
    }

    void chatsThatCannotReceiveAreNeverListed()
    {
        QFETCH(int, type);
        QFETCH(int, selfRole);
        QFETCH(bool, listed);
        RecipientWorld world;
        QVERIFY(world.signedIn);
        world.chat(6, Chat::Type(type), "Team"_s, {recipientMember(kRecipientSelf, Chat::ContactRole(selfRole))});
        world.lists({6}, {});
        QCOMPARE(rows(world.model), listed ? QStringList {"g6"_s} : QStringList {});
        // Nor when its data arrives later, or it is announced as new.
        emit world.repositories.chats()->chatDataLoaded(6);
        emit world.repositories.chats()->newChatResult(world.repositories.chats()->findChat(6),
                                                       CoreApi::NewChatResult::Ok);
        QCOMPARE(rows(world.model), listed ? QStringList {"g6"_s} : QStringList {});
    }

    // Rows A, B, C, D, E; a rename announces a move with the destination counted before the move.
    void aRenameMovesTheRow_data()
    {
        QTest::addColumn<qint64>("chat");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("destination");
        // Rows are A 0, B 1, C 2, D 3, E 4. B renamed Dz belongs between D and E, so the
        // destination is 4, E's row before the move, although Dz ends in row 3.
        QTest::newRow("down") << qint64(2) << "Dz"_s << 1 << 4;
        QTest::newRow("up") << qint64(4) << "Ab"_s << 3 << 1;
        // 5 is the row count, one past the last row: the destination for a move to the end.
        QTest::newRow("to the end") << qint64(1) << "Zed"_s << 0 << 5;
        // -1 marks a rename that keeps the row: Ca still lies between B and D, so no move may be
        // announced.
        QTest::newRow("same place") << qint64(3) << "Ca"_s << 2 << -1;
        QTest::newRow("same name") << qint64(3) << "C"_s << 2 << -1;
    }

    void aRenameMovesTheRow()
    {
        QFETCH(qint64, chat);
        QFETCH(QString, name);
        QFETCH(int, from);
        QFETCH(int, destination);
        RecipientWorld world;
        QVERIFY(world.signedIn);
        const QStringList letters {"A"_s, "B"_s, "C"_s, "D"_s, "E"_s};
        for (int i = 0; i < letters.size(); ++i)
            world.chat(i + 1, Chat::GroupChat, letters.at(i), {recipientMember(kRecipientSelf)});
        world.lists({1, 2, 3, 4, 5}, {});
        QSignalSpy moved(&world.model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&world.model, &QAbstractItemModel::dataChanged);
        world.repositories.chats()->findChat(chat)->setName(name);
        emit world.repositories.chats()->chatNameChanged(chat);
        QCOMPARE(changed.count(), 1);
        // The recorded index keeps the row it had when the signal was sent, so a value equal to
        // from shows the change was announced before the move.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), from);
        if (destination < 0) {
            QCOMPARE(moved.count(), 0);
        } else {
            QCOMPARE(moved.count(), 1);
            QCOMPARE(moved.at(0).at(1).toInt(), from);
            // rowsMoved carries the source parent, first row, last row, destination parent and
            // destination row, hence arguments 1 and 4.
            QCOMPARE(moved.at(0).at(4).toInt(), destination);
        }
        QStringList expected = letters;
        // Chat ids run from 1 in letter order, so chat 4 is letters[3], D; with "Ab" in its place
        // the sorted list is A, Ab, B, C, E.
        expected[int(chat) - 1] = name;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(names(world.model), expected);
    }

    // Whatever order the signals come in, a chat or a contact has one row.
    void eachChatAndContactHasOneRow_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a list comes again") << "list again"_s << QStringList {"c21"_s, "g6"_s};
        QTest::newRow("data before the merge") << "data first"_s << QStringList {"c21"_s, "g6"_s};
        QTest::newRow("a chat reloaded") << "reloaded"_s << QStringList {"c21"_s, "g6"_s};
        QTest::newRow("a chat announced twice") << "announced twice"_s << QStringList {"c21"_s, "g6"_s};
        QTest::newRow("a contact added") << "contact added"_s << QStringList {"c21"_s, "c30"_s, "g6"_s};
        // An empty name sorts before Ann, so c31 comes first; the second change must find that row
        // and not add another.
        QTest::newRow("an unnamed contact changes again") << "unnamed"_s << QStringList {"c31"_s, "c21"_s, "g6"_s};
        QTest::newRow("a blocked contact") << "blocked"_s << QStringList {"c21"_s, "g6"_s};
    }

    void eachChatAndContactHasOneRow()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, expected);
        RecipientWorld world;
        QVERIFY(world.signedIn);
        world.contact(21, "Ann"_s);
        const QSharedPointer<Chat> group = world.chat(6, Chat::GroupChat, "Crew"_s, {recipientMember(kRecipientSelf)});
        ChatRepository *chats = world.repositories.chats();
        ContactRepository *contacts = world.repositories.contacts();
        // These signals arrive before either list. If they made rows at once, the merge would
        // bring chat 6 and contact 21 a second time.
        if (step == "data first"_s) {
            emit chats->chatDataLoaded(6);
            emit contacts->contactDataChanged(contacts->findContact(21));
        }
        world.lists({6}, {21});
        if (step == "list again"_s)
            world.lists({6}, {21});
        if (step == "reloaded"_s)
            emit chats->chatDataLoaded(6);
        if (step == "announced twice"_s) {
            emit chats->newChatResult(group, CoreApi::NewChatResult::Ok);
            emit chats->newChatResult(group, CoreApi::NewChatResult::Ok);
        }
        if (step == "contact added"_s) {
            const QSharedPointer<Contact> added = world.repositories.addContact(30, "Bea"_s);
            // The change comes before the contact is announced as added; both signals concern
            // contact 30 and must end in one row.
            emit contacts->contactDataChanged(added);
            emit contacts->contactAdded(added);
        }
        if (step == "unnamed"_s) {
            const QSharedPointer<Contact> unnamed = world.repositories.addContact(31, QString());
            emit contacts->contactDataChanged(unnamed);
            emit contacts->contactDataChanged(unnamed);
        }
        if (step == "blocked"_s) {
            const QSharedPointer<Contact> blocked = world.repositories.addContact(32, "Cy"_s, true);
            emit contacts->contactAdded(blocked);
            emit contacts->contactDataChanged(blocked);
        }
        QCOMPARE(rows(world.model), expected);
    }

    void aDeletedContactLeavesAndAFailureChangesNothing()
    {
        RecipientWorld world;
        QVERIFY(world.signedIn);
        world.contact(21, "Ann"_s);
        const QSharedPointer<Chat> group = world.chat(6, Chat::GroupChat, "Crew"_s, {recipientMember(kRecipientSelf)});
        world.lists({6}, {21});
        // Both results are failures. The group keeps its row, and Bob's chat gets none although
        // bobChat() has just put it into the repository.
        emit world.repositories.chats()->deleteChatResult(group, CoreApi::DeleteChatResult(1));
        emit world.repositories.chats()->newChatResult(world.bobChat(), CoreApi::NewChatResult(1));
        QCOMPARE(rows(world.model), (QStringList {"c21"_s, "g6"_s}));
        emit world.repositories.contacts()->contactRemoved(world.repositories.contacts()->findContact(21));
        emit world.repositories.chats()->deleteChatResult(group, CoreApi::DeleteChatResult::Ok);
        QCOMPARE(world.model.rowCount(), 0);
    }

    // The dialog's filter: the typed text anywhere in the name in any case, and only rows that can
    // receive an encrypted message; names are plain text whatever they hold.
    void theProxyKeepsMatchingReachableRows()
    {
        RecipientWorld world;
        QVERIFY(world.signedIn);
        // The name has 10000 characters, 5000 + 3 + 4997, with the match in the middle, so the
        // filter has to search the full length.
        const QString longName = QString(5000, QLatin1Char('x')) + "Ver"_s + QString(4997, QLatin1Char('y'));
        world.chat(1, Chat::GroupChat, "Server"_s, {recipientMember(kRecipientSelf)});
        world.chat(2, Chat::GroupChat, "RIVERSIDE"_s, {recipientMember(kRecipientSelf)});
        world.chat(3, Chat::GroupChat, "Kitchen"_s, {recipientMember(kRecipientSelf)});
        world.chat(4, Chat::GroupChat, "Overt"_s, {recipientMember(kRecipientSelf)}, false);
        world.chat(7, Chat::GroupChat, "Devices ver"_s, {recipientMember(kRecipientSelf)});
        world.chat(8, Chat::GroupChat, longName, {recipientMember(kRecipientSelf)});
        world.chat(9, Chat::GroupChat, "<b>vermont</b>"_s, {recipientMember(kRecipientSelf)});
        world.contact(21, "Vera"_s, true);
        world.contact(22, QString());
        ChatRepository::deviceBotChatId_.store(7);
        world.lists({1, 2, 3, 4, 7, 8, 9}, {21, 22});
        ContactAndChatListProxyModel proxy;
        proxy.setSourceModel(&world.model);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy filtersChanged(&proxy, &ContactAndChatListProxyModel::filtersChanged);
        // Six rows: group chats 1, 2, 3, 8 and 9 and the unnamed contact 22. Chat 4 is not
        // encrypted, chat 7 is the bot's and contact 21 is blocked.
        QCOMPARE(proxy.rowCount(), 6);
        proxy.setFilters({{"nameFilter"_s, "ver"_s}, {"messageType"_s, 1}});
        QCOMPARE(filtersChanged.count(), 1);
        QCOMPARE(proxy.filters().value("nameFilter"_s).toString(), "ver"_s);
        // Kitchen and the unnamed contact lack the text. Overt contains it but is unencrypted.
        // RIVERSIDE matches in its middle and in capitals, and the tag in the vermont name is made
        // of ordinary characters that sort before the letters.
        QCOMPARE(names(proxy), (QStringList {"<b>vermont</b>"_s, "RIVERSIDE"_s, "Server"_s, longName}));
        proxy.setFilters({{"nameFilter"_s, QString(""_s)}});
        QCOMPARE(proxy.rowCount(), 6);
    }

    void theProxyTakesNoOtherModel()
    {
        LogCapture log(QStringLiteral("app.ContactAndChatListProxyModel=true"));
        QStringListModel other({"Server"_s});
        ContactAndChatListProxyModel proxy;
        proxy.setSourceModel(&other);
        // The string list holds one row; a count of 0 with a single "Wrong model!" line shows the
        // proxy refused it as a source.
        QCOMPARE(proxy.rowCount(), 0);
        QVERIFY(log.lines.filter("Wrong model!"_s).size() == 1);
    }

    void fetchingAsksForWhatHasNotCome()
    {
        RecipientWorld world;
        QVERIFY(world.signedIn);
        QSignalSpy chatLists(world.repositories.chats(), &ChatRepository::chatListLoaded);
        QSignalSpy contactLists(world.repositories.contacts(), &ContactRepository::contactListLoaded);
        world.model.fetchMore({});
        // Here the lists come from the fake core through the repositories, not from signals the
        // test emits, so their arrival is waited for. Having both, the model has nothing more to
        // fetch.
        QTRY_VERIFY(chatLists.count() >= 1 && contactLists.count() >= 1);
        QVERIFY(!world.model.canFetchMore({}));
    }
};

ZORBEL_TEST(TstContactAndChatListModel)
#include "tst_contact_and_chat_list_model.moc"
