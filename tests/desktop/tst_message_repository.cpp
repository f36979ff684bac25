/*
 * Drives the message repository against a fake core. A test puts message rows into the fake chats
 * manager, then emits one of the core's callbacks by name or asks the repository for a message or
 * a page, and compares what came out: the signal log, the cached entries, the delegate's answers
 * and the calls the core received. Answers may arrive later through the event loop, so tests wait
 * before comparing. The first class covers the cache, single messages and change events, the
 * second the timeline's pages. Lifetimes matter, as delegates write into logs held by reference.
 */
#include "entries/captcha_message_entry.h"
#include "entries/text_message_entry.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "log_capture.h"
#include "message_repository_probes.h"
#include "messages/message_repository.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace message_repository_test {

using CoreApi::APIResult;
using Row = FakeMessagesChatsManager::MessageRow;

using Core = MessagesCore;
using SignalLog = MessageSignalLog;

// A page answer as the timeline model's delegate receives it.
struct PageLog
{
    // The lists run in parallel: the same index in each belongs to the same answer. The options
    // are those handed back with the page, whose reference may differ from the one sent.
    QList<FetchOptions> options;
    QList<FetchResult> pages;
    QList<qint64> requestIds;
};

IMessageRepository::FetchDelegate pageDelegate(QObject *receiver, PageLog &log)
{
    // The receiver is the delegate's context object. The log is captured by reference and must
    // stay alive as long as an answer can come; the chat id passed first is not recorded.
    return IMessageRepository::FetchDelegate(
        receiver, [&log](long long, const FetchOptions &options, const FetchResult &page, long long requestId) {
            log.options << options;
            log.pages << page;
            log.requestIds << requestId;
        });
}

// The offset counts messages from the anchor to the first one of the page. In a chat of 10 to 16,
// anchor 16 with offset -4 and count 5 gives 12 to 16.
FetchOptions options(CoreApi::RelativeMessageType relative, qint64 reference, int offset, int count, int flags = 0)
{
    FetchOptions result;
    result.relativeMessage = relative;
    result.referenceMessageId = reference;
    result.offset = offset;
    result.count = count;
    result.flags = flags;
    return result;
}

// Asks for one page and waits for its answer; the log is empty when none came.
PageLog fetchPage(MessageRepository &repository, qint64 chatId, const FetchOptions &request)
{
    QObject receiver;
    PageLog log;
    repository.requestFetchChatMessages(chatId, request, pageDelegate(&receiver, log));
    (void)QTest::qWaitFor([&log] { return !log.pages.isEmpty(); }, 5000);
    // A timeout is not reported here, so callers check the number of pages before reading the
    // first.
    return log;
}

} // namespace message_repository_test

using namespace message_repository_test;

// The message repository over the fake chats area: the entry cache, the loads, the single message,
// the core's change events and the contact waits.
class TstMessageRepository : public QObject
{
    Q_OBJECT

private slots:
    void theCacheDropsTheLeastRecentlyLookedUp()
    {
        Core core;
        MessageRepository repository(core.kit.apiRoot());
        // The repository takes the raw pointer and keeps it in a shared one. A thousand entries
        // fill the cache exactly, so the next add has to push one out.
        for (qint64 id = 1; id <= 1000; ++id)
            repository.addMessage(new TextMessageEntry(id));
        // The lookup is part of the test: it makes 1 the most recently used, leaving 2 as the
        // oldest when 1001 arrives.
        QVERIFY(repository.findMessage(1));
        repository.addMessage(new TextMessageEntry(1001));
        QVERIFY(repository.findMessage(1));
        QVERIFY(!repository.findMessage(2));
        QVERIFY(repository.findMessage(1001));
        // A replaced entry lives on for its holder.
        const QSharedPointer<MessageEntry> held = repository.findMessage(3);
        repository.addMessage(new TextMessageEntry(3));
        QVERIFY(repository.findMessage(3) != held);
        QCOMPARE(held->id(), qint64(3));
        repository.clearCache();
        QVERIFY(!repository.findMessage(1));
    }

