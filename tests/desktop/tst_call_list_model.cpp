#include "fake_call_repository.h"
#include "fake_core_kit.h"
#include "log_capture.h"
#include "models/call_list_model.h"
#include "registered_repositories.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

namespace call_list_model_test {

using CoreApi::CallResult;
using CoreApi::ListRecordIndexPath;

constexpr qint64 kAliceChat = 7;
constexpr qint64 kGhostChat = 12;

ListRecordIndexPath pathAt(qint64 index, qint64 recordId)
{
    return {0, index, index, recordId};
}

CoreApi::CallRecordEntity callRecord(qint64 id, qint64 chatId, bool incoming = false,
                                     CallResult result = CallResult::OutgoingAnswered, int duration = 3000)
{
    CoreApi::CallRecordEntity record;
    record.id = id;
    record.chatId = chatId;
    record.isIncoming = incoming;
    record.callResult = result;
    record.duration = duration;
    record.dateTime = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    return record;
}

class CancelledToken : public CoreApi::CancellationToken
{
public:
    bool isCancelled() const override { return true; }
};

// The call list over the fake call repository, with Alice's chat cached and the chat repository
// of a fake core behind it; the model is checked by Qt's model tester throughout.
struct Fixture
{
    Fixture() : repositories(kit)
    {
        Registry::registerObject<ICallRepository>(calls);
        Chat *alice = makeChat(kAliceChat, Chat::SingleChat, false);
        alice->setName("Alice <b>"_s);
        repositories.addChat(alice);
        model = std::make_unique<CallListModel>();
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    ~Fixture()
    {
        tester.reset();
        model.reset();
        Registry::unregisterObject<ICallRepository>();
        kit.settle();
    }

    QVariant at(int row, CallListModel::Role role) const { return model->index(row).data(role); }
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids << at(row, CallListModel::CoreId).value<Int64>().value();
        return ids;
    }

    FakeCoreKit kit;
    RegisteredRepositories repositories;
    // The registry owns it and deletes it when it forgets it.
    FakeCallRepository *calls = new FakeCallRepository;
    std::unique_ptr<CallListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace call_list_model_test

using namespace call_list_model_test;

// The call history list over a fake call repository: placeholders that fill as records come, the
// filter that starts over, paging of the shown list, new calls at the top, deletions reported by
// the core, answers that a newer request replaced, and the adapters' answers from core threads.
class TstCallListModel : public QObject
{
    Q_OBJECT

private slots:
    void placeholdersThenFilledRows()
    {
        Fixture f;
        QCOMPARE(f.model->rowCount(), 0);
        QCOMPARE(f.model->count(), 0);
        QCOMPARE(f.model->fetchPortion(), 50);
        QCOMPARE(f.calls->requests, QStringList {"list '' 50"_s});

        QSignalSpy counted(f.model.get(), &CallListModel::countChanged);
        const auto viewModel = f.calls->answerList(0, {3, 2, 1});
        QCOMPARE(f.shownIds(), (QList<qint64> {3, 2, 1}));
        QCOMPARE(counted.count(), 1);
        QCOMPARE(f.calls->requests.mid(1), (QStringList {"record 3"_s, "record 2"_s, "record 1"_s}));
        QVERIFY(viewModel->listener);
        // A placeholder until its record comes.
        QCOMPARE(f.at(1, CallListModel::State).toInt(), int(CallListModel::IncomingSuccessful));
        QCOMPARE(f.at(1, CallListModel::ChatId).value<Int64>().value(), 0);
        QCOMPARE(f.at(1, CallListModel::CallerName).toString(), QString());
        QVERIFY(f.at(1, CallListModel::DateTime).toDateTime().isNull());

        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        f.calls->answerRecord(callRecord(2, kAliceChat, false, CallResult::OutgoingAnswered, 3100));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(f.at(1, CallListModel::State).toInt(), int(CallListModel::OutgoingSuccessful));
        QCOMPARE(f.at(1, CallListModel::ChatId).value<Int64>().value(), kAliceChat);
        QCOMPARE(f.at(1, CallListModel::CallerName).toString(), "Alice <b>"_s);
        QCOMPARE(f.at(1, CallListModel::Duration).toInt(), 3100);
        QCOMPARE(f.at(1, CallListModel::DateTime).toDateTime(), QDateTime::fromMSecsSinceEpoch(1700000000000LL));
        QCOMPARE(f.at(0, CallListModel::CallerName).toString(), QString());
        // Roles outside the table and rows outside the list give nothing.
        QVERIFY(!f.at(1, CallListModel::Invalid).isValid());
        QVERIFY(!f.at(1, CallListModel::RoleCount).isValid());
        QVERIFY(!f.model->index(3).data(CallListModel::CoreId).isValid());
        QCOMPARE(f.model->roleNames().value(CallListModel::CallerAvatarUrl), QByteArray("callerAvatarUrl"));
        QCOMPARE(int(CallListModel::CoreId), 258);
        QCOMPARE(int(CallListModel::OutgoingDeclined), 362);
    }

