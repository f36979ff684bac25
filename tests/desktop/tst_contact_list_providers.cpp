/*
 * Checks how two providers ask the core for contacts and which answers they let through. The first
 * moves from ghost to loading to loaded and passes on one cleaned-up list; the second turns typed
 * text into delayed queries and hands on matching ids. Requests go through the registered
 * repository to a fake core on another thread, so tests wait for expected answers and let both
 * threads run dry before claiming that none came. Answers are also fed straight to handleResult()
 * where the exact state at arrival matters.
 */
#include "contact_list_fixture.h"
#include "models/providers/contact_list_meta_info_provider.h"
#include "models/providers/filtered_contact_list_provider.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "stepped_timer.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include <QSignalSpy>
#include <QTest>

namespace contact_list_providers_test {

using Ids = QList<qint64>;

// The filter provider over the fake core, its timer stepped by the test.
class SteppedFilter
{
public:
    SteppedFilter()
    {
        fixture.addContact(1, "Alice"_s);
        fixture.addContact(2, "Albert"_s);
        fixture.addContact(3, "Bob"_s);
        auto stepped = std::make_unique<SteppedTimer>();
        // The plain pointer must be taken before the move below, which leaves the unique_ptr
        // empty. It stays usable while the provider keeps this timer.
        timer = stepped.get();
        provider.setTimer(std::move(stepped));
    }

    // Lists the filter texts that reached the core, in call order, taken from the first argument
    // of each recorded call.
    QStringList queries() const
    {
        QStringList texts;
        for (const auto &call : fixture.kit().contactsManager()->calls("getContactsListFiltered"_s))
            texts << call.arguments.first().toString();
        return texts;
    }

    // Mutable so that queries() can stay const while calling kit(). Its place above the provider
    // means the fixture is built first and destroyed last.
    mutable ContactListFixture fixture;
    FilteredContactListProvider provider;
    SteppedTimer *timer = nullptr;
};

} // namespace contact_list_providers_test

using namespace contact_list_providers_test;

// The contact list's one load: the core's list with each name, asked once, in the order received.
class TstContactListMetaInfoProvider : public QObject
{
    Q_OBJECT

private slots:
    void twoRequestsMakeOneQuery()
    {
        ContactListFixture fixture;
        fixture.addContact(7, "Zed"_s);
        fixture.addContact(3, "Ann"_s);
        ContactListMetaInfoProvider provider;
        QCOMPARE(provider.objectName(), "ContactMetaInfoProvider"_s);
        QVERIFY(provider.isGhost());
        QSignalSpy loaded(&provider, &ContactListMetaInfoProvider::loaded);
        provider.requestData();
        QVERIFY(provider.isLoading());
        // A request during loading must not start a second query; the count of getContactsList
        // calls at the end proves it.
        provider.requestData();
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(provider.isLoaded());
        const auto rows = loaded.first().first().value<QList<ContactMetaInformation>>();
        // Zed stays ahead of Ann: the provider does no sorting and leaves that to whoever receives
        // the list.
        QCOMPARE(rows, (QList<ContactMetaInformation> {{7, "Zed"_s}, {3, "Ann"_s}}));
        // A loaded provider ignores requests as well. Settling the core and then turning this
        // thread's event loop gives a stray second answer the chance to arrive before the counts
        // are compared.
        provider.requestData();
        fixture.kit().settle();
        QTest::qWait(0);
        QCOMPARE(fixture.kit().contactsManager()->callCount("getContactsList"_s), 1);
        QCOMPARE(loaded.size(), 1);
    }

    void anAnswerOutsideLoadingIsDropped()
    {
        ContactListMetaInfoProvider provider;
        QSignalSpy loaded(&provider, &ContactListMetaInfoProvider::loaded);
        // A ghost has asked nothing; a loaded one has had its answer.
        provider.handleResult({{1, {CoreApi::APIResult::Ok, "Ann"_s}}});
        // Puts the provider into the one state in which an answer counts, without sending a real
        // request.
        provider.markLoading();
        // An empty result is a complete answer: loaded is emitted with an empty list, and the
        // provider leaves the loading state, so the next answer is dropped.
        provider.handleResult({});
        QCOMPARE(loaded.size(), 1);
        provider.handleResult({{1, {CoreApi::APIResult::Ok, "Ann"_s}}});
        QCOMPARE(loaded.size(), 1);
        QVERIFY(loaded.first().first().value<QList<ContactMetaInformation>>().isEmpty());
    }

    // Without a repository nothing is asked and the provider stays a ghost, to be asked again.
    void withoutARepositoryItStaysAGhost()
    {
        ContactListMetaInfoProvider provider;
        provider.requestData();
        QVERIFY(provider.isGhost());
    }

    void namesAreCleanedUp_data()
    {
        QTest::addColumn<CoreApi::StringResult>("name");
        QTest::addColumn<QString>("shown");
        const auto ok = CoreApi::APIResult::Ok;
        QTest::newRow("a name") << CoreApi::StringResult {ok, "Ann Lee"_s} << "Ann Lee"_s;
        // With a result other than Ok the text beside it is not used, so "x" becomes an empty
        // name.
        QTest::newRow("no name for the id")
            << CoreApi::StringResult {CoreApi::APIResult::InvalidId, "x"_s} << QString();
        QTest::newRow("empty") << CoreApi::StringResult {ok, QString()} << QString();
        // Tab, newline and bell are removed and not replaced by spaces, so the parts close up to
        // "AnnLee".
        QTest::newRow("control characters") << CoreApi::StringResult {ok, "An\tn\nLee\a"_s} << "AnnLee"_s;
        // Long names are cut to their first 50 characters.
        QTest::newRow("10000 characters")
            << CoreApi::StringResult {ok, QString(10000, QLatin1Char('x'))} << QString(50, QLatin1Char('x'));
        QTest::newRow("markup stays text") << CoreApi::StringResult {ok, "<b>Bo</b>"_s} << "<b>Bo</b>"_s;
        // Cleaning must leave letters beyond Latin, the space and an emoji stored as two UTF-16
        // units untouched.
        QTest::newRow("right to left and emoji")
            << CoreApi::StringResult {ok, "\u05D3\u05E0\u05D4 \U0001F600"_s} << "\u05D3\u05E0\u05D4 \U0001F600"_s;
    }

