/*
 * Drives the repository's text search and attachment listing against a fake chats area with known
 * messages. A test hands the repository a delegate made by deliveriesTo(), which writes each
 * delivery into a Deliveries log, and then compares that log with the calls the fake recorded and
 * the warnings captured. Deliveries arrive through the event loop, so tests that expect one wait
 * for it, and tests that expect none process events before they look at the log. hold() and
 * releaseHeld() let a test decide when the core answers and with which ids.
 */
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "log_capture.h"
#include "message_repository_probes.h"
#include "messages/message_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

namespace message_repository_search_test {

using CoreApi::APIResult;
using Ids = QList<qint64>;

// The deliveries a search or listing gets, each (chat, from, limit, ids).
struct Deliveries
{
    struct One
    {
        qint64 chatId = 0;
        qint64 fromMsgId = 0;
        qint64 limit = 0;
        Ids ids;
    };
    // Kept in order of arrival, so a size of 1 also shows that nothing was delivered twice.
    QList<One> all;
    // Whether the entry of every delivered id was cached when the caller heard of it.
    bool cachedOnDelivery = true;
};

// The log is captured by reference and has to outlive the last delivery. Without a repository the
// cache check is skipped, and cachedOnDelivery keeps its starting value of true.
IMessageRepository::SearchMessagesDelegate deliveriesTo(QObject *receiver, Deliveries &log,
                                                        const MessageRepository *repository = nullptr)
{
    return IMessageRepository::SearchMessagesDelegate(
        receiver, [&log, repository](long long chatId, long long from, long long limit, const QList<long long> &ids) {
            if (repository != nullptr) {
                // The look-up happens inside the delivery, because an entry cached a moment later
                // would go unnoticed if the test looked afterwards. One id without an entry makes
                // the flag false, and &= keeps it so.
                for (const qint64 id : ids)
                    log.cachedOnDelivery &= bool(repository->findMessage(id));
            }
            log.all.append({chatId, from, limit, ids});
        });
}

// Chat 3 holds 1..6, of which 2, 4 and 5 mention an apple (5 in capitals); 6 is a picture.
void fillChat(FakeMessagesChatsManager &chats)
{
    const QStringList texts {"pear"_s, "an apple"_s, "plum"_s, "apples, two"_s, "APPLE pie"_s, QString()};
    // Ids start at 1 while the list starts at 0, so texts.at(1), "an apple", is message 2.
    for (int i = 0; i < texts.size(); ++i)
        chats.setMessage(FakeMessagesChatsManager::text(i + 1, 3, texts.at(i)));
    // Id 6 was just set as an empty text; setting it again makes it the picture that the
    // attachment listing looks for.
    chats.setMessage(FakeMessagesChatsManager::file(6, 3, CoreApi::MessageMimeType::ImageMessage, "/.chats/3/p.png"_s,
                                                    10, CoreApi::MessageContentState::Available));
    chats.setChatMessages(3, {1, 2, 3, 4, 5, 6});
    // Another chat's message and an id the chat lists without a message behind it.
    chats.setMessage(FakeMessagesChatsManager::text(40, 4, "apple of chat 4"_s));
    // This text holds "apple" as well, so a search of chat 3 that strayed into other chats would
    // show id 40.
    chats.setChatMessages(4, {40});
}

// The kit's chats area holding the chats above.
class FilledCore : public MessagesCore
{
public:
    // The base class is built before this body runs, so its chats pointer is ready to be filled.
    FilledCore() { fillChat(*chats); }
};

// Asks for a search and waits for its delivery; the log is empty when none came.
Deliveries searchAndWait(MessageRepository &repository, qint64 chatId, const QString &text, qint64 limit)
{
    // The wait ends at the first delivery or after five seconds. Its result is dropped on purpose,
    // since callers compare the size of the returned log and a timeout shows there as 0.
    QObject receiver;
    Deliveries log;
    repository.requestMessagesSearch(chatId, text, 0, limit, deliveriesTo(&receiver, log, &repository));
    (void)QTest::qWaitFor([&log] { return !log.all.isEmpty(); }, 5000);
    return log;
}

} // namespace message_repository_search_test

using namespace message_repository_search_test;

