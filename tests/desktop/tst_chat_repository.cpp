/*
 * Drives a ChatRepository against a fake core and checks what becomes of its records and queries.
 * The usual path is to put rows into the kit's chats manager, build a repository on the kit's API
 * root, ask for a record or hand over a list provider, call load, and let Qt's event loop run
 * until the answer is in. Because answers come back asynchronously, the checks wait with the QTRY
 * macros, and the fake's call counts show how often the core was asked. The device-bot id is
 * static and outlives a repository, so the tests that store it put the old value back.
 */
#include "chat_list_probes.h"
#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/chat_repository.h"
#include "stderr_capture.h"
#include "test_registry.h"
#include "worker_gate.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace chat_repository_test {

using CoreApi::APIResult;

const APIResult kOk = APIResult::Ok;

// Describes a group whose type, name, title, members and creation time all answer Ok. The title
// differs from the name, so a record called "Club (title)" instead of "Club" shows which of the
// two the repository read. Tests change single fields of the returned row before handing it to the
// fake.
FakeChatsManager::ChatRow groupRow(const QString &name, bool unencrypted = false, bool freeToJoin = false)
{
    FakeChatsManager::ChatRow row;
    row.type.result = kOk;
    row.type.type = CoreApi::ChatType::Group;
    row.type.properties.isUnencrypted = unencrypted;
    row.type.properties.isFreeToJoin = freeToJoin;
    row.name = {kOk, name};
    row.ivTitle = {kOk, name + QStringLiteral(" (title)")};
    row.members = {kOk, {11}};
    // The key has to agree with the id in the members list: ghostAtOnceAndLoadedOnce expects one
    // member and expects 11 to be an admin.
    row.memberInfos.insert(11, {kOk, CoreApi::ChatMemberInfo {CoreApi::ChatMemberRole::Admin, QString()}});
    row.creationDateTime = {kOk, QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC)};
    // No last message: the failing code, not the 0, is what fullListInOrderWithDates later finds
    // in the list row.
    row.lastMessageId = {APIResult::InvalidId, 0};
    return row;
}

// Sets the process-wide device-bot id for one test and puts the old one back.
class DeviceBotIdGuard
{
public:
    // Only reads the current id. The test stores its own value after this, so the guard has to be
    // declared before the first store, or it would save and restore the test's value.
    DeviceBotIdGuard() : saved_(ChatRepository::deviceBotChatId_.load()) { }
    ~DeviceBotIdGuard() { ChatRepository::deviceBotChatId_.store(saved_); }

private:
    const qint64 saved_;
};

} // namespace chat_repository_test

using namespace chat_repository_test;

