#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
int updateHiddenBits(ContactsModelFixture &f, qint64 id)
{
    return f.container.scalar(QStringLiteral("SELECT hiddenInContactList FROM Contacts WHERE id = ?"), {id}).toInt();
}

// An address-book entry of the contact's hash, which hiding it takes away.
bool storeSyncEntry(ContactsModelFixture &f, const QString &credential)
{
    ContactsSyncSession session;
    session.id = 1;
    _ContactSync entry;
    entry.platformId = QStringLiteral("p1");
    entry.credential = credential;
    entry.credentialHash = hashOf(credential);
    session.contacts.append(entry);
    return f.contacts->addNewContactsSync(session);
}

} // namespace

class TstContactsModelUpdate : public QObject
{
    Q_OBJECT

private slots:
    void nameStrings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<int>("localBits");
        const int name = LocalContactsStorageInterface::LocalNameBit;
        const int company = LocalContactsStorageInterface::LocalCompanyBit;
        // The user's own record of the contact goes to the server even when nothing changed.
        QTest::newRow("local, unchanged") << QStringLiteral("Kim") << QStringLiteral("Acme") << true << false << 0;
        QTest::newRow("local, new name") << QStringLiteral("Kimberly") << QStringLiteral("Acme") << true << true
                                         << name;
        QTest::newRow("local, new company")
            << QStringLiteral("Kim") << QStringLiteral("Initech") << true << true << company;
        QTest::newRow("from the server") << QStringLiteral("Kimberly") << QStringLiteral("Initech") << false << true
                                         << 0;
    }

    void nameStrings()
    {
        QFETCH(QString, name);
        QFETCH(QString, company);
        QFETCH(bool, local);
        QFETCH(bool, announced);
        QFETCH(int, localBits);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("kim"), Login, true}});
        f.contacts->updateContactNameStrings(id, QStringLiteral("Kim"), QStringLiteral("Acme"));
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QCOMPARE(f.model().updateContactNameStrings(id, name, company, local), UpdateResult::Done);
        QCOMPARE(changed.count(), announced ? 1 : 0);
        const int bits = updateHiddenBits(f, id);
        QCOMPARE(bits & (LocalContactsStorageInterface::LocalNameBit | LocalContactsStorageInterface::LocalCompanyBit),
                 localBits);
        const QList<QVariantList> saved = f.api->callsNamed(QStringLiteral("requestSaveContactVCard"));
        QCOMPARE(saved.size(), local ? 1 : 0);
        if (local) {
            QCOMPARE(saved.at(0).at(0).toByteArray(), hashOf(QStringLiteral("kim")));
            QCOMPARE(saved.at(0).at(1).value<ContactsServerApiInterface::VCard>().name, name);
        }
        // Stored as given, whoever gave it.
        QCOMPARE(f.container.scalar(QStringLiteral("SELECT name || '/' || company FROM Contacts WHERE id = ?"), {id})
                     .toString(),
                 name + QLatin1Char('/') + company);
    }

    void hidden_data()
    {
        QTest::addColumn<bool>("initiallyHidden");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("syncEntryKept");
        QTest::newRow("hidden") << false << true << false
                                << QStringList {QStringLiteral("requestRemoveFromContactList")} << false;
        QTest::newRow("hidden here only") << false << true << true << QStringList() << false;
        QTest::newRow("shown") << true << false << false << QStringList {QStringLiteral("requestAddToContactList")}
                               << true;
        // Nothing to do: neither the storage nor the server hears of it.
        QTest::newRow("hidden again") << true << true << false << QStringList() << true;
        QTest::newRow("shown again") << false << false << false << QStringList() << true;
    }

    void hidden()
    {
        QFETCH(bool, initiallyHidden);
        QFETCH(bool, hidden);
        QFETCH(bool, local);
        QFETCH(QStringList, calls);
        QFETCH(bool, syncEntryKept);
        ContactsModelFixture f;
        StoredFlags flags;
        flags.hidden = initiallyHidden;
        const qint64 id = f.store({{QStringLiteral("leo"), Login, true}}, QStringLiteral("Leo"), flags);
        QVERIFY(storeSyncEntry(f, QStringLiteral("leo")));
        QVERIFY(f.initialize());
        QCOMPARE(f.model().updateContactHidden(id, hidden, local), UpdateResult::Done);
        QCOMPARE(f.api->callNames(), calls);
        bool isHidden = !hidden;
        f.model().isContactHidden(id, isHidden);
        QCOMPARE(isHidden, hidden);
        QCOMPARE(bool(updateHiddenBits(f, id) & LocalContactsStorageInterface::HiddenBit), hidden);
        QCOMPARE(f.container.rows(QStringLiteral("ContactsSync")), syncEntryKept ? 1 : 0);
        QCOMPARE(f.model().updateContactHidden(999, hidden, local), UpdateResult::Unknown);
    }

    void credentialOriginal_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("changed");
        QTest::newRow("none yet") << QString() << true;
        QTest::newRow("placeholder") << QStringLiteral("Anonymous") << true;
        QTest::newRow("placeholder in other letters") << QStringLiteral("anonymous") << false;
        QTest::newRow("a real one") << QStringLiteral("Mallory") << false;
    }

    void credentialOriginal()
    {
        QFETCH(QString, stored);
        QFETCH(bool, changed);
        ContactsModelFixture f;
        const QByteArray hash(32, 'm');
        const qint64 id = f.store({});
        QVERIFY(f.addCredential(id, hash, stored.isNull() ? QVariant() : QVariant(stored),
                                CoreApi::CredentialType::Username, true));
        QVERIFY(f.initialize());
        bool replaced = !changed;
        QCOMPARE(f.model().updateCredentialOriginal(id, hash, QStringLiteral("mallory"), replaced),
                 CredentialOriginalResult::Known);
        QCOMPARE(replaced, changed);
        const QString expected = changed ? QStringLiteral("mallory") : stored;
        QList<CoreApi::Credential> credentials;
        f.model().getContactKnownCredentials(id, credentials);
        QCOMPARE(credentials.value(0).value, expected);
        QCOMPARE(f.container.scalar(QStringLiteral("SELECT original FROM ContactCredentials WHERE hash = ?"), {hash})
                     .toString(),
                 expected);
        QCOMPARE(f.model().updateCredentialOriginal(999, hash, QStringLiteral("mallory"), replaced),
                 CredentialOriginalResult::Unknown);
        QVERIFY(!replaced);
    }

    void flags_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::newRow("authorized") << QStringLiteral("authorized");
        QTest::newRow("favorites") << QStringLiteral("favorites");
        QTest::newRow("invited") << QStringLiteral("invited");
        QTest::newRow("registered") << QStringLiteral("registered");
    }

    // Each flag is stored first; memory follows only a write that succeeded.
    void flags()
    {
        QFETCH(QString, flag);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("nia"), Login, false}}, QStringLiteral("Nia"));
        QVERIFY(f.initialize());
        const QByteArray hash = hashOf(QStringLiteral("nia"));
        const auto update = [&](qint64 contact) {
            if (flag == QStringLiteral("authorized"))
                return f.model().updateContactAuthorized(contact, true);
            if (flag == QStringLiteral("favorites"))
                return f.model().updateContactFavorites(contact, true);
            if (flag == QStringLiteral("invited"))
                return f.model().updateContactInvited(contact, true);
            return f.model().updateContactRegistered(contact == id ? hash : QByteArray("nobody"), true);
        };
        const auto read = [&] {
            bool value = false;
            if (flag == QStringLiteral("authorized"))
                f.model().isContactAuthorized(id, value);
            else if (flag == QStringLiteral("favorites"))
                f.model().isContactFavorites(id, value);
            else if (flag == QStringLiteral("invited"))
                f.model().isContactInvited(id, value);
            else
                f.model().isContactRegistered(id, value);
            return value;
        };
        const QString column
            = flag == QStringLiteral("registered") ? QStringLiteral("ContactCredentials") : QStringLiteral("Contacts");
        const QString idColumn
            = flag == QStringLiteral("registered") ? QStringLiteral("contactId") : QStringLiteral("id");
        const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(flag, column, idColumn);

        QCOMPARE(update(999), UpdateResult::Unknown);
        // A storage that refuses the write leaves the flag as it was.
        QVERIFY(f.container.run(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 BEGIN SELECT "
                                               "RAISE(ABORT, 'refused'); END")
                                    .arg(column)));
        QCOMPARE(update(id), UpdateResult::StorageFailed);
        QVERIFY(!read());
        QVERIFY(f.container.run(QStringLiteral("DROP TRIGGER refuse")));
        QCOMPARE(update(id), UpdateResult::Done);
        QVERIFY(read());
        QCOMPARE(f.container.scalar(select, {id}).toInt(), 1);
    }

    void lastQueryIsNow()
    {
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("oscar"), Login, true}}, QStringLiteral("Oscar"));
        QVERIFY(f.initialize());
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QCOMPARE(f.model().updateContactLastQuery(id), UpdateResult::Done);
        QDateTime time;
        QCOMPARE(f.model().getContactLastQuery(id, time), LookupResult::Found);
        QVERIFY(time >= before && time <= QDateTime::currentDateTimeUtc());
        QVERIFY(f.container.scalar(QStringLiteral("SELECT lastRegisteredQuery FROM Contacts WHERE id = ?"), {id})
                    .toLongLong()
                >= before.toMSecsSinceEpoch());
    }

    void blockedGoesToTheServerUnlessLocalOnly_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("blocked") << true << false << QStringList {QStringLiteral("requestAddContactToBlockList")};
        QTest::newRow("unblocked") << false << false
                                   << QStringList {QStringLiteral("requestRemoveContactFromBlockList")};
        QTest::newRow("blocked here only") << true << true << QStringList();
    }

    void blockedGoesToTheServerUnlessLocalOnly()
    {
        QFETCH(bool, blocked);
        QFETCH(bool, localOnly);
        QFETCH(QStringList, calls);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("peggy"), Login, true}}, QStringLiteral("Peggy"));
        QVERIFY(f.initialize());
        QCOMPARE(f.model().updateContactBlocked(id, blocked, localOnly), UpdateResult::Done);
        QCOMPARE(f.api->callNames(), calls);
        if (!calls.isEmpty()) {
            const QVariantList sent = f.api->callsNamed(calls.at(0)).at(0);
            // An opaque of its own: 0 is the block list's request.
            QVERIFY(sent.at(0).toULongLong() != 0);
            QCOMPARE(sent.at(1), QVariant(hashOf(QStringLiteral("peggy"))));
        }
        QCOMPARE(f.model().isContactBlocked(hashOf(QStringLiteral("peggy"))), blocked);
    }
};

ZORBEL_TEST(TstContactsModelUpdate)
#include "tst_contacts_model_update.moc"
