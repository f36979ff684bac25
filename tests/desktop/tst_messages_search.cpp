/*
 * Tests the search in a chat from typed text to result rows. SearchScene registers a fake message
 * repository with three texts, and a model or presenter made after it picks that repository up.
 * The presenter turns typing into delayed requests, which the fake records; answer() plays the
 * repository's reply through the recorded delegate, and the presenter passes the ids to its model.
 * The wait is a SteppedTimer fired by hand, so no test sits through it. Removals and changes are
 * sent by emitting the fake's signals directly.
 */
#include "contact_list_fixture.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "models/chat_message_list_search_model.h"
#include "presenters/messages_search_presenter.h"
#include "records/contact.h"
#include "repositories/contact_repository.h"
#include "stepped_timer.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace messages_search_test {

using Ids = QList<qint64>;
using Model = ChatMessageListSearchModel;

// The ids of the model's rows, top first.
Ids rowIds(const QAbstractItemModel &model)
{
    Ids ids;
    // Read through index() and data() like a view does, so the order compared is the one shown.
    // The role gives an Int64 object, which value() turns into a plain number.
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data(Model::IdentificatorRole).value<Int64>().value();
    return ids;
}

// The search model and presenter as the program makes them: the contact repository over the fake
// core, the fake message repository holding chat 3's texts 10, 20 and 30 from Alice (50, known to
// the core but not loaded yet) and Bob (51, loaded).
class SearchScene
{
public:
    SearchScene()
    {
        // The two ways of adding differ: the first leaves Alice to be loaded on demand, the second
        // puts Bob straight into the repository. Tests need both states.
        fixture.addContact(50, "Alice"_s);
        fixture.repositories().addContact(51, "Bob"_s);
        messages->addEntry(textEntry(10, 3, 51, "apple one"_s));
        messages->addEntry(textEntry(20, 3, 51, "apple two"_s));
        messages->addEntry(textEntry(30, 3, 50, "apple three"_s));
    }

    // Declared before the messages, so it is built first and destroyed last.
    ContactListFixture fixture;
    RegisteredMessageRepository messages;
};

// The presenter of a scene, its wait stepped by the test.
class PresenterScene : public SearchScene
{
public:
    PresenterScene()
    {
        // The raw pointer is taken before the timer moves into the presenter, which owns it from
        // then on. It may be used as long as the presenter lives.
        auto stepped = std::make_unique<SteppedTimer>();
        timer = stepped.get();
        presenter.setTimer(std::move(stepped));
    }

    // The newest request's answer, as the repository delivers it.
    void answer(const Ids &ids, qint64 chatId = 3, int index = -1)
    {
        // A negative index picks the newest request. An index of 0 or more picks an older one,
        // which is how a late answer to an abandoned search is played.
        const auto &search = messages->searches.at(index < 0 ? messages->searches.size() - 1 : index);
        search.delegate(chatId, search.fromMsgId, search.limit, ids);
        // The delivery may be queued, so the events are processed before the caller looks at the
        // presenter.
        QCoreApplication::processEvents();
    }

    // As a member of the derived class it is built after SearchScene, so the message repository is
    // registered by then, and it is destroyed before that repository.
    MessagesSearchPresenter presenter;
    SteppedTimer *timer = nullptr;
};

} // namespace messages_search_test

using namespace messages_search_test;