    void requestLoadEntry_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("captcha");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // The numbers are load states: 0 not loaded, 1 loading, 2 loaded. A request leaves an
        // entry at 1 or 2 as it is, so a load under way is not started again.
        QTest::newRow("a text not loaded") << qint64(5) << false << 0 << 2;
        QTest::newRow("a text loading") << qint64(5) << false << 1 << 1;
        QTest::newRow("a text loaded") << qint64(5) << false << 2 << 2;
        // Unlike the captcha with id 5 below, one with id 0 is loaded by the time the call
        // returns.
        QTest::newRow("id 0") << qint64(0) << true << 0 << 2;
        // Its image comes with the captcha request, which this client's chat service never answers.
        QTest::newRow("a captcha") << qint64(5) << true << 0 << 1;
    }

    void requestLoadEntry()
    {
        QFETCH(qint64, id);
        QFETCH(bool, captcha);
        QFETCH(int, before);
        QFETCH(int, after);
        Core core;
        MessageRepository repository(core.kit.apiRoot());
        // The cast gives the conditional a common pointer type, as the two entry classes do not
        // convert to each other.
        MessageEntry *entry
            = captcha ? static_cast<MessageEntry *>(new CaptchaMessageEntry(id)) : new TextMessageEntry(id);
        if (before == 1)
            entry->markLoading();
        if (before == 2)
            entry->markLoaded();
        const QSharedPointer<MessageEntry> cached = repository.addMessage(entry);
        repository.requestLoadEntry(id);
        QCOMPARE(cached->state(), after);
        repository.requestLoadEntry(77);
        QVERIFY(!repository.findMessage(77));
    }

    // Built anew for the asker and not loaded; the same message from a change event is loaded.
    void aRequestedMessageIsNotLoadedYet()
    {
        Core core;
        core.chats->setMessage(FakeMessagesChatsManager::text(5, 3, QStringLiteral("a <b>")));
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        QList<QSharedPointer<MessageEntry>> answers;
        const IMessageRepository::MessageDelegate delegate(
            &receiver, [&answers](long long, const QSharedPointer<MessageEntry> &entry) { answers << entry; });
        // Id 5 is known to the core, 6 is not, and 0 and -1 cannot name a message. Each request
        // gets one answer, and the checks by index rely on answers coming in the order of the
        // requests.
        repository.requestMessage(5, delegate);
        repository.requestMessage(6, delegate);
        repository.requestMessage(0, delegate);
        repository.requestMessage(-1, delegate);
        QTRY_COMPARE(answers.size(), 4);
        QVERIFY(!answers.at(2) && !answers.at(3));
        QVERIFY(answers.at(0));
        // The asker gets the very entry that was cached, not a copy. Its text is already readable
        // although its state says not loaded, so that state must not be taken as a sign of missing
        // text.
        QCOMPARE(answers.at(0), repository.findMessage(5));
        QCOMPARE(answers.at(0)->state(), int(Loadable::NotLoaded));
        QCOMPARE(answers.at(0)->displayText(MessageEntry::Html), "a &lt;b&gt;"_s);
        // An id the core does not know answers null and caches nothing.
        QVERIFY(!answers.at(1));
        QVERIFY(!repository.findMessage(6));

        repository.addMessage(new TextMessageEntry(5));
        QVERIFY(core.emitAndSettle(repository, "callbackMessageChanged", {qint64(3), qint64(5)}));
        QCOMPARE(repository.findMessage(5)->state(), int(Loadable::Loaded));
    }

    void withoutACoreARequestAnswersAtOnce()
    {
        FakeCoreKit kit;
        kit.apiRoot()->setChatsManager(nullptr);
        // The capture has to start before the repository is built, or the makeConnections lines
        // that come ahead of the requests could be missed.
        LogCapture log(QStringLiteral("app.MessageRepository=true"));
        MessageRepository repository(kit.apiRoot());
        QObject receiver;
        // A correct answer adds 1 and a wrong one adds 100, so a total of 1 means one answer came,
        // for id 5 and with a null entry.
        int answers = 0;
        repository.requestMessage(5,
                                  IMessageRepository::MessageDelegate(
                                      &receiver, [&answers](long long id, const QSharedPointer<MessageEntry> &e) {
                                          answers += id == 5 && !e ? 1 : 100;
                                      }));
        QTRY_COMPARE(answers, 1);
        PageLog pages;
        QCOMPARE(repository.requestFetchChatMessages(3, options(CoreApi::RelativeMessageType::LastMessage, 0, 0, 5),
                                                     pageDelegate(&receiver, pages)),
                 qint64(0));
        // The list pins order as well as content: two lines for the missing connections, then one
        // per request. No contact repository is registered in this test, hence the second line.
        QCOMPARE(log.lines.filter(QStringLiteral("not available!")),
                 QStringList({"\"\" makeConnections Chat manager is not available!"_s,
                              "\"\" makeConnections Contact repository is not available!"_s,
                              "\"MessageRepository\" requestMessage Chat manager is not available!"_s,
                              "\"MessageRepository\" requestFetchChatMessages Chat manager is not available!"_s}));
    }

    void anAddedMessageWithItsReply_data()
    {
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<bool>("replyCached");
        // Reply ids of 0 and -1 mean no reply, and a message replying to itself needs no second
        // fetch.
        QTest::newRow("no reply") << qint64(0) << false;
        QTest::newRow("reply -1") << qint64(-1) << false;
        QTest::newRow("reply to itself") << qint64(8) << false;
        QTest::newRow("reply to 4") << qint64(4) << true;
    }

    void anAddedMessageWithItsReply()
    {
        QFETCH(qint64, replyId);
        QFETCH(bool, replyCached);
        Core core;
        core.chats->setMessage(FakeMessagesChatsManager::text(8, 3, QStringLiteral("re"), replyId));
        // The core knows message 4 in every row, so its absence from the cache shows that it was
        // not asked for.
        core.chats->setMessage(FakeMessagesChatsManager::text(4, 3, QStringLiteral("first")));
        MessageRepository repository(core.kit.apiRoot());
        SignalLog log(repository);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageAdded3", {qint64(3), qint64(8), true}));
        // The reply is cached silently: there is one added line, even when two entries were
        // stored.
        QCOMPARE(log.lines, QStringList({"added 3 8"_s}));
        QVERIFY(repository.findMessage(8));
        QCOMPARE(repository.findMessage(8)->state(), int(Loadable::Loaded));
        QCOMPARE(bool(repository.findMessage(4)), replyCached);
        // One fetch is for the message itself, and a second for the reply when it is 4.
        QCOMPARE(core.chats->callCount(QStringLiteral("getMessageInfo")), replyCached ? 2 : 1);
    }

    // The chat's record refreshes for a new message.
    void anAddedMessageLoadsItsChat()
    {
        Core core;
        core.chats->setMessage(FakeMessagesChatsManager::text(8, 3, QStringLiteral("hi")));
        auto *chats = new ChatRepository(core.kit.apiRoot());
        // The chat's record is reached through the registry, so the chat repository is registered
        // before the event and withdrawn at the end; the registry is static and would otherwise
        // carry it into later tests.
        QVERIFY(Registry::registerObject<ChatRepository>(chats));
        MessageRepository repository(core.kit.apiRoot());
        QVERIFY(core.emitAndSettle(repository, "callbackMessageAdded3", {qint64(3), qint64(8), false}));
        QVERIFY(chats->findChat(3) && !chats->findChat(3)->isGhost());
        Registry::unregisterObject<ChatRepository>();
    }

    void lastMessage_data()
    {
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a message") << qint64(8) << "last 3 8";
        // Id 0 from the core means the chat has no last message; the repository passes that on as
        // -1.
        QTest::newRow("none") << qint64(0) << "last 3 -1";
    }

    void lastMessage()
    {
        QFETCH(qint64, messageId);
        QFETCH(QString, expected);
        Core core;
        core.chats->setMessage(FakeMessagesChatsManager::text(8, 3, QStringLiteral("hi")));
        MessageRepository repository(core.kit.apiRoot());
        SignalLog log(repository);
        QVERIFY(core.emitAndSettle(repository, "callbackChatLastMessageStatusChanged", {qint64(3), messageId}));
        QCOMPARE(log.lines, QStringList({expected}));
    }

    void deliveryStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("newTime");
        QTest::newRow("uploaded") << 0 << true;
        QTest::newRow("read") << 2 << false;
    }

    // The first status of a sent message comes with the server's time.
    void deliveryStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, newTime);
        Core core;
        Row row = FakeMessagesChatsManager::text(8, 3, QStringLiteral("hi"));
        MessageRepository repository(core.kit.apiRoot());
        const QSharedPointer<MessageEntry> entry = core.added(repository, row);
        QVERIFY(entry);
        const QDateTime before = entry->dateTime();
        row.info.deliveryStatus = status;
        // The core's row carries the later time in both cases, so the status alone decides whether
        // the entry takes it: with 0 it moves by 60 seconds, with 2 it stays.
        row.info.dateTime = before.addSecs(60);
        core.chats->setMessage(row);
        SignalLog log(repository);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageDeliveryStatusChanged2", {qint64(3), qint64(8)}));
        QCOMPARE(log.lines, QStringList({"changed 8"_s}));
        // The entry's status is the core's number plus one: 0 becomes 1 and 2 becomes 3. The
        // pointer was taken before the event, so this also shows that the entry is updated in
        // place.
        QCOMPARE(entry->deliveryStatus(), MessageEntry::DeliveryStatus(status + 1));
        QCOMPARE(entry->dateTime(), newTime ? before.addSecs(60) : before);
    }

    // Events for messages not cached change nothing; a text takes a progress repaint and no state.
    void eventsOnTextAndUncachedMessages()
    {
        Core core;
        core.chats->setMessage(FakeMessagesChatsManager::text(9, 3, QStringLiteral("other")));
        MessageRepository repository(core.kit.apiRoot());
        QVERIFY(core.added(repository, FakeMessagesChatsManager::text(8, 3, QStringLiteral("hi"))));
        SignalLog log(repository);
        // Message 9 exists in the core but not in the cache. If an event loaded it, the log or the
        // lookup below would show it.
        for (const char *signal :
             {"callbackMessageContentProgressChanged2", "callbackMessageContentStateChanged2", "callbackMessageChanged",
              "callbackMessageEdited2", "callbackMessageDeliveryStatusChanged2"})
            QVERIFY(core.emitAndSettle(repository, signal, {qint64(3), qint64(9)}));
        QVERIFY(log.lines.isEmpty());
        QVERIFY(!repository.findMessage(9));
        QVERIFY(core.emitAndSettle(repository, "callbackMessageContentProgressChanged2", {qint64(3), qint64(8)}));
        QVERIFY(core.emitAndSettle(repository, "callbackMessageContentStateChanged2", {qint64(3), qint64(8)}));
        // Progress gives the one line; the state change on a text adds none.
        QCOMPARE(log.lines, QStringList({"changed 8"_s}));
    }

    void changedAndEditedMessages()
    {
        Core core;
        Row row = FakeMessagesChatsManager::text(8, 3, QStringLiteral("hi"));
        MessageRepository repository(core.kit.apiRoot());
        const QSharedPointer<MessageEntry> first = core.added(repository, row);
        QVERIFY(first);
        SignalLog log(repository);
        row.info.text = QStringLiteral("hi <all>");
        core.chats->setMessage(row);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageEdited2", {qint64(3), qint64(8)}));
        // An edit updates the cached entry in place, so holders of the pointer see the new text.
        QCOMPARE(repository.findMessage(8), first);
        QVERIFY(first->isEdited());
        QCOMPARE(first->displayText(MessageEntry::Html), "hi &lt;all&gt;"_s);
        row.info.text = QStringLiteral("third");
        core.chats->setMessage(row);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageChanged", {qint64(3), qint64(8)}));
        // A change event replaces the entry instead, so a pointer taken earlier goes stale and the
        // entry has to be looked up again.
        QVERIFY(repository.findMessage(8) != first);
        QCOMPARE(repository.findMessage(8)->displayText({}), "third"_s);
        // The core no longer knows it: the entry stays until its removal is told.
        core.chats->removeMessage(8);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageChanged", {qint64(3), qint64(8)}));
        QCOMPARE(repository.findMessage(8)->displayText({}), "third"_s);
        // Two lines for three events: the last one found no row in the core and announced nothing.
        QCOMPARE(log.lines, QStringList({"changed 8"_s, "changed 8"_s}));
    }

    void deletionsTellEveryId()
    {
        Core core;
        MessageRepository repository(core.kit.apiRoot());
        QVERIFY(core.added(repository, FakeMessagesChatsManager::text(8, 3, QStringLiteral("hi"))));
        SignalLog log(repository);
        QVERIFY(core.emitAndSettle(repository, "callbackMessagesDeleted2",
                                   {qint64(3), QVariant::fromValue(QList<qint64>({8, 20, 21}))}));
        // Ids 20 and 21 were not cached and are still reported, in a single signal. This matters
        // to listeners that hold ids the cache has dropped.
        QTRY_COMPARE(log.lines, QStringList({"removed 3 [8,20,21]"_s}));
        QVERIFY(!repository.findMessage(8));
    }

    // A row asks for its sender's name at every repaint: one wait per contact and message.
    void contactWaits()
    {
        FakeCoreKit kit;
        auto *contacts = new ContactRepository(kit.apiRoot());
        QVERIFY(Registry::registerObject<ContactRepository>(contacts));
        {
            // The inner block ends the message repository's life before the contact repository is
            // unregistered.
            MessageRepository repository(kit.apiRoot());
            SignalLog log(repository);
            // The pair 7 and 100 is added twice and 7 and 101 once, which leaves two waits.
            repository.addWaitForContactLoaded(7, 100);
            repository.addWaitForContactLoaded(7, 100);
            repository.addWaitForContactLoaded(7, 101);
            auto *contact = new ::Contact(7);
            contact->markLoaded();
            contacts->addContact(contact);
            emit contacts->contactDataChanged(contacts->findContact(7));
            QCOMPARE(log.lines, QStringList({"changed 100"_s, "changed 101"_s}));
            // The waits are used up by the first signal, so a second one for the same contact adds
            // no lines.
            emit contacts->contactDataChanged(contacts->findContact(7));
            QCOMPARE(log.lines.size(), 2);
        }
        Registry::unregisterObject<ContactRepository>();
    }
};