    void namesAreCleanedUp()
    {
        QFETCH(CoreApi::StringResult, name);
        QFETCH(QString, shown);
        ContactListMetaInfoProvider provider;
        QSignalSpy loaded(&provider, &ContactListMetaInfoProvider::loaded);
        // Without this the provider is still a ghost and would drop the answer. Every case expects
        // one row for id 5, so a contact without a usable name stays in the list.
        provider.markLoading();
        provider.handleResult({{5, name}});
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().value<QList<ContactMetaInformation>>(),
                 (QList<ContactMetaInformation> {{5, shown}}));
    }
};

// The filter's throttled query: one per burst of typing, for the text when the timer fires, and
// only answers for the current text passed on.
class TstFilteredContactListProvider : public QObject
{
    Q_OBJECT

private slots:
    // The starts column holds the interval of each timer start, and running tells whether the
    // timer is still active after the last text.
    void throttle_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<bool>("running");
        // Three texts give one start of 1250: later typing does not restart a running timer, so
        // steady typing cannot put the query off forever.
        QTest::newRow("a, ab, abc in one burst") << QStringList {"a"_s, "ab"_s, "abc"_s} << QList<int> {1250} << true;
        QTest::newRow("the same text again") << QStringList {"a"_s, "a"_s} << QList<int> {1250} << true;
        QTest::newRow("an empty text stops it") << QStringList {"a"_s, QString()} << QList<int> {1250} << false;
        // The empty text stops the timer, so the next "al" needs a second start even though it
        // equals the first text.
        QTest::newRow("text, empty, text")
            << QStringList {"al"_s, QString(), "al"_s} << QList<int> {1250, 1250} << true;
        QTest::newRow("an empty text starts nothing") << QStringList {QString()} << QList<int> {} << false;
    }

    void throttle()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, starts);
        QFETCH(bool, running);
        SteppedFilter filter;
        for (const QString &text : texts)
            filter.provider.setFilterString(text);
        QCOMPARE(filter.timer->intervals, starts);
        QCOMPARE(filter.timer->isActive(), running);
        // Follows the latest text at once, without waiting for the timer or an answer.
        QCOMPARE(filter.provider.filterEnabled(), !texts.last().isEmpty());
        if (running) {
            QSignalSpy loaded(&filter.provider, &FilteredContactListProvider::loaded);
            filter.timer->fire();
            QTRY_COMPARE(loaded.size(), 1);
            // The text is read when the timer fires and not when it starts: the burst a, ab, abc
            // asks for "abc" alone.
            QCOMPARE(filter.queries(), QStringList {texts.last()});
        } else {
            filter.fixture.kit().settle();
            QCOMPARE(filter.queries(), QStringList());
        }
    }

    // The answer for 'al' arrives after the text moved on to 'alb': it is dropped, and the query
    // for 'alb' follows when the timer fires again.
    void anAnswerForAnOlderTextIsDropped()
    {
        SteppedFilter filter;
        QCOMPARE(filter.provider.objectName(), "FilteredContactListProvider"_s);
        QSignalSpy loaded(&filter.provider, &FilteredContactListProvider::loaded);
        filter.provider.setFilterString("al"_s);
        {
            // The core takes the query for 'al' only once the text has moved on.
            WorkerGate gate(filter.fixture.kit());
            filter.timer->fire();
            QCoreApplication::processEvents();
            // Changes the text while the query for 'al' is still held back, so its answer is bound
            // to arrive too late.
            filter.provider.setFilterString("alb"_s);
        }
        QTRY_COMPARE(filter.queries().size(), 1);
        filter.fixture.kit().settle();
        QTest::qWait(0);
        QCOMPARE(loaded.size(), 0);
        // An active timer shows that 'alb' is still waiting to be asked and was not lost with the
        // dropped answer.
        QVERIFY(filter.timer->isActive());
        filter.timer->fire();
        QTRY_COMPARE(loaded.size(), 1);
        // 'alb' fits Albert (2) alone, while 'al' fits Alice (1) too, so this result cannot be the
        // older answer.
        QCOMPARE(loaded.first().first().value<QList<qint64>>(), Ids({2}));
        QCOMPARE(filter.queries(), (QStringList {"al"_s, "alb"_s}));
        // Emptied while a query runs: its answer belongs to an older text.
        filter.provider.setFilterString(QString());
        // The answer carries the text it was asked for; 'alb' differs from the now empty filter,
        // so no further loaded follows.
        filter.provider.handleResult("alb"_s, {2});
        QCOMPARE(loaded.size(), 1);
    }

    void withoutARepositoryNothingIsAsked()
    {
        // The kit is there only to count calls; no repository is registered, so the provider has
        // no way to reach it.
        FakeCoreKit kit;
        FilteredContactListProvider provider;
        provider.setFilterString("a"_s);
        // Runs the request directly instead of waiting for the timer, which must do nothing
        // without a repository.
        provider.performDelayedDataRequest();
        kit.settle();
        QCOMPARE(kit.contactsManager()->callCount("getContactsListFiltered"_s), 0);
    }
};

ZORBEL_TEST(TstContactListMetaInfoProvider)
ZORBEL_TEST(TstFilteredContactListProvider)
#include "tst_contact_list_providers.moc"