    void stateByDirectionAndResult_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        const struct
        {
            const char *tag;
            CallResult result;
            int incoming;
            int outgoing;
            const char *text;
        } table[] = {
            {"incoming answered", CallResult::IncomingAnswered, CallListModel::IncomingSuccessful,
             CallListModel::OutgoingDeclined, "Incoming"},
            {"outgoing answered", CallResult::OutgoingAnswered, CallListModel::IncomingDeclined,
             CallListModel::OutgoingSuccessful, "Outgoing"},
            {"busy", CallResult::OutgoingBusy, CallListModel::IncomingDeclined, CallListModel::OutgoingDeclined,
             "Busy"},
            {"canceled", CallResult::OutgoingNotAnswered, CallListModel::IncomingCanceled,
             CallListModel::OutgoingCanceled, "Canceled"},
            {"declined", CallResult::Declined, CallListModel::IncomingDeclined, CallListModel::OutgoingDeclined,
             "Declined"},
            {"missed", CallResult::IncomingMissed, CallListModel::IncomingDeclined, CallListModel::OutgoingDeclined,
             "Missed"},
            {"error", CallResult::Failed, CallListModel::IncomingDeclined, CallListModel::OutgoingDeclined, "Error"},
            {"unknown 9", CallResult(9), CallListModel::IncomingDeclined, CallListModel::OutgoingDeclined, ""},
        };
        for (const auto &row : table) {
            QTest::addRow("%s, in", row.tag)
                << true << int(row.result) << row.incoming << QString::fromLatin1(row.text);
            QTest::addRow("%s, out", row.tag)
                << false << int(row.result) << row.outgoing << QString::fromLatin1(row.text);
        }
    }

    void stateByDirectionAndResult()
    {
        QFETCH(bool, incoming);
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(QString, text);
        Fixture f;
        f.calls->answerList(0, {4});
        f.calls->answerRecord(callRecord(4, kAliceChat, incoming, CallResult(result)));
        QCOMPARE(f.at(0, CallListModel::State).toInt(), state);
        // The row's words for how the call ended are its notice's in the chat.
        QCOMPARE(f.at(0, CallListModel::ResultText).toString(), text);
    }