// The timeline's pages: refusals and request ids, the anchor the core found, every page message and
// its reply cached before the answer, and the repository gone while a page is on its way.
class TstMessageRepositoryPages : public QObject
{
    Q_OBJECT

private slots:
    // Request ids count accepted requests from 1. Zero is the refusal value and does not use up a
    // number: after counts of 0 and -5 the next accepted request gets 2.
    void refusalsUseNoRequestId()
    {
        Core core;
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        PageLog pages;
        LogCapture log(QStringLiteral("app.MessageRepository=true"));
        const auto last = CoreApi::RelativeMessageType::LastMessage;
        QCOMPARE(repository.requestFetchChatMessages(3, options(last, 0, 0, 5), pageDelegate(&receiver, pages)),
                 qint64(1));
        QCOMPARE(repository.requestFetchChatMessages(3, options(last, 0, 0, 0), pageDelegate(&receiver, pages)),
                 qint64(0));
        QCOMPARE(repository.requestFetchChatMessages(3, options(last, 0, 0, -5), pageDelegate(&receiver, pages)),
                 qint64(0));
        QCOMPARE(repository.requestFetchChatMessages(3, options(last, 0, 0, 5), pageDelegate(&receiver, pages)),
                 qint64(2));
        QCOMPARE(repository.requestFetchChatMessages(3, options(last, 0, 0, 1000000), pageDelegate(&receiver, pages)),
                 qint64(3));
        // The refused requests reach the caller through the return value alone; the delegate hears
        // of the three accepted ones.
        QTRY_COMPARE(pages.requestIds, QList<qint64>({1, 2, 3}));
        QCOMPARE(log.lines.count("\"MessageRepository\" requestFetchChatMessages Invalid messages count"_s), 2);
    }

