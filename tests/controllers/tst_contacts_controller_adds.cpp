// Adding and removing contacts through the contacts API of a signed-in core.
#include "contacts_world.h"
#include "test_registry.h"

#include <QtTest>

using CoreApi::AddContactByHashResult;
using CoreApi::ContactChangedField;
using CoreApi::Credential;
using CoreApi::CredentialType;
using Emission = ContactsSignals::Emission;

namespace {

// The three helpers build events in the form ContactsSignals records them: name, contact id and a
// number. Adding and removing carry no number, so it is -1.
Emission added(qint64 id)
{
    return {QStringLiteral("added"), id, -1};
}
Emission removed(qint64 id)
{
    return {QStringLiteral("removed"), id, -1};
}
Emission changed(qint64 id, ContactChangedField field)
{
    // Here the number says which field changed, so a change of another field of the same contact
    // does not compare equal.
    return {QStringLiteral("changed"), id, int(field)};
}

// The answers of addContactByHash: the result's number and the contact id.
struct HashAnswers : Answers<QPair<int, qint64>>
{
    // Stores each answer as a plain pair, so Added for contact 7 becomes int(Added) and 7 and can
    // be compared with a literal list. The base's delegate is named with Answers:: because this
    // method hides it.
    CoreApi::AddContactByHashResultDelegate delegate() const
    {
        return Answers::delegate<AddContactByHashResult, long long>(
            [](AddContactByHashResult result, long long id) { return qMakePair(int(result), qint64(id)); });
    }
};

} // namespace

// The slots share the style of ContactsWorldTest: calls go to world_ inside onCore, results are
// captured by reference and compared afterwards on the test thread. Where the preparation raises
// events itself, ContactsSignals is created after it or emptied with taken(), so that only the
// events of the step under test are compared. The slots use logins of their own, so a contact made
// in one does not decide the outcome of another.
class TstContactsControllerAdds : public ContactsWorldTest
{
    Q_OBJECT

private slots:
    // One call has to do two things to a contact that exists already: show it again and fill in
    // the credential text that was missing. It must answer with the old id instead of making a
    // second contact.
    void addNewContactUnhidesAKnownHiddenContactAndCompletesItsCredentials()
    {
        const QByteArray hash = ContactsController::credentialHash(QStringLiteral("hidden.one"));
        qint64 id = 0;
        // Known by its hash only, as the contact-list sync leaves a user, and hidden.
        world_.onCore([&] {
            world_.model->addNewRegisteredContactByHash(hash, id);
            world_.model->updateContactHidden(id, true, true);
        });
        // A zero id would make the later comparison of ids meaningless, so the preparation is
        // checked first.
        QVERIFY(id > 0);
        ContactsSignals events(*world_.controller);
        qint64 answered = 0;
        // The second credential is the first in other letters: the same hash, whose text is now set.
        world_.onCore([&] {
            answered = world_.controller->addNewContact({{CredentialType::Username, QStringLiteral("Hidden.One")},
                                                         {CredentialType::Username, QStringLiteral("hidden.one")}});
        });
        QCOMPARE(answered, id);
        // The order counts here: the contact is announced as added before the change of its names.
        // taken() also empties the record, so the next check sees only what the second call
        // raises.
        QCOMPARE(events.taken(), (QList<Emission> {added(id), changed(id, ContactChangedField::NameStrings)}));
        CoreApi::BoolResult listed;
        CoreApi::CredentialListResult credentials;
        world_.onCore([&] {
            listed = world_.controller->inContactsList(id);
            credentials = world_.controller->getContactKnownCredentials(id);
        });
        QCOMPARE(listed, (CoreApi::BoolResult {CoreApi::APIResult::Ok, true}));
        // The spelling of the first credential is kept, although the second one matches the same
        // hash. value(0) gives an empty entry when the list is empty, so that case fails the
        // comparison instead of asserting.
        QCOMPARE(credentials.value.value(0).value, QStringLiteral("Hidden.One"));

        // Known and shown: nothing more to announce.
        world_.onCore([&] {
            world_.controller->addNewContact({{CredentialType::Username, QStringLiteral("hidden.one")}});
        });
        QCOMPARE(events.taken(), QList<Emission>());
    }

