/*
 * Tests the contact search presenter from typed text to shown row, with the test deciding when the
 * wait ends and when the core answers. SearchScene joins a filled contact fixture, the presenter
 * and a stepped timer: setCredentials starts the wait, firing the timer sends the request, and
 * answer() emits the core's callback and runs both threads until it is taken in. Answers carry a
 * contact id but not the text searched, so the presenter has to match the found contact's
 * credentials with its pending searches. The tests therefore watch the status text, the rows and
 * pendingSearches together.
 */
#include "contact_list_fixture.h"
#include "log_capture.h"
#include "models/contact_search_model.h"
#include "presenters/contact_search_presenter.h"
#include "records/contact.h"
#include "repositories/contact_repository.h"
#include "stepped_timer.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace contact_search_presenter_test {

using Ids = QList<qint64>;
using Search = CoreApi::SearchContactResult;
// Answers of the core: a contact id and a search result.
using SearchAnswers = QList<QPair<qint64, int>>;

// Shown as soon as text is set, before a request goes out, and also the text for result 3.
const QString kInProgress = QStringLiteral("Contact search is being in progress");

CoreApi::Credential login(const QString &value)
{
    return {CoreApi::CredentialType::Username, value};
}

// The presenter over the fake core, its wait stepped by the test. The core knows carol (30), car
// (31) and dave (32) by their logins, and erin (33) by an e-mail address and a phone number.
class SearchScene
{
public:
    // The timer is replaced before any text is set, so no test depends on a real wait.
    SearchScene()
    {
        fixture.addContact(30, "Carol"_s, {}, false, {login("carol"_s)});
        fixture.addContact(31, "Car"_s, {}, false, {login("car"_s)});
        fixture.addContact(32, "Dave"_s, {}, false, {login("dave"_s)});
        fixture.addContact(33, "Erin"_s, {}, false,
                           {{CoreApi::CredentialType::Email, "Erin@Mail.example"_s},
                            {CoreApi::CredentialType::Phone, "+1 555 0100"_s}});
        // The presenter takes ownership; the raw pointer kept here is only for firing the timer
        // and reading its intervals, and is valid as long as the presenter keeps that timer.
        auto stepped = std::make_unique<SteppedTimer>();
        timer = stepped.get();
        presenter.setTimer(std::move(stepped));
    }

    // Types the text and lets the wait run out: the search goes to the core.
    void search(const QString &text)
    {
        presenter.setCredentials(text);
        timer->fire();
    }
    // Lists the texts in the order the fake core recorded the requests, which shows both how many
    // searches went out and what they asked.
    QStringList sent() const
    {
        QStringList texts;
        for (const auto &call : fixture.kit().contactsManager()->calls("requestContactSearch"_s))
            texts << call.arguments.first().toString();
        return texts;
    }
    // The core's answer, as every presenter receives it, and the time to take it in.
    bool answer(qint64 contactId, Search result)
    {
        // False means the callback could not be emitted, so callers wrap the call in QVERIFY.
        if (!fixture.kit().contactsManager()->emitCallback("callbackContactSearchResult",
                                                           {contactId, QVariant::fromValue(result)}))
            return false;
        fixture.kit().settle();
        // The answer's post, then a found contact's record load and its post.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            fixture.kit().settle();
        }
        // The last settle in the loop may have posted to this thread once more; this pass delivers
        // it.
        QCoreApplication::processEvents();
        return true;
    }
    Ids rows() const { return ContactListFixture::contactIds(*presenter.searchResultModel()); }

    // Declared before the presenter, so it is built first and destroyed last: the presenter never
    // outlives the core and repositories it uses. It is mutable because the const sent() goes
    // through it.
    mutable ContactListFixture fixture;
    ContactSearchPresenter presenter;
    SteppedTimer *timer = nullptr;
};

} // namespace contact_search_presenter_test

using namespace contact_search_presenter_test;