    // A new text empties the list and asks for the filtered one; paging before its answer does
    // nothing, after it asks the filtered view model for its next page.
    void filterChangeClearsAndAsksAgain()
    {
        Fixture f;
        f.calls->answerList(0, {1, 2});
        QSignalSpy counted(f.model.get(), &CallListModel::countChanged);
        QSignalSpy filterChanged(f.model.get(), &CallListModel::filterChanged);
        f.model->setFilter("bo"_s);
        QCOMPARE(f.model->rowCount(), 0);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(filterChanged.count(), 1);
        QCOMPARE(f.calls->requests.last(), "list 'bo' 50"_s);
        f.model->fetchMore();
        QCOMPARE(f.calls->requests.last(), "list 'bo' 50"_s);

        f.calls->answerList(1, {2});
        QCOMPARE(f.shownIds(), QList<qint64> {2});
        f.model->fetchMore();
        QCOMPARE(f.calls->requests.last(), "more 50"_s);
        QCOMPARE(f.model->filter(), "bo"_s);
        // The same text again starts nothing.
        f.model->setFilter("bo"_s);
        QCOMPARE(filterChanged.count(), 1);
        QCOMPARE(f.calls->listAnswers.size(), 2);
        // Cleared, the unfiltered list comes back.
        f.model->setFilter(QString());
        QCOMPARE(f.calls->requests.last(), "list '' 50"_s);
        f.calls->answerList(2, {1, 2});
        QCOMPARE(f.shownIds(), (QList<qint64> {1, 2}));
    }

    // Answers to requests a newer one replaced, in any order, leave the rows of the newest; the
    // replaced view model's changes and records no longer listed change nothing.
    void replacedAnswersAreDropped()
    {
        Fixture f;
        const auto first = f.calls->answerList(0, {1});
        f.model->setFilter("a"_s);
        f.model->setFilter("ab"_s);
        QCOMPARE(first->listener, nullptr);
        f.calls->answerList(2, {5});
        f.calls->answerList(1, {6, 7});
        QCOMPARE(f.shownIds(), QList<qint64> {5});
        f.calls->answerList(0, {8});
        QCOMPARE(f.shownIds(), QList<qint64> {5});

        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        f.calls->answerRecord(callRecord(1, kAliceChat));
        QCOMPARE(changed.count(), 0);
        // A listener the model let go of, still called by a core that kept it.
        CallRecordListener stale;
        connect(&stale, &CallRecordListener::recordInserted, f.model.get(), &CallListModel::onRecordInserted);
        connect(&stale, &CallRecordListener::recordDeleted, f.model.get(), &CallListModel::onRecordDeleted);
        connect(&stale, &CallRecordListener::reloadList, f.model.get(), &CallListModel::onReloadList);
        const int asked = f.calls->requests.size();
        stale.onRecordInsertedAt(pathAt(0, 9));
        stale.onRecordDeleted(pathAt(0, 5));
        stale.onNeedReloadAllData();
        QCOMPARE(f.shownIds(), QList<qint64> {5});
        QCOMPARE(f.calls->requests.size(), asked);
    }

    void pagesAndNewCalls()
    {
        Fixture f;
        const auto viewModel = f.calls->answerList(0, {1, 2, 3});
        QSignalSpy inserting(f.model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
        QSignalSpy counted(f.model.get(), &CallListModel::countChanged);
        // A page goes at the end whatever places its paths name.
        viewModel->listener->onRecordsInsertedRange({pathAt(0, 4), pathAt(1, 5)});
        QCOMPARE(f.shownIds(), (QList<qint64> {1, 2, 3, 4, 5}));
        QCOMPARE(inserting.count(), 1);
        QCOMPARE(inserting.first().at(1).toInt(), 3);
        QCOMPARE(inserting.first().at(2).toInt(), 4);
        // An empty page announces nothing.
        viewModel->listener->onRecordsInsertedRange({});
        QCOMPARE(inserting.count(), 1);
        QCOMPARE(counted.count(), 1);

        // A new call comes first, as a placeholder that fills in.
        viewModel->listener->onRecordInsertedAt(pathAt(0, 9));
        QCOMPARE(f.shownIds(), (QList<qint64> {9, 1, 2, 3, 4, 5}));
        QCOMPARE(f.calls->requests.last(), "record 9"_s);
        f.calls->answerRecord(callRecord(9, kAliceChat));
        QCOMPARE(f.at(0, CallListModel::CallerName).toString(), "Alice <b>"_s);
        // A place inside the list is kept; the last row's and any beyond it are the top.
        viewModel->listener->onRecordInsertedAt(pathAt(2, 10));
        QCOMPARE(f.shownIds().mid(0, 3), (QList<qint64> {9, 1, 10}));
        viewModel->listener->onRecordInsertedAt(pathAt(6, 11));
        viewModel->listener->onRecordInsertedAt(pathAt(40, 12));
        viewModel->listener->onRecordInsertedAt(pathAt(-1, 13));
        QCOMPARE(f.shownIds(), (QList<qint64> {13, 12, 11, 9, 1, 10, 2, 3, 4, 5}));
    }

    void deletionPaths_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QList<qint64>>("left");
        QTest::newRow("first") << qint64(0) << QList<qint64> {2, 3};
        QTest::newRow("last") << qint64(2) << QList<qint64> {1, 2};
        QTest::newRow("-1") << qint64(-1) << QList<qint64> {1, 2, 3};
        QTest::newRow("past the end") << qint64(3) << QList<qint64> {1, 2, 3};
    }

