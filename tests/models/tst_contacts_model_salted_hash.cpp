#include "contacts_model_fixture.h"
#include "test_registry.h"

#include "core/models/contacts/salted_hash.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

constexpr qint64 kSaltedHashSalt = -42;
constexpr int kMissing = -1;
constexpr int kInsertPending = zorbel::LocalContactsUnencryptedStorageInterface::InsertPending;
constexpr int kPresent = zorbel::LocalContactsUnencryptedStorageInterface::Present;
constexpr int kRemovalPending = zorbel::LocalContactsUnencryptedStorageInterface::RemovalPending;

QByteArray saltedHashSaltedOf(const QString &login)
{
    return zorbel::contacts::saltedHash(hashOf(login), kSaltedHashSalt);
}

std::shared_ptr<_Contact> contactWith(const QStringList &logins)
{
    auto contact = std::make_shared<_Contact>();
    for (const QString &login : logins)
        contact->credentials.append({0, hashOf(login), login, int(Login), true});
    return contact;
}

// The table refuses every write of that salted hash, as a full disk or a broken file would.
bool refuseWritesOf(ContactsModelFixture &f, const QByteArray &salted)
{
    QSqlQuery query(f.unencrypted.database());
    const QString body = QStringLiteral(" ON Contacts WHEN NEW.hash = x'%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .arg(QString::fromLatin1(salted.toHex()));
    return query.exec(QStringLiteral("CREATE TRIGGER refuseInsert BEFORE INSERT") + body)
        && query.exec(QStringLiteral("CREATE TRIGGER refuseUpdate BEFORE UPDATE") + body);
}

} // namespace

