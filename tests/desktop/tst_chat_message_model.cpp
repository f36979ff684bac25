#include "entries/text_message_entry.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "log_capture.h"
#include "messages/message_repository.h"
#include "models/chat_message_model.h"
#include "records/chat.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSize>
#include <QTest>

#include <memory>

namespace chat_message_model_test {

using MessageRowOf = FakeMessagesChatsManager::MessageRow;
constexpr qint64 kChat = 3;
const QString kPages = QStringLiteral("requestChatMessagesFromMessageV5");

// Chat 3 of ids 1..count, ten messages a day from 2026-01-01 on, with its first unread message;
// the real message repository over it, registered as the application registers it.
class Timeline
{
public:
    explicit Timeline(int count, qint64 firstUnread = 0) : chats(kit.fake<FakeMessagesChatsManager>())
    {
        kit.apiRoot()->setChatsManager(chats);
        QList<qint64> ids;
        for (qint64 id = 1; id <= count; ++id) {
            MessageRowOf row = FakeMessagesChatsManager::text(id, kChat, QStringLiteral("text %1").arg(id));
            row.info.dateTime
                = QDateTime(QDate(2026, 1, 1).addDays((id - 1) / 10), QTime(8, 0).addSecs(id * 60), Qt::UTC);
            chats->setMessage(row);
            ids << id;
        }
        chats->setChatMessages(kChat, ids);
        if (firstUnread != 0)
            chats->setUnreadAnchor(kChat, firstUnread);
        repository = new MessageRepository(kit.apiRoot());
        Registry::registerObject<IMessageRepository>(repository);
        model = std::make_unique<ChatMessageModel>();
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    ~Timeline()
    {
        tester.reset();
        model.reset();
        Registry::unregisterObject<IMessageRepository>();
    }

    // The model's rows as "D <date>", "U" (the sign) and message ids.
    QStringList rows() const
    {
        QStringList lines;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const int type = index.data(ChatMessageModel::Type).toInt();
            if (type == MessageEntry::Date)
                lines << "D "_s + index.data(ChatMessageModel::Date).toDate().toString(Qt::ISODate);
            else if (type == MessageEntry::UnreadSign)
                lines << "U"_s;
            else
                lines << QString::number(index.data(ChatMessageModel::Identificator).value<Int64>());
        }
        return lines;
    }

    // The page requests sent, as "<kind> <reference> <offset> <count>".
    QStringList requests() const
    {
        QStringList lines;
        for (const FakeCoreObject::Call &call : chats->calls(kPages)) {
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(call.arguments.at(2).toInt())
                         .arg(call.arguments.at(3).toLongLong())
                         .arg(call.arguments.at(4).toInt())
                         .arg(call.arguments.at(5).toInt());
        }
        return lines;
    }

    bool settled() const
    {
        return QTest::qWaitFor([this] { return !model->isBusy(); }, 5000);
    }