// The search result model over the fake message repository.
class TstChatMessageListSearchModel : public QObject
{
    Q_OBJECT

private slots:
    void theLastFoundIsTheFirstRow()
    {
        SearchScene scene;
        Model model;
        // Follows the model's signals and reports a test failure when rows are inserted, removed
        // or changed in a way views could not follow.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&model, &Model::countChanged);
        model.setSearchResult(3, {10, 20, 30});
        // The repository delivers the ids in rising order and the model shows them reversed: 10,
        // 20, 30 becomes 30, 20, 10.
        QCOMPARE(rowIds(model), Ids({30, 20, 10}));
        // A whole result makes one count notice carrying the final number, not one per row.
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 3);
        const QModelIndex top = model.index(0, 0);
        QCOMPARE(top.data(Model::TextRole).toString(), "apple three"_s);
        // The entry with id 30 is dated 30 seconds after the epoch, which also explains the day
        // checked next. UTC keeps the comparison free of the machine's time zone.
        QCOMPARE(top.data(Model::DateTimeRole).toDateTime(), QDateTime::fromSecsSinceEpoch(30, Qt::UTC));
        QCOMPARE(top.data(Model::DateRole).toDate(), QDate(1970, 1, 1));
        QCOMPARE(top.data(Model::DirectionRole).toInt(), int(MessageEntry::Incoming));
        QCOMPARE(top.data(Model::DeliveryStatusRole).toInt(), int(MessageEntry::StatusDelivered));
        // The second row is read here because its sender Bob is loaded. The top row is from Alice,
        // whose name is not there yet.
        QCOMPARE(model.index(1, 0).data(Model::NameRole).toString(), "Bob"_s);
        // Role 0 is Qt::DisplayRole: a delegate has to ask for the model's own roles, and a number
        // outside them gives an invalid value.
        QVERIFY(!top.data(0).isValid());
        QVERIFY(!top.data(Model::TextRole + 1).isValid());
        QCOMPARE(model.roleNames().value(Model::TextRole), QByteArray("text"));
        // An id not cached shows nothing but its id.
        model.setSearchResult(3, {99});
        QVERIFY(!model.index(0, 0).data(Model::TextRole).isValid());
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(counts.size(), 2);
    }

    // The name of a sender not loaded yet comes once the record has, through the message's change.
    void anUnloadedSendersNameArrivesAfterItsLoad()
    {
        SearchScene scene;
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSearchResult(3, {30});
        // An invalid value, not an empty string, stands for a name that is not known yet.
        QVERIFY(!model.index(0, 0).data(Model::NameRole).isValid());
        // The pair reads as contact 50, message 30: the repository was told once which message
        // waits for which contact, so it can announce the message when the record is in.
        QCOMPARE(scene.messages->waits, (QList<QPair<qint64, qint64>>({{50, 30}})));
        const QSharedPointer<Contact> alice = scene.fixture.repositories().contacts()->getContactById(50);
        // The record arrives through the event loop, so the check is repeated until it has.
        QTRY_VERIFY(alice->isLoaded());
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // The fake does not announce the change itself, so the test does. The second signal names
        // a message outside the result and must not touch a row, which leaves one dataChanged.
        emit scene.messages->messageChanged(30);
        emit scene.messages->messageChanged(77);
        QCOMPARE(changes.size(), 1);
        // The third argument of dataChanged lists the roles. A view refreshes what is named there,
        // so a role left out would keep showing its old value.
        const QVector<int> roles = changes.at(0).at(2).value<QVector<int>>();
        for (const int role :
             {Model::NameRole, Model::AvatarUrlRole, Model::DeliveryStatusRole, Model::TextRole, Model::DateTimeRole})
            QVERIFY2(roles.contains(role), qPrintable(QString::number(role)));
        QCOMPARE(model.index(0, 0).data(Model::NameRole).toString(), "Alice"_s);
    }

    // Deleted for everyone, a found message becomes a placeholder in its chat, which leaves the result.
    void aFoundMessageDeletedForEveryoneLeaves()
    {
        SearchScene scene;
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSearchResult(3, {10, 20, 30});
        QSignalSpy counts(&model, &Model::countChanged);
        // The placeholder takes the place of entry 20 before the signal goes out, because the
        // model reads the entry's state when it hears of the change.
        scene.messages->addEntry(textEntry(20, 3, 51, QString(), MessageEntry::Deleted));
        emit scene.messages->messageChanged(20);
        QCOMPARE(rowIds(model), Ids({30, 10}));
        // The spy was made after the result was set, so this one notice comes from the removal.
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 2);
    }

    void twoResultsMakeOneConnection()
    {
        SearchScene scene;
        Model model;
        model.setSearchResult(3, {10});
        // If setting a result connected to the repository anew each time, the signal below would
        // be handled twice and give two dataChanged.
        model.setSearchResult(3, {10, 20});
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        emit scene.messages->messageChanged(10);
        QCOMPARE(changes.size(), 1);
    }

    void removals_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<Ids>("removed");
        QTest::addColumn<Ids>("rows");
        QTest::addColumn<int>("removeNotices");
        QTest::addColumn<int>("countNotices");
        // Ids 10 and 20 are in the result, but the removal names chat 4, so the model leaves rows
        // and count alone.
        QTest::newRow("another chat's") << qint64(4) << Ids({10, 20}) << Ids({30, 20, 10}) << 0 << 0;
        // The chat is right but no row matches. The count is announced all the same, with its
        // unchanged value of 3.
        QTest::newRow("none of the found") << qint64(3) << Ids({11}) << Ids({30, 20, 10}) << 0 << 1;
        // Ids 30 and 10 sit in rows 0 and 2, which are not neighbours, so there are two row
        // removals but a single count notice at the end.
        QTest::newRow("two of the found") << qint64(3) << Ids({10, 11, 30}) << Ids({20}) << 2 << 1;
    }
    void removals()
    {
        QFETCH(qint64, chatId);
        QFETCH(Ids, removed);
        QFETCH(Ids, rows);
        QFETCH(int, removeNotices);
        QFETCH(int, countNotices);
        SearchScene scene;
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSearchResult(3, {10, 20, 30});
        // Both spies start after the result is in, so its own notices are not counted.
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy counts(&model, &Model::countChanged);
        emit scene.messages->messagesRemoved(chatId, removed);
        QCOMPARE(rowIds(model), rows);
        QCOMPARE(removes.size(), removeNotices);
        QCOMPARE(counts.size(), countNotices);
        // last() needs at least one entry, so the row without count notices skips this.
        if (countNotices > 0)
            QCOMPARE(counts.last().at(0).toInt(), rows.size());
    }

    void withoutAMessageRepositoryTheChatIsKeptAndNothingShows()
    {
        LogCapture capture(QStringLiteral("app.chatMessageListSearchModel=true"));
        // Built after the capture, because the model looks for the repository in its constructor
        // and the first of the two expected lines comes from there.
        Model model;
        QSignalSpy counts(&model, &Model::countChanged);
        model.setSearchResult(3, {10});
        QCOMPARE(model.rowCount(), 0);
        // The ids are not taken over without a repository, so the count stays at 0 and is not
        // announced.
        QVERIFY(counts.isEmpty());
        QCOMPARE(
            capture.lines,
            QStringList({"\"ChatMessageListSearchModel\" ChatMessageListSearchModel Message repository is not "
                         "available!"_s,
                         "\"ChatMessageListSearchModel\" setSearchResult Message repository is not available!"_s}));
    }
};

