/*
 * Runs LocalContactsStorage on the container fixture's database and checks what it stores, both
 * through the records it reads back and through SQL on its tables. Each test builds its own
 * ContactsFixture, so no rows or ids pass from one test to the next. Contacts go in through the
 * storage, are changed by its setters and come back through getContactsList, while the container's
 * run, scalar and rows prepare or inspect the tables without going through the storage. The flag
 * and bit setters stand in tables of member pointers, which the data-driven tests walk by index.
 */
#include "container_database_fixture.h"
#include "core/storages/local_contacts_storage.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Storage = LocalContactsStorage;

CoreApi::Credential localContactsStorageCredential(CoreApi::CredentialType type, const QString &value)
{
    CoreApi::Credential result;
    result.type = type;
    result.value = value;
    return result;
}

// Takes the bytes as they stand, with no case folding, so a test passes the lower-case form
// itself. Calling Storage::credentialHash here instead would compare the storage with its own
// result.
QByteArray localContactsStorageSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A container with the contacts tables made.
struct ContactsFixture
{
    // The result of initialize is kept in a field, since a constructor cannot return it; a test
    // checks it with QVERIFY in its own body.
    ContactsFixture() : storage(nullptr, container.database()) { initialized = storage.initialize(); }

    // The one stored contact with that id; an empty record with id 0 when there is none.
    _Contact contact(qint64 id)
    {
        // Reads the whole list anew, so the record returned is a snapshot: after a further setter
        // it has to be fetched again. The answer of getContactsList is dropped, and a read that
        // leaves the list empty looks the same as a missing contact.
        QList<_Contact> contacts;
        storage.getContactsList(contacts);
        for (const _Contact &each : contacts) {
            if (each.id == id)
                return each;
        }
        return {};
    }

    qint64 addContact(const QString &login)
    {
        // A refused insert leaves the id as it was, so 0 comes back and a test can tell the
        // failure by the id alone.
        qint64 id = 0;
        storage.addNewContact({localContactsStorageCredential(CoreApi::CredentialType::Username, login)}, id);
        return id;
    }

    // The container has to be declared ahead of the storage: members are built in this order, and
    // the storage takes its database from the container. On destruction the storage goes first for
    // the same reason.
    ContainerDatabaseFixture container;
    Storage storage;
    bool initialized = false;
};

// The flag setters that write one column of their own, and the record's field that reads it back.
struct FlagSetter
{
    // Names the data row and is also pasted into the SELECT of flagSetters, because a column name
    // cannot be bound as a value.
    const char *column;
    bool (Storage::*set)(qint64, bool);
    bool _Contact::*field;
};

// The three parts of an entry have to belong together. flagSetters reads the field and the column
// separately, so a setter paired with its neighbour's column fails there.
const FlagSetter kFlagSetters[] = {
    {"authorized", &Storage::updateContactAuthorized, &_Contact::authorized},
    {"blocked", &Storage::updateContactBlocked, &_Contact::blocked},
    {"favorites", &Storage::updateContactFavorites, &_Contact::favorites},
    {"invited", &Storage::updateContactInvited, &_Contact::invited},
    {"found", &Storage::updateContactFound, &_Contact::found},
};

// The setters of the bits of "hiddenInContactList".
struct BitSetter
{
    // The mask itself, not the position of the bit: 4 is the third bit.
    int bit;
    bool (Storage::*set)(qint64, bool);
    bool _Contact::*field;
};

// The masks add up to 63, which hiddenBitsAreSetAndClearedAlone_data takes as "all bits set". A
// further entry of 64 would need 127 there, or its "already set" row would start without the bit.
const BitSetter kBitSetters[] = {
    {1, &Storage::updateContactHidden, &_Contact::hidden},
    {2, &Storage::updateContactNeedUpdate, &_Contact::needUpdate},
    {4, &Storage::updateContactNeedUpdateAvatar, &_Contact::needUpdateAvatar},
    {8, &Storage::updateContactLocalName, &_Contact::localName},
    {16, &Storage::updateContactLocalCompany, &_Contact::localCompany},
    {32, &Storage::updateContactLocalPhoto, &_Contact::localPhoto},
};