    // The contact is first added by login alone, which leaves it unregistered. The first
    // registered add then changes that one field and raises no added event, as the contact is
    // listed already; the second finds nothing left to change.
    void addNewRegisteredContactMarksAKnownUnregisteredContactOnce()
    {
        qint64 id = 0;
        world_.onCore([&] {
            id = world_.controller->addNewContact({{CredentialType::Username, QStringLiteral("unreg")}});
        });
        QVERIFY(id > 0);
        // Created after the contact was added, so its added event is not among those compared.
        ContactsSignals events(*world_.controller);
        qint64 again = 0;
        world_.onCore([&] { again = world_.controller->addNewRegisteredContact(QStringLiteral("unreg")); });
        QCOMPARE(again, id);
        QCOMPARE(events.taken(), QList<Emission> {changed(id, ContactChangedField::Registered)});
        world_.onCore([&] { again = world_.controller->addNewRegisteredContact(QStringLiteral("unreg")); });
        QCOMPARE(again, id);
        QCOMPARE(events.taken(), QList<Emission>());
    }

    // The finds are made one after another, so that found holds the ids in the order of the
    // logins, and adding the middle one leaves a neighbour on each side to be dropped.
    void addingOneOfThreeFoundContactsDropsTheOtherTwo()
    {
        QList<qint64> found;
        ContactsSignals events(*world_.controller);
        for (const QString &login : {QStringLiteral("found.a"), QStringLiteral("found.b"), QStringLiteral("found.c")}) {
            world_.addUser(login, login.toUpper());
            world_.onCore([&] { world_.controller->requestContactSearch(login); });
            // Waits for the answer of this round: with one contact found so far, the second search
            // event must be there. That makes last() below the result of this login and not of an
            // earlier one.
            QVERIFY(
                world_.waitUntil([&] { return events.named(QStringLiteral("search")).size() == found.size() + 1; }));
            const Emission result = events.named(QStringLiteral("search")).last();
            QCOMPARE(result.value, int(CoreApi::SearchContactResult::Found));
            found.append(result.id);
        }
        // Throws away the events of the searches, so that the counts below speak only of
        // addFoundContact.
        events.taken();
        // This local hides the helper function added, so the expected event is written out in full
        // below.
        bool added = false;
        world_.onCore([&] { added = world_.controller->addFoundContact(found.at(1)); });
        QVERIFY(added);
        const QList<Emission> emissions = events.taken();
        // Counts single events instead of comparing the whole list, so neither their order nor
        // other events beside them matter. The last count makes sure the chosen contact is not
        // dropped along with the others.
        QCOMPARE(emissions.count(Emission {QStringLiteral("added"), found.at(1), -1}), 1);
        QCOMPARE(emissions.count(removed(found.at(0))), 1);
        QCOMPARE(emissions.count(removed(found.at(2))), 1);
        QCOMPARE(emissions.count(removed(found.at(1))), 0);

        // Not a found contact any more.
        world_.onCore([&] { added = world_.controller->addFoundContact(found.at(1)); });
        // The first call made it an ordinary contact, so the same id is refused now.
        QVERIFY(!added);
    }

    // Adding a contact with the user's own login must find the user: the answer is the own id, the
    // name passed along is not taken over, and no event is raised.
    void theOwnFirstCredentialInItsExactTextNamesTheUser()
    {
        const qint64 me = world_.myId();
        QVERIFY(me > 0);
        ContactsSignals events(*world_.controller);
        qint64 id = 0;
        CoreApi::StringResult name;
        world_.onCore([&] {
            id = world_.controller->addRegisteredContactFullData({CredentialType::Username, ContactsWorld::ownLogin()},
                                                                 QStringLiteral("Not Me"), QString(), {});
            name = world_.controller->getContactName(me);
        });
        QCOMPARE(id, me);
        // Compared only with the name that was passed in, as the test does not set what the user
        // is really called.
        QVERIFY(name.value != QStringLiteral("Not Me"));
        QCOMPARE(events.taken(), QList<Emission>());
    }

