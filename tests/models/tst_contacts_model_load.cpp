/*
 * Checks what the contacts model makes of the stored contacts when it is initialized, and what it
 * then asks of the server. Most tests fill the storage first and call initialize() afterwards,
 * since loading happens there; rows changed later are not seen until deinitialize() and another
 * initialize(). Server requests depend on two states the fixture switches, online and importing.
 * Cleaning up after an earlier run, such as dropping contacts that were merely found by a search,
 * is part of loading too.
 */
#include "contacts_model_fixture.h"
#include "test_registry.h"

#include "core/utils/crypto/hashutils.h"

#include <QSignalSpy>
#include <QtTest>

class TstContactsModelLoad : public QObject
{
    Q_OBJECT

private slots:
    void oneRecordUnderEachOfItsHashes()
    {
        ContactsModelFixture f;
        QVERIFY(f.isReady());
        const qint64 id = f.store({{QStringLiteral("alice"), Login, true}, {QStringLiteral("alice2"), Login, false}},
                                  QStringLiteral("Alice"));
        QVERIFY(f.initialize());
        QCOMPARE(f.model().getId(hashOf(QStringLiteral("alice"))), id);
        QCOMPARE(f.model().getId(hashOf(QStringLiteral("alice2"))), id);
        // A change made to the contact is seen under both of its hashes.
        QCOMPARE(f.model().updateContactNameStrings(id, QStringLiteral("Alicia"), QString(), false),
                 UpdateResult::Done);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("alice"))).second, QStringLiteral("Alicia"));
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("alice2"))).second, QStringLiteral("Alicia"));
    }

    void aSharedHashBelongsToTheContactLoadedLast()
    {
        ContactsModelFixture f;
        // Has to come before the two store() calls, which put the same login under two contacts.
        QVERIFY(f.allowSharedCredentials());
        const qint64 first = f.store({{QStringLiteral("shared"), Login, true}}, QStringLiteral("First"));
        const qint64 last = f.store({{QStringLiteral("shared"), Login, true}}, QStringLiteral("Last"));
        QVERIFY(first > 0 && last > first);
        QVERIFY(f.initialize());
        // The contact with the higher id takes over the hash. The first one loses its lookup by
        // hash but stays loaded and can still be reached by id, as the next check shows.
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("shared"))), qMakePair(last, QStringLiteral("Last")));
        QString name;
        QCOMPARE(f.model().getContactName(first, name), LookupResult::Found);
        QCOMPARE(name, QStringLiteral("First"));
    }

    // Covers which credential decides the colour: the last registered one, not simply the last.
    // With a registered and b not, a is used.
    void colourFromTheLastRegisteredCredential_data()
    {
        QTest::addColumn<QList<bool>>("registered");
        QTest::addColumn<QString>("colourCredential");
        QTest::newRow("only the second registered") << QList<bool> {false, true} << QStringLiteral("b");
        QTest::newRow("both registered") << QList<bool> {true, true} << QStringLiteral("b");
        QTest::newRow("only the first registered") << QList<bool> {true, false} << QStringLiteral("a");
        QTest::newRow("none registered") << QList<bool> {false, false} << QString();
    }

    void colourFromTheLastRegisteredCredential()
    {
        QFETCH(QList<bool>, registered);
        QFETCH(QString, colourCredential);
        ContactsModelFixture f;
        const qint64 id
            = f.store({{QStringLiteral("a"), Login, registered.at(0)}, {QStringLiteral("b"), Login, registered.at(1)}},
                      QStringLiteral("Contact"));
        QVERIFY(f.initialize());
        qint64 colour = -1;
        QCOMPARE(f.model().getContactColorId(id, colour), LookupResult::Found);
        // The colour id is computed from the credential's hash, not from its text, and is 0 when
        // no credential is registered. Starting at -1 keeps that 0 apart from a value never
        // written.
        QCOMPARE(colour, colourCredential.isEmpty() ? 0 : hashutils::positiveCityHash(hashOf(colourCredential)));
    }

    void notLoadedContactsAreFetchedOnlineAndNotImporting()
    {
        ContactsModelFixture f;
        // Two contacts known by hash alone, with names that differ in case. The exact "Not Loaded"
        // marks a contact whose card is still to be fetched; "not loaded" is an ordinary name and
        // must not cause a request.
        const QByteArray placeholder = QByteArray(32, 'p');
        const QByteArray otherCase = QByteArray(32, 'q');
        f.storeByHash(placeholder, QStringLiteral("Not Loaded"));
        f.storeByHash(otherCase, QStringLiteral("not loaded"));
        QVERIFY(f.initialize());
        // Loading while offline sends nothing; the missing card is merely remembered.
        QVERIFY(f.api->callNames().isEmpty());

        f.setImporting(true);
        f.setOnline(true);
        // Online while importing: the list is asked for, the deferred cards wait.
        QCOMPARE(f.api->callNames(), QStringList {QStringLiteral("requestGetContactList")});

        f.setImporting(false);
        // The end of the import releases the deferred card request, without asking for the list a
        // second time.
        QCOMPARE(f.api->callNames(),
                 (QStringList {QStringLiteral("requestGetContactList"),
                               QStringLiteral("requestGetUserVCardByOriginHashV2")}));
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardByOriginHashV2")).at(0).at(0).toByteArray(),
                 placeholder);

        // Another change that keeps the online flag asks for nothing; going offline and online again
        // asks for the list again.
        f.dispatcher->setSendingMessagesState(true);
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetContactList")), 1);
        f.setOnline(false);
        f.setOnline(true);
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetContactList")), 2);
        // The card has not been answered yet, but reconnecting does not request it again.
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardByOriginHashV2")), 1);
    }

    void avatarsToRefreshAreAskedForOneAtATime()
    {
        ContactsModelFixture f;
        StoredFlags stale;
        stale.needUpdateAvatar = true;
        f.store({{QStringLiteral("a"), Login, true}}, QStringLiteral("A"), stale);
        f.store({{QStringLiteral("b"), Login, true}}, QStringLiteral("B"), stale);
        QVERIFY(f.initialize());
        f.setOnline(true);
        // Both contacts need a new avatar, yet one request goes out. The second has to wait, since
        // the first is not answered in this test.
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), 1);
    }

    // The salted hashes below are Python's: hashlib.md5(hashlib.sha256(login.lower().encode())
    // .digest() + str(salt).encode()).hexdigest(), with the salt -7.
    void blockedContactsSaltedHashesAreKept_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("blocked contact with two credentials") << true;
        QTest::newRow("no blocked contact") << false;
    }

    void blockedContactsSaltedHashesAreKept()
    {
        QFETCH(bool, blocked);
        const QByteArray alice = "1532bcb2418e8662981f544ec574cb40";
        const QByteArray phone = "5d5cffd89246c919ed7f620756b5b777";
        const QByteArray stale = "0cc175b9c0f1b6a831c399e269772661";
        ContactsModelFixture f;
        // Set before initialize(), because the salted hashes are worked out from the account's
        // salt while loading.
        f.account->salt = -7;
        StoredFlags flags;
        flags.blocked = blocked;
        // One registered and one unregistered credential: blocking covers the contact under both,
        // so both hashes are expected.
        f.store({{QStringLiteral("alice"), Login, true},
                 {QStringLiteral("+79123456789"), CoreApi::CredentialType::Phone, false}},
                QStringLiteral("Alice"), flags);
        // What a crash between the two phases of a change leaves.
        QVERIFY(f.hashes->insertContactP1(alice));
        QVERIFY(f.hashes->insertContactP1(phone));
        // Goes through both phases, so this hash looks complete, unlike the two above that stopped
        // after the first. It belongs to no stored contact.
        QVERIFY(f.hashes->insertContact(stale) && f.hashes->removeContactP1(stale));
        QVERIFY(f.initialize());
        // For a blocked contact loading completes the half-finished hashes, 0 becoming 1. With no
        // blocked contact they stay at 0. The stale hash is removed in both rows, which shows as
        // -1.
        QCOMPARE(f.saltedStatus(alice), blocked ? 1 : 0);
        QCOMPARE(f.saltedStatus(phone), blocked ? 1 : 0);
        QCOMPARE(f.saltedStatus(stale), -1);
    }

    void supportContact_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("present") << true;
        QTest::newRow("absent") << false;
    }

    void supportContact()
    {
        QFETCH(bool, present);
        ContactsModelFixture f;
        f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        // Stored in mixed case here and in lower case in the reinitialization test; the contact is
        // recognised either way.
        const qint64 support
            = present ? f.store({{QStringLiteral("Support_Bot"), Login, true}}, QStringLiteral("Support")) : 0;
        QVERIFY(f.initialize());
        const auto info = f.model().getSupportContactIdInfo();
        // Without such a contact the optional is empty, so it has to be tested before it is
        // dereferenced.
        QCOMPARE(bool(info), present);
        if (present)
            QCOMPARE(*info, support);
    }

    void reinitializationLoadsTheStoredContactsAgain()
    {
        ContactsModelFixture f;
        const qint64 kept = f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        const qint64 goes = f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"));
        QVERIFY(f.initialize());
        QVERIFY(!f.model().getSupportContactIdInfo());

        // Changed behind the model's back, as another run of the core would leave the storage.
        QVERIFY(f.contacts->deleteContact(goes));
        const qint64 support = f.store({{QStringLiteral("support_bot"), Login, true}}, QStringLiteral("Support"));
        // Drops the loaded contacts, so that the next initialize() reads the storage afresh
        // instead of adding to what is in memory.
        f.model().deinitialize();
        QVERIFY(f.initialize());

        QList<qint64> ids;
        f.model().getContactsList(ids);
        // Sorted because the test does not rely on any order of the returned ids.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64> {kept, support}));
        QCOMPARE(f.model().getSupportContactIdInfo(), utility::optional<qint64>(support));
        // A hash no contact has gives the id 0. It also shows that the deleted contact is gone
        // from the hash lookup, not just from the list.
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("bob"))).first, 0);
    }

    void contactsOnlyASearchFoundDoNotSurviveARestart()
    {
        ContactsModelFixture f;
        StoredFlags found;
        found.found = true;
        found.hidden = true;
        const qint64 kept = f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        const qint64 searched = f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"), found);
        QVERIFY(f.initialize());
        QString name;
        QCOMPARE(f.model().getContactName(searched, name), LookupResult::Unknown);
        QCOMPARE(f.model().getContactName(kept, name), LookupResult::Found);
        // The contact is deleted from the storage as well, not merely skipped while loading.
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
    }

    // A user found by search and then written to is a chat's member: the chat needs the contact
    // (its name, avatar and hash) after the restart, so it stays, hidden as before.
    void aFoundContactKeptForAChatSurvivesARestartHidden()
    {
        ContactsModelFixture f;
        StoredFlags hidden;
        hidden.hidden = true;
        const qint64 written = f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"), hidden);
        const qint64 onlyFound = f.store({{QStringLiteral("carol"), Login, true}}, QStringLiteral("Carol"), hidden);
        const qint64 listed = f.store({{QStringLiteral("dave"), Login, true}}, QStringLiteral("Dave"));
        QVERIFY(f.initialize());
        // Marked as the search of this run marks them: found marks of earlier runs are gone.
        QCOMPARE(f.model().updateContactFound(written, true), UpdateResult::Done);
        QCOMPARE(f.model().updateContactFound(onlyFound, true), UpdateResult::Done);

        f.model().keepChatMember(written);
        f.model().keepChatMember(listed);
        // Besides the found contact, the call is made for one without a found mark and for an id
        // that belongs to no contact. Neither may disturb the others.
        f.model().keepChatMember(listed + 100);
        // Keeping the member clears the found mark in the storage at once, and that is what saves
        // it at the next start. The other contact keeps its mark and is dropped.
        QCOMPARE(f.stored(written, QStringLiteral("found")).toInt(), 0);
        QCOMPARE(f.stored(onlyFound, QStringLiteral("found")).toInt(), 1);

        f.model().deinitialize();
        QVERIFY(f.initialize());
        QCOMPARE(f.nameOf(written), QStringLiteral("Bob"));
        QCOMPARE(f.model().getHash(written), hashOf(QStringLiteral("bob")));
        bool isHidden = false;
        QCOMPARE(f.model().isContactHidden(written, isHidden), LookupResult::Found);
        QVERIFY(isHidden);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("carol"))).first, 0);
        QList<qint64> ids;
        f.model().getContactsList(ids);
        // The kept member can be looked up by id and hash, but being hidden it stays out of the
        // contact list.
        QCOMPARE(ids, QList<qint64> {listed});
    }

    void aFailedReadLeavesAnEmptyModel()
    {
        ContactsModelFixture f;
        f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        // The contacts themselves are still there; the missing credentials table makes the read
        // fail. The model then starts empty rather than with contacts that have no hashes.
        QVERIFY(f.container.run(QStringLiteral("DROP TABLE ContactCredentials")));
        // A failed read does not fail the initialization, so callers can't tell it from an account
        // without contacts by this return value.
        QVERIFY(f.initialize());
        QList<qint64> ids;
        f.model().getContactsList(ids);
        QVERIFY(ids.isEmpty());
        QCOMPARE(f.model().getVisibleContactsCount(), 0);
    }

    void aMissingNeighbourLeavesTheModelDown()
    {
        ContactsModelFixture f;
        f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        // The server API is shut down before the model starts. Unlike a failed read, this makes
        // initialize() return false.
        f.api->deinitialize();
        QVERIFY(!f.initialize());
        QVERIFY(!f.model().isInitialized());
        QCOMPARE(f.model().getVisibleContactsCount(), 0);
        // A model that did not start must not react to the state change; a running one would ask
        // for the contact list here.
        f.setOnline(true);
        QVERIFY(f.api->callNames().isEmpty());
    }
};

ZORBEL_TEST(TstContactsModelLoad)
#include "tst_contacts_model_load.moc"
