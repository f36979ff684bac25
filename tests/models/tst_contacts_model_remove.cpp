#include "contacts_model_fixture.h"
#include "test_registry.h"

#include "core/models/contacts/salted_hash.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
constexpr qint64 kSalt = 42;

QByteArray saltedOf(const QString &login)
{
    return zorbel::contacts::saltedHash(hashOf(login), kSalt);
}

bool known(ContactsModel &model, qint64 id)
{
    QString name;
    return model.getContactName(id, name) == LookupResult::Found;
}

} // namespace

class TstContactsModelRemove : public QObject
{
    Q_OBJECT

private slots:
    void aRemovedContactLeavesEveryTable()
    {
        ContactsModelFixture f;
        f.account->salt = kSalt;
        const qint64 id = f.store({{QStringLiteral("quinn"), Login, true}, {QStringLiteral("quinn2"), Login, false}},
                                  QStringLiteral("Quinn"));
        const qint64 other = f.store({{QStringLiteral("rita"), Login, true}}, QStringLiteral("Rita"));
        QVERIFY(f.hashes->insertContact(saltedOf(QStringLiteral("quinn"))));
        QVERIFY(f.hashes->insertContact(saltedOf(QStringLiteral("quinn2"))));
        QVERIFY(f.hashes->insertContact(saltedOf(QStringLiteral("rita"))));
        ContactsSyncSession session;
        session.id = 1;
        session.contacts.append({QStringLiteral("p1"), QStringLiteral("quinn"), hashOf(QStringLiteral("quinn")),
                                 _ContactSync::Pending, QString(), QString()});
        QVERIFY(f.contacts->addNewContactsSync(session));
        QVERIFY(f.initialize());
        QSignalSpy removed(&f.model(), &ContactsModelInterface::callbackContactRemoved);

        QCOMPARE(f.model().removeContact(id), UpdateResult::Done);
        QVERIFY(!known(f.model(), id));
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("quinn"))).first, 0);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("quinn2"))).first, 0);
        QCOMPARE(f.container.scalar(QStringLiteral("SELECT COUNT(*) FROM Contacts WHERE id = ?"), {id}).toInt(), 0);
        QCOMPARE(f.container.rows(QStringLiteral("ContactsSync")), 0);
        QCOMPARE(f.saltedStatus(saltedOf(QStringLiteral("quinn"))), -1);
        QCOMPARE(f.saltedStatus(saltedOf(QStringLiteral("quinn2"))), -1);
        QCOMPARE(f.saltedStatus(saltedOf(QStringLiteral("rita"))), 1);
        QVERIFY(known(f.model(), other));
        // The caller announces it; the server is not told.
        QCOMPARE(removed.count(), 0);
        QVERIFY(f.api->callNames().isEmpty());
        QCOMPARE(f.model().removeContact(id), UpdateResult::Unknown);
    }

    void aFailedFirstPhaseKeepsTheContact_data()
    {
        QTest::addColumn<bool>("withCredentials");
        QTest::newRow("salted-hash table refuses") << true;
        // Nothing to mark, so the first phase reports failure.
        QTest::newRow("no credentials") << false;
    }

    void aFailedFirstPhaseKeepsTheContact()
    {
        QFETCH(bool, withCredentials);
        ContactsModelFixture f;
        const qint64 id = withCredentials ? f.store({{QStringLiteral("sam"), Login, true}}, QStringLiteral("Sam"))
                                          : f.store({}, QStringLiteral("Sam"));
        QVERIFY(f.initialize());
        if (withCredentials) {
            QSqlQuery drop(f.unencrypted.database());
            QVERIFY(drop.exec(QStringLiteral("DROP TABLE Contacts")));
        }
        QCOMPARE(f.model().removeContact(id), UpdateResult::StorageFailed);
        QVERIFY(known(f.model(), id));
        QCOMPARE(f.container.scalar(QStringLiteral("SELECT COUNT(*) FROM Contacts WHERE id = ?"), {id}).toInt(), 1);
        if (withCredentials) {
            QCOMPARE(f.model().getId(hashOf(QStringLiteral("sam"))), id);
            QCOMPARE(f.container.rows(QStringLiteral("ContactCredentials")), 1);
        }
    }

    void aSharedHashStaysWithItsOwner_data()
    {
        QTest::addColumn<bool>("removeOwner");
        QTest::newRow("the other contact removed") << false;
        QTest::newRow("the owner removed") << true;
    }

    void aSharedHashStaysWithItsOwner()
    {
        QFETCH(bool, removeOwner);
        ContactsModelFixture f;
        QVERIFY(f.allowSharedCredentials());
        const qint64 first = f.store({{QStringLiteral("shared"), Login, true}, {QStringLiteral("tom"), Login, true}},
                                     QStringLiteral("Tom"));
        const qint64 owner = f.store({{QStringLiteral("shared"), Login, true}}, QStringLiteral("Uma"));
        QVERIFY(f.initialize());
        QCOMPARE(f.model().removeContact(removeOwner ? owner : first), UpdateResult::Done);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("shared"))).first, removeOwner ? 0 : owner);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("tom"))).first, removeOwner ? first : 0);
    }

    void aCredentialACardDroppedGoesWithTheContact()
    {
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("zoe"), Login, true}, {QStringLiteral("zoe-old"), Login, false}},
                                  QStringLiteral("Zoe"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.model().requestContactUpdate(id);
        f.api->answerUserVCard(hashOf(QStringLiteral("zoe")), GetFromServerResult::Ok,
                               card(QStringLiteral("Zoe"), {{QStringLiteral("zoe")}}));
        f.deliver();
        QCOMPARE(f.credentialsOf(id).size(), 1);
        // Still indexed under the credential the card left out.
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("zoe-old"))).first, id);

        QCOMPARE(f.model().removeContact(id), UpdateResult::Done);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("zoe-old"))).first, 0);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("zoe"))).first, 0);
        QVERIFY(!f.model().isContactBlocked(hashOf(QStringLiteral("zoe-old"))));
    }

    void foundContactsAreRemoved_data()
    {
        QTest::addColumn<bool>("anyFound");
        QTest::newRow("two found") << true;
        QTest::newRow("none found") << false;
    }

    void foundContactsAreRemoved()
    {
        QFETCH(bool, anyFound);
        ContactsModelFixture f;
        const qint64 kept = f.store({{QStringLiteral("vic"), Login, true}}, QStringLiteral("Vic"));
        const qint64 a = f.store({{QStringLiteral("wes"), Login, true}}, QStringLiteral("Wes"));
        const qint64 b = f.store({{QStringLiteral("xia"), Login, true}}, QStringLiteral("Xia"));
        QVERIFY(f.initialize());
        if (anyFound)
            QVERIFY(f.model().updateContactFound(a, true) == UpdateResult::Done
                    && f.model().updateContactFound(b, true) == UpdateResult::Done);
        QList<qint64> removed {-1};
        f.model().removeFoundContacts(removed);
        std::sort(removed.begin(), removed.end());
        QCOMPARE(removed, anyFound ? (QList<qint64> {-1, a, b}) : QList<qint64> {-1});
        QVERIFY(known(f.model(), kept));
        QCOMPARE(known(f.model(), a), !anyFound);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), anyFound ? 1 : 3);
    }
};

ZORBEL_TEST(TstContactsModelRemove)
#include "tst_contacts_model_remove.moc"