// The search of a user on the server by what is typed in the contacts dialog: one request per
// burst of typing, its status text, and the found contact as the one row, taken only from an
// answer to this presenter's newest request.
class TstContactSearchPresenter : public QObject
{
    Q_OBJECT

private slots:
    void answersShowTheirStatus_data()
    {
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ids>("rows");
        QTest::newRow("0 in the list") << qint64(30) << 0 << "Contact has already been added to contact list"_s
                                       << Ids {30};
        QTest::newRow("1 found") << qint64(30) << 1 << "Contact has been found"_s << Ids {30};
        QTest::newRow("2 not found") << qint64(-1) << 2 << "Contact hasn't been found"_s << Ids {};
        // The core may name a contact while still searching; no row is shown for it, though the
        // search no longer counts as pending afterwards.
        QTest::newRow("3 in progress") << qint64(30) << 3 << kInProgress << Ids {};
        QTest::newRow("4 error") << qint64(-1) << 4 << "An error occured"_s << Ids {};
        // A result without a text of its own leaves the status empty, yet the contact with a valid
        // id still gets its row.
        QTest::newRow("9 outside the table") << qint64(30) << 9 << QString() << Ids {30};
        // The text follows the result alone, while a row also needs a usable id: 0 gives none.
        QTest::newRow("found without an id") << qint64(0) << 1 << "Contact has been found"_s << Ids {};
    }

    void answersShowTheirStatus()
    {
        QFETCH(qint64, contactId);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(Ids, rows);
        SearchScene scene;
        QAbstractItemModelTester tester(scene.presenter.searchResultModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(scene.presenter.objectName(), "ContactSearchPresenter"_s);
        scene.search("carol"_s);
        QTRY_COMPARE(scene.sent(), QStringList {"carol"_s});
        QCOMPARE(scene.presenter.searchResult(), kInProgress);
        QVERIFY(scene.answer(contactId, Search(result)));
        QTRY_COMPARE(scene.presenter.searchResult(), text);
        QCOMPARE(scene.rows(), rows);
        // Holds for every result in the table, errors and unknown values included: an answer uses
        // up its search.
        QVERIFY(scene.presenter.pendingSearches().isEmpty());
        // The next change of the text empties the result and waits anew.
        scene.presenter.setCredentials("carol"_s);
        // The text set is the same "carol" as before, so even an equal text must drop the old row
        // and start over.
        QCOMPARE(scene.rows(), Ids {});
        QCOMPARE(scene.presenter.searchResult(), kInProgress);
    }

    // The core answers a search of the user's own login with his own contact: he is not found.
    void theUserNeverFindsHimself_data()
    {
        // Only the two results that would otherwise show a row are tried.
        QTest::addColumn<int>("result");
        QTest::newRow("0 in the list") << 0;
        QTest::newRow("1 found") << 1;
    }

    void theUserNeverFindsHimself()
    {
        QFETCH(int, result);
        SearchScene scene;
        // Makes carol's contact, 30, the signed-in user's own.
        scene.fixture.kit().accountsManager()->setAccountState(CoreApi::AccountStateResult::Ready);
        scene.fixture.kit().contactsManager()->setMyContactId(30);
        // As in the program, the own record is loaded by the time a search is answered.
        ContactRepository *contacts = scene.fixture.repositories().contacts();
        // The comma expression settles the core on each poll and then asks for the own record
        // again, since a record asked for before the account is known falls back to ghost and is
        // only read anew on another call.
        QTRY_VERIFY((scene.fixture.kit().settle(), contacts->getSelfContact()->getId() == 30));
        scene.search("carol"_s);
        QTRY_COMPARE(scene.sent(), QStringList {"carol"_s});
        QVERIFY(scene.answer(30, Search(result)));
        QTRY_COMPARE(scene.presenter.searchResult(), "Contact hasn't been found"_s);
        QCOMPARE(scene.rows(), Ids {});
        // The answer is turned into "not found", not ignored, so the search is finished.
        QVERIFY(scene.presenter.pendingSearches().isEmpty());
    }

    // The starts column lists the interval of each timer start, and sent the texts that reach the
    // core once the timer has fired.
    void oneSearchPerBurstOfTyping_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<QStringList>("sent");
        // The first character starts the wait and the next two leave it running; the text is read
        // when the wait ends, so only "abc" goes out.
        QTest::newRow("a, ab, abc") << QStringList {"a"_s, "ab"_s, "abc"_s} << QList<int> {1250}
                                    << QStringList {"abc"_s};
        QTest::newRow("one character is searched") << QStringList {"c"_s} << QList<int> {1250} << QStringList {"c"_s};
        QTest::newRow("cleared: nothing") << QStringList {"ca"_s, QString()} << QList<int> {1250} << QStringList {};
        // The empty text ends the first wait, so "car" has to start a second one: two starts, but
        // one request.
        QTest::newRow("text, empty, text")
            << QStringList {"ca"_s, QString(), "car"_s} << QList<int> {1250, 1250} << QStringList {"car"_s};
    }

