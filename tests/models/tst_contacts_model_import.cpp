/*
 * Exercises the address book import of the contacts model, with the test playing the server and
 * reading back requests, reports, signals and database rows. An import begins with
 * sendImportContactsFromAddressbook, which parses one comma separated string, leaves out what was
 * sent earlier and sends the rest under a session id. The answer then comes by two routes that may
 * arrive in either order: the callbackImportContactsFromAddressbookResult signal of the API, and
 * the cards handed to onImportContactsFromAddressbookData. The session id taken from the recorded
 * request ties both routes to the import. The session stays open until the result and as many
 * cards as it announces are in.
 */
#include "contacts_model_fixture.h"
#include "test_registry.h"

#include "core/models/contacts/address_book.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using RequestData = ContactsServerApiInterface::ImportContactsSessionRequestData;

// Stored by storeOwn() as the account's own credential and repeated in one address book entry,
// which the import must leave out.
const QString kOwnPhone = QStringLiteral("+79000000000");

// Each entry as "platform id|credential|phone|name".
QStringList describe(const QList<_ContactSync> &entries)
{
    // The credential hash and the status are not part of the text, so parse() checks them
    // separately.
    QStringList described;
    for (const _ContactSync &entry : entries)
        described.append(
            QStringList {entry.platformId, entry.credential, entry.originalPhone, entry.name}.join(QLatin1Char('|')));
    return described;
}

// Turns each emission into a pair of success flag and imported count. Comparing the whole list
// then checks the number of emissions as well as their values, and an empty list means the signal
// has not been emitted.
QList<QVariantList> importResultsOf(const QSignalSpy &spy)
{
    QList<QVariantList> results;
    for (const QList<QVariant> &emission : spy)
        results.append({emission.at(0).toBool(), emission.at(1).toLongLong()});
    return results;
}

// Takes the latest recorded call, so a request must have been sent before: last() may not be
// called on an empty list.
RequestData lastRequest(ContactsModelFixture &f)
{
    return f.api->callsNamed(QStringLiteral("sendImportContactsFromAddressbook")).last().at(0).value<RequestData>();
}

// The card the server sends for an imported number's user.
QByteArray userCard(ContactsModelFixture &f, const QString &phone, const QString &name, const QByteArray &photo = {})
{
    return f.api->packVcard(card(name, {{phone, Phone}}, QString(), photo));
}

// An account whose own contact is known by its phone number.
void storeOwn(ContactsModelFixture &f)
{
    // Called ahead of initialize() in these tests, because the model loads the stored contacts
    // there. The returned row id is what links the account to its own contact.
    f.account->selfContactId = f.store({{kOwnPhone, Phone, true}}, QStringLiteral("Me"));
}

// An import of the entries, as "id,phone,phone,name" each, sent and answered by nothing yet.
qint64 importEntries(ContactsModelFixture &f, const QStringList &entries)
{
    // The entry count goes along with the joined string and has to agree with it, or the import is
    // refused as malformed. A refusal gives 0, which no accepted session uses, so callers can test
    // for a positive id. The id itself is read from the request because the model chooses it.
    int newContacts = 0;
    if (!f.model().sendImportContactsFromAddressbook(entries.size(), entries.join(QLatin1Char(',')), &newContacts))
        return 0;
    return lastRequest(f).sessionId;
}

} // namespace

