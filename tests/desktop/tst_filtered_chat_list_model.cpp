#include "chat_list_fixture.h"
#include "models/chatlist/chat_list_model.h"
#include "models/chatlist/filtered_chat_list_model.h"
#include "models/providers/filtered_chat_list_provider.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "stepped_timer.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace filtered_chat_list_test {

using Ids = QList<qint64>;

// The proxy over a loaded chat list of five named chats, newest first: 1 "Alpha", 2 "Beta",
// 3 "alphabet soup", 4 "a.*b", 5 "Gamma"; its provider's timer stepped by the test.
class FilteredList
{
public:
    FilteredList()
    {
        const QStringList names {"Alpha"_s, "Beta"_s, "alphabet soup"_s, "a.*b"_s, "Gamma"_s};
        for (int i = 0; i < names.size(); ++i)
            fixture.addChat(i + 1, names.at(i), 100, 1000 - i * 100);
        loaded = ChatListFixture::loadFully(chats) && fixture.waitForRecords(chats);
        auto stepped = std::make_unique<SteppedTimer>();
        timer = stepped.get();
        filtered.provider()->setTimer(std::move(stepped));
        filtered.setSourceModel(&chats);
    }

    QList<qint64> shown() const { return ChatListFixture::chatIds(filtered); }
    int filterQueries() { return fixture.kit().chatsManager()->callCount(QStringLiteral("getChatsListFiltered2")); }

    ChatListFixture fixture;
    ChatListModel chats;
    FilteredChatListModel filtered;
    SteppedTimer *timer = nullptr;
    bool loaded = false;
};

} // namespace filtered_chat_list_test

using namespace filtered_chat_list_test;

