/*
 * Checks a chat list model against a chat repository fed by a fake core, reading results through
 * model roles, row lookups, model signals and captured log lines. A typical test fills the
 * fixture, builds the model, drives it to its full load and then compares the chat ids from row 1
 * down, since row 0 is a placeholder. Later events reach the model as repository, message or chat
 * service signals, or as direct slot calls. Collaborators live in process-wide registries, so
 * tests that need one absent take it out before the step under test. Many tests also attach Qt's
 * model tester, which fails them when a change breaks the item model contract.
 */
#include "chat_list_fixture.h"
#include "log_capture.h"
#include "models/chatlist/chat_list_model.h"
#include "models/providers/last_message_map.h"
#include "models/providers/last_message_provider.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace chat_list_model_test {

using Ids = QList<qint64>;

// A logging filter rule that switches on the model's own category. The tests of refused calls need
// it; those of absent collaborators capture the default category instead.
const QString kModelLog = QStringLiteral("com.zorbel.models.ChatListModel*=true");

// One chat of a table: id, creation time and last-message time in ms (-1: no last message).
struct Row
{
    qint64 id;
    qint64 created;
    // When this is -1 the chat is ordered by its creation time, so {1, 800, -1} stands above {2,
    // 100, 500}.
    qint64 last;
};
using Rows = QList<Row>;

// Names each chat after its id, which keeps names distinct in tests that look only at ids and
// order. Call it before the load: the model takes the full list once and ignores a second one.
void addRows(ChatListFixture &fixture, const Rows &rows)
{
    for (const Row &row : rows)
        fixture.addChat(row.id, QStringLiteral("chat %1").arg(row.id), row.created, row.last);
}

// Takes the repository's record of the chat and gives it a creation time, which decides its row as
// long as it has no last message. Some callers drop the result: an opened single chat is announced
// by id alone, so the model has to find this time through the repository.
QSharedPointer<Chat> announcedChat(ChatListFixture &fixture, qint64 chatId, qint64 createdMs)
{
    const QSharedPointer<Chat> chat = fixture.repository()->getChatById(chatId);
    chat->setCreationDateTime(ChatListFixture::at(createdMs));
    return chat;
}

} // namespace chat_list_model_test

// QTest::addColumn and QFETCH pass values through QVariant, so Rows must be a declared metatype
// before its first use below. The macro specialises a global Qt template and so stands outside the
// namespace, with the type fully qualified. Ids needs no such line, as Qt handles a QList of a
// built-in type by itself.
Q_DECLARE_METATYPE(chat_list_model_test::Rows)

using namespace chat_list_model_test;