    void theAnchorTheCoreFound_data()
    {
        QTest::addColumn<int>("relative");
        QTest::addColumn<qint64>("reference");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<bool>("hasPrevious");
        QTest::addColumn<bool>("hasNext");
        // The relative values are 0 for a message id, 1 for the last message and 2 for the first
        // unread. Here the reference 77 is ignored: the anchor is 16, at index 6, and offset -4
        // starts the page at index 2, which is 12. Messages 10 and 11 come before it and nothing
        // after.
        QTest::newRow("last") << 1 << qint64(77) << -4 << 5 << QList<qint64>({12, 13, 14, 15, 16}) << qint64(16) << true
                              << false;
        // The unread anchor is 14, so offset -1 begins at 13, and the returned reference changes
        // from 0 to 14.
        QTest::newRow("first unread") << 2 << qint64(0) << -1 << 3 << QList<qint64>({13, 14, 15}) << qint64(14) << true
                                      << true;
        QTest::newRow("by id") << 0 << qint64(11) << 0 << 2 << QList<qint64>({11, 12}) << qint64(11) << true << true;
        // The anchor outside the page: the options stay as they were sent.
        QTest::newRow("anchor before the page")
            << 0 << qint64(11) << 2 << 2 << QList<qint64>({13, 14}) << qint64(11) << true << true;
        // An id the chat does not have still gets an answer: an empty page with no neighbours and
        // the reference as sent.
        QTest::newRow("unknown anchor") << 0 << qint64(99) << 0 << 2 << QList<qint64>() << qint64(99) << false << false;
    }