    // The row goes when the core reports it gone, never on the request alone.
    void deletionPaths()
    {
        QFETCH(qint64, index);
        QFETCH(QList<qint64>, left);
        Fixture f;
        const auto viewModel = f.calls->answerList(0, {1, 2, 3});
        f.model->deleteRecord(Int64(2));
        QCOMPARE(f.calls->requests.last(), "delete 2"_s);
        QCOMPARE(f.model->rowCount(), 3);
        viewModel->listener->onRecordDeleted(pathAt(index, 0));
        QCOMPARE(f.shownIds(), left);
        QCOMPARE(f.model->count(), left.size());
    }

    // "Clear History" asks for the shown view model's history to go; the core's reload empties the
    // list and starts it over.
    void clearHistoryAndReload()
    {
        Fixture f;
        const auto viewModel = f.calls->answerList(0, {1, 2});
        f.model->clearHistory();
        QCOMPARE(f.calls->requests.last(), "clear"_s);
        QCOMPARE(f.model->rowCount(), 2);
        viewModel->listener->onNeedReloadAllData();
        QCOMPARE(f.model->rowCount(), 0);
        QCOMPARE(f.calls->requests.last(), "list '' 50"_s);
        QCOMPARE(viewModel->listener, nullptr);
        f.calls->answerList(1, {});
        QCOMPARE(f.model->rowCount(), 0);
    }

    // An empty history announces no rows and is still followed: a call made while the list is
    // shown appears.
    void emptyHistoryIsFollowed()
    {
        Fixture f;
        QSignalSpy inserting(f.model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
        const auto viewModel = f.calls->answerList(0, {});
        QCOMPARE(inserting.count(), 0);
        QVERIFY(viewModel->listener);
        viewModel->listener->onRecordInsertedAt(pathAt(0, 21));
        QCOMPARE(f.shownIds(), QList<qint64> {21});
    }

    // A cancelled answer fills nothing; a record without chat shows none; a chat not cached is
    // loaded and the row shows its name once it is.
    void recordsWithoutUsableChat()
    {
        Fixture f;
        FakeChatsManager::ChatRow ghost;
        ghost.type.result = CoreApi::APIResult::Ok;
        ghost.type.type = CoreApi::ChatType::Group;
        ghost.name = {CoreApi::APIResult::Ok, "Late <i>team</i>"_s};
        ghost.members = {CoreApi::APIResult::Ok, {}};
        ghost.lastMessageId = {CoreApi::APIResult::InvalidId, 0};
        f.kit.chatsManager()->setChat(kGhostChat, ghost);
        f.calls->answerList(0, {1, 2, 3});

        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        f.calls->answerRecord(callRecord(1, kAliceChat, true, CallResult::IncomingMissed),
                              std::make_shared<CancelledToken>());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.at(0, CallListModel::ChatId).value<Int64>().value(), 0);

        f.calls->answerRecord(callRecord(2, 0, true, CallResult::IncomingAnswered));
        QCOMPARE(f.at(1, CallListModel::ChatId).value<Int64>().value(), 0);
        QCOMPARE(f.at(1, CallListModel::CallerName).toString(), QString());
        QCOMPARE(f.at(1, CallListModel::CallerAvatarUrl).toUrl(), QUrl());
        QCOMPARE(f.at(1, CallListModel::State).toInt(), int(CallListModel::IncomingSuccessful));

        f.calls->answerRecord(callRecord(3, kGhostChat));
        QCOMPARE(f.at(2, CallListModel::ChatId).value<Int64>().value(), kGhostChat);
        changed.clear();
        QTRY_COMPARE(f.at(2, CallListModel::CallerName).toString(), "Late <i>team</i>"_s);
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 2);
    }