// The chat repository over the fake core: ghost records at once, one fetch a record, the bounded
// cache, the answers that come back after the cache moved on, and the chat-list queries.
class TstChatRepository : public QObject
{
    Q_OBJECT

private slots:
    // The state changes are checked without waiting where they happen inside the call: the record
    // is a ghost on return from getChatById and loading on return from load. Only the step to
    // loaded needs the event loop.
    void ghostAtOnceAndLoadedOnce()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(5, groupRow(QStringLiteral("Team")));
        ChatRepository repository(kit.apiRoot());
        QSignalSpy loaded(&repository, &ChatRepository::chatDataLoaded);
        const QSharedPointer<Chat> chat = repository.getChatById(5);
        QVERIFY(chat->isGhost());
        // The same pointer, not an equal copy: everyone who asks for id 5 shares one record, so
        // one fetch serves them all.
        QCOMPARE(repository.getChatById(5), chat);
        repository.load(chat);
        QVERIFY(chat->isLoading());
        // Asked again while loading. The single getChatTypeV2 call counted below shows that this
        // request started no second fetch.
        repository.load(chat);
        QTRY_VERIFY(chat->isLoaded());
        QCOMPARE(chat->getName(), QStringLiteral("Team"));
        QCOMPARE(chat->membersCount(), 1);
        QVERIFY(chat->isContactAdmin(11));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().first().toLongLong(), 5LL);
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatTypeV2")), 1);
        // Loaded and error records are not fetched again.
        repository.load(chat);
        // Runs pending events before the count is read again, so that the check does not merely
        // look too early.
        QTest::qWait(0);
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatTypeV2")), 1);
    }

    // A negative id is a legal request, unlike 0: it gets a record, and the failure shows only
    // after the fetch. chatDataLoaded is emitted for a failed load too, so a listener has to look
    // at the record's state and not take the signal as success.
    void unknownChatEndsInError()
    {
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        QSignalSpy loaded(&repository, &ChatRepository::chatDataLoaded);
        const QSharedPointer<Chat> chat = repository.getChatById(-3);
        repository.load(chat);
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(chat->isError());
        QCOMPARE(chat->errorText(), QStringLiteral("Invalid chat id"));
        // With no row for the chat there are no members to ask about, so the failed load costs no
        // per-member calls.
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatMemberInfo")), 0);
    }

    // Four bad requests are made but three lines are expected: the null filtered-list provider is
    // turned away without a line in this category, while the other three each log one.
    void invalidRequests()
    {
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        LogCapture log(QStringLiteral("app.chatRepository=true"));
        QVERIFY(repository.getChatById(0).isNull());
        repository.load(QSharedPointer<Chat>());
        // The casts choose the overload. A bare nullptr would fit both provider pointers and the
        // shared pointer, and the call would be ambiguous.
        repository.load(static_cast<IChatListMetaInfoProvider *>(nullptr));
        repository.load(static_cast<IFilteredChatListProvider *>(nullptr));
        // The lines lead with the function's signature, which compilers space differently.
        QStringList lines = log.lines;
        // Turns "IChatListMetaInfoProvider *" into "IChatListMetaInfoProvider*", so that one
        // expected text holds for either spacing.
        for (QString &line : lines)
            line.replace(QStringLiteral(" *"), QStringLiteral("*"));
        QCOMPARE(lines,
                 QStringList(
                     {QStringLiteral("QSharedPointer<Chat> ChatRepository::getChatById(qint64) Invalid request"),
                      QStringLiteral("void ChatRepository::load(QSharedPointer<Chat>) Invalid request"),
                      QStringLiteral("void ChatRepository::load(IChatListMetaInfoProvider*) const Invalid request")}));
        QVERIFY(repository.findChat(0).isNull());
    }

    // A null API root is accepted. The load then has to leave the state alone: a record or
    // provider switched to loading here would wait for an answer that cannot come.
    void withoutTheRootARecordStaysAGhost()
    {
        ChatRepository repository(nullptr);
        const QSharedPointer<Chat> chat = repository.getChatById(8);
        repository.load(chat);
        QVERIFY(chat->isGhost());
        MetaInfoProbe provider;
        repository.load(&provider);
        QVERIFY(provider.isGhost());
    }

    // The cache holds 1000 records. Ids 1 to 1000 fill it exactly, so the next new id has to push
    // one out, and which one it is shows the order of eviction.
    void leastRecentlyLookedUpLeavesFirst()
    {
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        const QSharedPointer<Chat> first = repository.getChatById(1);
        const QSharedPointer<Chat> second = repository.getChatById(2);
        for (qint64 id = 3; id <= 1000; ++id)
            repository.getChatById(id);
        // This check is also a step of the test: findChat counts as a use and moves record 1 to
        // the recent end, which leaves 2 as the oldest. Without it the request for 1001 would
        // evict 1.
        QCOMPARE(repository.findChat(1), first);
        repository.getChatById(1001);
        QVERIFY(repository.findChat(2).isNull());
        QCOMPARE(repository.findChat(1), first);
        QVERIFY(repository.findChat(3));
        // The old holder keeps its record; the next get makes another one.
        const QSharedPointer<Chat> again = repository.getChatById(2);
        QVERIFY(again != second);
        QCOMPARE(second->getId(), qint64(2));
        QVERIFY(again->isGhost());
    }

    // Clearing drops the repository's own references only. A record someone still holds keeps its
    // data and its loaded state, but the repository no longer finds it.
    void clearCacheKeepsHeldRecords()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(4, groupRow(QStringLiteral("Kept")));
        ChatRepository repository(kit.apiRoot());
        const QSharedPointer<Chat> chat = repository.getChatById(4);
        repository.load(chat);
        QTRY_VERIFY(chat->isLoaded());
        repository.clearCache();
        QVERIFY(repository.findChat(4).isNull());
        QVERIFY(chat->isLoaded());
        QCOMPARE(chat->getName(), QStringLiteral("Kept"));
        // The id is free again after the clearing, so a different record can be added under 4 and
        // the held one is not put back.
        QVERIFY(repository.addChat(new Chat(4)));
        QVERIFY(repository.findChat(4) != chat);
    }

    // A record evicted while it loads and then made again: each answer goes to the record that
    // asked, and neither ends in error or stays loading.
    void answersFollowTheirOwnRecord()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(5, groupRow(QStringLiteral("Team")));
        ChatRepository repository(kit.apiRoot());
        QSignalSpy loaded(&repository, &ChatRepository::chatDataLoaded);
        // Collects failed debug checks printed to stderr. A wrong state change could end in a
        // plausible final state, so the empty list at the end is checked as well.
        StderrCapture checks;
        const QSharedPointer<Chat> old = repository.getChatById(5);
        QSharedPointer<Chat> fresh;
        {
            // The gate's scope keeps the core's answers back while the cache is changed. Both
            // loads have to be requested inside it, or the first could finish before its record is
            // evicted.
            WorkerGate gate(kit);
            repository.load(old);
            // 1000 other ids, 100 to 1099, are as many as the cache holds, so record 5 is certain
            // to be pushed out although it is loading.
            for (qint64 id = 100; id < 1100; ++id)
                repository.getChatById(id);
            QVERIFY(repository.findChat(5).isNull());
            fresh = repository.getChatById(5);
            QVERIFY(fresh != old);
            repository.load(fresh);
        }
        // Two signals carry the same chat id 5, one for each record, so the id alone does not tell
        // which record was filled.
        QTRY_COMPARE(loaded.count(), 2);
        QVERIFY(old->isLoaded());
        QVERIFY(fresh->isLoaded());
        QCOMPARE(old->getName(), QStringLiteral("Team"));
        QCOMPARE(fresh->getName(), QStringLiteral("Team"));
        QCOMPARE(checks.dcheckLines(), QStringList());
    }

    // The same record asked for twice (it went back to ghost meanwhile): the first answer fills
    // it, the second finds it filled and is dropped without an error.
    void aStaleAnswerIsDropped()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(6, groupRow(QStringLiteral("Team")));
        ChatRepository repository(kit.apiRoot());
        QSignalSpy loaded(&repository, &ChatRepository::chatDataLoaded);
        StderrCapture checks;
        const QSharedPointer<Chat> chat = repository.getChatById(6);
        {
            WorkerGate gate(kit);
            repository.load(chat);
            // Without this the second load would be ignored, as it is for any record already
            // loading. Back in the ghost state the record accepts it, and two answers are then on
            // their way to one record.
            chat->markGhost();
            repository.load(chat);
        }
        // The count reaches 2 although only one answer is applied: the dropped one is signalled as
        // well.
        QTRY_COMPARE(loaded.count(), 2);
        QVERIFY(chat->isLoaded());
        QCOMPARE(checks.dcheckLines(), QStringList());
    }

    // The title replaces the name only when the chat is unencrypted, free to join and not a
    // channel. The last three rows each break one of these conditions and fall back to the name; a
    // single chat is treated like a group.
    void titleOnlyForOpenFreeToJoinGroups_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("unencrypted");
        QTest::addColumn<bool>("freeToJoin");
        QTest::addColumn<bool>("title");
        QTest::newRow("open free group") << int(CoreApi::ChatType::Group) << true << true << true;
        QTest::newRow("open free single") << int(CoreApi::ChatType::Single) << true << true << true;
        QTest::newRow("open free channel") << int(CoreApi::ChatType::Channel) << true << true << false;
        QTest::newRow("encrypted free group") << int(CoreApi::ChatType::Group) << false << true << false;
        QTest::newRow("open closed group") << int(CoreApi::ChatType::Group) << true << false << false;
    }

    void titleOnlyForOpenFreeToJoinGroups()
    {
        QFETCH(int, type);
        QFETCH(bool, unencrypted);
        QFETCH(bool, freeToJoin);
        QFETCH(bool, title);
        FakeCoreKit kit;
        FakeChatsManager::ChatRow row = groupRow(QStringLiteral("Club"), unencrypted, freeToJoin);
        // groupRow makes groups only, so the type under test is written over it before the row
        // goes to the fake.
        row.type.type = CoreApi::ChatType(type);
        kit.chatsManager()->setChat(7, row);
        ChatRepository repository(kit.apiRoot());
        const QSharedPointer<Chat> chat = repository.getChatById(7);
        repository.load(chat);
        QTRY_VERIFY(chat->isLoaded());
        QCOMPARE(chat->getName(), title ? QStringLiteral("Club (title)") : QStringLiteral("Club"));
        // One of the two texts is fetched, never both. For the open free group that is one
        // getChatIVTitle call and no getChatName call.
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatIVTitle")), title ? 1 : 0);
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatName")), title ? 0 : 1);
    }

    // Chat 9 is registered before chat 3 and is expected first, so the provider gets the core's
    // order and not one sorted by id.
    void fullListInOrderWithDates()
    {
        FakeCoreKit kit;
        FakeChatsManager::ChatRow withMessage = groupRow(QStringLiteral("B"));
        withMessage.lastMessageId = {kOk, 70};
        kit.chatsManager()->setChat(9, groupRow(QStringLiteral("A")));
        kit.chatsManager()->setChat(3, withMessage);
        const QDateTime lastMessageAt = QDateTime::fromMSecsSinceEpoch(7000, Qt::UTC);
        kit.chatsManager()->setMessageDateTime(70, lastMessageAt);
        ChatRepository repository(kit.apiRoot());
        MetaInfoProbe provider;
        repository.load(&provider);
        QVERIFY(provider.isLoading());
        // A provider that is already loading is not asked for twice, hence one answer and one
        // getChatsList call below.
        repository.load(&provider);
        QTRY_VERIFY(provider.isLoaded());
        QCOMPARE(provider.answers, 1);
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatsList")), 1);
        QCOMPARE(provider.rows.size(), 2);
        QCOMPARE(provider.rows.at(0).id, 9LL);
        QCOMPARE(provider.rows.at(1).id, 3LL);
        QCOMPARE(provider.rows.at(0).creationDateTime.value, QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC));
        // Chat 9 has no last message. The code of the failed id read is passed on in place of a
        // date's code, and no date is asked for, which is why getMessageDateTime is called once
        // for two chats.
        QCOMPARE(provider.rows.at(0).lastMessageDateTime.result, APIResult::InvalidId);
        QVERIFY(!provider.rows.at(0).lastMessageDateTime.value.isValid());
        // The last message's own answer, code and date-time together.
        QCOMPARE(provider.rows.at(1).lastMessageDateTime.result, kOk);
        QCOMPARE(provider.rows.at(1).lastMessageDateTime.value, lastMessageAt);
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getMessageDateTime")), 1);
    }

    void aGoneProviderGetsNothing()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(9, groupRow(QStringLiteral("A")));
        ChatRepository repository(kit.apiRoot());
        QPointer<MetaInfoProbe> provider = new MetaInfoProbe;
        // The answer comes back through this thread's event loop, which runs only after the delete.
        repository.load(provider.data());
        delete provider.data();
        // Deleting the provider does not cancel the query: the core is still asked. The wait that
        // follows gives the answer its turn to arrive, and the test passes by getting through it
        // without touching the deleted object.
        QTRY_COMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatsList")), 1);
        QTest::qWait(0);
        QVERIFY(provider.isNull());
    }

    void filteredAnswersCarryTheirText_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<long long>>("ids");
        QTest::newRow("part of a name") << "ea" << QList<long long> {1};
        // Chat 2 has an empty name of its own, so it can be found only through the shown name the
        // repository passes along. The match ignores case: "private" finds "Private messages".
        QTest::newRow("the private chat by its shown name") << "private" << QList<long long> {2};
        QTest::newRow("empty text") << "" << QList<long long> {1, 2, 3};
        // A text that matches nothing still gets an answer, with an empty list, so the provider is
        // not left waiting.
        QTest::newRow("long text") << QString(5000, QLatin1Char('x')) << QList<long long> {};
    }

    void filteredAnswersCarryTheirText()
    {
        QFETCH(QString, filter);
        QFETCH(QList<long long>, ids);
        FakeCoreKit kit;
        FakeChatsManager::ChatRow own = groupRow(QString());
        own.type.type = CoreApi::ChatType::Private;
        kit.chatsManager()->setChat(1, groupRow(QStringLiteral("Team")));
        kit.chatsManager()->setChat(2, own);
        kit.chatsManager()->setChat(3, groupRow(QStringLiteral("Club")));
        ChatRepository repository(kit.apiRoot());
        FilteredListProbe provider;
        provider.filter = filter;
        repository.load(&provider);
        // Changed while the answer is under way. The answer has to carry the text it was asked
        // with, since that is how a provider tells an outdated result from the current one.
        provider.filter = QStringLiteral("changed since");
        QTRY_COMPARE(provider.answers.size(), 1);
        QCOMPARE(provider.answers.first().first, filter);
        QCOMPARE(provider.answers.first().second, ids);
        const QVariantList arguments
            = kit.chatsManager()->calls(QStringLiteral("getChatsListFiltered2")).first().arguments;
        QCOMPARE(arguments.at(1).toString(), QStringLiteral("Private messages"));
    }

    // The id is asked for at each start, but stored only when the result is Ok. The three starts
    // go from 0 to 0 (failed, 44 ignored), to 44 (Ok), and stay at 44 (failed, 45 ignored).
    void deviceBotIdAtEveryStart()
    {
        const DeviceBotIdGuard guard;
        ChatRepository::deviceBotChatId_.store(0);
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        kit.chatsManager()->setDeviceBotChatId({APIResult::InvalidId, 44});
        repository.onCoreStarted();
        QTRY_COMPARE(kit.chatsManager()->callCount(QStringLiteral("getDeviceBotChatId")), 1);
        // The call is counted before its answer has been handled, so the event loop gets one more
        // turn before the id is compared.
        QTest::qWait(0);
        QCOMPARE(ChatRepository::deviceBotChatId_.load(), qint64(0));
        kit.chatsManager()->setDeviceBotChatId({kOk, 44});
        repository.onCoreStarted();
        QTRY_COMPARE(ChatRepository::deviceBotChatId_.load(), qint64(44));
        // The record is still a ghost here: knowing the id is enough, and no load is needed.
        QVERIFY(repository.getChatById(44)->isDeviceBotChat());
        kit.chatsManager()->setDeviceBotChatId({APIResult::NoRegisteredCredential, 45});
        repository.onCoreStarted();
        QTRY_COMPARE(kit.chatsManager()->callCount(QStringLiteral("getDeviceBotChatId")), 3);
        QTest::qWait(0);
        QCOMPARE(ChatRepository::deviceBotChatId_.load(), qint64(44));
    }

    // A first sign-in brings the account's chats after the core started: the device bot's chat id, unknown then,
    // is learned with the next chat fetched, before that chat shows, and not asked again once known.
    void deviceBotIdLearnedWithTheNextChat()
    {
        const DeviceBotIdGuard guard;
        ChatRepository::deviceBotChatId_.store(0);
        FakeCoreKit kit;
        kit.chatsManager()->setChat(44, groupRow(QStringLiteral("Bot")));
        kit.chatsManager()->setChat(5, groupRow(QStringLiteral("Team")));
        ChatRepository repository(kit.apiRoot());
        kit.chatsManager()->setDeviceBotChatId({APIResult::InvalidId, 0});
        repository.onCoreStarted();
        QTRY_COMPARE(kit.chatsManager()->callCount(QStringLiteral("getDeviceBotChatId")), 1);

        kit.chatsManager()->setDeviceBotChatId({kOk, 44});
        const QSharedPointer<Chat> bot = repository.getChatById(44);
        repository.load(bot);
        QTRY_VERIFY(bot->isLoaded());
        // Checked without waiting: the id has to be known by the time the record turns loaded, or
        // the chat would first show as an ordinary one.
        QVERIFY(bot->isDeviceBotChat());
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getDeviceBotChatId")), 2);
        const QSharedPointer<Chat> team = repository.getChatById(5);
        repository.load(team);
        QTRY_VERIFY(team->isLoaded());
        QVERIFY(!team->isDeviceBotChat());
        // Still 2: one question at the start and one with the bot's chat. Once the id is known,
        // loading another chat adds none.
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getDeviceBotChatId")), 2);
    }

    // Kinds 0 and 1 are the ones that yield addresses; 2 and -1 stand for every other value and
    // give Unresolved with both texts empty.
    void resolvedUrlInfo_data()
    {
        using Kind = ResolvedUrlInfo::Kind;
        QTest::addColumn<int>("infoKind");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("originalUrl");
        QTest::newRow("url only") << 0 << Kind::UrlOnly << "https://b"
                                  << "";
        QTest::newRow("both") << 1 << Kind::BothUrls << "https://b"
                              << "https://a";
        QTest::newRow("chat link") << 2 << Kind::Unresolved << ""
                                   << "";
        QTest::newRow("negative") << -1 << Kind::Unresolved << ""
                                  << "";
    }

    void resolvedUrlInfo()
    {
        QFETCH(int, infoKind);
        QFETCH(ResolvedUrlInfo::Kind, kind);
        QFETCH(QString, url);
        QFETCH(QString, originalUrl);
        // The input holds the original address first and the resolved one second. For kind 0 the
        // original is left out of the result even though it was supplied. The conversion is
        // static, so neither a kit nor a repository is needed.
        const ResolvedUrlInfo info
            = ChatRepository::toResolvedUrlInfo({QStringLiteral("https://a"), QStringLiteral("https://b"), infoKind});
        QCOMPARE(info.kind, kind);
        QCOMPARE(info.url, url);
        QCOMPARE(info.originalUrl, originalUrl);
    }
};

// The Q_OBJECT class is defined in a source file, so its moc file has to be included below, after
// the class.
ZORBEL_TEST(TstChatRepository)
#include "tst_chat_repository.moc"