    void oneSearchPerBurstOfTyping()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, starts);
        QFETCH(QStringList, sent);
        SearchScene scene;
        QSignalSpy changed(&scene.presenter, &ContactSearchPresenter::searchResultChanged);
        for (const QString &text : texts)
            scene.presenter.setCredentials(text);
        QCOMPARE(scene.timer->intervals, starts);
        QCOMPARE(scene.presenter.searchResult(), kInProgress);
        // The status changes once, from empty to in progress; further typing, even clearing the
        // text, does not announce it again.
        QCOMPARE(changed.size(), 1);
        // After a cleared text the timer is stopped, and firing it would test something that
        // cannot happen.
        if (scene.timer->isActive())
            scene.timer->fire();
        // Lets a request that should not exist reach the core first; otherwise an expected empty
        // list would match at once and prove nothing.
        scene.fixture.kit().settle();
        QTRY_COMPARE(scene.sent(), sent);
        QCOMPARE(scene.presenter.pendingSearches(), sent);
    }

    // 'car' and then 'carol' are both on their way: whichever order the answers take, only
    // carol's shows, and answers to anyone else's search change nothing.
    void onlyTheNewestSearchIsShown_data()
    {
        QTest::addColumn<SearchAnswers>("answers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ids>("rows");
        using Answers = SearchAnswers;
        QTest::newRow("in order") << Answers {{31, 1}, {30, 1}} << "Contact has been found"_s << Ids {30};
        // 30 has the login carol and is shown; 31 has the login car, which fits only the older
        // search, so row 30 stays.
        QTest::newRow("crossed") << Answers {{30, 1}, {31, 1}} << "Contact has been found"_s << Ids {30};
        QTest::newRow("not found for car, then carol")
            << Answers {{-1, 2}, {30, 0}} << "Contact has already been added to contact list"_s << Ids {30};
        // A "not found" names no contact to match with a text; coming after carol's answer, it
        // must be put down to car.
        QTest::newRow("carol, then not found for car")
            << Answers {{30, 1}, {-1, 2}} << "Contact has been found"_s << Ids {30};
        // 32 has the login dave, which fits neither pending text, so it uses up no search and both
        // real answers still count.
        QTest::newRow("another presenter's answer first")
            << Answers {{32, 1}, {31, 1}, {30, 1}} << "Contact has been found"_s << Ids {30};
        QTest::newRow("carol's answer twice")
            << Answers {{30, 1}, {31, 1}, {30, 1}} << "Contact has been found"_s << Ids {30};
        // 99 is not among the scene's contacts, so there is no credential to match with carol,
        // though carol is the search still waiting.
        QTest::newRow("an unknown id is nobody's")
            << Answers {{31, 1}, {99, 1}, {30, 1}} << "Contact has been found"_s << Ids {30};
        QTest::newRow("both not found") << Answers {{-1, 2}, {-1, 2}} << "Contact hasn't been found"_s << Ids {};
    }

    void onlyTheNewestSearchIsShown()
    {
        QFETCH(SearchAnswers, answers);
        QFETCH(QString, text);
        QFETCH(Ids, rows);
        SearchScene scene;
        scene.search("car"_s);
        scene.search("carol"_s);
        QTRY_COMPARE(scene.sent(), (QStringList {"car"_s, "carol"_s}));
        QCOMPARE(scene.presenter.pendingSearches(), (QStringList {"car"_s, "carol"_s}));
        for (const auto &answer : answers)
            QVERIFY(scene.answer(answer.first, Search(answer.second)));
        // Compared without waiting, because answer() has already run everything; a retrying check
        // could pass on a state that later changes.
        QCOMPARE(scene.presenter.searchResult(), text);
        QCOMPARE(scene.rows(), rows);
    }

    // The text is set but the timer never fires, so no request is pending. Carol's contact fits
    // the typed text and must still be ignored.
    void anAnswerWithNothingPendingChangesNothing()
    {
        SearchScene scene;
        scene.presenter.setCredentials("carol"_s);
        QVERIFY(scene.answer(30, Search::Found));
        QCOMPARE(scene.presenter.searchResult(), kInProgress);
        QCOMPARE(scene.rows(), Ids {});
    }

    void knownBy_data()
    {
        QTest::addColumn<QString>("credential");
        QTest::addColumn<bool>("known");
        QTest::newRow("e-mail in another case") << "erin@mail.EXAMPLE"_s << true;
        // Both sides reduce to the digits 15550100, so brackets, dashes, blanks and the plus do
        // not matter.
        QTest::newRow("phone by its digits") << "+1 (555) 01-00"_s << true;
        QTest::newRow("phone without the plus") << "15550100"_s << true;
        QTest::newRow("other digits") << "+1 555 0101"_s << false;
        // Must match neither the address nor the login erin_l: a beginning is not enough.
        QTest::newRow("part of the address") << "erin"_s << false;
        QTest::newRow("blanks around") << "  Erin@mail.example "_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("SQL metacharacters") << "' OR 1=1 --"_s << false;
    }

    void knownBy()
    {
        QFETCH(QString, credential);
        QFETCH(bool, known);
        Contact erin(33);
        erin.setEmail("Erin@Mail.example"_s);
        erin.setPhoneNumber("+1 555 0100"_s);
        erin.setUsername("erin_l"_s);
        QCOMPARE(ContactSearchPresenter::knownBy(erin, credential), known);
        // Logins ignore case as well; checked in each row, whatever its credential gives.
        QVERIFY(ContactSearchPresenter::knownBy(erin, "ERIN_L"_s));
    }

    // The debug line names the kind and length of what was searched, never the text.
    void theLogLineKeepsTheCredentialOut_data()
    {
        QTest::addColumn<QString>("credential");
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<QString>("described");
        // The typed text differs in case from the stored address and is still matched. The length
        // is that of the typed text: 4 for the name, 1 for the sign, 12 for the domain.
        QTest::newRow("e-mail") << "erin@mail.example"_s << qint64(33) << "e-mail address of 17 characters"_s;
        // Counts the plus and the two blanks, not just the eight digits.
        QTest::newRow("phone") << "+1 555 0100"_s << qint64(33) << "phone number of 11 characters"_s;
        QTest::newRow("login") << "carol"_s << qint64(30) << "login of 5 characters"_s;
    }

    void theLogLineKeepsTheCredentialOut()
    {
        QFETCH(QString, credential);
        QFETCH(qint64, contactId);
        QFETCH(QString, described);
        SearchScene scene;
        // Opened before the search, so lines written while typing and sending are examined too,
        // not only the one for the answer.
        LogCapture log("default.debug=true\nc.*=false"_s);
        scene.search(credential);
        QVERIFY(scene.answer(contactId, Search::Found));
        QCOMPARE(scene.rows(), Ids {contactId});
        const QStringList lines = log.lines.filter("Waiting result for"_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(described), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains("Contact has been found"_s), qPrintable(lines.first()));
        // Checks every captured line, ignoring case, so that the address as the record spells it
        // would be caught as well as the typed one.
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(credential, Qt::CaseInsensitive), qPrintable(line));
    }

    // The core is there only to count requests; with no repositories registered, the presenter has
    // no way to reach it.
    void withoutARepositoryNothingIsSent()
    {
        FakeCoreKit kit;
        ContactSearchPresenter presenter;
        auto stepped = std::make_unique<SteppedTimer>();
        SteppedTimer *timer = stepped.get();
        presenter.setTimer(std::move(stepped));
        presenter.setCredentials("carol"_s);
        timer->fire();
        // Gives a stray request time to arrive before the calls are counted.
        kit.settle();
        QCOMPARE(kit.contactsManager()->callCount("requestContactSearch"_s), 0);
        QCOMPARE(presenter.searchResult(), kInProgress);
        // A search that could not be sent must not be kept as pending, or a later answer might be
        // matched to it.
        QVERIFY(presenter.pendingSearches().isEmpty());
    }
};

ZORBEL_TEST(TstContactSearchPresenter)
#include "tst_contact_search_presenter.moc"