    void theAnchorTheCoreFound()
    {
        QFETCH(int, relative);
        QFETCH(qint64, reference);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(QList<qint64>, ids);
        QFETCH(qint64, anchor);
        QFETCH(bool, hasPrevious);
        QFETCH(bool, hasNext);
        Core core;
        const QList<qint64> chat {10, 11, 12, 13, 14, 15, 16};
        for (const qint64 id : chat)
            core.chats->setMessage(FakeMessagesChatsManager::text(id, 3, QString::number(id)));
        core.chats->setChatMessages(3, chat);
        core.chats->setUnreadAnchor(3, 14);
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        PageLog pages;
        const qint64 requestId = repository.requestFetchChatMessages(
            3, options(CoreApi::RelativeMessageType(relative), reference, offset, count, 0x55),
            pageDelegate(&receiver, pages));
        QTRY_COMPARE(pages.pages.size(), 1);
        QCOMPARE(pages.requestIds.first(), requestId);
        QCOMPARE(pages.pages.first().ids, ids);
        QCOMPARE(pages.pages.first().hasPrevious, hasPrevious);
        QCOMPARE(pages.pages.first().hasNext, hasNext);
        QCOMPARE(pages.options.first().referenceMessageId, anchor);
        // Flags and count come back as they were sent; of the options compared here, the reference
        // is the one that may be rewritten.
        QCOMPARE(pages.options.first().flags, 0x55);
        QCOMPARE(pages.options.first().count, count);
        for (const qint64 id : ids)
            QVERIFY(repository.findMessage(id) && repository.findMessage(id)->isLoaded());
    }