// The expected values are Python's:
//   hashlib.md5(hashlib.sha256(login.lower().encode()).digest() + str(salt).encode()).hexdigest()
class TstContactsModelSaltedHash : public QObject
{
    Q_OBJECT

private slots:
    void saltedHash_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<qint64>("salt");
        QTest::addColumn<QByteArray>("salted");
        QTest::newRow("salt 0") << QStringLiteral("alice") << qint64(0)
                                << QByteArray("3b7f42e3d1ce7b3e0ab22c5915d9d945");
        QTest::newRow("another salt, another hash")
            << QStringLiteral("alice") << qint64(7) << QByteArray("7272e19769ef42f9a0efe402488a8c5b");
        QTest::newRow("negative salt") << QStringLiteral("alice") << qint64(-7)
                                       << QByteArray("1532bcb2418e8662981f544ec574cb40");
        QTest::newRow("long salt, login case ignored")
            << QStringLiteral("Bob") << qint64(1234567890123) << QByteArray("2dae628376827d077e84db71e44802a3");
        QTest::newRow("smallest salt") << QStringLiteral("bob") << std::numeric_limits<qint64>::min()
                                       << QByteArray("50b7ba39be60a88cac2e08289473a7a7");
    }

    void saltedHash()
    {
        QFETCH(QString, login);
        QFETCH(qint64, salt);
        QFETCH(QByteArray, salted);
        QCOMPARE(zorbel::contacts::saltedHash(ContactsModel::makeLoginHash(login), salt), salted);
    }

    void eachPhaseCoversEveryCredential_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<int>("afterBegin");
        QTest::addColumn<int>("afterFinish");
        QTest::newRow("adding") << true << kInsertPending << kPresent;
        QTest::newRow("removing") << false << kRemovalPending << kMissing;
    }

    void eachPhaseCoversEveryCredential()
    {
        QFETCH(bool, adding);
        QFETCH(int, afterBegin);
        QFETCH(int, afterFinish);
        ContactsModelFixture f;
        f.account->salt = kSaltedHashSalt;
        const qint64 id
            = f.store({{QStringLiteral("ola"), Login, true}, {QStringLiteral("+79001234567"), Phone, false}},
                      QStringLiteral("Ola"));
        QVERIFY(f.initialize());
        const auto contact = contactWith({QStringLiteral("ola"), QStringLiteral("+79001234567")});
        if (!adding) {
            QVERIFY(f.hashes->insertContact(saltedHashSaltedOf(QStringLiteral("ola"))));
            QVERIFY(f.hashes->insertContact(saltedHashSaltedOf(QStringLiteral("+79001234567"))));
        }

        QVERIFY(adding ? f.model().addContactSaltedHashesBEGIN(id) : f.model().removeContactSaltedHashesBEGIN(contact));
        QCOMPARE(f.saltedStatus(saltedHashSaltedOf(QStringLiteral("ola"))), afterBegin);
        QCOMPARE(f.saltedStatus(saltedHashSaltedOf(QStringLiteral("+79001234567"))), afterBegin);
        QVERIFY(adding ? f.model().addContactSaltedHashesFINISH(id)
                       : f.model().removeContactSaltedHashesFINISH(contact));
        QCOMPARE(f.saltedStatus(saltedHashSaltedOf(QStringLiteral("ola"))), afterFinish);
        QCOMPARE(f.saltedStatus(saltedHashSaltedOf(QStringLiteral("+79001234567"))), afterFinish);
    }

    void aPhaseWithNothingToDoFails()
    {
        ContactsModelFixture f;
        const qint64 bare = f.store({}, QStringLiteral("Nobody"));
        QVERIFY(f.initialize());
        QVERIFY(!f.model().addContactSaltedHashesBEGIN(bare));
        QVERIFY(!f.model().addContactSaltedHashesFINISH(bare + 1));
        QVERIFY(!f.model().removeContactSaltedHashesBEGIN(nullptr));
        QVERIFY(!f.model().removeContactSaltedHashesFINISH(contactWith({})));
        QSqlQuery rows(f.unencrypted.database());
        QVERIFY(rows.exec(QStringLiteral("SELECT COUNT(*) FROM Contacts")) && rows.next());
        QCOMPARE(rows.value(0).toInt(), 0);
    }

    void aRefusedSecondCredentialUndoesTheFirst_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<int>("firstStatus");
        QTest::newRow("adding") << true << kMissing;
        QTest::newRow("removing") << false << kPresent;
    }

    void aRefusedSecondCredentialUndoesTheFirst()
    {
        QFETCH(bool, adding);
        QFETCH(int, firstStatus);
        ContactsModelFixture f;
        f.account->salt = kSaltedHashSalt;
        const qint64 id = f.store({{QStringLiteral("pia"), Login, true}, {QStringLiteral("pia2"), Login, false}},
                                  QStringLiteral("Pia"));
        QVERIFY(f.initialize());
        if (!adding) {
            QVERIFY(f.hashes->insertContact(saltedHashSaltedOf(QStringLiteral("pia"))));
            QVERIFY(f.hashes->insertContact(saltedHashSaltedOf(QStringLiteral("pia2"))));
        }
        QVERIFY(refuseWritesOf(f, saltedHashSaltedOf(QStringLiteral("pia2"))));

        QVERIFY(!(adding ? f.model().addContactSaltedHashesBEGIN(id)
                         : f.model().removeContactSaltedHashesBEGIN(
                             contactWith({QStringLiteral("pia"), QStringLiteral("pia2")}))));
        QCOMPARE(f.saltedStatus(saltedHashSaltedOf(QStringLiteral("pia"))), firstStatus);
    }

    // A crash between the phases leaves the first phase's rows; the next start finishes them,
    // keeping what belongs to a blocked contact.
    void aChangeCutShortIsFinishedAtTheNextStart_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<int>("status");
        QTest::newRow("adding a blocked contact") << true << true << kPresent;
        QTest::newRow("adding a contact not blocked") << true << false << kInsertPending;
        QTest::newRow("removing a blocked contact") << false << true << kPresent;
        QTest::newRow("removing a contact not blocked") << false << false << kMissing;
    }

    void aChangeCutShortIsFinishedAtTheNextStart()
    {
        QFETCH(bool, adding);
        QFETCH(bool, blocked);
        QFETCH(int, status);
        ContactsModelFixture f;
        f.account->salt = kSaltedHashSalt;
        StoredFlags flags;
        flags.blocked = blocked;
        const qint64 id = f.store({{QStringLiteral("rob"), Login, true}}, QStringLiteral("Rob"), flags);
        if (!adding)
            QVERIFY(f.hashes->insertContact(saltedHashSaltedOf(QStringLiteral("rob"))));
        QVERIFY(f.initialize());
        QVERIFY(adding ? f.model().addContactSaltedHashesBEGIN(id)
                       : f.model().removeContactSaltedHashesBEGIN(contactWith({QStringLiteral("rob")})));
        QVERIFY(f.restart());
        QCOMPARE(f.saltedStatus(saltedHashSaltedOf(QStringLiteral("rob"))), status);
    }
};

ZORBEL_TEST(TstContactsModelSaltedHash)
#include "tst_contacts_model_salted_hash.moc"