    FakeCoreKit kit;
    std::shared_ptr<FakeMessagesChatsManager> chats;
    MessageRepository *repository = nullptr;
    std::unique_ptr<ChatMessageModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

QStringList ids(qint64 first, qint64 last)
{
    QStringList lines;
    for (qint64 id = first; id <= last; ++id)
        lines << QString::number(id);
    return lines;
}

} // namespace chat_message_model_test

using namespace chat_message_model_test;

// The timeline model over the real message repository and the fake chats area's pages: opening
// around the first unread message, paging both ways, the jumps, and the rows' roles.
class TstChatMessageModel : public QObject
{
    Q_OBJECT

private slots:
    // Where the core names no place for the first unread (the message after the last read one is
    // the user's own, or one this device never stored), the model finds it among the newest
    // messages, counting the chat's unread from the end and leaving the user's own out; with
    // nothing unread it opens at the newest.
    void opensAtAFirstUnreadTheCoreDidNotPlace_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("afterLastRead");
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<qint64>("firstUnread");
        QTest::addColumn<QString>("newestRow");
        QTest::newRow("unread after own messages")
            << 60 << qint64(31) << 4 << 26 << QStringList({"2 0 -5 10"_s, "1 0 -30 31"_s}) << qint64(35) << "60"_s;
        QTest::newRow("nothing unread after own messages")
            << 60 << qint64(31) << 4 << 0 << QStringList({"2 0 -5 10"_s, "1 0 -9 10"_s}) << qint64(0) << "60"_s;
        QTest::newRow("a page that ends at the newest is counted in")
            << 12 << qint64(9) << 1 << 3 << QStringList({"2 0 -5 10"_s}) << qint64(10) << "12"_s;
    }
    void opensAtAFirstUnreadTheCoreDidNotPlace()
    {
        QFETCH(int, count);
        QFETCH(qint64, afterLastRead);
        QFETCH(int, own);
        QFETCH(int, unread);
        QFETCH(QStringList, requests);
        QFETCH(qint64, firstUnread);
        QFETCH(QString, newestRow);
        Timeline timeline(count);
        // The user's own messages right after the last read one.
        for (qint64 id = afterLastRead; id < afterLastRead + own; ++id) {
            MessageRowOf mine = FakeMessagesChatsManager::text(id, kChat, QStringLiteral("own %1").arg(id));
            mine.info.dateTime
                = QDateTime(QDate(2026, 1, 1).addDays((id - 1) / 10), QTime(8, 0).addSecs(id * 60), Qt::UTC);
            mine.info.type = int(CoreApi::MessageType::Sent);
            timeline.chats->setMessage(mine);
        }
        timeline.chats->setUnplacedUnreadAnchor(kChat, afterLastRead);
        auto *chats = new ChatRepository(timeline.kit.apiRoot());
        QVERIFY(Registry::registerObject<ChatRepository>(chats));
        chats->getChatById(kChat)->setUnreadMessageCount(unread);
        timeline.model->setFetchPortion(10);
        QSignalSpy centred(timeline.model.get(), &ChatMessageModel::centerViewOnMessage);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests(), requests);
        const QStringList rows = timeline.rows();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last(), newestRow);
        QVERIFY(!timeline.model->canFetchNext());
        if (firstUnread == 0) {
            QVERIFY(!rows.contains("U"_s));
            QVERIFY(centred.isEmpty());
        } else {
            QCOMPARE(rows.at(rows.indexOf(QString::number(firstUnread)) - 1), "U"_s);
            QCOMPARE(centred.size(), 1);
            QCOMPARE(centred.first().first().value<Int64>(), Int64(firstUnread));
        }
        Registry::unregisterObject<ChatRepository>();
    }

    void opensAroundTheFirstUnread()
    {
        Timeline timeline(40, 25);
        timeline.model->setFetchPortion(10);
        QSignalSpy centred(timeline.model.get(), &ChatMessageModel::centerViewOnMessage);
        QSignalSpy chatId(timeline.model.get(), &ChatMessageModel::chatIdChanged);
        timeline.model->setChatId(0);
        QVERIFY(chatId.isEmpty());
        QVERIFY(timeline.requests().isEmpty());
        timeline.model->setChatId(kChat);
        QCOMPARE(chatId.size(), 1);
        QVERIFY(timeline.model->isBusy());
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests(), QStringList({"2 0 -5 10"_s}));
        // Messages 20..29: the 20th closes the second day, the sign comes before 25.
        QCOMPARE(timeline.rows(),
                 QStringList({"D 2026-01-02"_s, "20"_s, "D 2026-01-03"_s, "21"_s, "22"_s, "23"_s, "24"_s, "U"_s, "25"_s,
                              "26"_s, "27"_s, "28"_s, "29"_s}));
        QCOMPARE(centred.size(), 1);
        QCOMPARE(centred.first().first().value<Int64>(), Int64(25));
        QVERIFY(timeline.model->canFetchPrevious());
        QVERIFY(timeline.model->canFetchNext());
        QCOMPARE(timeline.model->property("count").toInt(), 13);
    }

    // An older page whose newest messages fall on the window's first day goes right after its date
    // row; the sign stays where it was made.
    void pagesBothWays()
    {
        Timeline timeline(40, 25);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        timeline.model->fetchPrevious();
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests().last(), "0 20 -10 10"_s);
        QCOMPARE(timeline.rows().mid(0, 13), QStringList({"D 2026-01-01"_s, "10"_s, "D 2026-01-02"_s}) + ids(11, 20));
        timeline.model->fetchNext();
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests().last(), "0 29 1 10"_s);
        QCOMPARE(timeline.rows().mid(timeline.rows().indexOf("29"_s) + 1),
                 QStringList({"30"_s, "D 2026-01-04"_s}) + ids(31, 39));
        QCOMPARE(timeline.rows().count("U"_s), 1);
        // The end of the chat: nothing newer, and next-or-previous falls back to an older page.
        timeline.model->fetchNext();
        QVERIFY(timeline.settled());
        timeline.model->fetchNext();
        QVERIFY(timeline.settled());
        QVERIFY(!timeline.model->canFetchNext());
        const int sent = timeline.requests().size();
        timeline.model->fetchNextOtherwisePrevious();
        QCOMPARE(timeline.requests().size(), sent);
    }

    // A page of one puts the first unread message, opening its day, right after the sign in row 1:
    // an older page is still recognised, by the oldest message row.
    void anOlderPageBeforeTheSign()
    {
        Timeline timeline(20, 11);
        timeline.model->setFetchPortion(1);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.rows(), QStringList({"D 2026-01-02"_s, "U"_s, "11"_s}));
        timeline.model->fetchPrevious();
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.rows(), QStringList({"D 2026-01-01"_s, "10"_s, "D 2026-01-02"_s, "U"_s, "11"_s}));
    }

    // The newer messages went from the core meanwhile: the empty next page falls back to an older one.
    // An opening at the chat's end puts its newest rows in first and the rest of the page shortly
    // after, or on the next turn when an older page is asked for meanwhile, with no request of its
    // own; the day rows come out as for the page put in whole. A page around the first unread
    // message, with newer messages after it, goes in whole.
    void theOpeningPageGivesItsNewestRowsFirst_data()
    {
        QTest::addColumn<qint64>("firstUnread");
        QTest::addColumn<bool>("askOlder");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("whole");
        // With nothing unread the chats area anchors the page at the last message, which gets the sign.
        const QStringList newest = {"D 2026-01-05"_s, "43"_s, "44"_s, "U"_s, "45"_s};
        const QStringList end
            = QStringList({"D 2026-01-04"_s, "40"_s, "D 2026-01-05"_s, "41"_s, "42"_s}) + newest.mid(1);
        QTest::newRow("the rest after a moment") << qint64(0) << false << newest << end;
        QTest::newRow("the rest when older rows are asked for") << qint64(0) << true << newest << end;
        const QStringList older = QStringList({"D 2026-01-04"_s}) + ids(37, 40)
            + QStringList({"D 2026-01-05"_s, "41"_s, "U"_s}) + ids(42, 45);
        QTest::newRow("the first unread above the newest rows") << qint64(42) << false << older << older;
        const QStringList around = QStringList({"D 2026-01-04"_s}) + ids(35, 39)
            + QStringList({"U"_s, "40"_s, "D 2026-01-05"_s}) + ids(41, 44);
        QTest::newRow("newer messages after the page") << qint64(40) << false << around << around;
    }
    void theOpeningPageGivesItsNewestRowsFirst()
    {
        QFETCH(qint64, firstUnread);
        QFETCH(bool, askOlder);
        QFETCH(QStringList, first);
        QFETCH(QStringList, whole);
        Timeline timeline(45, firstUnread);
        timeline.model->setFetchPortion(10);
        timeline.model->setOpeningRows(3);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.rows(), first);
        QVERIFY(timeline.model->canFetchPrevious());
        if (askOlder) {
            timeline.model->fetchPrevious();
            QCOMPARE(timeline.rows(), first);
        }
        QTRY_COMPARE(timeline.rows(), whole);
        QCOMPARE(timeline.requests().size(), 1);
        // Whatever was held is in: the next older page is the repository's.
        timeline.model->fetchPrevious();
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests().size(), 2);
    }

    void nextOtherwisePrevious()
    {
        Timeline timeline(30, 15);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QVERIFY(timeline.model->canFetchNext());
        QList<qint64> shorter;
        for (qint64 id = 1; id <= 19; ++id)
            shorter << id;
        timeline.chats->setChatMessages(kChat, shorter);
        timeline.model->fetchNextOtherwisePrevious();
        QTRY_COMPARE(timeline.chats->callCount(kPages), 3);
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests().mid(1), QStringList({"0 19 1 10"_s, "0 10 -10 10"_s}));
        QCOMPARE(timeline.rows().at(1), "1"_s);
    }

    void aPortionOfZeroFetchesNothing()
    {
        Timeline timeline(5);
        timeline.model->setFetchPortion(0);
        LogCapture log(QStringLiteral("app.messagesModel.debug=true"));
        timeline.model->setChatId(kChat);
        QVERIFY(!timeline.model->canFetchPrevious());
        QVERIFY(!timeline.model->isBusy());
        QVERIFY(timeline.requests().isEmpty());
        QVERIFY(!log.lines.filter("fetch is prevented by portion == 0"_s).isEmpty());
    }

    // While a page is awaited, another page request is dropped; a jump sends its own request and
    // the earlier answer is ignored by its id.
    void oneRequestAtATimeAndJumpsReplaceIt()
    {
        Timeline timeline(30);
        timeline.model->setFetchPortion(10);
        timeline.chats->hold(kPages);
        timeline.model->setChatId(kChat);
        QTRY_COMPARE(timeline.chats->callCount(kPages), 1);
        timeline.model->fetchPrevious();
        QCOMPARE(timeline.chats->callCount(kPages), 1);
        QVERIFY(timeline.model->isBusy());
        timeline.model->showLastMessage();
        QTRY_COMPARE(timeline.chats->callCount(kPages), 2);
        LogCapture log(QStringLiteral("app.messagesModel=true"));
        QCOMPARE(timeline.chats->releaseHeld(kPages, {}), 2);
        QVERIFY(timeline.settled());
        QTRY_VERIFY(!log.lines.filter("ignore request"_s).isEmpty());
        // The last message alone: the page runs from it on, and the view asks for older ones.
        QCOMPARE(timeline.rows(), QStringList({"D 2026-01-03"_s, "30"_s}));
    }

    // The view asks for a page only as it reaches an end. The other end's page asked for while one
    // is awaited (the user scrolled down to the end while an older page was on its way) is asked
    // for once the awaited page is in, or once its answer is given up; the same end's asked for
    // again is not, nor is anything asked for before a jump.
    void aPageAskedForWhileAnotherIsAwaitedComesAfterIt_data()
    {
        QTest::addColumn<QString>("awaited");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("givenUp");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("edge");
        const QString older = "0 20 -10 10"_s;
        const QString newer = "0 29 1 10"_s;
        QTest::newRow("newer while older") << "previous"_s
                                           << "next"_s << false << QStringList({older, newer}) << "39"_s;
        QTest::newRow("older while newer") << "next"_s
                                           << "previous"_s << false << QStringList({newer, older}) << "10"_s;
        QTest::newRow("newer while older, given up") << "previous"_s
                                                     << "next"_s << true << QStringList({older, newer}) << "39"_s;
        QTest::newRow("older again while older") << "previous"_s
                                                 << "previous"_s << false << QStringList({older}) << "10"_s;
        QTest::newRow("older, then a jump while newer")
            << "next"_s
            << "previous, then a jump"_s << false << QStringList({newer, "1 0 0 10"_s}) << "60"_s;
    }
    void aPageAskedForWhileAnotherIsAwaitedComesAfterIt()
    {
        QFETCH(QString, awaited);
        QFETCH(QString, asked);
        QFETCH(bool, givenUp);
        QFETCH(QStringList, requests);
        QFETCH(QString, edge);
        Timeline timeline(60, 25);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        timeline.chats->hold(kPages);
        const auto ask = [&timeline](const QString &what) {
            if (what == "previous"_s) {
                timeline.model->fetchPrevious();
            } else if (what == "next"_s) {
                timeline.model->fetchNext();
            } else {
                timeline.model->fetchPrevious();
                timeline.model->showLastMessage();
            }
        };
        ask(awaited);
        QVERIFY(timeline.model->isBusy());
        ask(asked);
        QTest::qWait(20);
        const int sent = timeline.chats->callCount(kPages);
        if (givenUp) {
            // The timer's deadline, as the timer would call it; the late answer is ignored.
            timeline.model->expireAwaitedAnswer();
            QTRY_COMPARE(timeline.chats->callCount(kPages), sent + 1);
        }
        timeline.chats->releaseHeld(kPages, {});
        QVERIFY(timeline.settled());
        QTest::qWait(50);
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests().mid(1), requests);
        QVERIFY(timeline.rows().contains(edge));
    }

    // A page the core could not give says nothing of what lies beyond the window: the window stays,
    // and that end is asked for again the next time the view reaches it. A page the core read
    // from the store (the server failed) is a page like any other.
    void aFailedPageIsAskedForAgain_data()
    {
        using Outcome = CoreApi::GetChatMessagesResult;
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("edge");
        QTest::newRow("newer, the service failed") << "next"_s << int(Outcome::UnknownError) << true << "39"_s;
        QTest::newRow("newer, cancelled") << "next"_s << int(Outcome::CancelRequest) << true << "39"_s;
        QTest::newRow("newer, refused") << "next"_s << int(Outcome::InvalidId) << true << "39"_s;
        QTest::newRow("older, the service failed") << "previous"_s << int(Outcome::UnknownError) << true << "10"_s;
        QTest::newRow("newer, read from the store")
            << "next"_s << int(Outcome::ErrorResultFromCache) << false << "39"_s;
    }
    void aFailedPageIsAskedForAgain()
    {
        QFETCH(QString, end);
        QFETCH(int, outcome);
        QFETCH(bool, failed);
        QFETCH(QString, edge);
        Timeline timeline(60, 25);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        const QStringList opened = timeline.rows();
        const bool newer = end == "next"_s;
        // As the view asks when it reaches that end.
        const auto reachEnd = [&timeline, newer] {
            if (newer)
                timeline.model->fetchNext();
            else
                timeline.model->fetchPrevious();
        };
        timeline.chats->hold(kPages);
        reachEnd();
        QTRY_COMPARE(timeline.chats->callCount(kPages), 2);
        QCOMPARE(timeline.chats->releaseHeld(kPages, {outcome}), 1);
        QVERIFY(timeline.settled());
        if (!failed) {
            QVERIFY(timeline.rows().contains(edge));
            return;
        }
        QCOMPARE(timeline.rows(), opened);
        QVERIFY(newer ? timeline.model->canFetchNext() : timeline.model->canFetchPrevious());
        reachEnd();
        QVERIFY(timeline.settled());
        const QStringList requests = timeline.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(2), requests.at(1));
        QVERIFY(timeline.rows().contains(edge));
    }

    // No repository, or an answer that never comes: the model is free again rather than busy for
    // good.
    void busyOnlyWhileAnAnswerIsDue()
    {
        {
            ChatMessageModel lonely;
            LogCapture log(QStringLiteral("app.messagesModel=true"));
            lonely.setChatId(kChat);
            QVERIFY(!lonely.isBusy());
            QVERIFY(!log.lines.filter("Message repository is not available!"_s).isEmpty());
        }
        Timeline timeline(30);
        timeline.model->setFetchPortion(10);
        timeline.chats->hold(kPages);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.model->isBusy());
        // The timer's deadline, as the timer would call it.
        timeline.model->expireAwaitedAnswer();
        QVERIFY(!timeline.model->isBusy());
        timeline.chats->releaseHeld(kPages, {});
        timeline.model->fetchPrevious();
        QVERIFY(timeline.settled());
        QVERIFY(timeline.model->rowCount() > 0);
    }

    // An empty chat whose opening page never comes (a new device's, which the service may leave
    // unanswered): what arrives while the page is awaited, and what arrives after its deadline,
    // is shown as it comes, without opening the chat again.
    void textsAroundAnOpeningPageThatNeverCame()
    {
        Timeline timeline(0);
        timeline.model->setFetchPortion(10);
        timeline.chats->hold(kPages);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.model->isBusy());
        const auto arrives = [&](qint64 id) {
            MessageRowOf row = FakeMessagesChatsManager::text(id, kChat, QStringLiteral("text %1").arg(id));
            row.info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(9, 0).addSecs(id * 60), Qt::UTC);
            timeline.chats->setMessage(row);
            return timeline.chats->emitCallback("callbackMessageAdded3", {kChat, id, false});
        };
        QVERIFY(arrives(1));
        QTest::qWait(20);
        QVERIFY(timeline.rows().isEmpty());
        // The timer's deadline, as the timer would call it.
        timeline.model->expireAwaitedAnswer();
        QCOMPARE(timeline.rows(), QStringList({"D 2026-01-01"_s, "1"_s}));
        QVERIFY(arrives(2));
        QTRY_COMPARE(timeline.rows(), QStringList({"D 2026-01-01"_s, "1"_s, "2"_s}));
    }

    void showMessage_data()
    {
        QTest::addColumn<int>("prefetch");
        QTest::addColumn<QString>("request");
        QTest::newRow("prefetch below half the portion") << 3 << "0 5 -25 50";
        QTest::newRow("prefetch above it") << 40 << "0 5 -40 50";
    }

    void showMessage()
    {
        QFETCH(int, prefetch);
        QFETCH(QString, request);
        Timeline timeline(200, 190);
        timeline.model->setFetchPortion(50);
        timeline.model->setPrefetchPortion(prefetch);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QSignalSpy centred(timeline.model.get(), &ChatMessageModel::centerViewOnMessage);
        // Among the rows: only centred.
        timeline.model->showMessage(180);
        QCOMPARE(centred.size(), 1);
        const int sent = timeline.requests().size();
        // Not cached: nothing at all.
        timeline.model->showMessage(5);
        QCOMPARE(timeline.requests().size(), sent);
        timeline.repository->addMessage(new TextMessageEntry(5));
        timeline.model->showMessage(5);
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.requests().last(), request);
        QCOMPARE(centred.last().first().value<Int64>(), Int64(5));
        QCOMPARE(timeline.model->getMessageIndex(5) >= 0, true);
    }

    void rolesOfTheRows()
    {
        Timeline timeline(12, 11);
        MessageRowOf reply = FakeMessagesChatsManager::text(12, kChat, QStringLiteral("re"), 11);
        reply.info.dateTime = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
        timeline.chats->setMessage(reply);
        auto *contacts = new ContactRepository(timeline.kit.apiRoot());
        QVERIFY(Registry::registerObject<ContactRepository>(contacts));
        timeline.model->setFetchPortion(5);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        ChatMessageModel &model = *timeline.model;
        QCOMPARE(timeline.rows(),
                 QStringList({"D 2026-01-01"_s, "9"_s, "10"_s, "D 2026-01-02"_s, "U"_s, "11"_s, "12"_s}));
        const QModelIndex date = model.index(0, 0);
        QCOMPARE(date.data(ChatMessageModel::Identificator).userType(), qMetaTypeId<Int64>());
        QCOMPARE(date.data(ChatMessageModel::Identificator).value<Int64>(), Int64(0));
        QVERIFY(!date.data(ChatMessageModel::Content).isValid());
        for (const int role : {-1, 22, 23, 99})
            QVERIFY(!model.index(1, 0).data(role).isValid());
        const QModelIndex plain = model.index(1, 0);
        QCOMPARE(plain.data(ChatMessageModel::ReplyMessageId).userType(), int(QMetaType::LongLong));
        QCOMPARE(plain.data(ChatMessageModel::ReplyMessageId).toLongLong(), 0LL);
        QVERIFY(!plain.data(ChatMessageModel::ReplyText).isValid());
        QCOMPARE(plain.data(ChatMessageModel::ImageSize).toSize(), QSize(-1, -1));
        QCOMPARE(plain.data(ChatMessageModel::CommentatorsIds).userType(), qMetaTypeId<Int64List>());
        QCOMPARE(plain.data(ChatMessageModel::Content).toMap().value(QStringLiteral("text")).toString(), "text 9"_s);
        // The sender of the replied-to message is not known yet: null, and its load starts.
        const QModelIndex replying = model.index(6, 0);
        QCOMPARE(replying.data(ChatMessageModel::ReplyMessageId).value<Int64>(), Int64(11));
        QCOMPARE(replying.data(ChatMessageModel::ReplyText).toString(), "text 11"_s);
        QVERIFY(replying.data(ChatMessageModel::ReplySenderName).toString().isNull());
        QVERIFY(contacts->findContact(50) && !contacts->findContact(50)->isGhost());
        QCOMPARE(model.getMessageData(12).size(), 22);
        QVERIFY(model.getMessageData(77).isEmpty());
        QCOMPARE(model.getLastEditableMessage(), Int64(0));
        QCOMPARE(model.getDate(3), QDate(2026, 1, 2));
        QCOMPARE(model.index(4, 0).data(ChatMessageModel::Type).toInt(), int(MessageEntry::UnreadSign));
        Registry::unregisterObject<ContactRepository>();
    }

    // A row whose entry left the cache asks for it once and is refreshed when it is back.
    void aRowWhoseEntryLeftTheCache()
    {
        Timeline timeline(5);
        timeline.model->setFetchPortion(5);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        timeline.repository->clearCache();
        QSignalSpy changed(timeline.model.get(), &QAbstractItemModel::dataChanged);
        const QModelIndex row = timeline.model->index(1, 0);
        QVERIFY(!row.data(ChatMessageModel::Content).isValid());
        QVERIFY(!row.data(ChatMessageModel::Type).isValid());
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(row.data(ChatMessageModel::Content).toMap().value(QStringLiteral("text")).toString(), "text 3"_s);
    }

    // An image's frame is its shown resize, or the default frame while it has none; every other
    // row has no frame.
    void theImageSizeRole()
    {
        Timeline timeline(3);
        MessageRowOf image = FakeMessagesChatsManager::file(2, kChat, CoreApi::MessageMimeType::ImageMessage,
                                                            QStringLiteral("/.chats/3/v.png"), 5000,
                                                            CoreApi::MessageContentState::Available);
        CoreApi::ResizeInfo shown;
        shown.width = 640;
        shown.height = 480;
        image.resizes = {CoreApi::APIResult::Ok, {shown}};
        MessageRowOf bare = image;
        bare.info.messageId = 3;
        bare.resizes = {CoreApi::APIResult::Ok, {}};
        image.info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(8, 2), Qt::UTC);
        bare.info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(8, 3), Qt::UTC);
        timeline.chats->setMessage(image);
        timeline.chats->setMessage(bare);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.rows(), QStringList({"D 2026-01-01"_s, "1"_s, "2"_s, "U"_s, "3"_s}));
        QCOMPARE(timeline.model->index(1, 0).data(ChatMessageModel::ImageSize).toSize(), QSize(-1, -1));
        QCOMPARE(timeline.model->index(2, 0).data(ChatMessageModel::ImageSize).toSize(), QSize(640, 480));
        QCOMPARE(timeline.model->index(4, 0).data(ChatMessageModel::ImageSize).toSize(), QSize(406, 250));
        QCOMPARE(timeline.model->index(3, 0).data(ChatMessageModel::ImageSize).toSize(), QSize(-1, -1));
        QCOMPARE(timeline.model->index(2, 0).data(ChatMessageModel::Type).toInt(), int(MessageEntry::Image));
    }
};