    // 12 replies to 11, 11 to 3 (outside the page), 10 to itself: 3 is gathered right after 11.
    void repliesOutsideThePageAreCachedWithIt()
    {
        Core core;
        core.chats->setMessage(FakeMessagesChatsManager::text(3, 3, QStringLiteral("old")));
        core.chats->setMessage(FakeMessagesChatsManager::text(10, 3, QStringLiteral("a"), 10));
        core.chats->setMessage(FakeMessagesChatsManager::text(11, 3, QStringLiteral("b"), 3));
        core.chats->setMessage(FakeMessagesChatsManager::text(12, 3, QStringLiteral("c"), 11));
        core.chats->setChatMessages(3, {3, 10, 11, 12});
        MessageRepository repository(core.kit.apiRoot());
        // The last message is 12, so offset -2 with count 3 gives 10, 11 and 12 and leaves 3
        // outside.
        const PageLog pages = fetchPage(repository, 3, options(CoreApi::RelativeMessageType::LastMessage, 0, -2, 3));
        QCOMPARE(pages.pages.size(), 1);
        QCOMPARE(pages.pages.first().ids, QList<qint64>({10, 11, 12}));
        QList<qint64> gathered;
        for (const FakeCoreObject::Call &call : core.chats->calls(QStringLiteral("getMessageInfo")))
            gathered << call.arguments.first().toLongLong();
        // Four fetches, one per message: 11 is not fetched again as the reply of 12, nor 10 as its
        // own.
        QCOMPARE(gathered, QList<qint64>({10, 11, 3, 12}));
        for (const qint64 id : {3, 10, 11, 12})
            QVERIFY(repository.findMessage(id));
    }