// Qt Test runs the private slots one by one and feeds a slot from the rows of its namesake ending
// in _data. Apart from parse(), which calls the parser directly, the tests build a fresh
// ContactsModelFixture, so no session or contact carries over from one row to the next.
class TstContactsModelImport : public QObject
{
    Q_OBJECT

private slots:
    // A full entry has four fields, a credential-only entry has two. The credentials column counts
    // the credentials read, dropped duplicates included: in "a credential twice" three are read,
    // one is a duplicate and two entries remain.
    void parse_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<qint64>("credentials");
        QTest::addColumn<qint64>("duplicates");
        const int full = _ContactSync::Full;
        const int credentialOnly = _ContactSync::CredentialOnly;
        QTest::newRow("empty") << QString() << full << false << QStringList() << qint64(0) << qint64(0);
        // Five is no multiple of four, so the data is refused before the first four fields are
        // taken as an entry, and the list stays empty.
        QTest::newRow("five fields") << QStringLiteral("p1,+7900,+7900,Ann,p2") << full << false << QStringList()
                                     << qint64(0) << qint64(0);
        // The platform id keeps its spaces because it is the key handed back to the platform's
        // address book; the other fields are trimmed. The phone stays as written, with its
        // brackets and dashes.
        QTest::newRow("trimmed but the platform id")
            << QStringLiteral(" p1 , +79001234567 , 8 (900) 123-45-67 , Ann Lee ") << full << true
            << QStringList {QStringLiteral(" p1 |+79001234567|8 (900) 123-45-67|Ann Lee")} << qint64(1) << qint64(0);
        // The second entry fails after the first was already read. The output keeps that first
        // entry and its count, so a false return does not mean an empty list.
        QTest::newRow("empty platform id")
            << QStringLiteral("p1,+7900,+7900,Ann,,+7901,+7901,Ben") << full << false
            << QStringList {QStringLiteral("p1|+7900|+7900|Ann")} << qint64(1) << qint64(0);
        // Credentials are compared after trimming, so "+7900 " repeats "+7900". The first entry
        // wins: Ann stays and Ann B is dropped.
        QTest::newRow("a credential twice")
            << QStringLiteral("p1,+7900,a,Ann,p2,+7900 ,b,Ann B,p3,+7901,c,Cy") << full << true
            << QStringList {QStringLiteral("p1|+7900|a|Ann"), QStringLiteral("p3|+7901|c|Cy")} << qint64(3)
            << qint64(1);
        // Without a credential in the first entry the phones are compared instead, again after
        // trimming. The missing credentials are accepted in this format and leave the credential
        // count at 0.
        QTest::newRow("no credential, one phone twice")
            << QStringLiteral("p1,,8900,Ann,p2,, 8900,Ann B") << full << true
            << QStringList {QStringLiteral("p1||8900|Ann")} << qint64(0) << qint64(1);
        // The first has a credential, so only credentials are compared.
        QTest::newRow("one phone, a credential only first")
            << QStringLiteral("p1,+7900,8900,Ann,p2,,8900,Ann B") << full << true
            << QStringList {QStringLiteral("p1|+7900|8900|Ann"), QStringLiteral("p2||8900|Ann B")} << qint64(1)
            << qint64(0);
        // With nothing but a credential to go by, the parser uses it as phone and name too.
        QTest::newRow("credentials only")
            << QStringLiteral("p1, +7900,p2,+7901") << credentialOnly << true
            << QStringList {QStringLiteral("p1|+7900|+7900|+7900"), QStringLiteral("p2|+7901|+7901|+7901")} << qint64(2)
            << qint64(0);
        // A single space trims to nothing. A full entry may lack its credential, but here it is
        // the entry's whole content, so parsing stops with the first entry kept.
        QTest::newRow("credentials only, one missing")
            << QStringLiteral("p1,+7900,p2, ") << credentialOnly << false
            << QStringList {QStringLiteral("p1|+7900|+7900|+7900")} << qint64(1) << qint64(0);
    }

    void parse()
    {
        QFETCH(QString, data);
        QFETCH(int, format);
        QFETCH(bool, ok);
        QFETCH(QStringList, entries);
        QFETCH(qint64, credentials);
        QFETCH(qint64, duplicates);
        QList<_ContactSync> parsed;
        qint64 credentialCount = 0;
        qint64 duplicateCount = 0;
        QCOMPARE(zorbel::contacts::parseContactsDataString(data, &parsed, &credentialCount,
                                                           _ContactSync::Format(format), &duplicateCount),
                 ok);
        // Compared for the refused rows too, since the entries read before the failure remain in
        // the list.
        QCOMPARE(describe(parsed), entries);
        QCOMPARE(credentialCount, credentials);
        QCOMPARE(duplicateCount, duplicates);
        for (const _ContactSync &entry : qAsConst(parsed)) {
            // The hash covers the trimmed credential, and an entry without a credential carries
            // the hash of the empty string.
            QCOMPARE(entry.credentialHash, hashOf(entry.credential));
            QCOMPARE(int(entry.status), int(_ContactSync::Pending));
        }
    }

    // The expected report is matched as a whole, its spelling included, so a change of the model's
    // wording has to be made here as well.
    void malformedDataIsRefusedAndReported_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("report");
        // Splitting an empty string still gives one empty field, hence a split count of 1 beside a
        // data size of 0.
        QTest::newRow("empty") << qint64(0) << QString()
                               << QStringLiteral("Contacts string from plapform parse error, data size: 0, "
                                                 "splitted count: 1, contacts count from platform: 0");
        // The trailing comma adds an empty fifth field: 19 characters, five fields, although the
        // platform's count of 1 would fit the first four.
        QTest::newRow("five fields") << qint64(1) << QStringLiteral("p1,+7900,+7900,Ann,")
                                     << QStringLiteral("Contacts string from plapform parse error, data size: 19, "
                                                       "splitted count: 5, contacts count from platform: 1");
        // Three entries said, two read, and no duplicate to account for the third.
        QTest::newRow("count mismatch") << qint64(3) << QStringLiteral("p1,+7900,+7900,Ann,p2,+7901,+7901,Ben")
                                        << QStringLiteral("Contacts string from plapform parse error, data size: 37, "
                                                          "splitted count: 8, contacts count from platform: 3");
    }

    void malformedDataIsRefusedAndReported()
    {
        QFETCH(qint64, count);
        QFETCH(QString, data);
        QFETCH(QString, report);
        ContactsModelFixture f;
        storeOwn(f);
        QVERIFY(f.initialize());
        QSignalSpy result(&f.model(), &ContactsModelInterface::callbackImportContactsFromAddressbookResult);
        // Starts at -1 so that the 0 expected below proves the model wrote to it, even though the
        // import was refused.
        int newContacts = -1;
        QVERIFY(!f.model().sendImportContactsFromAddressbook(count, data, &newContacts));
        // The failure is signalled within the call itself, with no event delivery in between.
        QCOMPARE(importResultsOf(result), (QList<QVariantList> {{false, qint64(0)}}));
        QCOMPARE(newContacts, 0);
        const QList<QVariantList> reports = f.reports->callsNamed(QStringLiteral("reportContactsImportError"));
        QCOMPARE(reports.size(), 1);
        bool decimal = false;
        // The first argument differs from run to run, so it is checked to be a positive decimal
        // number. The conversion stands left of && because it sets the flag that the right side
        // reads.
        QVERIFY(reports.at(0).at(0).toString().toLongLong(&decimal) > 0 && decimal);
        QCOMPARE(reports.at(0).at(1).toString(), report);
        QVERIFY(f.api->callNames().isEmpty());
        // Refused data must leave no trace: neither a request to the server nor a stored session
        // that later imports would be compared with.
        QCOMPARE(f.container.rows(QStringLiteral("ContactsSyncSession")), 0);
    }

    void withoutAnAccountNothingStarts()
    {
        ContactsModelFixture f;
        // The entry passed below is well formed, which leaves the missing account as the reason
        // for the refusal. Unlike malformed data, this case signals the failure without sending a
        // report.
        f.account->present = false;
        QVERIFY(f.initialize());
        QSignalSpy result(&f.model(), &ContactsModelInterface::callbackImportContactsFromAddressbookResult);
        int newContacts = -1;
        QVERIFY(!f.model().sendImportContactsFromAddressbook(1, QStringLiteral("p1,+7900,+7900,Ann"), &newContacts));
        QCOMPARE(importResultsOf(result), (QList<QVariantList> {{false, qint64(0)}}));
        QVERIFY(f.api->callNames().isEmpty());
        QVERIFY(f.reports->callNames().isEmpty());
    }

    void onlyNewEntriesAreSentAndStored()
    {
        ContactsModelFixture f;
        storeOwn(f);
        f.store({{QStringLiteral("una"), Login, true}}, QStringLiteral("Una"));
        // What an earlier session sent: a number, and a phone without a number.
        ContactsSyncSession earlier;
        earlier.id = 1;
        earlier.contacts.append({QStringLiteral("old1"), QStringLiteral("+7911"), hashOf(QStringLiteral("+7911")),
                                 _ContactSync::Synchronized, QStringLiteral("8911"), QStringLiteral("Old")});
        // This entry is still pending and yet counts as sent. Having no number, it can be matched
        // by its phone alone, which is how p5 is recognised below.
        earlier.contacts.append({QStringLiteral("old2"), QString(), hashOf(QString()), _ContactSync::Pending,
                                 QStringLiteral("8922"), QStringLiteral("Old Two")});
        QVERIFY(f.contacts->addNewContactsSync(earlier));
        QVERIFY(f.initialize());
        QSignalSpy result(&f.model(), &ContactsModelInterface::callbackImportContactsFromAddressbookResult);
        const QStringList entries {
            QStringLiteral("p1,+7911,8911,Old"), // sent before
            QStringLiteral("p2,%1,8900,Me").arg(kOwnPhone), // the user's own number
            QStringLiteral("p3,+7933,8933,Ann"),
            QStringLiteral("p4,+7933,8933,Ann again"), // a duplicate
            QStringLiteral("p5,+7944,8922,Ben"), // the phone sent before without a number: taken by it
            QStringLiteral("p6,+7955,8922,Cy"), // the same phone again, with nothing left to take it
            QStringLiteral("p7,,8966,Dee"),
        };
        // Seven entries are announced and six remain after parsing, because p4 repeats the
        // credential of p3. Six and one duplicate make seven, so the count check passes.
        int newContacts = -1;

        QVERIFY(
            f.model().sendImportContactsFromAddressbook(entries.size(), entries.join(QLatin1Char(',')), &newContacts));

        // Of the six parsed entries p1 was sent before, p2 is the user's own number and p5 is
        // taken by the earlier phone 8922. That leaves p3, p6 and p7.
        QCOMPARE(newContacts, 3);
        // A started import stays silent until the server has answered.
        QVERIFY(result.isEmpty());
        const RequestData request = lastRequest(f);
        QVERIFY(request.sessionId > 0);
        QCOMPARE(request.contactsCount, qint64(3));
        // Counts the numbers actually sent, those of p3 and p6; p7 has a phone but no number.
        QCOMPARE(request.normalizedPhonesCount, qint64(2));
        // The lists of the request run in parallel, one place per entry. p7 therefore keeps its
        // place with the hash of an empty string and an empty number; leaving it out would shift
        // the texts against the hashes.
        QCOMPARE(
            request.hashes,
            (QList<QByteArray> {hashOf(QStringLiteral("+7933")), hashOf(QStringLiteral("+7955")), hashOf(QString())}));
        QCOMPARE(request.normalizedPhones, (QList<QByteArray> {"+7933", "+7955", ""}));
        QCOMPARE(request.extraTexts1, (QList<QByteArray> {"8933", "8922", "8966"}));
        QCOMPARE(request.extraTexts2, (QList<QByteArray> {"Ann", "Cy", "Dee"}));
        // The stored session counts differently from the request: 3 entries to import, but 6
        // credentials as parsed, from p1 to p6 with the duplicate p4 among them.
        QCOMPARE(f.container
                     .scalar(QStringLiteral("SELECT contactsForImportCount || '/' || normalizedPhonesCount FROM "
                                            "ContactsSyncSession WHERE id = ?"),
                             {request.sessionId})
                     .toString(),
                 QStringLiteral("3/6"));
        QCOMPARE(f.container
                     .scalar(QStringLiteral("SELECT group_concat(platformId) FROM ContactsSync WHERE "
                                            "sessionId = ?"),
                             {request.sessionId})
                     .toString(),
                 QStringLiteral("p3,p6,p7"));
        const QList<QVariantList> reports = f.reports->callsNamed(QStringLiteral("reportContactsImportRequest"));
        QCOMPARE(reports, (QList<QVariantList> {{QString::number(request.sessionId), 2, 3, 2}}));

        // The same address book again: everything was sent.
        f.api->clearCalls();
        QVERIFY(
            f.model().sendImportContactsFromAddressbook(entries.size(), entries.join(QLatin1Char(',')), &newContacts));
        QCOMPARE(newContacts, 0);
        // With nothing new to send there is no answer to wait for, so success with 0 is signalled
        // at once. The spy was still empty after the first import, so this single emission belongs
        // to the second.
        QCOMPARE(importResultsOf(result), (QList<QVariantList> {{true, qint64(0)}}));
        QVERIFY(f.api->callNames().isEmpty());
        // The earlier session and the first import make two; an import without new entries stores
        // none.
        QCOMPARE(f.container.rows(QStringLiteral("ContactsSyncSession")), 2);
    }

    // A step is either "result", the server's answer, or a number, a batch of that many cards. The
    // imported column is the count the answer announces, and so the number of cards the session
    // has to wait for.
    void theSessionEndsOnceWhenEveryCardIsIn_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qint64>("imported");
        QTest::newRow("result, then the cards")
            << QStringList {QStringLiteral("result"), QStringLiteral("2")} << qint64(2);
        QTest::newRow("the cards, then the result")
            << QStringList {QStringLiteral("2"), QStringLiteral("result")} << qint64(2);
        QTest::newRow("result, then the cards one by one")
            << QStringList {QStringLiteral("result"), QStringLiteral("1"), QStringLiteral("1")} << qint64(2);
        QTest::newRow("a card before and one after the result")
            << QStringList {QStringLiteral("1"), QStringLiteral("result"), QStringLiteral("1")} << qint64(2);
        // With no cards announced, the answer alone has to end the session.
        QTest::newRow("no user found") << QStringList {QStringLiteral("result")} << qint64(0);
    }

    void theSessionEndsOnceWhenEveryCardIsIn()
    {
        QFETCH(QStringList, steps);
        QFETCH(qint64, imported);
        ContactsModelFixture f;
        storeOwn(f);
        QVERIFY(f.initialize());
        const qint64 session
            = importEntries(f, {QStringLiteral("p1,+7901,+7901,Ann"), QStringLiteral("p2,+7902,+7902,Ben")});
        QVERIFY(session > 0);
        QSignalSpy result(&f.model(), &ContactsModelInterface::callbackImportContactsFromAddressbookResult);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QStringList phones {QStringLiteral("+7901"), QStringLiteral("+7902")};
        // Runs on across the batches, so a second batch goes on with the second phone instead of
        // repeating the first.
        int cardsSent = 0;
        int successes = 0;
        for (int step = 0; step < steps.size(); ++step) {
            // Checked ahead of each step: the session must still be open, so the signal can come
            // from no step but the last.
            QVERIFY2(result.isEmpty(), qPrintable(steps.at(step)));
            if (steps.at(step) == QLatin1String("result")) {
                emit f.api->callbackImportContactsFromAddressbookResult(session, GetFromServerResult::Ok, imported, 5,
                                                                        0);
                // Lets the model handle the emitted signal before the next step looks at the
                // outcome. The cards below are passed by a direct call and need no such delivery.
                f.deliver();
                continue;
            }
            QList<QByteArray> cards;
            for (int i = 0; i < steps.at(step).toInt(); ++i, ++cardsSent)
                cards.append(userCard(f, phones.at(cardsSent), QStringLiteral("User %1").arg(cardsSent)));
            f.model().onImportContactsFromAddressbookData(session, cards, [&successes] { ++successes; });
        }

        QCOMPARE(importResultsOf(result), (QList<QVariantList> {{true, imported}}));
        // Each row holds exactly one "result", so the other steps are card batches, and the
        // success callback must run once per batch, not once per card. "Result, then the cards one
        // by one" has three steps and two calls.
        QCOMPARE(successes, steps.size() - 1);
        QCOMPARE(added.count(), cardsSent);
        const QList<QVariantList> reports = f.reports->callsNamed(QStringLiteral("reportContactsImportResult"));
        // The second value is the stored own contact plus one per card, 3 with two cards and 1
        // with none. The 5 is passed on from the server's answer.
        QCOMPARE(reports, (QList<QVariantList> {{QString::number(session), int(1 + cardsSent), int(imported), 5}}));
    }

    // The added signal marks a contact becoming visible, not a row being created: a hidden contact
    // is announced although it was stored all along.
    void aCardMakesItsUserAVisibleContact_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("announced");
        QTest::newRow("a new user") << QString() << true;
        QTest::newRow("a hidden contact") << QStringLiteral("hidden") << true;
        QTest::newRow("a visible contact") << QStringLiteral("visible") << false;
    }

    void aCardMakesItsUserAVisibleContact()
    {
        QFETCH(QString, before);
        QFETCH(bool, announced);
        ContactsModelFixture f;
        storeOwn(f);
        const QString phone = QStringLiteral("+7901");
        StoredFlags flags;
        flags.hidden = before == QLatin1String("hidden");
        // The phone is stored as not registered, so the registered flag checked below has to come
        // from the card. An id of 0 stands for a user not stored yet.
        const qint64 known = before.isEmpty() ? 0 : f.store({{phone, Phone, false}}, QStringLiteral("Old"), flags);
        QVERIFY(f.initialize());
        const qint64 session = importEntries(f, {QStringLiteral("p1,%1,8901,Ann").arg(phone)});
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);

        // No result is sent in this test: a card takes effect when it arrives, without waiting for
        // the session to end.
        f.model().onImportContactsFromAddressbookData(session, {userCard(f, phone, QStringLiteral("Ann Lee"), "face")},
                                                      {});

        const qint64 id = f.model().getIdAndName(hashOf(phone)).first;
        QVERIFY(id > 0);
        // A contact already known is updated in place. A new id would cut off whatever refers to
        // the old one.
        if (known)
            QCOMPARE(id, known);
        QCOMPARE(idsOf(added), announced ? QList<qint64> {id} : QList<qint64> {});
        // The card's name wins over both the stored "Old" and the address book's "Ann".
        QCOMPARE(f.nameOf(id), QStringLiteral("Ann Lee"));
        QByteArray photo;
        f.model().getContactSmallAvatar(id, photo);
        QCOMPARE(photo, QByteArray("face"));
        // Both flags start at the opposite of what is expected, so a lookup that left them
        // untouched would fail the test.
        bool hidden = true;
        bool registered = false;
        QVERIFY(f.model().isContactHidden(id, hidden) == LookupResult::Found && !hidden);
        QVERIFY(f.model().isContactRegistered(id, registered) == LookupResult::Found && registered);
        // Parsing leaves an entry pending; the card's arrival is what turns its stored row into a
        // synchronized one.
        QCOMPARE(
            f.container.scalar(QStringLiteral("SELECT status FROM ContactsSync WHERE credential = ?"), {phone}).toInt(),
            int(_ContactSync::Synchronized));
    }

    void theAddressBooksPicturesReplaceTheCards_data()
    {
        QTest::addColumn<QByteArray>("small");
        QTest::addColumn<QByteArray>("big");
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<QByteArray>("bigPhoto");
        QTest::newRow("both pictures") << QByteArray("book small") << QByteArray("book big") << QByteArray("book small")
                                       << QByteArray("book big");
        // The desktop's address book has none: the card's avatar stays.
        QTest::newRow("no pictures") << QByteArray() << QByteArray() << QByteArray("face") << QByteArray("face");
    }

    void theAddressBooksPicturesReplaceTheCards()
    {
        QFETCH(QByteArray, small);
        QFETCH(QByteArray, big);
        QFETCH(QByteArray, photo);
        QFETCH(QByteArray, bigPhoto);
        ContactsModelFixture f;
        storeOwn(f);
        QVERIFY(f.initialize());
        // Filed under "book-1", the same platform id as in the entry imported next, since that id
        // is how the model finds the pictures.
        f.platform->setAddressBookPictures(QStringLiteral("book-1"), small, big);
        const qint64 session = importEntries(f, {QStringLiteral("book-1,+7901,8901,Ann")});

        f.model().onImportContactsFromAddressbookData(
            session, {userCard(f, QStringLiteral("+7901"), QStringLiteral("Ann"), "face")}, {});

        const qint64 id = f.model().getIdAndName(hashOf(QStringLiteral("+7901"))).first;
        // The small picture is read straight from the row and the big one through the model, so
        // both the storage and the lookup are covered.
        QCOMPARE(f.stored(id, QStringLiteral("photo")).toByteArray(), photo);
        QByteArray stored;
        f.model().getContactBigAvatar(id, stored);
        QCOMPARE(stored, bigPhoto);
    }

    void aCardThatCannotBeTakenStillCounts_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("the storage refuses the contact") << QStringLiteral("storage");
        QTest::newRow("a card without a number") << QStringLiteral("card");
    }

    void aCardThatCannotBeTakenStillCounts()
    {
        QFETCH(QString, failure);
        ContactsModelFixture f;
        storeOwn(f);
        QVERIFY(f.initialize());
        const qint64 session = importEntries(f, {QStringLiteral("p1,+7901,8901,Ann")});
        const qint64 contacts = f.container.rows(QStringLiteral("Contacts"));
        // The trigger makes SQLite abort inserts into Contacts. It is created after the own
        // contact was stored and the import sent, so the card's contact is the insert it hits.
        if (failure == QLatin1String("storage"))
            QVERIFY(f.container.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Contacts BEGIN SELECT "
                                                   "RAISE(ABORT, 'refused'); END")));
        QSignalSpy result(&f.model(), &ContactsModelInterface::callbackImportContactsFromAddressbookResult);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        // One card is announced and still due, which keeps the session open until the unusable
        // card arrives.
        emit f.api->callbackImportContactsFromAddressbookResult(session, GetFromServerResult::Ok, 1, 1, 0);
        f.deliver();
        const QByteArray data = failure == QLatin1String("storage")
            ? userCard(f, QStringLiteral("+7901"), QStringLiteral("Ann"))
            : f.api->packVcard(card(QStringLiteral("Ann"), {}));

        f.model().onImportContactsFromAddressbookData(session, {data}, {});

        // The failed card is counted as received. Otherwise the session would wait for a card that
        // never comes and the caller would get no result.
        QCOMPARE(importResultsOf(result), (QList<QVariantList> {{true, qint64(1)}}));
        QVERIFY(added.isEmpty());
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), contacts);
        // The contact must be missing from the model's memory as well, not just from the table, or
        // the two would disagree until the next start.
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("+7901"))).first, 0);
        // Matches any recorded call with "VCard" in its name: the model does not ask the server
        // for the card it could not take.
        QVERIFY(f.api->callNames().filter(QStringLiteral("VCard")).isEmpty());
    }

    void aServerErrorIsReportedAndANetworkErrorWaits_data()
    {
        QTest::addColumn<GetFromServerResult>("answer");
        QTest::addColumn<bool>("reported");
        QTest::newRow("unknown error") << GetFromServerResult::UnknownError << true;
        QTest::newRow("refused") << GetFromServerResult::Rejected << true;
        QTest::newRow("network error") << GetFromServerResult::NetworkError << false;
    }

    void aServerErrorIsReportedAndANetworkErrorWaits()
    {
        QFETCH(GetFromServerResult, answer);
        QFETCH(bool, reported);
        ContactsModelFixture f;
        storeOwn(f);
        QVERIFY(f.initialize());
        const qint64 session = importEntries(f, {QStringLiteral("p1,+7901,8901,Ann")});
        QSignalSpy result(&f.model(), &ContactsModelInterface::callbackImportContactsFromAddressbookResult);

        // The last argument needs 64 bits and comes back in the report as decimal text, which
        // shows that it is not cut down on the way.
        emit f.api->callbackImportContactsFromAddressbookResult(session, answer, 0, 0, 0x4000000200000014);
        f.deliver();

        const QList<QVariantList> failed {{false, qint64(0)}};
        // A network error yields neither signal nor report, because the session is still waiting
        // for an answer.
        QCOMPARE(importResultsOf(result), reported ? failed : QList<QVariantList>());
        const QList<QVariantList> report {{QString::number(session), QString::number(0x4000000200000014)}};
        QCOMPARE(f.reports->callsNamed(QStringLiteral("reportContactsImportError")),
                 reported ? report : QList<QVariantList>());
        // The server API's repeat of a request cut short by the network is answered as any other.
        emit f.api->callbackImportContactsFromAddressbookResult(session, GetFromServerResult::Ok, 0, 0, 0);
        f.deliver();
        // In the reported rows this is the second emission, in the network row the first, hence
        // last(). A failed answer does not keep a later one for the same session from being
        // handled.
        QCOMPARE(importResultsOf(result).last(), (QVariantList {true, qint64(0)}));
    }

    void aListImportedElsewhereIsAskedFor_data()
    {
        QTest::addColumn<bool>("importing");
        QTest::newRow("not importing") << false;
        QTest::newRow("importing account data") << true;
    }

    void aListImportedElsewhereIsAskedFor()
    {
        QFETCH(bool, importing);
        ContactsModelFixture f;
        f.setImporting(importing);
        QVERIFY(f.initialize());
        f.model().onContactListImported();
        // While account data is being imported the call is passed over, and with it the note that
        // the list has been imported.
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetContactList")), importing ? 0 : 1);

        // Once imported, the list's entries of imported contacts are not fetched again.
        f.setImporting(false);
        f.setOnline(true);
        // Going online asks for the contact list by itself, so the recorded calls are cleared
        // before the list is answered.
        f.api->clearCalls();
        emit f.api->callbackGetContactListResult(
            {listEntry(hashOf(QStringLiteral("synced")), 1, ContactListRecord::SyncedContact)},
            GetFromServerResult::Ok);
        f.deliver();
        // The listed hash belongs to no stored contact, which would normally have its card
        // fetched. The fetch is left out where the import was noted above and happens where the
        // call came too early.
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardByOriginHashV2")), importing ? 1 : 0);
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class would lack its meta object code.
ZORBEL_TEST(TstContactsModelImport)
#include "tst_contacts_model_import.moc"