// The parameter hides the function of the same name, so in this body it is the credential's text.
// The fields get different strings on purpose: "+222" with "Quinn" gives the phone "+222 (home)"
// and the id "platform-Quinn", and two columns mixed up would show. The hash comes from
// Storage::credentialHash, so that an entry can later be deleted by the same hash.
_ContactSync syncEntry(const QString &localContactsStorageCredential, const QString &name)
{
    _ContactSync entry;
    entry.platformId = QStringLiteral("platform-") + name;
    entry.credential = localContactsStorageCredential;
    entry.credentialHash = Storage::credentialHash(localContactsStorageCredential);
    entry.originalPhone = localContactsStorageCredential + QStringLiteral(" (home)");
    entry.name = name;
    return entry;
}

} // namespace

class TstLocalContactsStorage : public QObject
{
    Q_OBJECT

private slots:
    void addNewContactStoresEachCredentialUnderItsHash()
    {
        ContactsFixture fixture;
        QVERIFY(fixture.initialized);
        qint64 id = 0;
        // The empty value names no one and is left out.
        QVERIFY(fixture.storage.addNewContact(
            {localContactsStorageCredential(CoreApi::CredentialType::Email, QStringLiteral("Mixed@Example.COM")),
             localContactsStorageCredential(CoreApi::CredentialType::Phone, QString()),
             localContactsStorageCredential(CoreApi::CredentialType::Phone, QStringLiteral("+4930123"))},
            id));
        // The id is an output, set by a successful insert; it started at 0, so a positive value is
        // the new row's.
        QVERIFY(id > 0);
        const _Contact contact = fixture.contact(id);
        QCOMPARE(contact.id, id);
        QCOMPARE(contact.credentials.size(), 2);
        // The hash is made from the lower-case form, while original keeps the spelling as given.
        // Two spellings of one address therefore meet in one hash.
        QCOMPARE(contact.credentials.at(0).hash, localContactsStorageSha256("mixed@example.com"));
        QCOMPARE(contact.credentials.at(0).original, QStringLiteral("Mixed@Example.COM"));
        QCOMPARE(contact.credentials.at(0).type, int(CoreApi::CredentialType::Email));
        QCOMPARE(contact.credentials.at(0).contactId, id);
        QCOMPARE(contact.credentials.at(1).hash, localContactsStorageSha256("+4930123"));
        // A contact made from credentials alone starts unregistered, without a name and with these
        // flags down. The insert that takes a card differs in this, see addNewContactWithCard.
        QVERIFY(!contact.registered);
        QVERIFY(!contact.credentials.at(0).registered);
        QVERIFY(contact.name.isEmpty());
        QVERIFY(!contact.hidden && !contact.blocked && !contact.found);
    }