    // The core's outcome of a page: one it read (also from the store when the server failed) is
    // a page; one it could not give is a failed page without ids, delivered as the answer of the
    // request it was asked as, a cancelled one too, which the core sends without a request id.
    void theCoresOutcomeOfAPage_data()
    {
        using Outcome = CoreApi::GetChatMessagesResult;
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QList<qint64>>("ids");
        const QList<qint64> page {11, 12};
        QTest::newRow("read") << int(Outcome::Ok) << false << page;
        QTest::newRow("read from the store") << int(Outcome::ErrorResultFromCache) << false << page;
        QTest::newRow("refused") << int(Outcome::InvalidId) << true << QList<qint64>();
        QTest::newRow("cancelled") << int(Outcome::CancelRequest) << true << QList<qint64>();
        QTest::newRow("the service failed") << int(Outcome::UnknownError) << true << QList<qint64>();
    }
    void theCoresOutcomeOfAPage()
    {
        QFETCH(int, outcome);
        QFETCH(bool, failed);
        QFETCH(QList<qint64>, ids);
        Core core;
        for (const qint64 id : {10, 11, 12, 13})
            core.chats->setMessage(FakeMessagesChatsManager::text(id, 3, QString::number(id)));
        core.chats->setChatMessages(3, {10, 11, 12, 13});
        const QString pagesCall = QStringLiteral("requestChatMessagesFromMessageV5");
        // Holding the calls keeps both requests in flight, so the outcome reaches them together
        // and an answer given to the wrong request would show.
        core.chats->hold(pagesCall);
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        PageLog pages;
        repository.requestFetchChatMessages(3, options(CoreApi::RelativeMessageType::MessageId, 10, 1, 5),
                                            pageDelegate(&receiver, pages));
        const qint64 requestId = repository.requestFetchChatMessages(
            3, options(CoreApi::RelativeMessageType::MessageId, 11, 0, 2), pageDelegate(&receiver, pages));
        QTRY_COMPARE(core.chats->callCount(pagesCall), 2);
        QCOMPARE(core.chats->releaseHeld(pagesCall, {outcome}), 2);
        QTRY_COMPARE(pages.pages.size(), 2);
        // The answers may come in either order. With two of them the other index is 1 minus this
        // one, and its id is one lower because request ids are consecutive.
        const int answer = int(pages.requestIds.indexOf(requestId));
        QVERIFY(answer >= 0);
        QCOMPARE(pages.requestIds.at(1 - answer), requestId - 1);
        QCOMPARE(pages.pages.at(answer).failed, failed);
        QCOMPARE(pages.pages.at(answer).ids, ids);
        // On success 10 lies before the page and 13 after it, so both flags are true; a failed
        // page has neither.
        QCOMPARE(pages.pages.at(answer).hasPrevious, !failed);
        QCOMPARE(pages.pages.at(answer).hasNext, !failed);
    }