// The messages search presenter over the fake message repository, its wait stepped by hand.
class TstMessagesSearchPresenter : public QObject
{
    Q_OBJECT

private slots:
    // Two letters within the wait make one request, when it runs out, with both.
    void aBurstOfTypingSendsOneRequestWithItsLastText()
    {
        PresenterScene scene;
        scene.presenter.startSearch(3);
        QSignalSpy texts(&scene.presenter, &MessagesSearchPresenter::searchTextChanged);
        scene.presenter.setSearchText("a"_s);
        scene.presenter.setSearchText("ap"_s);
        scene.presenter.setSearchText("ap"_s);
        // Three writes give two changes, because writing the same text again is ignored.
        QCOMPARE(texts.size(), 2);
        // A single start was recorded: the second letter neither restarts nor prolongs the wait.
        // The text sent is the one that stands when the wait ends.
        QCOMPARE(scene.timer->intervals, QList<int>({1250}));
        QVERIFY(scene.messages->searches.isEmpty());
        scene.timer->fire();
        QCOMPARE(scene.messages->searches.size(), 1);
        const auto &search = scene.messages->searches.at(0);
        QCOMPARE(search.chatId, qint64(3));
        QCOMPARE(search.text, "ap"_s);
        // A start id of 0 and a limit of 100 are the presenter's own choice, as the caller gave
        // just a chat and a text.
        QCOMPARE(search.fromMsgId, qint64(0));
        QCOMPARE(search.limit, qint64(100));
        scene.answer({10, 20, 30});
        // The header counts the ids of the answer, while the rows show them newest first.
        QCOMPARE(scene.presenter.headerText(), "Found 3 messages"_s);
        QCOMPARE(rowIds(*scene.presenter.searchResultModel()), Ids({30, 20, 10}));
        // A later letter starts a new wait of its own.
        scene.presenter.setSearchText("app"_s);
        QCOMPARE(scene.timer->intervals, QList<int>({1250, 1250}));
    }