// The timeline while it is shown: messages that arrive, change and go.
class TstChatMessageModelLive : public QObject
{
    Q_OBJECT

private slots:
    // A new message of the window's newest day adds only itself; one of a later day its date row too.
    void newMessagesAtTheEnd()
    {
        Timeline timeline(20);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        timeline.model->fetchNext();
        QVERIFY(!timeline.model->canFetchNext());
        const QStringList before = timeline.rows();
        MessageRowOf sameDay = FakeMessagesChatsManager::text(21, kChat, QStringLiteral("same day"));
        sameDay.info.dateTime = QDateTime(QDate(2026, 1, 2), QTime(23, 0), Qt::UTC);
        timeline.chats->setMessage(sameDay);
        MessageRowOf nextDay = FakeMessagesChatsManager::text(22, kChat, QStringLiteral("next day"));
        nextDay.info.dateTime = QDateTime(QDate(2026, 1, 3), QTime(1, 0), Qt::UTC);
        timeline.chats->setMessage(nextDay);
        QVERIFY(timeline.chats->emitCallback("callbackMessageAdded3", {qint64(4), qint64(21), false}));
        QVERIFY(timeline.chats->emitCallback("callbackMessageAdded3", {kChat, qint64(21), false}));
        QVERIFY(timeline.chats->emitCallback("callbackMessageAdded3", {kChat, qint64(22), false}));
        QTRY_COMPARE(timeline.rows(), before + QStringList({"21"_s, "D 2026-01-03"_s, "22"_s}));
    }