// The message repository's text search and attachment listing over the fake chats area.
class TstMessageRepositorySearch : public QObject
{
    Q_OBJECT

private slots:
    void aSearchCachesItsMessagesBeforeItDelivers()
    {
        FilledCore core;
        MessageRepository repository(core.kit.apiRoot());
        const Deliveries log = searchAndWait(repository, 3, "apple"_s, 100);
        QCOMPARE(log.all.size(), 1);
        QCOMPARE(log.all.at(0).chatId, qint64(3));
        QCOMPARE(log.all.at(0).limit, qint64(100));
        // Message 5 has the word in capitals, so the match ignores case. Message 6 has no text and
        // message 40 belongs to chat 4.
        QCOMPARE(log.all.at(0).ids, Ids({2, 4, 5}));
        QVERIFY(log.cachedOnDelivery);
        QCOMPARE(repository.findMessage(5)->displayText({}), "APPLE pie"_s);
        // Chat, text, start id 0 and limit reach the core unchanged.
        QCOMPARE(core.chats->calls("requestSearchChatMessages"_s).at(0).arguments,
                 QVariantList({qint64(3), "apple"_s, qint64(0), qint64(100)}));
    }

    // Texts go to the core as they stand, whatever they hold.
    void searchTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ids>("found");
        // The five texts of chat 3 each hold a p, as in "pear", "plum" and the capitals of "APPLE
        // pie"; the picture has no text to match.
        QTest::newRow("one letter") << "p"_s << Ids({1, 2, 3, 4, 5});
        // Nothing matches here; the row is about the length, as the last check of the test
        // compares the text the core was given and would show any cut.
        QTest::newRow("300 characters") << QString(300, QLatin1Char('a')) << Ids();
        QTest::newRow("wildcards") << "%_*"_s << Ids();
        QTest::newRow("quotes and backslashes") << "\"'\\"_s << Ids();
        // Read as a pattern, this would match "pear": ".*" takes "pe", the group takes "a", and
        // "r" is a closing character other than c. An empty result means it was compared letter by
        // letter.
        QTest::newRow("regex") << ".*(a|b)[^c]+$"_s << Ids();
        // The text is given as UTF-8 bytes so that it does not depend on the encoding of the
        // source. Its four-byte sequence becomes two QChars, which must stay together on the way
        // to the core.
        QTest::newRow("right to left and emoji")
            << QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x8d\x8e") << Ids();
    }
    void searchTexts()
    {
        QFETCH(QString, text);
        QFETCH(Ids, found);
        FilledCore core;
        MessageRepository repository(core.kit.apiRoot());
        const Deliveries log = searchAndWait(repository, 3, text, 100);
        // A search without hits is still delivered once, with an empty list, so a caller can tell
        // "nothing found" from "no answer yet".
        QCOMPARE(log.all.size(), 1);
        QCOMPARE(log.all.at(0).ids, found);
        QCOMPARE(core.chats->calls("requestSearchChatMessages"_s).at(0).arguments.at(1).toString(), text);
    }

    void aLimitBelowOneIsRefusedBeforeTheCoreIsAsked_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("withCore");
        QTest::newRow("0") << qint64(0) << true;
        QTest::newRow("-1") << qint64(-1) << true;
        // Both conditions for a refusal hold here, and the warning expected below is the one about
        // the count: the limit is checked before the chats area.
        QTest::newRow("0 and no chats area") << qint64(0) << false;
    }
    void aLimitBelowOneIsRefusedBeforeTheCoreIsAsked()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, withCore);
        FilledCore core;
        // Taken away before the repository is built. The fake itself can still be read through
        // core.chats, so the call count below works for each row.
        if (!withCore)
            core.kit.apiRoot()->setChatsManager(nullptr);
        LogCapture capture(QStringLiteral("app.MessageRepository=true"));
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        Deliveries log;
        repository.requestMessagesSearch(3, "apple"_s, 0, limit, deliveriesTo(&receiver, log));
        // An empty log would prove little if a request were still on its way, so the core's work
        // and then this thread's events are run to the end first.
        core.kit.settle();
        QCoreApplication::processEvents();
        QVERIFY(log.all.isEmpty());
        QCOMPARE(core.chats->callCount("requestSearchChatMessages"_s), 0);
        // Comparing the whole filtered list checks the wording and also that the refusal is logged
        // once.
        QCOMPARE(capture.lines.filter("requestMessagesSearch"_s),
                 QStringList({"\"MessageRepository\" requestMessagesSearch Invalid messages count"_s}));
    }

    void aLimitAboveTheChatsSizeFindsAll()
    {
        FilledCore core;
        MessageRepository repository(core.kit.apiRoot());
        const Deliveries log = searchAndWait(repository, 3, "apple"_s, 1000);
        QCOMPARE(log.all.size(), 1);
        // The limit is an upper bound: 1000 against a chat of six messages gives the three matches
        // and no failure.
        QCOMPARE(log.all.at(0).ids, Ids({2, 4, 5}));
    }

    // A failure is still delivered, after its warning, with what the core gave: as a rule nothing.
    void aFailedSearchIsDeliveredEmpty_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("line");
        // Ok in the failure column means that no answer is forced; the fake itself replies
        // InvalidId for a chat it does not know.
        QTest::newRow("unknown chat") << qint64(77) << int(APIResult::Ok)
                                      << "onMessagesSearch_nonGUI Search failed! InvalidId in chat 77 fromMsgId: 0 "
                                         "limit: 100"_s;
        QTest::newRow("chat 0")
            << qint64(0) << int(APIResult::Ok)
            << "onMessagesSearch_nonGUI Search failed! InvalidId in chat 0 fromMsgId: 0 limit: 100"_s;
        // No enumerator has the value 9, so the log prints the enum type with <Invalid>. The
        // repository has to treat such a code as a failure like the named ones.
        QTest::newRow("a code without a name")
            << qint64(3) << 9
            << "onMessagesSearch_nonGUI Search failed! ::CoreApi::APIResult(<Invalid>) in chat 3 fromMsgId: 0 "
               "limit: 100"_s;
    }
    void aFailedSearchIsDeliveredEmpty()
    {
        QFETCH(qint64, chatId);
        QFETCH(int, failure);
        QFETCH(QString, line);
        FilledCore core;
        // tell() fixes the core's reply as a result code followed by the ids. Without it the fake
        // would search chat 3 and succeed.
        if (failure != int(APIResult::Ok))
            core.chats->tell("requestSearchChatMessages"_s, {failure, QVariant::fromValue(Ids())});
        LogCapture capture(QStringLiteral("app.MessageRepository=true"));
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        Deliveries log;
        repository.requestMessagesSearch(chatId, "apple"_s, 0, 100, deliveriesTo(&receiver, log));
        QTRY_COMPARE(log.all.size(), 1);
        // The caller gets back the chat and limit it asked with, so it can match the failure to
        // its request.
        QCOMPARE(log.all.at(0).chatId, chatId);
        QCOMPARE(log.all.at(0).limit, qint64(100));
        QVERIFY(log.all.at(0).ids.isEmpty());
        QCOMPARE(capture.lines.filter("Search failed!"_s), QStringList({line}));
    }

    // What a core may answer beyond what it was asked: repeats, more than the limit, another chat's
    // message and one deleted meanwhile. Each delivered id has its entry, once, and is the chat's.
    void anAnswerIsTakenAsTheChatsOwnFoundMessages_data()
    {
        QTest::addColumn<Ids>("answered");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<Ids>("delivered");
        // The first occurrence of an id counts and the order is kept: 2, 4, 2, 4, 5 becomes 2, 4,
        // 5.
        QTest::newRow("repeats") << Ids({2, 4, 2, 4, 5}) << qint64(100) << Ids({2, 4, 5});
        // Message 40 exists but belongs to chat 4, so having an entry is not enough to be
        // delivered.
        QTest::newRow("another chat's message") << Ids({2, 40, 4}) << qint64(100) << Ids({2, 4});
        // The fake has no message 99, so no entry can be made for it and it is left out.
        QTest::newRow("deleted meanwhile") << Ids({2, 99, 4}) << qint64(100) << Ids({2, 4});
        Ids many;
        // i % 5 runs from 0 to 4, so the ids go 1, 2, 3, 4, 5 and start again, 2000 times each.
        for (qint64 i = 0; i < 10000; ++i)
            many << 1 + i % 5;
        QTest::newRow("10,000 ids") << many << qint64(100) << Ids({1, 2, 3, 4, 5});
        // The limit holds for the delivery even when the core ignores it: of five ids the first
        // two are kept.
        QTest::newRow("more than the limit") << Ids({1, 2, 3, 4, 5}) << qint64(2) << Ids({1, 2});
    }
    void anAnswerIsTakenAsTheChatsOwnFoundMessages()
    {
        QFETCH(Ids, answered);
        QFETCH(qint64, limit);
        QFETCH(Ids, delivered);
        FilledCore core;
        // The fake keeps the request unanswered until releaseHeld(), which supplies the ids of the
        // row in place of a real search.
        core.chats->hold("requestSearchChatMessages"_s);
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        Deliveries log;
        repository.requestMessagesSearch(3, "apple"_s, 0, limit, deliveriesTo(&receiver, log, &repository));
        // The request reaches the core some time after the call above. Releasing before it has
        // arrived would find nothing held, and the release count below would be 0.
        QTRY_COMPARE(core.chats->callCount("requestSearchChatMessages"_s), 1);
        QCOMPARE(
            core.chats->releaseHeld("requestSearchChatMessages"_s, {int(APIResult::Ok), QVariant::fromValue(answered)}),
            1);
        QTRY_COMPARE(log.all.size(), 1);
        QCOMPARE(log.all.at(0).ids, delivered);
        QVERIFY(log.cachedOnDelivery);
    }

    void anAnswerAfterTheRepositoryIsGoneIsDropped()
    {
        FilledCore core;
        core.chats->hold("requestSearchChatMessages"_s);
        // Held by pointer so that it can be destroyed between the request and its answer.
        auto repository = std::make_unique<MessageRepository>(core.kit.apiRoot());
        QObject receiver;
        Deliveries log;
        repository->requestMessagesSearch(3, "apple"_s, 0, 100, deliveriesTo(&receiver, log));
        QTRY_COMPARE(core.chats->callCount("requestSearchChatMessages"_s), 1);
        // The receiver and the log live on, so an empty log at the end is due to the repository
        // being gone and not to a missing listener.
        repository.reset();
        QCOMPARE(core.chats->releaseHeld("requestSearchChatMessages"_s, {}), 1);
        // The released answer gets its full chance to arrive before the log is declared empty.
        core.kit.settle();
        QCoreApplication::processEvents();
        QVERIFY(log.all.isEmpty());
    }

    void anAttachmentListingAsksTheFixedWindowAndCachesNothing()
    {
        FilledCore core;
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        Deliveries log;
        // The filter is an empty text plus a message type; both are passed on to the core below.
        repository.requestAttachmentsByType(3, {QString(), CoreApi::MessageMimeType::ImageMessage},
                                            deliveriesTo(&receiver, log));
        QTRY_COMPARE(log.all.size(), 1);
        QCOMPARE(log.all.at(0).fromMsgId, qint64(0));
        // The caller gives no range, so the repository fills in start id 0 and limit 999, and the
        // delivery carries the same numbers.
        QCOMPARE(log.all.at(0).limit, qint64(999));
        QCOMPARE(log.all.at(0).ids, Ids({6}));
        // Unlike a text search, a listing delivers bare ids; a caller that needs the entry has to
        // load it by other means.
        QVERIFY(!repository.findMessage(6));
        QCOMPARE(
            core.chats->calls("requestSearchChatMessagesV2"_s).at(0).arguments,
            QVariantList({qint64(3), QString(), int(CoreApi::MessageMimeType::ImageMessage), qint64(0), qint64(999)}));
    }

    // This differs from a failed text search, which is delivered with an empty list. A caller of
    // the listing gets no sign of the failure, so it must not wait for one.
    void aFailedAttachmentListingIsNeverDelivered()
    {
        FilledCore core;
        LogCapture capture(QStringLiteral("app.MessageRepository=true"));
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        Deliveries log;
        repository.requestAttachmentsByType(77, {QString(), CoreApi::MessageMimeType::ImageMessage},
                                            deliveriesTo(&receiver, log));
        QTRY_COMPARE(core.chats->callCount("requestSearchChatMessagesV2"_s), 1);
        // Waiting for the warning shows that the failed answer has been handled; after that, one
        // round of events is enough to catch a wrong delivery.
        QTRY_COMPARE(capture.lines.filter("Core call failed!"_s),
                     QStringList({"onAttachmentsByType_nonGUI Core call failed! InvalidId"_s}));
        QCoreApplication::processEvents();
        QVERIFY(log.all.isEmpty());
    }

    void withoutAChatsAreaNothingIsAskedNorDelivered()
    {
        FakeCoreKit kit;
        kit.apiRoot()->setChatsManager(nullptr);
        LogCapture capture(QStringLiteral("app.MessageRepository=true"));
        MessageRepository repository(kit.apiRoot());
        QObject receiver;
        Deliveries log;
        repository.requestMessagesSearch(3, "apple"_s, 0, 100, deliveriesTo(&receiver, log));
        // Both requests share one log, so a delivery from either would show in the check below.
        repository.requestAttachmentsByType(3, {}, deliveriesTo(&receiver, log));
        QCoreApplication::processEvents();
        QVERIFY(log.all.isEmpty());
        QCOMPARE(capture.lines.filter("requestMessagesSearch Chat"_s).size()
                     + capture.lines.filter("requestAttachmentsByType Chat"_s).size(),
                 2);
    }
};

ZORBEL_TEST(TstMessageRepositorySearch)
#include "tst_message_repository_search.moc"