    // The core answers the list and the records on its own threads; both reach the model queued,
    // on its thread.
    void adaptersFromAWorkerThreadArriveQueued()
    {
        Fixture f;
        QThread *modelThread = f.model->thread();
        QThread *insertedOn = nullptr;
        connect(f.model.get(), &QAbstractItemModel::rowsInserted, f.model.get(),
                [&] { insertedOn = QThread::currentThread(); });
        auto viewModel = std::make_shared<FakeCallViewModel>(QList<qint64> {5});
        std::thread([&] { f.calls->listAnswers.at(0)->then(viewModel); }).join();
        QCOMPARE(f.model->rowCount(), 0);
        QTRY_COMPARE(f.model->rowCount(), 1);
        QCOMPARE(insertedOn, modelThread);
        std::thread([&] { f.calls->answerRecord(callRecord(5, kAliceChat)); }).join();
        QCOMPARE(f.at(0, CallListModel::CallerName).toString(), QString());
        QTRY_COMPARE(f.at(0, CallListModel::CallerName).toString(), "Alice <b>"_s);
    }

    // The core lets go of each callback right after answering on its thread, which posts the
    // callback's deletion behind its answer; a wait that sends deferred deletions first (QTest's
    // waits do) must still see the answer.
    void answersOfCallbacksLetGoAtOnceArrive()
    {
        Fixture f;
        const auto answerAndLetGo = [](auto &held, auto answer) {
            std::thread([&held, answer] {
                auto callback = std::move(held);
                answer(*callback);
            }).join();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        auto viewModel = std::make_shared<FakeCallViewModel>(QList<qint64> {5});
        answerAndLetGo(f.calls->listAnswers[0], [viewModel](CoreApi::GetRecordListDataViewModelListener &callback) {
            callback.then(viewModel);
        });
        QTRY_COMPARE(f.model->rowCount(), 1);
        answerAndLetGo(f.calls->recordAnswers[5], [](CoreApi::GetCallRecordListener &callback) {
            callback.then(callRecord(5, kAliceChat), nullptr);
        });
        QTRY_COMPARE(f.at(0, CallListModel::CallerName).toString(), "Alice <b>"_s);
    }

    // Without a call repository every request and answer is a warning and changes nothing.
    void withoutCallRepository()
    {
        LogCapture log("app.callListModel.warning=true"_s);
        CallListModel model;
        model.fetchMore();
        model.deleteRecord(Int64(1));
        model.clearHistory();
        model.onCallListCallback(std::make_shared<FakeCallViewModel>(QList<qint64> {1}));
        model.onRecordInserted(pathAt(0, 2));
        model.onRecordRangeInserted({pathAt(0, 3)});
        QCOMPARE(model.rowCount(), 0);
        const QString lines = log.lines.join(QLatin1Char('\n'));
        for (const char *operation : {"request", "deleteRecord", "clearHistory", "onCallListCallback",
                                      "onRecordInserted", "onRecordRangeInserted"})
            QVERIFY2(lines.contains(QLatin1String(operation) + " Call repository is not available!"_s),
                     qPrintable(lines));
    }
};

ZORBEL_TEST(TstCallListModel)
#include "tst_call_list_model.moc"