// The chat list model over the chat repository and the fake core: the one full load and its order,
// the placeholder row, the rows' roles, the moves a last message makes, the signals that insert,
// remove and refresh rows, navigation, and what it does without its collaborators.
class TstChatListModel : public QObject
{
    Q_OBJECT

private slots:
    // The sort key is the last message's time, or the creation time where there is none, and equal
    // keys put the larger id first. Under "equal times" chats 4 and 9 have last messages at 500
    // and chat 6 was created at 500, so all three tie and come out as 9, 6, 4.
    void fullLoadOrdersByActivity_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<Ids>("order");
        QTest::newRow("latest activity first") << Rows {{1, 100, 500}, {2, 100, 900}, {3, 100, 700}} << Ids {2, 3, 1};
        QTest::newRow("no last message: by creation") << Rows {{1, 800, -1}, {2, 100, 500}} << Ids {1, 2};
        QTest::newRow("equal times: larger id first")
            << Rows {{4, 100, 500}, {9, 100, 500}, {6, 500, -1}} << Ids {9, 6, 4};
        QTest::newRow("empty list") << Rows {} << Ids {};
    }
    // Before the load the model has its placeholder row and offers more; afterwards it has one row
    // per chat besides the placeholder and offers nothing more. The empty case therefore ends with
    // a row count of 1, not 0.
    void fullLoadOrdersByActivity()
    {
        QFETCH(Rows, rows);
        QFETCH(Ids, order);
        ChatListFixture fixture;
        addRows(fixture, rows);
        ChatListModel model;
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.canFetchMore(QModelIndex()));
        // The tester asks for more as a view does.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ChatListFixture::loadFully(model));
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(ChatListFixture::chatIds(model), order);
        QCOMPARE(model.rowCount(), order.size() + 1);
    }

    // Chats 3 and 4 have neither a last message nor a readable creation time. The comparison still
    // has to rank them the same way each time, or sorting and the later search for an insert
    // position would disagree.
    void invalidDatesStillGiveOneOrder()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, -1}, {2, 300, -1}});
        FakeChatsManager::ChatRow undated;
        // The core answers the creation time with an error status and an empty value, so the chat
        // has no date at all rather than an old one.
        undated.creationDateTime = {CoreApi::APIResult::InvalidId, {}};
        fixture.kit().chatsManager()->setChat(3, undated);
        fixture.kit().chatsManager()->setChat(4, undated);
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ChatListFixture::loadFully(model));
        // Chats without any date go below the dated ones, the larger id first.
        QCOMPARE(ChatListFixture::chatIds(model), Ids({2, 1, 4, 3}));
        // Created at 200, chat 5 belongs between chat 2 (300) and chat 1 (100). An insert into the
        // loaded list must follow the same order as the full sort, undated rows included.
        model.onNewChatResult(announcedChat(fixture, 5, 200), CoreApi::NewChatResult(0));
        QCOMPARE(ChatListFixture::chatIds(model), Ids({2, 5, 1, 4, 3}));
    }

    // The announcement goes through the repository's signal, not the slot, so the connection made
    // by the model is tested as well.
    void emptyListThenANewChatAtRowOne()
    {
        ChatListFixture fixture;
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ChatListFixture::loadFully(model));
        QCOMPARE(model.rowCount(), 1);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        emit fixture.repository()->newChatResult(announcedChat(fixture, 7, 100), CoreApi::NewChatResult(0));
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row. It is 1 even in an empty list, because
        // row 0 belongs to the placeholder.
        QCOMPARE(inserted.first().at(1).toInt(), 1);
        QCOMPARE(ChatListFixture::chatIds(model), Ids({7}));
        QCOMPARE(model.getFirstChat().value(), 7);
    }

    // Once loaded, the model keeps its rows when another full list arrives: chat 5 is not added
    // and chat 1 is not dropped. Later changes come in one by one through the signals.
    void aSecondFullListChangesNothing()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 200}});
        ChatListModel model;
        QVERIFY(ChatListFixture::loadFully(model));
        LogCapture log(kModelLog);
        model.onFullChatListLoaded({{5, ChatListFixture::at(1), {}}});
        QCOMPARE(ChatListFixture::chatIds(model), Ids({1}));
        QCOMPARE(log.lines.filter("onFullChatListLoaded"_s),
                 QStringList({"onFullChatListLoaded signal is ignored in initialized state"_s}));
    }

    void placeholderRowAnswersNeutralValues()
    {
        ChatListFixture fixture;
        ChatListModel model;
        const QModelIndex row0 = model.index(0, 0);
        // The id is 0 but still wrapped as Int64, so a reader can convert the role in the same way
        // for the placeholder and for a chat.
        QCOMPARE(row0.data(ChatListModel::ChatIdRole).userType(), qMetaTypeId<Int64>());
        QCOMPARE(row0.data(ChatListModel::ChatIdRole).value<Int64>().value(), 0);
        QCOMPARE(row0.data(ChatListModel::ChatTypeRole).toInt(), -1);
        QCOMPARE(row0.data(ChatListModel::ChatNameRole).toString(), QString());
        QCOMPARE(row0.data(ChatListModel::ChatAvatarUrlRole).toUrl(), QUrl());
        QCOMPARE(row0.data(ChatListModel::ChatUnreadMentionCountRole).toInt(), 0);
        QCOMPARE(row0.data(ChatListModel::ChatUnreadMessageCountRole).toInt(), 0);
        QCOMPARE(row0.data(ChatListModel::ChatMutedRole).toBool(), false);
        QCOMPARE(row0.data(ChatListModel::ChatLastMessageRole).toMap(), QVariantMap());
        // A role the model doesn't serve gives an invalid QVariant, and so does a row past the
        // end; this model is not loaded and has row 0 alone.
        QVERIFY(!row0.data(Qt::DisplayRole).isValid());
        QVERIFY(!model.index(1, 0).data(ChatListModel::ChatIdRole).isValid());
        QCOMPARE(model.roleNames().value(ChatListModel::ChatIdRole), QByteArray("chatId"));
        QCOMPARE(model.roleNames().value(ChatListModel::ChatLastMessageRole), QByteArray("chatLastMessage"));
        // The numbers themselves are pinned: perChatSignalsRefreshTheirRoles lists roles as 457 to
        // 465, so a role added in the middle of the enum shifts those and has to be carried over
        // there.
        QCOMPARE(int(ChatListModel::ChatIdRole), 456);
        QCOMPARE(int(ChatListModel::ChatLastMessageRole), 465);
    }

    // Names must come back exactly as stored: markup is not stripped or escaped, and 10000
    // characters are not shortened, unlike the draft preview.
    void chatRowsReadTheRecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("markup") << "<b>x</b><img src=\"file:///etc/passwd\">"_s;
        QTest::newRow("right to left") << QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627");
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('n'));
        QTest::newRow("empty") << QString();
    }
    void chatRowsReadTheRecord()
    {
        QFETCH(QString, name);
        ChatListFixture fixture;
        fixture.addChat(3, name, 100, 200, CoreApi::ChatType::Group, 4);
        ChatListModel model;
        QVERIFY(ChatListFixture::loadFully(model));
        // The full list settles only which rows exist and their order. Name, type and unread count
        // come from the repository's record, so the test waits for the records before it reads
        // them.
        QVERIFY(fixture.waitForRecords(model));
        const QModelIndex row = model.index(1, 0);
        QCOMPARE(row.data(ChatListModel::ChatIdRole).value<Int64>().value(), 3);
        QCOMPARE(row.data(ChatListModel::ChatTypeRole).toInt(), int(Chat::GroupChat));
        QCOMPARE(row.data(ChatListModel::ChatNameRole).toString(), name);
        QCOMPARE(row.data(ChatListModel::ChatUnreadMessageCountRole).toInt(), 4);
        QCOMPARE(row.data(ChatListModel::ChatActivitiesRole).toString(), QString());
        // No last-message provider is registered: every chat answers the provider's default map.
        QCOMPARE(row.data(ChatListModel::ChatLastMessageRole).toMap(), LastMessageMap::defaultMap());
    }

    // The second case tells the two orders of work apart. The draft is 998 letters, three spaces
    // and "bc", 1003 characters. Cut to 1000 first, it ends in two spaces, which simplifying
    // trims, leaving 998 letters. Simplified first, it would be 1001 characters and a cut to 1000
    // would end in " b". Any limit from 998 to 1001 gives the expected preview.
    void draftPreviewIsCutThenSimplified_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("preview");
        QTest::newRow("white space") << "  two\n\n lines\t "_s
                                     << "two lines"_s;
        QTest::newRow("cut before simplified")
            << QString(998, QLatin1Char('a')) + "   bc"_s << QString(998, QLatin1Char('a'));
        QTest::newRow("short") << "hi"_s
                               << "hi"_s;
    }
    void draftPreviewIsCutThenSimplified()
    {
        QFETCH(QString, draft);
        QFETCH(QString, preview);
        ChatListFixture fixture;
        addRows(fixture, {{2, 100, -1}});
        ChatListModel model;
        QVERIFY(ChatListFixture::loadFully(model));
        QVERIFY(fixture.waitForRecords(model));
        Draft text;
        text.text = draft;
        // The draft is set on the record after the load, so the role has to show the record's
        // present state and not what it held when the rows were made.
        fixture.repository()->findChat(2)->setDraft(text);
        QCOMPARE(model.index(1, 0).data(ChatListModel::ChatDraftPreviewRole).toString(), preview);
    }

    // The chats start in the order 1, 2, 3, 4, with keys 900, 700, 500 and 300. A changed place is
    // reported as one move without a data change, a new time in the same place as one data change,
    // and an unchanged time as nothing.
    void lastMessageMoves_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<qint64>("lastMs");
        QTest::addColumn<Ids>("order");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("changes");
        // Rows: 1 (created 400, last 900), 2 (last 700), 3 (created 500, no last message), 4 (last 300).
        QTest::newRow("bottom to top") << qint64(4) << qint64(1000) << Ids {4, 1, 2, 3} << 1 << 0;
        QTest::newRow("top to bottom") << qint64(1) << qint64(100) << Ids {2, 3, 4, 1} << 1 << 0;
        QTest::newRow("into the middle") << qint64(4) << qint64(600) << Ids {1, 2, 4, 3} << 1 << 0;
        QTest::newRow("new time, same place") << qint64(2) << qint64(800) << Ids {1, 2, 3, 4} << 0 << 1;
        QTest::newRow("same time") << qint64(2) << qint64(700) << Ids {1, 2, 3, 4} << 0 << 0;
        // At 700 chat 4 ties with chat 2 and goes above it by its larger id. In the next case chat
        // 1 ties with chat 4 at 300 and goes below it, to the last row.
        QTest::newRow("tie with a smaller id: above it") << qint64(4) << qint64(700) << Ids {1, 4, 2, 3} << 1 << 0;
        QTest::newRow("tie with a larger id: below it") << qint64(1) << qint64(300) << Ids {2, 3, 4, 1} << 1 << 0;
        // With its last message gone, chat 1 counts by its creation at 400, which lies between
        // chat 3 (500) and chat 4 (300).
        QTest::newRow("no last message: back to creation") << qint64(1) << qint64(-1) << Ids {2, 3, 1, 4} << 1 << 0;
        // A last message alone makes no row: chat 8 is unknown to the list, so even the newest
        // time neither inserts nor moves anything.
        QTest::newRow("chat without a row") << qint64(8) << qint64(2000) << Ids {1, 2, 3, 4} << 0 << 0;
    }
    void lastMessageMoves()
    {
        QFETCH(qint64, chatId);
        QFETCH(qint64, lastMs);
        QFETCH(Ids, order);
        QFETCH(int, moves);
        QFETCH(int, changes);
        ChatListFixture fixture;
        addRows(fixture, {{1, 400, 900}, {2, 100, 700}, {3, 500, -1}, {4, 100, 300}});
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ChatListFixture::loadFully(model));
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // A view's handler of the move already finds the row at its new place.
        int rowSeenByAView = -1;
        // Views receive rowsMoved from within endMoveRows, so the lookup from chat id to row must
        // be brought up to date before that call. Otherwise a handler asking by id would get the
        // old row.
        connect(&model, &QAbstractItemModel::rowsMoved, &model, [&] { rowSeenByAView = model.rowByChatId(chatId); });
        // A negative time in the table becomes an invalid QDateTime, which tells the model that
        // the chat has no last message.
        model.onLastMessageDateTimeChanged(chatId, lastMs < 0 ? QDateTime() : ChatListFixture::at(lastMs));
        QCOMPARE(ChatListFixture::chatIds(model), order);
        // A move also shifts the rows it passes by one, so the lookup is checked for all chats and
        // not just for the moved one.
        for (int row = 1; row < model.rowCount(); ++row)
            QCOMPARE(model.rowByChatId(order.at(row - 1)), row);
        // indexOf counts chats from 0, and the placeholder adds one: chat 4 moved to the top has
        // index 0 and row 1.
        if (moves == 1)
            QCOMPARE(rowSeenByAView, int(order.indexOf(chatId)) + 1);
        QCOMPARE(moved.size(), moves);
        QCOMPARE(changed.size(), changes);
        QCOMPARE(inserted.size(), 0);
        // In dataChanged an empty role list means that any role may have changed, so views read
        // the whole row again.
        if (changes == 1)
            QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>());
    }

    // The message repository's word on a last message moves the chat; the provider's map is the
    // row's last-message role and its change refreshes that role alone.
    void lastMessagesFromTheRepositoryMoveAndShow()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 400, 900}, {2, 100, 700}, {3, 500, -1}});
        // The provider is registered before the model exists and unregistered after the inner
        // scope has destroyed it, so the model never outlives the provider it uses.
        Registry::registerObject<LastMessageProvider>(new LastMessageProvider);
        {
            ChatListModel model;
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QVERIFY(ChatListFixture::loadFully(model));
            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
            // One signal has two effects: the entry's time lifts chat 3 above chat 1's 900, and
            // the provider's new map refreshes the last-message role. The move itself adds no data
            // change, which is why just one is counted.
            emit fixture.messages().lastChatMessageChanged(3, textEntry(1000, 3, 0, "newest\ntext"_s));
            QCOMPARE(ChatListFixture::chatIds(model), Ids({3, 1, 2}));
            QCOMPARE(changed.size(), 1);
            QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>({ChatListModel::ChatLastMessageRole}));
            const QVariantMap shown = model.index(1, 0).data(ChatListModel::ChatLastMessageRole).toMap();
            QCOMPARE(shown.value("displayDescription"_s).toString(), "newest text"_s);
            QCOMPARE(shown.value("messageId"_s).toLongLong(), 1000);
            // Chat 1 has a last-message time from the list, but the message repository has
            // announced no message for it, so its map is still the default one.
            QCOMPARE(model.index(2, 0).data(ChatListModel::ChatLastMessageRole).toMap(), LastMessageMap::defaultMap());
            // Its last message gone, the chat goes back to the place of its creation time.
            emit fixture.messages().lastChatMessageChanged(3, nullptr);
            // Chat 3 counts by its creation at 500 again, below chat 2's 700.
            QCOMPARE(ChatListFixture::chatIds(model), Ids({1, 2, 3}));
            QCOMPARE(model.index(3, 0).data(ChatListModel::ChatLastMessageRole).toMap(), LastMessageMap::defaultMap());
        }
        Registry::unregisterObject<LastMessageProvider>();
    }

    void withoutAMessageRepositoryItSaysSo()
    {
        ChatListFixture fixture;
        // The model connects to its collaborators while it is constructed, so the repository has
        // to be gone, and the log capture running, before the model is made.
        Registry::unregisterObject<IMessageRepository>();
        LogCapture log(QStringLiteral("default=true"));
        ChatListModel model;
        QCOMPARE(log.lines.filter("makeConnections"_s),
                 QStringList({"\"ChatListModel\" makeConnections Message repository is not available!"_s}));
    }

    // Roles are given by number. Loaded data refreshes 457 to 464: the id, 456, stays fixed for a
    // row, and the last message, 465, has its own notification. The unread signal refreshes two
    // roles at once, 460 and 461.
    void perChatSignalsRefreshTheirRoles_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QVector<int>>("roles");
        QTest::newRow("data loaded") << 0 << QVector<int> {457, 458, 459, 460, 461, 462, 463, 464};
        QTest::newRow("name") << 1 << QVector<int> {458};
        QTest::newRow("avatar") << 2 << QVector<int> {459};
        QTest::newRow("muted") << 3 << QVector<int> {462};
        QTest::newRow("unread") << 4 << QVector<int> {460, 461};
        QTest::newRow("draft") << 5 << QVector<int> {463};
    }
    void perChatSignalsRefreshTheirRoles()
    {
        QFETCH(int, which);
        QFETCH(QVector<int>, roles);
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 900}, {2, 100, 700}});
        ChatListModel model;
        QVERIFY(ChatListFixture::loadFully(model));
        QVERIFY(fixture.waitForRecords(model));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        ChatRepository *repository = fixture.repository();
        // The "which" column is an index into this list, so its order must match the data rows
        // above. Qt signals are public member functions, so calling one through its pointer emits
        // it, and all six fit one list because they share a signature.
        const QList<void (ChatRepository::*)(qlonglong)> signalsByCase {
            &ChatRepository::chatDataLoaded,
            &ChatRepository::chatNameChanged,
            &ChatRepository::chatAvatarUrlChanged,
            &ChatRepository::chatMutedChanged,
            &ChatRepository::chatUnreadMessageCountChanged,
            &ChatRepository::chatDraftChanged,
        };
        (repository->*signalsByCase.at(which))(2);
        // A chat without a row refreshes nothing.
        (repository->*signalsByCase.at(which))(99);
        // Two signals went out but one change is expected, the one for chat 2. That chat is at row
        // 2 because its 700 is below chat 1's 900.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), roles);
        model.onLastMessageInfoChanged(1);
        QCOMPARE(changed.last().at(2).value<QVector<int>>(), QVector<int>({465}));
    }

    // Until the full list has arrived, there is no row to refresh, insert, move or remove, so
    // these calls return false or do nothing, and the model stays at its placeholder row.
    void signalsBeforeTheFullListAreRefused()
    {
        ChatListFixture fixture;
        ChatListModel model;
        LogCapture log(kModelLog);
        model.onChatNameChanged(4);
        model.onLastMessageInfoChanged(4);
        QVERIFY(!model.insertChat(4, {4, ChatListFixture::at(1), {}}));
        QVERIFY(!model.moveChat(4, {4, {}, ChatListFixture::at(1)}));
        QVERIFY(!model.removeChat(4));
        // A last message before the list says nothing: there is no row to move.
        model.onLastMessageDateTimeChanged(4, ChatListFixture::at(5));
        // The whole filtered log is compared, so the order of the five refusals counts, and a line
        // from onLastMessageDateTimeChanged containing "ignored" would fail the test.
        QCOMPARE(log.lines.filter("ignored"_s),
                 QStringList({
                     "onChatNameChanged chatId# 4 signal is ignored in uninitialized state"_s,
                     "onLastMessageInfoChanged chatId# 4 signal is ignored in uninitialized state"_s,
                     "insertChat chatId# 4 is ignored in uninitialized state"_s,
                     "moveChat is ignored in uninitialized state"_s,
                     "removeChat chatId# 4 is ignored in uninitialized state"_s,
                 }));
        QCOMPARE(model.rowCount(), 1);
    }

    // Without the mend the second announcement of a chat gave it a second row.
    void aChatAnnouncedTwiceHasOneRow()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 900}});
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ChatListFixture::loadFully(model));
        const QSharedPointer<Chat> chat = announcedChat(fixture, 6, 950);
        emit fixture.repository()->newChatResult(chat, CoreApi::NewChatResult(0));
        emit fixture.repository()->newChatResult(chat, CoreApi::NewChatResult(0));
        // Chat 1 got its row from the full list, not from an announcement, and must not get a
        // second one either. It also keeps its place, which its last message at 900 decides.
        emit fixture.repository()->newChatResult(announcedChat(fixture, 1, 100), CoreApi::NewChatResult(0));
        QCOMPARE(ChatListFixture::chatIds(model), Ids({6, 1}));
        // A failed creation and a null chat insert nothing.
        emit fixture.repository()->newChatResult(announcedChat(fixture, 8, 990), CoreApi::NewChatResult(1));
        emit fixture.repository()->newChatResult(nullptr, CoreApi::NewChatResult(0));
        QCOMPARE(ChatListFixture::chatIds(model), Ids({6, 1}));
    }

    // Without the mend a chat announced while the full list was on its way never got a row.
    void chatsAnnouncedDuringTheLoadAreInsertedAfterIt()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 900}, {2, 100, 300}});
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The request is now under way. canFetchMore must already be false at this point, or a
        // view would ask for the list again before the answer is in.
        model.fetchMore(QModelIndex());
        QVERIFY(!model.canFetchMore(QModelIndex()));
        // Chat 5 came after the core had listed the chats; chat 2 is in the list as well.
        emit fixture.repository()->newChatResult(announcedChat(fixture, 5, 500), CoreApi::NewChatResult(0));
        emit fixture.repository()->newChatResult(announcedChat(fixture, 2, 100), CoreApi::NewChatResult(0));
        // The service's signal below carries just the id, so the creation time is put on the
        // repository's record first.
        announcedChat(fixture, 7, 50);
        emit fixture.chatService().callbackOpenSingleChatResult(7);
        // Nothing is inserted yet: the announced chats are held back until the full list is there
        // to merge them into.
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(ChatListFixture::loadFully(model));
        // The keys are 900 for chat 1, 500 for chat 5, 300 for chat 2 and 50 for chat 7. Chat 2
        // was both listed and announced, and has one row, placed by its last message and not by
        // its creation at 100.
        QCOMPARE(ChatListFixture::chatIds(model), Ids({1, 5, 2, 7}));
    }

    // Opening a chat that has no row inserts it by its creation time, here 600, between 900 and
    // 300. Opening it again, or opening chat 1, which was listed from the start, adds nothing.
    void openedSingleChatGetsARowOnce()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 900}, {2, 100, 300}});
        ChatListModel model;
        QVERIFY(ChatListFixture::loadFully(model));
        announcedChat(fixture, 9, 600);
        emit fixture.chatService().callbackOpenSingleChatResult(9);
        emit fixture.chatService().callbackOpenSingleChatResult(9);
        emit fixture.chatService().callbackOpenSingleChatResult(1);
        QCOMPARE(ChatListFixture::chatIds(model), Ids({1, 9, 2}));
    }

    void deletedChatLosesItsRow()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 900}, {2, 100, 300}});
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ChatListFixture::loadFully(model));
        ChatRepository *repository = fixture.repository();
        // A failed deletion leaves the row in place; only the result Ok removes it.
        emit repository->deleteChatResult(repository->getChatById(1), CoreApi::DeleteChatResult::UnknownError);
        QCOMPARE(ChatListFixture::chatIds(model), Ids({1, 2}));
        emit repository->deleteChatResult(repository->getChatById(1), CoreApi::DeleteChatResult::Ok);
        QCOMPARE(ChatListFixture::chatIds(model), Ids({2}));
        QCOMPARE(model.rowByChatId(1), -1);
        // Chat 2 has moved up from row 2 to row 1, so a removal must also correct the lookup for
        // the rows below it.
        QCOMPARE(model.rowByChatId(2), 1);
        // Capture starts after the first removal, so the one expected line belongs to the repeated
        // deletion, which finds no row and leaves the list as it was.
        LogCapture log(kModelLog);
        emit repository->deleteChatResult(repository->getChatById(1), CoreApi::DeleteChatResult::Ok);
        QCOMPARE(log.lines.filter("removeChat"_s),
                 QStringList({"removeChat chatId# 1 is ignored due to logic error"_s}));
        QCOMPARE(ChatListFixture::chatIds(model), Ids({2}));
    }

    // Steps follow the displayed order and don't wrap around: 0 means there is no chat in that
    // direction. The placeholder's id and an unknown id also give 0 both ways.
    void navigationWalksTheChatRows_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<qint64>("previous");
        QTest::newRow("first") << qint64(1) << qint64(2) << qint64(0);
        QTest::newRow("middle") << qint64(2) << qint64(3) << qint64(1);
        QTest::newRow("last") << qint64(3) << qint64(0) << qint64(2);
        QTest::newRow("placeholder id") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("unknown") << qint64(77) << qint64(0) << qint64(0);
    }
    void navigationWalksTheChatRows()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, next);
        QFETCH(qint64, previous);
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 900}, {2, 100, 700}, {3, 100, 500}});
        ChatListModel model;
        // With only the placeholder present there is no first chat, which is answered with 0 as
        // well.
        QCOMPARE(model.getFirstChat().value(), 0);
        QVERIFY(ChatListFixture::loadFully(model));
        QCOMPARE(model.getFirstChat().value(), 1);
        QCOMPARE(model.getNextChat(from).value(), next);
        QCOMPARE(model.getPreviousChat(from).value(), previous);
    }

    void lookupsAndContextMenuData()
    {
        ChatListFixture fixture;
        fixture.addChat(1, "Team"_s, 100, 900, CoreApi::ChatType::Group, 3);
        ChatListModel model;
        QVERIFY(ChatListFixture::loadFully(model));
        QVERIFY(fixture.waitForRecords(model));
        QCOMPARE(model.rowByChatId(1), 1);
        // The placeholder shows the id 0 but can't be found by it, so a caller holding "no chat"
        // is not led to row 0.
        QCOMPARE(model.rowByChatId(0), -1);
        QCOMPARE(model.chatIdByIndex(model.index(0, 0)), 0);
        QCOMPARE(model.chatIdByIndex(model.index(1, 0)), 1);
        QVERIFY(!model.cachedIndex(0).isValid());
        QCOMPARE(model.cachedIndex(1), model.index(1, 0));
        QVERIFY(!model.chatByIndex(model.index(0, 0)));
        const QVariantMap menu = model.getChatData(1);
        QCOMPARE(menu.value("chatId"_s).value<Int64>().value(), 1);
        QCOMPARE(menu.value("name"_s).toString(), "Team"_s);
        QCOMPARE(menu.value("unreadMessageCount"_s).toInt(), 3);
        QCOMPARE(menu.value("type"_s).toInt(), int(Chat::GroupChat));
        // The number of entries is pinned too, so a key added to the context menu's map has to be
        // counted here.
        QCOMPARE(menu.keys().size(), 6);
        QCOMPARE(model.getChatData(0), QVariantMap());
    }

    void withoutARepositoryRowsAnswerNothing()
    {
        ChatListFixture fixture;
        addRows(fixture, {{1, 100, 900}});
        ChatListModel model;
        QVERIFY(ChatListFixture::loadFully(model));
        // The repository goes away after the load, so the row still exists while its record can't
        // be reached. The name is then an invalid QVariant and the menu data an empty map, with no
        // crash.
        Registry::unregisterObject<ChatRepository>();
        LogCapture log(QStringLiteral("default=true"));
        QVERIFY(!model.index(1, 0).data(ChatListModel::ChatNameRole).isValid());
        QCOMPARE(model.getChatData(1), QVariantMap());
        QCOMPARE(log.lines.filter("getChat"_s).first(),
                 "\"ChatListModel\" getChat Chat repository is not available!"_s);
        // Without a repository the request can't start, and canFetchMore stays true, so the model
        // does not count itself as loading and can be asked again later.
        ChatListModel unloaded;
        unloaded.fetchMore(QModelIndex());
        QVERIFY(unloaded.canFetchMore(QModelIndex()));
    }

    void withoutAChatServiceItSaysSo()
    {
        ChatListFixture fixture;
        // The model gets the chat service through the client root while it is constructed, so the
        // root is cleared before the model is made.
        ClientRoot::clear();
        LogCapture log(QStringLiteral("default=true"));
        ChatListModel model;
        QCOMPARE(log.lines.filter("makeConnections"_s),
                 QStringList({"\"ChatListModel\" makeConnections Chat service is not available!"_s}));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included after
// it for its slots and meta-object to be built.
ZORBEL_TEST(TstChatListModel)
#include "tst_chat_list_model.moc"