// The chat list's name filter: the local match at once, the core's answer for the current text
// from the throttled query on, the placeholder row that always stays, and navigation over what
// is shown.
class TstFilteredChatListModel : public QObject
{
    Q_OBJECT

private slots:
    void nameMatchAtOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ids>("shown");
        QTest::newRow("empty text: every chat") << QString() << Ids {1, 2, 3, 4, 5};
        QTest::newRow("case ignored") << "A"_s << Ids {1, 2, 3, 4, 5};
        QTest::newRow("one character") << "g"_s << Ids {5};
        QTest::newRow("inside a name") << "PHAB"_s << Ids {3};
        QTest::newRow("regex metacharacters are text") << ".*"_s << Ids {4};
        QTest::newRow("1000 characters") << QString(1000, QLatin1Char('a')) << Ids {};
        QTest::newRow("markup") << "<b>"_s << Ids {};
    }
    void nameMatchAtOnce()
    {
        QFETCH(QString, text);
        QFETCH(Ids, shown);
        FilteredList list;
        QVERIFY(list.loaded);
        QAbstractItemModelTester tester(&list.filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.filtered.setFilterString(text);
        QCOMPARE(list.shown(), shown);
        // The placeholder row stays first whatever the text.
        QCOMPARE(list.filtered.chatIdAtRow(0), 0);
        QCOMPARE(list.filtered.rowCount(), shown.size() + 1);
    }

    // The worked timeline: 'a' at 0 ms starts the 1250 ms timer, 'ab' at 500 ms leaves it running,
    // the query at 1250 ms asks for 'ab', and its answer for 'ab' is shown.
    void queryRunsOncePerBurstForTheCurrentText()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        QAbstractItemModelTester tester(&list.filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&list.filtered, &FilteredChatListModel::filterStringChanged);
        list.filtered.setFilterString("a"_s);
        QCOMPARE(list.timer->intervals, QList<int>({1250}));
        list.filtered.setFilterString("ab"_s);
        QCOMPARE(list.timer->intervals, QList<int>({1250}));
        QCOMPARE(list.shown(), Ids({3}));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(list.filterQueries(), 0);
        // The core knows chat 2 by a newer name than its record here: its answer replaces the match.
        list.fixture.addChat(2, "Abby"_s, 100, 900);
        list.timer->fire();
        QTRY_COMPARE(list.shown(), Ids({2, 3}));
        const auto asked = list.fixture.kit().chatsManager()->calls(QStringLiteral("getChatsListFiltered2"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().arguments.first().toString(), "ab"_s);
        QCOMPARE(asked.first().arguments.at(1).toString(), Chat::privateMessagesChatName());
        list.filtered.provider()->handleResult("ab"_s, {2, 5});
        QCOMPARE(list.shown(), Ids({2, 5}));
        // The same text again goes back to the name match and starts no query.
        list.filtered.setFilterString("ab"_s);
        QCOMPARE(list.shown(), Ids({3}));
        QCOMPARE(list.timer->intervals.size(), 1);
        QCOMPARE(changed.size(), 3);
    }

    void answersForAnotherTextAreDropped()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        QSignalSpy answers(list.filtered.provider(), &FilteredChatListProvider::loaded);
        list.filtered.setFilterString("a"_s);
        list.timer->fire();
        // The text moves on while the query for 'a' runs; the next query's answer comes after it.
        list.filtered.setFilterString("al"_s);
        QCOMPARE(list.timer->intervals.size(), 2);
        list.timer->fire();
        QTRY_COMPARE(list.filterQueries(), 2);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first().first().value<QList<qint64>>(), Ids({1, 3}));
        QCOMPARE(list.shown(), Ids({1, 3}));
        list.filtered.provider()->handleResult("a"_s, {5});
        QCOMPARE(answers.size(), 1);
        QCOMPARE(list.shown(), Ids({1, 3}));
    }

    // The match at once follows a rename that the repository announces, at the next keystroke.
    void aRenamedChatIsMatchedByItsNewName()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        list.filtered.setFilterString("gam"_s);
        QCOMPARE(list.shown(), Ids({5}));
        list.fixture.repository()->findChat(2)->setName("Gamut"_s);
        emit list.fixture.repository()->chatNameChanged(2);
        list.fixture.repository()->findChat(5)->setName("Delta"_s);
        emit list.fixture.repository()->chatNameChanged(5);
        list.filtered.setFilterString("gam"_s);
        QCOMPARE(list.shown(), Ids({2}));
    }

    // A chat that comes while the text is typed shows when its name holds the text, whether its
    // record was held when its row came or its name came after: a chat just made from a contact
    // card stayed out of a search for its name.
    void aNewChatWhoseNameHoldsTheTextShows_data()
    {
        QTest::addColumn<bool>("heldBeforeItsRow");
        QTest::newRow("record held when its row comes") << true;
        QTest::newRow("name comes after its row") << false;
    }

    void aNewChatWhoseNameHoldsTheTextShows()
    {
        QFETCH(bool, heldBeforeItsRow);
        FilteredList list;
        QVERIFY(list.loaded);
        list.filtered.setFilterString("alph"_s);
        QCOMPARE(list.shown(), Ids({1, 3}));
        list.fixture.addChat(7, "Alphorn"_s, 2000, 2000);
        list.fixture.addChat(8, "Delta"_s, 2000, 1900);
        for (const qint64 chatId : {7, 8}) {
            const QSharedPointer<Chat> chat = list.fixture.repository()->getChatById(chatId);
            if (heldBeforeItsRow) {
                list.fixture.repository()->load(chat);
                QVERIFY(QTest::qWaitFor([&] { return chat->isLoaded(); }, 5000));
            }
            chat->setCreationDateTime(ChatListFixture::at(2000));
            emit list.fixture.repository()->newChatResult(chat, CoreApi::NewChatResult(0));
        }
        QVERIFY(list.fixture.waitForRecords(list.chats));
        QTRY_COMPARE(list.shown(), Ids({7, 1, 3}));
    }

    void anEmptyAnswerKeepsTheNameMatch()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        list.filtered.setFilterString("beta"_s);
        list.filtered.provider()->handleResult("beta"_s, {});
        QCOMPARE(list.shown(), Ids({2}));
    }

    void clearingTheTextStopsThePendingQuery()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        list.filtered.setFilterString("gam"_s);
        QVERIFY(list.timer->isActive());
        list.filtered.setFilterString(QString());
        QVERIFY(!list.timer->isActive());
        QCOMPARE(list.shown(), Ids({1, 2, 3, 4, 5}));
        list.filtered.provider()->handleResult("gam"_s, {5});
        QCOMPARE(list.shown(), Ids({1, 2, 3, 4, 5}));
    }

    void withoutASourceNothingIsShownOrTaken()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        list.filtered.setSourceModel(nullptr);
        QCOMPARE(list.filtered.chatListModel(), nullptr);
        QCOMPARE(list.filtered.rowCount(), 0);
        list.filtered.setFilterString("x"_s);
        list.filtered.provider()->handleResult("x"_s, {1});
        list.filtered.setSourceModel(&list.chats);
        // The answer that came without a source was dropped: the name match holds.
        QCOMPARE(list.shown(), Ids());
    }

    void anotherKindOfSourceIsRefused()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        QStandardItemModel other;
        list.filtered.setSourceModel(&other);
        QCOMPARE(list.filtered.chatListModel(), &list.chats);
        QCOMPARE(list.filtered.sourceModel(), &list.chats);
    }

    void navigationOverTheShownChats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<qint64>("previous");
        QTest::newRow("first shown") << "alpha"_s << qint64(1) << qint64(3) << qint64(0);
        QTest::newRow("last shown") << "alpha"_s << qint64(3) << qint64(0) << qint64(1);
        QTest::newRow("id 0: the first shown") << "alpha"_s << qint64(0) << qint64(1) << qint64(0);
        QTest::newRow("hidden chat") << "alpha"_s << qint64(2) << qint64(0) << qint64(0);
        QTest::newRow("unknown") << QString() << qint64(42) << qint64(0) << qint64(0);
    }
    void navigationOverTheShownChats()
    {
        QFETCH(QString, text);
        QFETCH(qint64, from);
        QFETCH(qint64, next);
        QFETCH(qint64, previous);
        FilteredList list;
        QVERIFY(list.loaded);
        list.filtered.setFilterString(text);
        QCOMPARE(list.filtered.getFirstChat().value(), 1);
        QCOMPARE(list.filtered.getNextChat(from).value(), next);
        QCOMPARE(list.filtered.getPreviousChat(from).value(), previous);
        list.filtered.setFilterString("nothing like it"_s);
        QCOMPARE(list.filtered.getFirstChat().value(), 0);
    }

    void queryWithoutARepositoryAsksNothing()
    {
        FilteredList list;
        QVERIFY(list.loaded);
        list.filtered.setFilterString("be"_s);
        Registry::unregisterObject<ChatRepository>();
        list.timer->fire();
        QCOMPARE(list.filterQueries(), 0);
    }
};

ZORBEL_TEST(TstFilteredChatListModel)
#include "tst_filtered_chat_list_model.moc"