    void anEmptyTextClearsWithoutAsking()
    {
        PresenterScene scene;
        scene.presenter.startSearch(3);
        scene.presenter.setSearchText("apple"_s);
        scene.timer->fire();
        scene.answer({10});
        // This letter starts a new wait, so that emptying the text next has something to stop.
        scene.presenter.setSearchText("b"_s);
        scene.presenter.setSearchText(QString());
        QVERIFY(!scene.timer->isActive());
        // Still the one request for "apple": neither "b" nor the empty text was sent.
        QCOMPARE(scene.messages->searches.size(), 1);
        QCOMPARE(scene.presenter.searchResultModel()->rowCount(), 0);
        // The header goes back to its idle title together with the rows, so no old count is left
        // standing.
        QCOMPARE(scene.presenter.headerText(), "Messages search"_s);
        QCOMPARE(scene.presenter.searchText(), QString());
    }

    void forceSearchOnlyWhileTheWaitRuns()
    {
        PresenterScene scene;
        scene.presenter.startSearch(3);
        // No text was typed, so no wait is running and there is nothing to send early.
        scene.presenter.forceSearch();
        QVERIFY(scene.messages->searches.isEmpty());
        scene.presenter.setSearchText("apple"_s);
        // Sends what the wait would have sent and stops the timer; otherwise the same text would
        // be asked for a second time when it ran out.
        scene.presenter.forceSearch();
        QCOMPARE(scene.messages->searches.size(), 1);
        QVERIFY(!scene.timer->isActive());
        // The text is unchanged but its wait is over, so a repeated call sends nothing more.
        scene.presenter.forceSearch();
        QCOMPARE(scene.messages->searches.size(), 1);
    }