    void addNewContactIsAllOrNone()
    {
        ContactsFixture fixture;
        const qint64 existing = fixture.addContact(QStringLiteral("taken"));
        QVERIFY(existing > 0);
        // Inside a caller's transaction the failed insert takes back only its own rows.
        QVERIFY(fixture.storage.beginTransaction());
        const qint64 before = fixture.addContact(QStringLiteral("kept"));
        // A value no insert gives out, so the comparison further down shows that a refused insert
        // does not touch the id.
        qint64 id = -7;
        QVERIFY(!fixture.storage.addNewContact(
            {localContactsStorageCredential(CoreApi::CredentialType::Username, QStringLiteral("fresh")),
             localContactsStorageCredential(CoreApi::CredentialType::Username, QStringLiteral("TAKEN"))},
            id));
        // The commit has to succeed and keep "kept", which was added in the same transaction
        // before the refusal. An insert that rolled back the whole transaction would lose it.
        QVERIFY(fixture.storage.commitTransaction());
        QCOMPARE(id, qint64(-7));
        // "taken" and "kept" make two; a third would be the contact row of the refused insert.
        // "TAKEN" has the same hash as "taken" and causes the refusal, and the next check shows
        // that "fresh", listed ahead of it, left no credential either.
        QCOMPARE(fixture.container.rows(QStringLiteral("Contacts")), qint64(2));
        QCOMPARE(fixture.container
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM ContactCredentials WHERE hash = ?"),
                             {localContactsStorageSha256("fresh")})
                     .toInt(),
                 0);
        QCOMPARE(fixture.contact(before).credentials.size(), 1);
        QVERIFY(fixture.storage.lastError().isValid());
    }

    // With a hash alone there is no readable credential yet, so original is empty and the type
    // Unknown. The contact is registered from the start but hidden and marked for an update, which
    // are the bits 1 and 2 of kBitSetters. updateContact can fill in the rest later, as
    // updateContactWritesTheCardAndTheCredential does.
    void addNewContactWithCredentialHashOnlyIsHiddenAndNeedsUpdate()
    {
        ContactsFixture fixture;
        const QByteArray hash = localContactsStorageSha256("someone");
        qint64 id = 0;
        QVERIFY(fixture.storage.addNewContactWithCredentialHashOnly(hash, id));
        const _Contact contact = fixture.contact(id);
        QVERIFY(contact.hidden);
        QVERIFY(contact.needUpdate);
        QVERIFY(!contact.needUpdateAvatar);
        QVERIFY(contact.registered);
        QCOMPARE(contact.credentials.size(), 1);
        QCOMPARE(contact.credentials.at(0).hash, hash);
        QVERIFY(contact.credentials.at(0).original.isEmpty());
        QCOMPARE(contact.credentials.at(0).type, int(CoreApi::CredentialType::Unknown));
        // The same hash a second time is refused and leaves no contact behind.
        qint64 second = 0;
        QVERIFY(!fixture.storage.addNewContactWithCredentialHashOnly(hash, second));
        QCOMPARE(fixture.container.rows(QStringLiteral("Contacts")), qint64(1));
    }

    void addNewContactWithCard_data()
    {
        QTest::addColumn<bool>("withPhoto");
        QTest::newRow("photo") << true;
        QTest::newRow("no photo") << false;
    }

    void addNewContactWithCard()
    {
        QFETCH(bool, withPhoto);
        ContactsFixture fixture;
        // The length is given because the bytes have a zero inside: one byte, "PNG", the zero and
        // the five letters of "small" make 10. Without it QByteArray would stop at the zero and
        // keep four bytes, and the test would not show that a photo is stored whole.
        const utility::optional<QByteArray> photo
            = withPhoto ? utility::optional<QByteArray>(QByteArray("\x89PNG\0small", 10)) : std::nullopt;
        qint64 id = 0;
        QVERIFY(fixture.storage.addNewContact(
            localContactsStorageCredential(CoreApi::CredentialType::Username, QStringLiteral("Alice")),
            QStringLiteral("Alice A."), QStringLiteral("Acme"), photo, id));
        const _Contact contact = fixture.contact(id);
        QCOMPARE(contact.name, QStringLiteral("Alice A."));
        QCOMPARE(contact.company, QStringLiteral("Acme"));
        // A contact without a photo reads back as an empty array. QByteArray compares null and
        // empty as equal, so this does not settle which of the two is returned.
        QCOMPARE(contact.photo, withPhoto ? *photo : QByteArray());
        // No call has marked it registered: the insert with a card does so by itself.
        QVERIFY(contact.registered);
        QCOMPARE(contact.credentials.size(), 1);
        QCOMPARE(contact.credentials.at(0).hash, localContactsStorageSha256("alice"));
        QCOMPARE(contact.credentials.at(0).original, QStringLiteral("Alice"));
    }

    void updateContactWritesTheCardAndTheCredential_data()
    {
        QTest::addColumn<bool>("withPhoto");
        QTest::newRow("new photo") << true;
        QTest::newRow("photo kept") << false;
    }

    void updateContactWritesTheCardAndTheCredential()
    {
        QFETCH(bool, withPhoto);
        ContactsFixture fixture;
        qint64 id = 0;
        // The credential row made here has the hash of "bob". The update passes "Bob", which folds
        // to the same hash, and so fills in original and type on this row.
        QVERIFY(fixture.storage.addNewContactWithCredentialHashOnly(localContactsStorageSha256("bob"), id));
        // The old photo and the found flag are set first, so that the update has something to keep
        // or to change. With std::nullopt the photo "old" has to survive; with a value it becomes
        // "new".
        QVERIFY(fixture.storage.updateContactSmallAvatar(id, "old"));
        QVERIFY(fixture.storage.updateContactFound(id, true));
        QVERIFY(fixture.storage.updateContact(
            id, localContactsStorageCredential(CoreApi::CredentialType::Username, QStringLiteral("Bob")),
            QStringLiteral("Bob B."), QStringLiteral("Initech"),
            withPhoto ? utility::optional<QByteArray>("new") : std::nullopt));
        const _Contact contact = fixture.contact(id);
        QCOMPARE(contact.name, QStringLiteral("Bob B."));
        QCOMPARE(contact.company, QStringLiteral("Initech"));
        QCOMPARE(contact.photo, QByteArray(withPhoto ? "new" : "old"));
        // Writing the card also clears found, which takes the contact out of reach of
        // deleteFoundContacts.
        QVERIFY(!contact.found);
        QCOMPARE(contact.credentials.at(0).original, QStringLiteral("Bob"));
        QCOMPARE(contact.credentials.at(0).type, int(CoreApi::CredentialType::Username));
    }

    void nameStringsAndAvatars()
    {
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("carol"));
        QVERIFY(fixture.storage.updateContactNameStrings(id, QStringLiteral("Carol"), QStringLiteral("Globex")));
        QVERIFY(fixture.storage.updateContactSmallAvatar(id, "small"));
        QVERIFY(fixture.storage.updateContactBigAvatar(id, "big"));
        QByteArray small;
        QByteArray big;
        QVERIFY(fixture.storage.getContactSmallAvatar(small, id));
        QVERIFY(fixture.storage.getContactBigAvatar(big, id));
        QCOMPARE(small, QByteArray("small"));
        QCOMPARE(big, QByteArray("big"));
        const _Contact contact = fixture.contact(id);
        QCOMPARE(contact.name, QStringLiteral("Carol"));
        QCOMPARE(contact.company, QStringLiteral("Globex"));
        // The big avatar is not loaded with the contacts.
        QVERIFY(contact.bigPhoto.isEmpty());

        // An empty avatar is stored as NULL. Reading it still succeeds and has to overwrite the
        // output, since big holds "big" from the read above.
        QVERIFY(fixture.storage.updateContactBigAvatar(id, QByteArray()));
        QVERIFY(fixture.container.scalar(QStringLiteral("SELECT photo_big FROM Contacts WHERE id = ?"), {id}).isNull());
        QVERIFY(fixture.storage.getContactBigAvatar(big, id));
        QVERIFY(big.isEmpty());
        // The fixture has one contact, so this id has no row. That answers false, unlike an avatar
        // that is merely empty.
        QVERIFY(!fixture.storage.getContactSmallAvatar(small, id + 100));
    }

    void flagSetters_data()
    {
        // The row carries an index into kFlagSetters, as an int needs no metatype of its own and a
        // member pointer would.
        QTest::addColumn<int>("setter");
        for (int i = 0; i < int(std::size(kFlagSetters)); ++i)
            QTest::newRow(kFlagSetters[i].column) << i;
    }

    void flagSetters()
    {
        QFETCH(int, setter);
        const FlagSetter &flag = kFlagSetters[setter];
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("dave"));
        // The second contact catches a setter that writes to more rows than the one it was given.
        const qint64 other = fixture.addContact(QStringLiteral("erin"));
        // The parentheses are needed: a call binds tighter than .*, while flag.set is taken first
        // in either case.
        QVERIFY((fixture.storage.*flag.set)(id, true));
        QVERIFY(fixture.contact(id).*flag.field);
        QVERIFY(!(fixture.contact(other).*flag.field));
        // The column is read by SQL as well. A setter and a reader that both used the same wrong
        // column would agree with each other and pass the field checks alone.
        QCOMPARE(
            fixture.container
                .scalar(QStringLiteral("SELECT %1 FROM Contacts WHERE id = ?").arg(QLatin1String(flag.column)), {id})
                .toInt(),
            1);
        QVERIFY((fixture.storage.*flag.set)(id, false));
        QVERIFY(!(fixture.contact(id).*flag.field));
    }

    void hiddenBitsAreSetAndClearedAlone_data()
    {
        QTest::addColumn<int>("setter");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("expected");
        // Three rows for each bit. For bit 4 they are 0 to 4, 63 to 59, and 63 staying 63. The
        // first two catch a setter that overwrites the neighbouring bits, the last one a setter
        // that adds instead of using OR, which would give 67.
        for (int i = 0; i < int(std::size(kBitSetters)); ++i) {
            const int bit = kBitSetters[i].bit;
            QTest::addRow("set %d among none", bit) << i << 0 << true << bit;
            QTest::addRow("clear %d among all", bit) << i << 63 << false << (63 & ~bit);
            QTest::addRow("set %d already set", bit) << i << 63 << true << 63;
        }
    }

    void hiddenBitsAreSetAndClearedAlone()
    {
        QFETCH(int, setter);
        QFETCH(int, start);
        QFETCH(bool, value);
        QFETCH(int, expected);
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("frank"));
        // The start value is written by SQL, so the test does not lean on the other setters to
        // reach it.
        QVERIFY(fixture.container.run(QStringLiteral("UPDATE Contacts SET hiddenInContactList = ? WHERE id = ?"),
                                      {start, id}));
        QVERIFY((fixture.storage.*kBitSetters[setter].set)(id, value));
        QCOMPARE(fixture.container.scalar(QStringLiteral("SELECT hiddenInContactList FROM Contacts WHERE id = ?"), {id})
                     .toInt(),
                 expected);
        const _Contact contact = fixture.contact(id);
        // Checks the reading side too: each field has to follow its own bit. With 59 expected,
        // needUpdateAvatar is false and the other five are true.
        for (const BitSetter &each : kBitSetters)
            QCOMPARE(contact.*each.field, bool(expected & each.bit));
    }

    void blockingChangesAskForTheOwnCardOnce()
    {
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("grace"));
        // The spy counts what is emitted after it is made, so it has to stand ahead of the first
        // change. The contact starts unblocked, which makes the first call a real change.
        QSignalSpy spy(&fixture.storage, &LocalContactsStorageInterface::callbackNeedUpdateOwnVcard);
        QVERIFY(fixture.storage.updateContactBlocked(id, true));
        QCOMPARE(spy.count(), 1);
        // Blocked already: the card has not changed.
        QVERIFY(fixture.storage.updateContactBlocked(id, true));
        QCOMPARE(spy.count(), 1);
        QVERIFY(fixture.storage.updateContactBlocked(id, false));
        // Unblocking counts too: the signal follows the change of the value, not the value true.
        QCOMPARE(spy.count(), 2);
        // Other stored changes leave the card alone.
        QVERIFY(fixture.storage.updateContactFavorites(id, true));
        QVERIFY(fixture.storage.updateContactNameStrings(id, QStringLiteral("G"), QString()));
        QCOMPARE(spy.count(), 2);
    }

    void lastQueryIsNow()
    {
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("heidi"));
        // The stored time has to lie between two readings of the clock. Both ends are inclusive,
        // since the call may take less than a millisecond. The time has to keep its milliseconds:
        // 5400 cut down to 5000 would fall before the first reading.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(fixture.storage.updateContactLastQuery(id));
        const qint64 stored = fixture.contact(id).lastRegisteredQuery.toMSecsSinceEpoch();
        QVERIFY(stored >= before);
        QVERIFY(stored <= QDateTime::currentMSecsSinceEpoch());
    }

    // The overload that takes a hash marks one credential, the one that takes an id marks all
    // credentials of that contact. The contact's own flag follows from them and is true as soon as
    // one of them is.
    void registeredByHashAndById()
    {
        ContactsFixture fixture;
        qint64 id = 0;
        QVERIFY(fixture.storage.addNewContact(
            {localContactsStorageCredential(CoreApi::CredentialType::Username, QStringLiteral("ivan")),
             localContactsStorageCredential(CoreApi::CredentialType::Phone, QStringLiteral("+1555"))},
            id));
        const qint64 other = fixture.addContact(QStringLiteral("judy"));
        // One registered credential makes the contact registered.
        QVERIFY(fixture.storage.updateContactRegistered(localContactsStorageSha256("+1555"), true));
        _Contact contact = fixture.contact(id);
        QVERIFY(contact.registered);
        QVERIFY(!contact.credentials.at(0).registered);
        QVERIFY(contact.credentials.at(1).registered);

        QVERIFY(fixture.storage.updateContactRegistered(id, true));
        contact = fixture.contact(id);
        QVERIFY(contact.credentials.at(0).registered && contact.credentials.at(1).registered);
        QVERIFY(!fixture.contact(other).registered);

        QVERIFY(fixture.storage.updateContactRegistered(id, false));
        // Both credentials were registered a moment ago, so a false here means that the call took
        // down the two of them and not just one.
        QVERIFY(!fixture.contact(id).registered);
    }

    void updateContactCredentialChangesOnlyAStoredOne()
    {
        ContactsFixture fixture;
        qint64 id = 0;
        QVERIFY(fixture.storage.addNewContactWithCredentialHashOnly(localContactsStorageSha256("ken"), id));
        _ContactCredential known;
        known.hash = localContactsStorageSha256("ken");
        known.original = QStringLiteral("Ken");
        known.type = int(CoreApi::CredentialType::Username);
        // The row was stored as registered. It is the contact's sole credential, so writing false
        // has to make the contact unregistered too.
        known.registered = false;
        QVERIFY(fixture.storage.updateContactCredential(known));
        _ContactCredential unknown = known;
        unknown.hash = localContactsStorageSha256("nobody");
        // A hash without a row still answers true: the update matches nothing and adds nothing.
        // The result therefore does not tell whether a row was changed.
        QVERIFY(fixture.storage.updateContactCredential(unknown));

        const _Contact contact = fixture.contact(id);
        QCOMPARE(contact.credentials.size(), 1);
        QCOMPARE(contact.credentials.at(0).original, QStringLiteral("Ken"));
        QCOMPARE(contact.credentials.at(0).type, int(CoreApi::CredentialType::Username));
        QVERIFY(!contact.registered);
        QCOMPARE(fixture.container.rows(QStringLiteral("ContactCredentials")), qint64(1));
    }

    void insertOrUpdateContactCredential_data()
    {
        // Names the contact that already holds the phone's hash when the call is made; the body
        // turns it into a row of its own.
        QTest::addColumn<QString>("rowOf");
        QTest::newRow("no row yet") << QString();
        QTest::newRow("the contact's own row") << QStringLiteral("contact");
        // A hash has one row, so another contact's passes to the contact the card names.
        QTest::newRow("another contact's row") << QStringLiteral("other");
    }

    void insertOrUpdateContactCredential()
    {
        QFETCH(QString, rowOf);
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("uma"));
        const qint64 other = fixture.addContact(QStringLiteral("vic"));
        const QByteArray hash = localContactsStorageSha256("+15550001");
        // The prepared row has no original and is not registered, so the checks below can only
        // pass if the call writes both fields.
        if (!rowOf.isEmpty())
            QVERIFY(fixture.container.run(
                QStringLiteral("INSERT INTO ContactCredentials(contactId, hash, type, original, registered) "
                               "VALUES(?, ?, 3, NULL, 0)"),
                {rowOf == QLatin1String("contact") ? id : other, hash}));
        _ContactCredential phone;
        phone.contactId = id;
        phone.hash = hash;
        phone.original = QStringLiteral("+15550001");
        phone.type = int(CoreApi::CredentialType::Phone);
        phone.registered = true;
        QVERIFY(fixture.storage.insertOrUpdateContactCredential(phone));

        const _Contact contact = fixture.contact(id);
        QCOMPARE(contact.credentials.size(), 2);
        QCOMPARE(contact.credentials.at(1).hash, hash);
        QCOMPARE(contact.credentials.at(1).original, phone.original);
        QCOMPARE(contact.credentials.at(1).type, phone.type);
        QVERIFY(contact.credentials.at(1).registered);
        // "vic" is left with its own credential. In the "other" case it held two before the call,
        // and the phone's row has moved to "uma".
        QCOMPARE(fixture.contact(other).credentials.size(), 1);
        // One row each for "uma" and "vic" and one for the phone make 3 in each case. A fourth
        // would mean that the hash was inserted next to its old row.
        QCOMPARE(fixture.container.rows(QStringLiteral("ContactCredentials")), qint64(3));
    }

    void insertOrUpdateContactCredentialRefused()
    {
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("wes"));
        // From here on each insert into the table is refused. The trigger has to come after
        // addContact, which inserts a credential itself.
        QVERIFY(fixture.container.run(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON ContactCredentials BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // Hides the helper function of the same name for the rest of this body, so the record is
        // filled field by field.
        _ContactCredential localContactsStorageCredential;
        localContactsStorageCredential.contactId = id;
        localContactsStorageCredential.hash = localContactsStorageSha256("wes2");
        localContactsStorageCredential.original = QStringLiteral("wes2");
        QVERIFY(!fixture.storage.insertOrUpdateContactCredential(localContactsStorageCredential));
        QCOMPARE(fixture.contact(id).credentials.size(), 1);
        // An update needs no insert.
        localContactsStorageCredential.hash = Storage::credentialHash(QStringLiteral("wes"));
        localContactsStorageCredential.original = QStringLiteral("Wes");
        // Passes only when the row is updated in place. An INSERT OR REPLACE would fire the
        // trigger as well and be refused.
        QVERIFY(fixture.storage.insertOrUpdateContactCredential(localContactsStorageCredential));
        QCOMPARE(fixture.contact(id).credentials.at(0).original, QStringLiteral("Wes"));
    }

    void deletingTakesCredentialsAndCertificatesAlong()
    {
        ContactsFixture fixture;
        // "leo" stays, "mia" is deleted by id and "ned" through its found flag, so both ways of
        // deleting are covered by the counts at the end.
        const qint64 kept = fixture.addContact(QStringLiteral("leo"));
        const qint64 deleted = fixture.addContact(QStringLiteral("mia"));
        const qint64 found = fixture.addContact(QStringLiteral("ned"));
        QVERIFY(fixture.container.run(
            QStringLiteral("INSERT INTO ContactCertificates(contactId, certificate) VALUES(?, ?)"),
            {deleted, QByteArray("cert")}));
        // The contact that stays has a certificate too, to show that the deletion does not empty
        // the whole table.
        QVERIFY(fixture.container.run(
            QStringLiteral("INSERT INTO ContactCertificates(contactId, certificate) VALUES(?, ?)"),
            {kept, QByteArray("kept cert")}));
        QCOMPARE(fixture.contact(deleted).certificates.size(), 1);
        QCOMPARE(fixture.contact(deleted).certificates.at(0).certificate, QByteArray("cert"));

        QVERIFY(fixture.storage.deleteContact(deleted));
        QVERIFY(fixture.storage.updateContactFound(found, true));
        QVERIFY(fixture.storage.deleteFoundContacts());

        QList<_Contact> contacts;
        QVERIFY(fixture.storage.getContactsList(contacts));
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.at(0).id, kept);
        QCOMPARE(contacts.at(0).certificates.size(), 1);
        // The one row left in each table is that of "leo". A credential left behind by "mia" or
        // "ned" would raise the first count to 2 or 3.
        QCOMPARE(fixture.container.rows(QStringLiteral("ContactCredentials")), qint64(1));
        QCOMPARE(fixture.container.rows(QStringLiteral("ContactCertificates")), qint64(1));
        // A deleted contact's id is not handed out again.
        QVERIFY(fixture.addContact(QStringLiteral("olga")) > found);
    }

    void syncSessions()
    {
        ContactsFixture fixture;
        ContactsSyncSession session;
        // More than 32 bits can hold, so an id cut short on its way to the table would not be
        // found by the queries below.
        session.id = 1700000000123;
        // Differs from the number of entries on purpose. This count is stored as given, 5, while
        // contactsForImportCount comes from the length of the list, 2.
        session.normalizedPhonesCount = 5;
        session.contacts = {syncEntry(QStringLiteral("+111"), QStringLiteral("Pat")),
                            syncEntry(QStringLiteral("+222"), QStringLiteral("Quinn"))};
        QVERIFY(fixture.storage.addNewContactsSync(session));
        QCOMPARE(fixture.container
                     .scalar(QStringLiteral("SELECT contactsForImportCount FROM ContactsSyncSession WHERE id = ?"),
                             {session.id})
                     .toInt(),
                 2);
        QCOMPARE(fixture.container
                     .scalar(QStringLiteral("SELECT normalizedPhonesCount FROM ContactsSyncSession WHERE id = ?"),
                             {session.id})
                     .toInt(),
                 5);
        QCOMPARE(fixture.container
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM ContactsSync WHERE sessionId = ?"), {session.id})
                     .toInt(),
                 2);

        // The status is set by the credential's text, the deletion goes by its hash. Each call is
        // aimed at a different entry, so the one left over shows that both hit the right row.
        QVERIFY(fixture.storage.updateContactSyncStatus(QStringLiteral("+222"), _ContactSync::Synchronized));
        QVERIFY(fixture.storage.deleteContactSyncByLoginHash(Storage::credentialHash(QStringLiteral("+111"))));
        QList<_ContactSync> entries;
        QVERIFY(fixture.storage.getAllContactsSync(entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).platformId, QStringLiteral("platform-Quinn"));
        QCOMPARE(entries.at(0).credential, QStringLiteral("+222"));
        QCOMPARE(entries.at(0).credentialHash, localContactsStorageSha256("+222"));
        QCOMPARE(entries.at(0).status, _ContactSync::Synchronized);
        QCOMPARE(entries.at(0).originalPhone, QStringLiteral("+222 (home)"));
        QCOMPARE(entries.at(0).name, QStringLiteral("Quinn"));
    }

    void aSyncSessionThatFailsLeavesNothing()
    {
        ContactsFixture fixture;
        ContactsSyncSession kept;
        // This session is stored before the trigger exists. Its two rows, one in each table, are
        // what the counts of 1 stand for later.
        kept.id = 41;
        kept.contacts = {syncEntry(QStringLiteral("+0"), QStringLiteral("Quinn"))};
        QVERIFY(fixture.storage.addNewContactsSync(kept));
        // The second entry is refused after the session row and the first entry went in.
        QVERIFY(fixture.container.run(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ContactsSync "
                           "WHEN NEW.credential = '+2' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        ContactsSyncSession session;
        session.id = 42;
        session.contacts = {syncEntry(QStringLiteral("+1"), QStringLiteral("Ray")),
                            syncEntry(QStringLiteral("+2"), QStringLiteral("Sam"))};
        // The expected message has to be announced before the call that logs it, and the test
        // fails if it does not arrive. "refused" is the trigger's text, so the log has to carry
        // the database's error.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^addNewContactsSync .*refused")));
        // "+1" passes the trigger's condition and "+2" does not, so rows already written have to
        // be taken back here.
        QVERIFY(!fixture.storage.addNewContactsSync(session));
        QCOMPARE(fixture.container.rows(QStringLiteral("ContactsSync")), qint64(1));
        QCOMPARE(fixture.container.rows(QStringLiteral("ContactsSyncSession")), qint64(1));
        // The same session id twice is refused at its first row.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^addNewContactsSync ")));
        QVERIFY(!fixture.storage.addNewContactsSync(kept));
        QCOMPARE(fixture.container.rows(QStringLiteral("ContactsSync")), qint64(1));
    }

    void failedStatementsAnswerFalse()
    {
        ContactsFixture fixture;
        const qint64 id = fixture.addContact(QStringLiteral("tom"));
        // The tables of contacts and credentials stay for now, so that the failing read further
        // down still has a contact to find.
        QVERIFY(fixture.container.run(QStringLiteral("DROP TABLE ContactsSync")));
        QVERIFY(fixture.container.run(QStringLiteral("DROP TABLE ContactCertificates")));
        QList<_ContactSync> entries;
        QVERIFY(!fixture.storage.getAllContactsSync(entries));
        QVERIFY(!fixture.storage.deleteContactSyncByLoginHash(localContactsStorageSha256("tom")));
        QList<_Contact> contacts;
        QVERIFY(!fixture.storage.getContactsList(contacts));
        // "tom" is still in Contacts, but the certificates cannot be read. No partly filled list
        // is handed out in that case.
        QVERIFY(contacts.isEmpty());
        QVERIFY(fixture.container.run(QStringLiteral("DROP TABLE ContactCredentials")));
        QVERIFY(fixture.container.run(QStringLiteral("DROP TABLE Contacts")));
        // A setter of a bit, one of a column and one that goes through the credentials. The id
        // belonged to a stored contact, so the failure comes from the dropped tables.
        QVERIFY(!fixture.storage.updateContactHidden(id, true));
        QVERIFY(!fixture.storage.updateContactInvited(id, true));
        QVERIFY(!fixture.storage.updateContactRegistered(id, true));
        QVERIFY(fixture.storage.lastError().isValid());
    }
};

// Q_OBJECT stands in a .cpp file here, so the .moc include below has to follow the complete class.
ZORBEL_TEST(TstLocalContactsStorage)
#include "tst_local_contacts_storage.moc"