    void anEmptyChat()
    {
        Core core;
        core.chats->setChatMessages(3, {});
        MessageRepository repository(core.kit.apiRoot());
        // An empty chat has no unread message to anchor on, yet the request is answered, with an
        // empty page and no neighbours.
        const PageLog pages
            = fetchPage(repository, 3, options(CoreApi::RelativeMessageType::FirstUnreadMessage, 0, -5, 10));
        QCOMPARE(pages.pages.size(), 1);
        QVERIFY(pages.pages.first().ids.isEmpty());
        QVERIFY(!pages.pages.first().hasPrevious && !pages.pages.first().hasNext);
    }

    // Every entry is cached before the answer, so the newest thousand are there when it comes.
    void aPageLongerThanTheCache()
    {
        Core core;
        QList<qint64> chat;
        for (qint64 id = 1; id <= 1200; ++id) {
            core.chats->setMessage(FakeMessagesChatsManager::text(id, 3, QString::number(id)));
            chat << id;
        }
        core.chats->setChatMessages(3, chat);
        MessageRepository repository(core.kit.apiRoot());
        // The last of 1200 sits at index 1199, so offset -1199 starts the page at the first
        // message.
        const PageLog pages
            = fetchPage(repository, 3, options(CoreApi::RelativeMessageType::LastMessage, 0, -1199, 1200));
        QCOMPARE(pages.pages.size(), 1);
        QCOMPARE(pages.pages.first().ids, chat);
        // The cache holds 1000, so caching 1200 in order pushes out 1 to 200 and keeps 201 to
        // 1200. A page's ids can therefore outnumber the entries still cached.
        QVERIFY(!repository.findMessage(200));
        QVERIFY(repository.findMessage(201) && repository.findMessage(1200));
    }

    // The page held in the core while the repository goes: nothing reaches it, nothing answers.
    void theRepositoryGoesWhileAPageIsOnItsWay()
    {
        Core core;
        core.chats->setMessage(FakeMessagesChatsManager::text(10, 3, QStringLiteral("a")));
        core.chats->setChatMessages(3, {10});
        core.chats->hold(QStringLiteral("requestChatMessagesFromMessageV5"));
        QObject receiver;
        PageLog pages;
        // Held by pointer so that it can be destroyed midway; the receiver and the log outlive it,
        // so a missing answer is not due to them.
        auto repository = std::make_unique<MessageRepository>(core.kit.apiRoot());
        repository->requestFetchChatMessages(3, options(CoreApi::RelativeMessageType::LastMessage, 0, 0, 5),
                                             pageDelegate(&receiver, pages));
        QTRY_COMPARE(core.chats->callCount(QStringLiteral("requestChatMessagesFromMessageV5")), 1);
        repository.reset();
        QCOMPARE(core.chats->releaseHeld(QStringLiteral("requestChatMessagesFromMessageV5"), {}), 1);
        // The core side goes on gathering the page after the repository is gone, which is the
        // moment this test is about.
        QTRY_COMPARE(core.chats->callCount(QStringLiteral("getMessageInfo")), 1);
        // Once the core step is over, whatever it posted would be delivered by now.
        postSyncCall(core.chats.get(), [] {});
        // Delivers what is queued for this thread without a timed wait, so the empty log below is
        // a real result and not an early look.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(pages.pages.isEmpty());
    }
};

ZORBEL_TEST(TstMessageRepository)
ZORBEL_TEST(TstMessageRepositoryPages)
#include "tst_message_repository.moc"