    void startSearchSignals_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QStringList>("signalOrder");
        QTest::newRow("the same chat") << qint64(3) << QStringList({"started"_s});
        // For another chat the id changes first, then the old search is closed and the new one
        // started, so listeners to the last two already see the new chat.
        QTest::newRow("another chat") << qint64(4) << QStringList({"chatId"_s, "closed"_s, "started"_s});
    }
    void startSearchSignals()
    {
        QFETCH(qint64, chatId);
        QFETCH(QStringList, signalOrder);
        PresenterScene scene;
        scene.presenter.startSearch(3);
        // Leaves a text and a running wait behind, which the second startSearch() has to clear
        // away.
        scene.presenter.setSearchText("apple"_s);
        QStringList order;
        // Declared after the list its lambdas write to, so it is destroyed first and takes the
        // connections with it.
        QObject context;
        auto &p = scene.presenter;
        connect(&p, &MessagesSearchPresenter::chatIdChanged, &context, [&order] { order << "chatId"_s; });
        connect(&p, &MessagesSearchPresenter::searchClosed, &context, [&order] { order << "closed"_s; });
        connect(&p, &MessagesSearchPresenter::searchStarted, &context, [&order] { order << "started"_s; });
        // Watched although neither row expects "text": startSearch() empties the text without
        // announcing it.
        connect(&p, &MessagesSearchPresenter::searchTextChanged, &context, [&order] { order << "text"_s; });
        p.startSearch(chatId);
        QCOMPARE(order, signalOrder);
        QCOMPARE(p.searchText(), QString());
        QCOMPARE(p.headerText(), "Messages search"_s);
        QCOMPARE(qint64(p.chatId()), chatId);
        // The wait for the text that was emptied sends nothing.
        QVERIFY(!scene.timer->isActive());
    }

    // An answer is shown only while its text, chat and search are still the current ones.
    void anAnswerOfAnEarlierSearchIsDropped_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("the text changed") << "text"_s;
        QTest::newRow("the search closed") << "close"_s;
        QTest::newRow("another chat's search") << "chat"_s;
        QTest::newRow("the same chat searched anew") << "restart"_s;
        // The presenter's own state stays untouched here; the answer itself carries chat 4 where
        // chat 3 was asked.
        QTest::newRow("an answer naming another chat") << "answer of chat 4"_s;
    }
    void anAnswerOfAnEarlierSearchIsDropped()
    {
        QFETCH(QString, meanwhile);
        PresenterScene scene;
        auto &p = scene.presenter;
        p.startSearch(3);
        p.setSearchText("apple"_s);
        scene.timer->fire();
        // Typing, closing or restarting may change the header too, so the count is taken again
        // just before the answer and the answer's effect is judged alone.
        QSignalSpy headers(&p, &MessagesSearchPresenter::headerTextChanged);
        qint64 answeredChat = 3;
        if (meanwhile == "text"_s)
            p.setSearchText("apples"_s);
        else if (meanwhile == "close"_s)
            p.closeSearch();
        else if (meanwhile == "chat"_s)
            p.startSearch(4);
        else if (meanwhile == "restart"_s)
            p.startSearch(3);
        else
            answeredChat = 4;
        const int headersBefore = headers.size();
        // Index 0 is the request for "apple", sent before the interruption.
        scene.answer({10, 20}, answeredChat, 0);
        QCOMPARE(p.searchResultModel()->rowCount(), 0);
        QCOMPARE(headers.size(), headersBefore);
        QVERIFY(!p.headerText().startsWith("Found"_s));
    }

    void anAnswerAfterThePresenterIsGoneIsDropped()
    {
        // The plain scene is used because this presenter has to be destroyed in the middle of the
        // test.
        SearchScene scene;
        auto presenter = std::make_unique<MessagesSearchPresenter>();
        presenter->startSearch(3);
        presenter->setSearchText("apple"_s);
        // Sends the request at once, so the presenter's own timer need not run out.
        presenter->forceSearch();
        QCOMPARE(scene.messages->searches.size(), 1);
        presenter.reset();
        const auto &search = scene.messages->searches.at(0);
        // The recorded delegate outlives its presenter, and calling it must do nothing. There is
        // no value to compare afterwards; reaching the end without a crash is the result.
        search.delegate(3, 0, 100, {10});
        QCoreApplication::processEvents();
    }

    void writingAnotherChatClosesTheSearch()
    {
        PresenterScene scene;
        scene.presenter.startSearch(3);
        QSignalSpy closed(&scene.presenter, &MessagesSearchPresenter::searchClosed);
        // Writing the chat that is already set changes nothing, so the running search stays open.
        scene.presenter.setChatId(3);
        QCOMPARE(closed.size(), 0);
        scene.presenter.setChatId(5);
        QCOMPARE(closed.size(), 1);
    }

    void withoutAMessageRepositoryNothingIsAsked()
    {
        LogCapture capture(QStringLiteral("app.MessagesSearchPresenter=true"));
        MessagesSearchPresenter presenter;
        presenter.startSearch(3);
        presenter.setSearchText("apple"_s);
        // Ends the wait at once, and the second line expected below shows that the repository is
        // looked for again when a request is due.
        presenter.forceSearch();
        QCOMPARE(capture.lines.filter("MessagesSearchPresenter"_s),
                 QStringList({"\"MessagesSearchPresenter\" makeConnections Message repository is not available!"_s,
                              "\"MessagesSearchPresenter\" performDelayedDataRequest Message repository is not "
                              "available!"_s}));
    }
};

// Both classes are registered, and the one moc file included below serves them both; it has to
// come after the classes it describes.
ZORBEL_TEST(TstChatMessageListSearchModel)
ZORBEL_TEST(TstMessagesSearchPresenter)
#include "tst_messages_search.moc"