    void addContactByHashAnswersOnceFromTheSearchOfThatHash_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("answer");
        QTest::newRow("found") << "found" << int(AddContactByHashResult::Added);
        QTest::newRow("listed") << "listed" << int(AddContactByHashResult::AlreadyInList);
        // Three rows end in the same NotFound for different reasons: no such user, a hash cut
        // short, and an empty hash.
        QTest::newRow("not found") << "not found" << int(AddContactByHashResult::NotFound);
        QTest::newRow("short hash") << "short hash" << int(AddContactByHashResult::NotFound);
        QTest::newRow("empty hash") << "empty hash" << int(AddContactByHashResult::NotFound);
    }

    void addContactByHashAnswersOnceFromTheSearchOfThatHash()
    {
        QFETCH(QString, situation);
        QFETCH(int, answer);
        // The slot runs once per row, and the static counter gives each run a new login, from
        // byhash.1 to byhash.5. A user added for one row can therefore not be found by the next.
        static int round = 0;
        const QString login = QStringLiteral("byhash.%1").arg(++round);
        QByteArray hash = ContactsController::credentialHash(login);
        // The user exists in the short and empty hash rows too, so their NotFound comes from the
        // hash and not from a missing user.
        if (situation != QLatin1String("not found"))
            world_.addUser(login, QStringLiteral("By Hash"));
        if (situation == QLatin1String("short hash"))
            hash = hash.left(5);
        if (situation == QLatin1String("empty hash"))
            hash.clear();
        qint64 listedId = 0;
        // Only this row has the contact listed beforehand. In the other rows listedId stays 0,
        // which later skips the comparison of ids.
        if (situation == QLatin1String("listed"))
            world_.onCore([&] { listedId = world_.controller->addNewRegisteredContact(login); });

        HashAnswers answers;
        world_.onCore([&] { world_.controller->addContactByHash(hash, answers.delegate()); });
        QVERIFY(world_.waitUntil([&] { return !answers.taken().isEmpty(); }));
        // Unlike that of ContactsSignals, taken() here leaves the answers in place: the wait, this
        // line and the count at the end all read the same list.
        const QPair<int, qint64> first = answers.taken().first();
        QCOMPARE(first.first, answer);
        if (answer == int(AddContactByHashResult::Added) || answer == int(AddContactByHashResult::AlreadyInList)) {
            QVERIFY(first.second > 0);
            if (listedId != 0)
                QCOMPARE(first.second, listedId);
            CoreApi::BoolResult listed;
            world_.onCore([&] { listed = world_.controller->inContactsList(first.second); });
            QCOMPARE(listed, (CoreApi::BoolResult {CoreApi::APIResult::Ok, true}));
            // Another search of the same user answers nothing more.
            ContactsSignals events(*world_.controller);
            // A delegate still attached to the search of this hash would be called again now, and
            // the count at the end would be 2. Waiting for the search event makes sure that the
            // result has come in before the count.
            world_.onCore([&] { world_.controller->requestContactSearch(login); });
            QVERIFY(world_.waitUntil([&] { return !events.named(QStringLiteral("search")).isEmpty(); }));
        } else {
            // Without a contact the id is -1, not 0.
            QCOMPARE(first.second, qint64(-1));
        }
        QCOMPARE(answers.taken().size(), 1);
    }

    void addContactByHashAnswersThreeWhileTheSameSearchRuns()
    {
        const QString login = QStringLiteral("in.progress");
        world_.addUser(login, QStringLiteral("In Progress"));
        // The first search for the user stays unanswered.
        QVERIFY(world_.silenceNext(0x0B47));
        ContactsSignals events(*world_.controller);
        // Has to start before addContactByHash, since it is this running search for the same user
        // that the second call must run into.
        world_.onCore([&] { world_.controller->requestContactSearch(login); });
        HashAnswers answers;
        world_.onCore([&] {
            world_.controller->addContactByHash(ContactsController::credentialHash(login), answers.delegate());
        });
        // No wait before this line: the refusal is given within the call itself, with -1 as the
        // id.
        QCOMPARE(answers.taken(), (QList<QPair<int, qint64>> {{int(AddContactByHashResult::SearchInProgress), -1}}));
        // The silenced search may still be on its way to the service, where it would spend the next
        // test's silence instead of this one. A later search on the same connection answered means it
        // came in first.
        const QString after = QStringLiteral("after.progress");
        world_.addUser(after, QStringLiteral("After Progress"));
        ContactsSignals afterwards(*world_.controller);
        world_.onCore([&] { world_.controller->requestContactSearch(after); });
        QVERIFY(world_.waitUntil([&] { return !afterwards.named(QStringLiteral("search")).isEmpty(); }));
    }

    // Two searches are open at once and only the one not asked for is answered. The waiting add
    // must not take that result as its own.
    void addContactByHashLeavesTheResultOfAnotherSearchAlone()
    {
        const QString wanted = QStringLiteral("wanted.user");
        const QString other = QStringLiteral("other.user");
        world_.addUser(wanted, QStringLiteral("Wanted"));
        world_.addUser(other, QStringLiteral("Other"));
        // The search for the wanted user goes unanswered; the other one's answer comes first.
        QVERIFY(world_.silenceNext(0x0B47));
        HashAnswers answers;
        world_.onCore([&] {
            // Left pending: its search gets no answer, so any answer recorded further down could
            // only come from the other search.
            world_.controller->addContactByHash(ContactsController::credentialHash(wanted), answers.delegate());
        });
        ContactsSignals events(*world_.controller);
        world_.onCore([&] { world_.controller->requestContactSearch(other); });
        QVERIFY(world_.waitUntil([&] { return !events.named(QStringLiteral("search")).isEmpty(); }));
        const Emission otherFound = events.named(QStringLiteral("search")).first();
        QCOMPARE(otherFound.value, int(CoreApi::SearchContactResult::Found));
        CoreApi::BoolResult listed;
        world_.onCore([&] { listed = world_.controller->inContactsList(otherFound.id); });
        // Found but not added: had the pending request taken this result, the contact would be in
        // the list.
        QCOMPARE(listed, (CoreApi::BoolResult {CoreApi::APIResult::Ok, false}));
        // Checked only after the other search has been reported, when a mistaken answer would
        // already have had its chance to arrive.
        QCOMPARE(answers.taken(), (QList<QPair<int, qint64>>()));
    }

    // Covers the three cases by their return value: a shown contact gives true, the same one once
    // hidden gives false, and an id that does not exist gives false.
    void removeContactHidesAShownContactOnly()
    {
        qint64 id = 0;
        world_.onCore([&] {
            id = world_.controller->addNewContact({{CredentialType::Username, QStringLiteral("to.remove")}});
            // Blocked on purpose, to show that removing also lifts the block.
            world_.model->updateContactBlocked(id, true, true);
        });
        ContactsSignals events(*world_.controller);
        bool removedNow = false;
        // Starts as true, so the false checked below must have come from the second call.
        bool removedAgain = true;
        CoreApi::BoolResult blocked;
        CoreApi::BoolResult listed;
        world_.onCore([&] {
            // The removal, the two lookups and the second removal share one run on the core's
            // thread, so the lookups see the state right after the first removal.
            removedNow = world_.controller->removeContact(id);
            blocked = world_.controller->isContactBlocked(id);
            listed = world_.controller->inContactsList(id);
            removedAgain = world_.controller->removeContact(id);
        });
        QVERIFY(removedNow);
        QVERIFY(!removedAgain);
        QCOMPARE(blocked, (CoreApi::BoolResult {CoreApi::APIResult::Ok, false}));
        QCOMPARE(listed, (CoreApi::BoolResult {CoreApi::APIResult::Ok, false}));
        // One event for both calls: the lifted block is not announced separately, and the refused
        // second removal raises nothing.
        QCOMPARE(events.taken(), QList<Emission> {removed(id)});
        world_.onCore([&] { removedAgain = world_.controller->removeContact(987654321); });
        QVERIFY(!removedAgain);
    }

private:
    using ContactsController = CoreApi::ContactsController;
};

ZORBEL_TEST(TstContactsControllerAdds)
#include "tst_contacts_controller_adds.moc"