    // Messages that come in unread after all was read get the sign before the first of them,
    // counted back from the newest row without the user's own; a count that reaches beyond the rows
    // while older ones are still to come moves nothing.
    void theSignMovesBeforeWhatCameInUnread_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("before");
        QTest::newRow("the two new ones") << 2 << "21"_s;
        QTest::newRow("one, the own one left out") << 1 << "22"_s;
        QTest::newRow("more than the rows hold") << 40 << QString();
    }
    void theSignMovesBeforeWhatCameInUnread()
    {
        QFETCH(int, unread);
        QFETCH(QString, before);
        Timeline timeline(20);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QVERIFY(!timeline.model->canFetchNext());
        const QStringList opened = timeline.rows();
        QCOMPARE(opened.count("U"_s), 1);
        for (qint64 id = 21; id <= 23; ++id) {
            MessageRowOf row = FakeMessagesChatsManager::text(id, kChat, QStringLiteral("new %1").arg(id));
            row.info.dateTime = QDateTime(QDate(2026, 1, 2), QTime(22, 0).addSecs(id), Qt::UTC);
            if (id == 23)
                row.info.type = int(CoreApi::MessageType::Sent);
            timeline.chats->setMessage(row);
            QVERIFY(timeline.chats->emitCallback("callbackMessageAdded3", {kChat, id, false}));
        }
        QTRY_COMPARE(timeline.rows().last(), "23"_s);
        const QStringList arrived = timeline.rows();
        timeline.model->placeUnreadSign(unread);
        const QStringList rows = timeline.rows();
        QCOMPARE(rows.count("U"_s), 1);
        if (before.isEmpty()) {
            QCOMPARE(rows, arrived);
            return;
        }
        QCOMPARE(rows.at(rows.indexOf(before) - 1), "U"_s);
        QCOMPARE(rows.size(), arrived.size());
        // Placed again where it is: nothing changes.
        timeline.model->placeUnreadSign(unread);
        QCOMPARE(timeline.rows(), rows);
    }

    // A window short of the newest messages takes nothing; an early one only what is newer than its
    // first page.
    void newMessagesOutsideTheWindow()
    {
        Timeline timeline(30, 5);
        timeline.model->setFetchPortion(6);
        timeline.chats->hold(kPages);
        timeline.model->setChatId(kChat);
        QTRY_COMPARE(timeline.chats->callCount(kPages), 1);
        MessageRowOf late = FakeMessagesChatsManager::text(31, kChat, QStringLiteral("late"));
        late.info.dateTime = QDateTime(QDate(2026, 1, 4), QTime(1, 0), Qt::UTC);
        timeline.chats->setMessage(late);
        QVERIFY(timeline.chats->emitCallback("callbackMessageAdded3", {kChat, qint64(31), false}));
        QTRY_VERIFY(timeline.repository->findMessage(31));
        timeline.chats->releaseHeld(kPages, {});
        QVERIFY(timeline.settled());
        // The page 2..7 does not reach the newest message: 31 stays out.
        QVERIFY(timeline.model->canFetchNext());
        QVERIFY(!timeline.rows().contains("31"_s));
        const QStringList rows = timeline.rows();
        MessageRowOf later = FakeMessagesChatsManager::text(32, kChat, QStringLiteral("later"));
        timeline.chats->setMessage(later);
        QVERIFY(timeline.chats->emitCallback("callbackMessageAdded3", {kChat, qint64(32), false}));
        QTRY_VERIFY(timeline.repository->findMessage(32));
        QCOMPARE(timeline.rows(), rows);
    }

    void removals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qint64>>("removed");
        QTest::addColumn<QStringList>("rows");
        // Ids 7..12 around 12, the last one and the first unread: days 1 (7 to 10) and 2 (11, 12).
        QTest::newRow("a middle day") << 12 << QList<qint64>({7, 8, 9, 10})
                                      << QStringList({"D 2026-01-02"_s, "11"_s, "U"_s, "12"_s});
        QTest::newRow("the last day, the sign stays")
            << 12 << QList<qint64>({11, 12})
            << QStringList({"D 2026-01-01"_s, "7"_s, "8"_s, "9"_s, "10"_s, "D 2026-01-02"_s, "U"_s});
        // A cleared history: nothing is left to date or to mark unread.
        QTest::newRow("every message, the sign too") << 12 << QList<qint64>({7, 8, 9, 10, 11, 12}) << QStringList();
        QTest::newRow("none of the rows")
            << 12 << QList<qint64>({3, 40})
            << QStringList({"D 2026-01-01"_s, "7"_s, "8"_s, "9"_s, "10"_s, "D 2026-01-02"_s, "11"_s, "U"_s, "12"_s});
    }

    void removals()
    {
        QFETCH(int, count);
        QFETCH(QList<qint64>, removed);
        QFETCH(QStringList, rows);
        Timeline timeline(count, 12);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QSignalSpy counted(timeline.model.get(), &ExtendedListModel::countChanged);
        emit timeline.repository->messagesRemoved(4, removed);
        emit timeline.repository->messagesRemoved(kChat, removed);
        QCOMPARE(timeline.rows(), rows);
        QCOMPARE(counted.size(), removed.contains(3) ? 0 : 1);
    }

    // The window of the last message alone, without the sign: its removal leaves no row.
    void removingTheOnlyMessage()
    {
        Timeline timeline(1);
        timeline.model->setFetchPortion(10);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        timeline.model->showLastMessage();
        QVERIFY(timeline.settled());
        QCOMPARE(timeline.rows(), QStringList({"D 2026-01-01"_s, "1"_s}));
        emit timeline.repository->messagesRemoved(kChat, {1});
        QCOMPARE(timeline.model->rowCount(), 0);
        QCOMPARE(timeline.model->property("count").toInt(), 0);
    }

    // A quote of a message that is gone, deleted while the chat is open or no longer in the core,
    // stays as the deleted message's notice instead of vanishing.
    void aQuoteOfAMessageThatIsGone_data()
    {
        QTest::addColumn<qint64>("quoted");
        QTest::addColumn<bool>("deletedWhileOpen");
        QTest::addColumn<bool>("pointedAway");
        QTest::addColumn<qint64>("shownId");
        QTest::newRow("deleted while open") << qint64(11) << true << false << qint64(11);
        QTest::newRow("not in the core") << qint64(40) << false << false << qint64(40);
        // The core answers a reply to a message it removed with the id -1 from then on.
        QTest::newRow("the core points the reply away") << qint64(11) << true << true << qint64(-1);
    }
    void aQuoteOfAMessageThatIsGone()
    {
        QFETCH(qint64, quoted);
        QFETCH(bool, deletedWhileOpen);
        QFETCH(bool, pointedAway);
        QFETCH(qint64, shownId);
        Timeline timeline(12);
        MessageRowOf reply = FakeMessagesChatsManager::text(12, kChat, QStringLiteral("re"), quoted);
        reply.info.dateTime = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
        timeline.chats->setMessage(reply);
        timeline.model->setFetchPortion(4);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        const auto replying = [&timeline] { return timeline.model->index(timeline.model->getMessageIndex(12), 0); };
        if (deletedWhileOpen) {
            QCOMPARE(replying().data(ChatMessageModel::ReplyText).toString(), "text 11"_s);
            // As the core tells it: the replies are pointed away and announced as changed, the
            // entry leaves the cache, then the removal is announced.
            if (pointedAway) {
                MessageRowOf away = FakeMessagesChatsManager::text(12, kChat, QStringLiteral("re"), -1);
                away.info.dateTime = reply.info.dateTime;
                timeline.chats->setMessage(away);
                QVERIFY(timeline.chats->emitCallback("callbackMessageChanged", {kChat, qint64(12)}));
            }
            timeline.chats->removeMessage(11);
            QVERIFY(timeline.chats->emitCallback("callbackMessagesDeleted2",
                                                 {kChat, QVariant::fromValue(QList<qint64>({11}))}));
            QTRY_COMPARE(timeline.model->getMessageIndex(11), -1);
        } else {
            // Asked for once, then known to be gone.
            QVERIFY(!replying().data(ChatMessageModel::ReplyText).isValid());
            QTRY_COMPARE(replying().data(ChatMessageModel::ReplyType).toInt(), int(MessageEntry::Deleted));
        }
        QTRY_VERIFY(replying().isValid());
        QTRY_COMPARE(replying().data(ChatMessageModel::ReplyMessageId).value<Int64>(), Int64(shownId));
        QCOMPARE(replying().data(ChatMessageModel::ReplyType).toInt(), int(MessageEntry::Deleted));
        QCOMPARE(replying().data(ChatMessageModel::ReplyText).toString(), "This message was deleted"_s);
        QCOMPARE(replying().data(ChatMessageModel::ReplySenderName).toString(), QString());
    }

    // A change repaints the message's row whole and, in the rows that reply to it, the reply roles.
    void changes()
    {
        Timeline timeline(12);
        MessageRowOf reply = FakeMessagesChatsManager::text(12, kChat, QStringLiteral("re"), 11);
        reply.info.dateTime = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
        timeline.chats->setMessage(reply);
        timeline.model->setFetchPortion(4);
        timeline.model->setChatId(kChat);
        QVERIFY(timeline.settled());
        QSignalSpy changed(timeline.model.get(), &QAbstractItemModel::dataChanged);
        emit timeline.repository->messageChanged(11);
        QCOMPARE(changed.size(), 2);
        const int row11 = timeline.model->getMessageIndex(11);
        const int row12 = timeline.model->getMessageIndex(12);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), row11);
        QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), row12);
        QCOMPARE(changed.at(1).at(2).value<QVector<int>>(),
                 QVector<int>(
                     {ChatMessageModel::ReplyText, ChatMessageModel::ReplySenderName, ChatMessageModel::ReplyType}));
    }
};

ZORBEL_TEST(TstChatMessageModel)
ZORBEL_TEST(TstChatMessageModelLive)
#include "tst_chat_message_model.moc"
