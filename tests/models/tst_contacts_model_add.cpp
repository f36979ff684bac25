#include "contacts_model_fixture.h"
#include "test_registry.h"

#include "core/utils/corethread.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {
CoreApi::Credential login(const QString &value)
{
    return {Login, value};
}

// The stored registered flags of a contact's credentials, in storage order.
QList<bool> storedRegistered(ContactsModelFixture &f, qint64 id)
{
    QSqlQuery query(f.container.database());
    query.prepare(QStringLiteral("SELECT registered FROM ContactCredentials WHERE contactId = ? ORDER BY id"));
    query.addBindValue(id);
    QList<bool> flags;
    if (query.exec()) {
        while (query.next())
            flags.append(query.value(0).toBool());
    }
    return flags;
}

int hiddenBits(ContactsModelFixture &f, qint64 id)
{
    return f.container.scalar(QStringLiteral("SELECT hiddenInContactList FROM Contacts WHERE id = ?"), {id}).toInt();
}

enum Existing { None, Visible, Hidden };

} // namespace

Q_DECLARE_METATYPE(Existing)

class TstContactsModelAdd : public QObject
{
    Q_OBJECT

private slots:
    void anExistingCredentialShortCutsTheAdd()
    {
        ContactsModelFixture f;
        const qint64 alice = f.store({{QStringLiteral("alice"), Login, false}}, QStringLiteral("Alice"));
        QVERIFY(f.initialize());
        qint64 id = 0;
        QCOMPARE(f.model().addNewContact(
                     {login(QString()), login(QStringLiteral("ALICE")), login(QStringLiteral("new"))}, id),
                 AddResult::Exists);
        QCOMPARE(id, alice);
        // The other credentials of the list stay out of the existing contact.
        QList<CoreApi::Credential> credentials;
        f.model().getContactKnownCredentials(alice, credentials);
        QCOMPARE(credentials, QList<CoreApi::Credential> {login(QStringLiteral("alice"))});
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("new"))).first, 0);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
    }

    void registeredMarksEveryStoredCredential()
    {
        ContactsModelFixture f;
        const qint64 alice
            = f.store({{QStringLiteral("alice"), Login, false}, {QStringLiteral("alice2"), Login, false}},
                      QStringLiteral("Alice"));
        QVERIFY(f.initialize());
        qint64 id = 0;
        QCOMPARE(f.model().addNewRegisteredContact(login(QStringLiteral("alice2")), id), AddResult::Exists);
        QCOMPARE(id, alice);
        QCOMPARE(storedRegistered(f, alice), (QList<bool> {true, true}));
        bool registered = false;
        QCOMPARE(f.model().isContactRegistered(alice, registered), LookupResult::Found);
        QVERIFY(registered);
        // Memory follows the stored credentials, so the contact has a hash to be asked about.
        QByteArray hash;
        QCOMPARE(f.model().getContactHash(alice, hash), LookupResult::Found);
        QCOMPARE(hash, hashOf(QStringLiteral("alice")));
    }

    // A person who wrote first is a registered contact known by his hash; adding him afterwards by
    // the login he gave must not make him unregistered, or nothing can be sent about him.
    void anAddByCredentialKeepsAContactRegistered_data()
    {
        QTest::addColumn<bool>("knownByHashOnly");
        QTest::newRow("a stranger who wrote, known by hash") << true;
        QTest::newRow("a stored registered contact") << false;
    }

    void anAddByCredentialKeepsAContactRegistered()
    {
        QFETCH(bool, knownByHashOnly);
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        qint64 bob = 0;
        if (knownByHashOnly)
            QCOMPARE(f.model().addNewRegisteredContactByHash(hashOf(QStringLiteral("bob")), bob), AddResult::Added);
        else
            QCOMPARE(f.model().addNewRegisteredContact(login(QStringLiteral("bob")), bob), AddResult::Added);
        qint64 id = 0;
        QCOMPARE(f.model().addNewContact({login(QStringLiteral("Bob"))}, id), AddResult::Exists);
        QCOMPARE(id, bob);
        bool registered = false;
        QCOMPARE(f.model().isContactRegistered(bob, registered), LookupResult::Found);
        QVERIFY(registered);
        QCOMPARE(storedRegistered(f, bob), QList<bool> {true});
        QByteArray hash;
        QCOMPARE(f.model().getContactHash(bob, hash), LookupResult::Found);
        QCOMPARE(hash, hashOf(QStringLiteral("bob")));
    }

    void aNewContactTakesItsCredentials()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        qint64 id = 0;
        QCOMPARE(
            f.model().addNewContact(
                {login(QStringLiteral("dave")), {CoreApi::CredentialType::Phone, QStringLiteral("+15551234567")}}, id),
            AddResult::Added);
        QVERIFY(id > 0);
        QCOMPARE(f.model().getId(hashOf(QStringLiteral("dave"))), id);
        QCOMPARE(f.model().getId(hashOf(QStringLiteral("+15551234567"))), id);
        QCOMPARE(storedRegistered(f, id), (QList<bool> {false, false}));
        // The caller announces it.
        QCOMPARE(added.count(), 0);
    }

    void onlyEmptyCredentialsMakeAContactKnownByIdOnly()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        qint64 id = 0;
        QCOMPARE(f.model().addNewContact({login(QString()), login(QString())}, id), AddResult::Added);
        QList<CoreApi::Credential> credentials;
        QCOMPARE(f.model().getContactKnownCredentials(id, credentials), LookupResult::Found);
        QVERIFY(credentials.isEmpty());
        QCOMPARE(f.model().getIdAndName(hashOf(QString())).first, 0);
    }

    void aPlaceholderIsAnnouncedOnlyAsANameChange()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QByteArray hash(32, 'h');
        qint64 id = 0;
        QCOMPARE(f.model().addNewRegisteredContactByHash(hash, id), AddResult::Added);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toLongLong(), id);
        QCOMPARE(changed.at(0).at(1).value<CoreApi::ContactChangedField>(), CoreApi::ContactChangedField::NameStrings);
        QCOMPARE(added.count(), 0);
        QCOMPARE(hiddenBits(f, id),
                 int(LocalContactsStorageInterface::HiddenBit | LocalContactsStorageInterface::NeedUpdateBit));
        qint64 again = 0;
        QCOMPARE(f.model().addNewRegisteredContactByHash(hash, again), AddResult::Exists);
        QCOMPARE(again, id);
        QCOMPARE(f.model().addNewRegisteredContactByHash(QByteArray(), again), AddResult::Refused);
    }

    void fullData_data()
    {
        QTest::addColumn<Existing>("existing");
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<AddResult>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("added");
        QTest::addColumn<QList<int>>("changes");
        QTest::addColumn<QList<int>>("updateResults");
        const QStringList saved {QStringLiteral("requestAddToContactList"), QStringLiteral("requestSaveContactVCard")};
        const QString card = QStringLiteral("requestGetUserVCardV2");
        const int pending = int(CoreApi::UpdateContactResult::Pending);
        // Its card is asked for, nothing else happens.
        QTest::newRow("visible contact") << Visible << QByteArray("photo") << AddResult::Exists << QStringList {card}
                                         << 0 << QList<int> {} << QList<int> {};
        QTest::newRow("hidden contact shown with its photo")
            << Hidden << QByteArray("photo") << AddResult::Added << saved << 1 << QList<int> {0, 1} << QList<int> {};
        // Asked for once for the avatar and once because no photo of the user's own came: the
        // second finds the first in flight.
        QTest::newRow("new contact without photo")
            << None << QByteArray() << AddResult::Added << QStringList {card} + saved << 1 << QList<int> {}
            << QList<int> {pending};
        QTest::newRow("new contact with photo")
            << None << QByteArray("photo") << AddResult::Added << saved << 1 << QList<int> {} << QList<int> {};
    }

    void fullData()
    {
        QFETCH(Existing, existing);
        QFETCH(QByteArray, photo);
        QFETCH(AddResult, result);
        QFETCH(QStringList, calls);
        QFETCH(int, added);
        QFETCH(QList<int>, changes);
        QFETCH(QList<int>, updateResults);
        ContactsModelFixture f;
        StoredFlags flags;
        flags.hidden = existing == Hidden;
        const qint64 stored
            = existing == None ? 0 : f.store({{QStringLiteral("erin"), Login, true}}, QStringLiteral("Old"), flags);
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy addedSpy(&f.model(), &ContactsModelInterface::callbackContactAdded);
        QSignalSpy changedSpy(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QSignalSpy updateSpy(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);

        qint64 id = 0;
        QCOMPARE(f.model().addRegisteredContactFullData(login(QStringLiteral("erin")), QStringLiteral("Erin"),
                                                        QStringLiteral("Initech"), photo, id, QByteArray("big")),
                 result);
        if (stored)
            QCOMPARE(id, stored);
        QCOMPARE(f.api->callNames(), calls);
        QCOMPARE(addedSpy.count(), added);
        QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changedSpy), changes);
        QCOMPARE(secondArguments<CoreApi::UpdateContactResult>(updateSpy), updateResults);

        QString name;
        f.model().getContactName(id, name);
        bool hidden = true;
        f.model().isContactHidden(id, hidden);
        if (existing == Visible) {
            QCOMPARE(name, QStringLiteral("Old"));
            return;
        }
        QCOMPARE(name, QStringLiteral("Erin"));
        QVERIFY(!hidden);
        // What the caller gave is the user's own from now on; a missing avatar is to be fetched.
        const int bits = hiddenBits(f, id);
        QCOMPARE(bits & LocalContactsStorageInterface::HiddenBit, 0);
        QCOMPARE(bits & LocalContactsStorageInterface::LocalNameBit, int(LocalContactsStorageInterface::LocalNameBit));
        QCOMPARE(bits & LocalContactsStorageInterface::LocalCompanyBit,
                 int(LocalContactsStorageInterface::LocalCompanyBit));
        QCOMPARE(bool(bits & LocalContactsStorageInterface::LocalPhotoBit), !photo.isEmpty());
        QCOMPARE(bool(bits & LocalContactsStorageInterface::NeedUpdateAvatarBit), photo.isEmpty());
        const QVariantList saveCall = f.api->callsNamed(QStringLiteral("requestSaveContactVCard")).at(0);
        QCOMPARE(saveCall.at(0).toByteArray(), hashOf(QStringLiteral("erin")));
        const auto card = saveCall.at(1).value<ContactsServerApiInterface::VCard>();
        QCOMPARE(card.name, QStringLiteral("Erin"));
        QCOMPARE(card.company, QStringLiteral("Initech"));
        QCOMPARE(card.smallAvatar, photo);
        QCOMPARE(saveCall.at(2).toByteArray(), QByteArray("big"));
    }

    void addFoundContact_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<AddFoundResult>("result");
        QTest::newRow("found") << QStringLiteral("found") << AddFoundResult::Added;
        QTest::newRow("own") << QStringLiteral("own") << AddFoundResult::NotAddable;
        QTest::newRow("already a visible contact") << QStringLiteral("visible") << AddFoundResult::NotAddable;
        QTest::newRow("unknown") << QStringLiteral("unknown") << AddFoundResult::Unknown;
    }

    void addFoundContact()
    {
        QFETCH(QString, which);
        QFETCH(AddFoundResult, result);
        ContactsModelFixture f;
        StoredFlags hiddenBlocked;
        hiddenBlocked.hidden = true;
        hiddenBlocked.blocked = true;
        const qint64 foundId
            = f.store({{QStringLiteral("frank"), Login, true}}, QStringLiteral("Frank"), hiddenBlocked);
        const qint64 own = f.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"), hiddenBlocked);
        const qint64 visible = f.store({{QStringLiteral("grace"), Login, true}}, QStringLiteral("Grace"));
        f.account->selfContactId = own;
        QVERIFY(f.initialize());
        // Found contacts do not outlive a restart: these are as a search has just made them.
        QVERIFY(f.model().updateContactFound(foundId, true) == UpdateResult::Done
                && f.model().updateContactFound(own, true) == UpdateResult::Done);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QHash<QString, qint64> ids {{QStringLiteral("found"), foundId},
                                          {QStringLiteral("own"), own},
                                          {QStringLiteral("visible"), visible},
                                          {QStringLiteral("unknown"), 999}};
        QCOMPARE(f.model().addFoundContact(ids.value(which)), result);
        QCOMPARE(added.count(), result == AddFoundResult::Added ? 1 : 0);
        if (result != AddFoundResult::Added) {
            QVERIFY(f.api->callNames().isEmpty());
            return;
        }
        QCOMPARE(f.api->callNames(),
                 (QStringList {QStringLiteral("requestAddToContactList"),
                               QStringLiteral("requestRemoveContactFromBlockList")}));
        bool hidden = true;
        bool blocked = true;
        f.model().isContactHidden(foundId, hidden);
        f.model().isContactBlocked(foundId, blocked);
        QVERIFY(!hidden && !blocked);
        QCOMPARE(f.container.scalar(QStringLiteral("SELECT found FROM Contacts WHERE id = ?"), {foundId}).toInt(), 0);
    }

    void addedAndUpdated_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("keepHidden");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden contact shown") << QStringLiteral("hidden") << false << true << true;
        QTest::newRow("hidden contact kept hidden") << QStringLiteral("hidden") << true << true << false;
        // Its card is to be fetched first, which waits for the core to be online.
        QTest::newRow("unknown user") << QStringLiteral("unknown") << false << false << false;
        QTest::newRow("empty hash") << QStringLiteral("empty") << false << true << false;
    }

    void addedAndUpdated()
    {
        QFETCH(QString, which);
        QFETCH(bool, keepHidden);
        QFETCH(bool, answered);
        QFETCH(bool, shown);
        ContactsModelFixture f;
        StoredFlags hidden;
        hidden.hidden = true;
        const qint64 known = f.store({{QStringLiteral("heidi"), Login, true}}, QStringLiteral("Heidi"), hidden);
        QVERIFY(f.initialize());
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QByteArray hash = which == QStringLiteral("hidden") ? hashOf(QStringLiteral("heidi"))
            : which == QStringLiteral("unknown")                  ? hashOf(QStringLiteral("ivan"))
                                                                  : QByteArray();
        QList<utility::optional<qint64>> answers;
        f.model().requestAddContactAndUpdate(
            hash, [&](utility::optional<qint64> id) { answers.append(id); }, keepHidden);
        QCOMPARE(answers.size(), answered ? 1 : 0);
        if (answered)
            QCOMPARE(answers.at(0),
                     which == QStringLiteral("hidden") ? utility::optional<qint64>(known)
                                                       : utility::optional<qint64>());
        QCOMPARE(added.count(), shown ? 1 : 0);
        bool isHidden = false;
        f.model().isContactHidden(known, isHidden);
        QCOMPARE(isHidden, !shown);
        QCOMPARE(f.api->callNames(), shown ? QStringList {QStringLiteral("requestAddToContactList")} : QStringList());
    }

    void addNewContactFromAnotherThread()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        std::atomic<bool> done {false};
        AddResult result = AddResult::Refused;
        qint64 id = 0;
        std::thread caller([&] {
            result = f.model().addNewContact({login(QStringLiteral("judy"))}, id);
            done = true;
        });
        // The call runs here, on the model's thread, while the caller waits.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
        caller.join();
        QCOMPARE(result, AddResult::Added);
        QCOMPARE(f.model().getId(hashOf(QStringLiteral("judy"))), id);
    }

    void addNewContactWhoseThreadIsStopped()
    {
        ContactsModelFixture f;
        CoreThreadPool threads;
        ContactsModel model(threads.thread(CoreThreadPool::UserThread1), f.dispatcher, f.api, f.contacts, f.hashes,
                            f.account, f.settings, nullptr, nullptr);
        threads.dismissThreads();
        qint64 id = -1;
        QCOMPARE(model.addNewContact({login(QStringLiteral("judy"))}, id), AddResult::Refused);
        QCOMPARE(id, -1);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 0);
    }
};

ZORBEL_TEST(TstContactsModelAdd)
#include "tst_contacts_model_add.moc"
