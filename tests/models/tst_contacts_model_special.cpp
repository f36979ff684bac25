#include "contacts_model_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include "core/models/contacts/commentator_card.h"
#include "core/utils/config/service_settings.h"
#include "core/utils/crypto/hashutils.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QtTest>

namespace {

QByteArray commentatorCard(const QString &name, const QString &company, const QByteArray &photo)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    out << qint8(1) << name << company << photo;
    return data;
}

QStringList predefinedLogins()
{
    QStringList logins;
    for (const char *login : zorbel::service_settings::kPredefinedContactLogins)
        logins.append(QString::fromUtf8(login));
    return logins;
}

} // namespace

class TstContactsModelSpecial : public QObject
{
    Q_OBJECT

private slots:
    void aHiddenContactForAKnownUserIsThatContact()
    {
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("vera"), Login, true}}, QStringLiteral("Vera"));
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QCOMPARE(f.model().addHiddenContact(hashOf(QStringLiteral("vera")), QStringLiteral("Bot"), QString()), id);
        bool hidden = true;
        QVERIFY(f.model().isContactHidden(id, hidden) == LookupResult::Found && !hidden);
        QCOMPARE(f.nameOf(id), QStringLiteral("Vera"));
        QVERIFY(changed.isEmpty());
        QCOMPARE(f.model().addHiddenContact(QByteArray(), QStringLiteral("Nobody"), QString()), 0);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
    }

    void aHiddenContactForANewUserIsNamedAndNotFetched()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QByteArray hash = hashOf(QStringLiteral("device_bot"));

        const qint64 id = f.model().addHiddenContact(hash, QStringLiteral("Devices"), QStringLiteral("Zorbel"));

        QVERIFY(id > 0);
        QCOMPARE(f.model().getIdAndName(hash).first, id);
        // Only the placeholder name is announced.
        QCOMPARE(idsOf(changed), QList<qint64> {id});
        QVERIFY(added.isEmpty());
        for (int run = 0; run < 2; ++run) {
            bool hidden = false;
            bool needUpdate = true;
            QVERIFY(f.model().isContactHidden(id, hidden) == LookupResult::Found && hidden);
            QVERIFY(f.model().isContactNeedUpdate(id, needUpdate) == LookupResult::Found && !needUpdate);
            QCOMPARE(f.nameOf(id), QStringLiteral("Devices"));
            QString company;
            QVERIFY(f.model().getContactCompany(id, company) == LookupResult::Found);
            QCOMPARE(company, QStringLiteral("Zorbel"));
            QVERIFY(f.restart());
        }
        f.setOnline(true);
        QCOMPARE(f.api->callNames(), QStringList {QStringLiteral("requestGetContactList")});
    }

    void commentatorsLiveInMemoryOnly()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QByteArray author = hashOf(QStringLiteral("author"));
        qint64 id = 0;

        QCOMPARE(f.model().addCommentatorContact(
                     author, commentatorCard(QStringLiteral("Wren"), QStringLiteral("Acme"), "pic"), id),
                 AddResult::Added);
        QCOMPARE(id, qint64(-3));
        CoreApi::ContactInfo info;
        QCOMPARE(f.model().getContactInfo(-3, info), LookupResult::Found);
        QCOMPARE(info.name, QStringLiteral("Wren"));
        QCOMPARE(info.company, QStringLiteral("Acme"));
        QVERIFY(info.registered);
        QByteArray photo;
        f.model().getContactSmallAvatar(-3, photo);
        QCOMPARE(photo, QByteArray("pic"));
        qint64 colour = 0;
        f.model().getContactColorId(-3, colour);
        QCOMPARE(colour, hashutils::positiveCityHash(author));
        QCOMPARE(f.model().getIdAndName(author).first, 0);

        // The same author again is the same commentator; another one takes the next id.
        id = 0;
        QCOMPARE(f.model().addCommentatorContact(author, commentatorCard(QStringLiteral("Other"), QString(), {}), id),
                 AddResult::Exists);
        QCOMPARE(id, qint64(-3));
        QCOMPARE(f.nameOf(-3), QStringLiteral("Wren"));
        QCOMPARE(f.model().addCommentatorContact(hashOf(QStringLiteral("second")), QByteArray(), id), AddResult::Added);
        QCOMPARE(id, qint64(-4));
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("second"))).first, 0);

        QVERIFY(changed.isEmpty() && added.isEmpty());
        QVERIFY(f.api->callNames().isEmpty());
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 0);

        // Gone with the model's memory; the ids start again.
        QVERIFY(f.restart());
        QString name;
        QCOMPARE(f.model().getContactName(-3, name), LookupResult::Unknown);
        QCOMPARE(f.model().addCommentatorContact(hashOf(QStringLiteral("second")), QByteArray(), id), AddResult::Added);
        QCOMPARE(id, qint64(-3));
    }

    void aCommentatorWhoIsAContactOrNobody_data()
    {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<AddResult>("result");
        QTest::addColumn<bool>("theContact");
        QTest::newRow("a contact's second credential") << hashOf(QStringLiteral("yara2")) << AddResult::Exists << true;
        QTest::newRow("empty hash") << QByteArray() << AddResult::Refused << false;
    }

    void aCommentatorWhoIsAContactOrNobody()
    {
        QFETCH(QByteArray, hash);
        QFETCH(AddResult, result);
        QFETCH(bool, theContact);
        ContactsModelFixture f;
        const qint64 contact = f.store({{QStringLiteral("yara"), Login, true}, {QStringLiteral("yara2"), Login, false}},
                                       QStringLiteral("Yara"));
        QVERIFY(f.initialize());
        qint64 id = 0;
        QCOMPARE(f.model().addCommentatorContact(hash, commentatorCard(QStringLiteral("Not Yara"), QString(), {}), id),
                 result);
        QCOMPARE(id, theContact ? contact : 0);
        QCOMPARE(f.nameOf(contact), QStringLiteral("Yara"));
        QString name;
        QCOMPARE(f.model().getContactName(-3, name), LookupResult::Unknown);
    }

    void aRemovedCommentatorIsForgotten()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        const QByteArray author = hashOf(QStringLiteral("author"));
        qint64 id = 0;
        QCOMPARE(f.model().addCommentatorContact(author, QByteArray(), id), AddResult::Added);
        QCOMPARE(f.model().removeContact(id), UpdateResult::Done);
        QCOMPARE(f.model().addCommentatorContact(author, QByteArray(), id), AddResult::Added);
        QCOMPARE(id, qint64(-4));
    }

    void theCommentatorCardReader_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QByteArray>("photo");
        const QByteArray whole = commentatorCard(QStringLiteral("Zed"), QStringLiteral("Acme"), "pic");
        // The kind byte, then the name's length (4 bytes) and its 6 bytes.
        const int afterName = 1 + 4 + 6;
        QTest::newRow("whole") << whole << QStringLiteral("Zed") << QStringLiteral("Acme") << QByteArray("pic");
        QTest::newRow("cut after the name")
            << whole.left(afterName) << QStringLiteral("Zed") << QString() << QByteArray();
        QTest::newRow("cut inside the photo")
            << whole.left(whole.size() - 1) << QStringLiteral("Zed") << QStringLiteral("Acme") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QString() << QString() << QByteArray();
        QByteArray forged = whole.left(afterName);
        forged.append(QByteArray::fromHex("7ffffffe"));
        forged.append(whole.mid(afterName + 4));
        QTest::newRow("a company longer than the card") << forged << QStringLiteral("Zed") << QString() << QByteArray();
        QByteArray odd = whole;
        odd[4] = 5;
        QTest::newRow("a name of an odd byte count") << odd << QString() << QString() << QByteArray();
    }

    void theCommentatorCardReader()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QFETCH(QString, company);
        QFETCH(QByteArray, photo);
        const zorbel::contacts::CommentatorCard card = zorbel::contacts::readCommentatorCard(data);
        QCOMPARE(card.name, name);
        QCOMPARE(card.company, company);
        QCOMPARE(card.photo, photo);
    }

    void predefinedContactsAreAddedOnce_data()
    {
        QTest::addColumn<bool>("oneKnown");
        QTest::newRow("none known") << false;
        QTest::newRow("one already a contact") << true;
    }

    void predefinedContactsAreAddedOnce()
    {
        QFETCH(bool, oneKnown);
        const QStringList logins = predefinedLogins();
        QCOMPARE(logins.size(), 3);
        ContactsModelFixture f;
        const qint64 known = oneKnown ? f.store({{logins.at(1), Login, true}}, QStringLiteral("Known")) : 0;
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);

        f.model().addPredefinedContacts();

        QCOMPARE(changed.count(), oneKnown ? 2 : 3);
        QVERIFY(added.isEmpty());
        for (const QString &login : logins) {
            const qint64 id = f.model().getIdAndName(hashOf(login)).first;
            QVERIFY2(id > 0, qPrintable(login));
            if (id == known) {
                QCOMPARE(f.nameOf(id), QStringLiteral("Known"));
                continue;
            }
            CoreApi::ContactInfo info;
            QCOMPARE(f.model().getContactInfo(id, info), LookupResult::Found);
            QCOMPARE(info.name, login);
            QCOMPARE(info.company, QStringLiteral("Zorbel"));
            QVERIFY(info.registered);
            QCOMPARE(f.stored(id, QStringLiteral("company")).toString(), QStringLiteral("Zorbel"));
            bool hidden = true;
            QVERIFY(f.model().isContactHidden(id, hidden) == LookupResult::Found && !hidden);
        }
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 3);
        // No local name: the users' own cards may rename them.
        QCOMPARE(
            f.stored(f.model().getIdAndName(hashOf(logins.at(0))).first, QStringLiteral("hiddenInContactList")).toInt()
                & LocalContactsStorageInterface::LocalNameBit,
            0);

        f.model().addPredefinedContacts();
        QCOMPARE(changed.count(), oneKnown ? 2 : 3);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 3);
    }

    void aRefusedPredefinedContactIsLoggedAndSkipped()
    {
        const QStringList logins = predefinedLogins();
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QVERIFY(f.container.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ContactCredentials WHEN "
                                               "NEW.original = ? BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    .replace(QLatin1Char('?'), QStringLiteral("'%1'").arg(logins.at(1)))));
        LogCapture log(QStringLiteral("c.cntcs.md.warning=true"));

        f.model().addPredefinedContacts();

        QCOMPARE(f.model().getIdAndName(hashOf(logins.at(1))).first, 0);
        QVERIFY(f.model().getIdAndName(hashOf(logins.at(0))).first > 0);
        QVERIFY(f.model().getIdAndName(hashOf(logins.at(2))).first > 0);
        QCOMPARE(log.lines.filter(QStringLiteral("Predefined contact add error, credential=") + logins.at(1)).size(),
                 1);
    }
};

ZORBEL_TEST(TstContactsModelSpecial)
#include "tst_contacts_model_special.moc"
