#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const CoreApi::ChatActivity kTyping = CoreApi::ChatActivity(3);

int storedBits(ContactsModelFixture &f, qint64 id)
{
    return f.stored(id, QStringLiteral("hiddenInContactList")).toInt();
}

} // namespace

class TstContactsModelActivity : public QObject
{
    Q_OBJECT

private slots:
    void activityGoesToTheRegisteredCredential_data()
    {
        QTest::addColumn<QList<bool>>("registered");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("sentTo");
        QTest::newRow("the second, registered credential")
            << QList<bool> {false, true} << int(CoreApi::APIResult::Ok) << hashOf(QStringLiteral("lea2"));
        QTest::newRow("no registered credential")
            << QList<bool> {false, false} << int(CoreApi::APIResult::NoRegisteredCredential) << QByteArray();
        QTest::newRow("no credential") << QList<bool> {} << int(CoreApi::APIResult::NoRegisteredCredential)
                                       << QByteArray();
    }

    void activityGoesToTheRegisteredCredential()
    {
        QFETCH(QList<bool>, registered);
        QFETCH(int, result);
        QFETCH(QByteArray, sentTo);
        ContactsModelFixture f;
        QList<StoredCredential> credentials;
        const QStringList logins {QStringLiteral("lea"), QStringLiteral("lea2")};
        for (int i = 0; i < registered.size(); ++i)
            credentials.append({logins.at(i), Login, registered.at(i)});
        const qint64 id = f.store(credentials, QStringLiteral("Lea"));
        QVERIFY(f.initialize());

        QCOMPARE(int(f.model().sendMyActivityToContact(id, kTyping)), result);
        const QList<QVariantList> sent = f.api->callsNamed(QStringLiteral("sendMyActivityToUser"));
        QCOMPARE(sent.size(), sentTo.isEmpty() ? 0 : 1);
        if (!sentTo.isEmpty()) {
            QCOMPARE(sent.at(0).at(0).toByteArray(), sentTo);
            QCOMPARE(sent.at(0).at(1).value<CoreApi::ChatActivity>(), kTyping);
        }
        QCOMPARE(int(f.model().sendMyActivityToContact(id + 1, kTyping)), int(CoreApi::APIResult::InvalidId));
        QCOMPARE(f.api->callCount(QStringLiteral("sendMyActivityToUser")), sent.size());
    }

    void aContactsActivityIsReportedUnderItsId_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("reported");
        QTest::newRow("a contact's second credential") << QStringLiteral("max2") << true;
        QTest::newRow("not a contact") << QStringLiteral("stranger") << false;
    }

    void aContactsActivityIsReportedUnderItsId()
    {
        QFETCH(QString, sender);
        QFETCH(bool, reported);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("max"), Login, true}, {QStringLiteral("max2"), Login, false}},
                                  QStringLiteral("Max"));
        QVERIFY(f.initialize());
        QSignalSpy activity(&f.model(), &ContactsModelInterface::callbackUserActivityReceived);
        emit f.api->callbackUserActivityReceived(hashOf(sender), kTyping);
        f.deliver();
        QCOMPARE(activity.count(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(activity.at(0).at(0).toLongLong(), id);
            QCOMPARE(activity.at(0).at(1).value<CoreApi::ChatActivity>(), kTyping);
        }
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
    }

    void aJoinedUserIsHidden_data()
    {
        QTest::addColumn<bool>("withCard");
        QTest::addColumn<bool>("shownByTheCard");
        QTest::addColumn<QString>("name");
        QTest::newRow("no card") << false << false << QStringLiteral("Nia");
        QTest::newRow("a card") << true << false << QStringLiteral("Nia Long");
        // A card that finishes a contact whose avatar was still to come shows it (and keeps its
        // name this once).
        QTest::newRow("a card that shows the contact") << true << true << QStringLiteral("Nia");
    }

    void aJoinedUserIsHidden()
    {
        QFETCH(bool, withCard);
        QFETCH(bool, shownByTheCard);
        QFETCH(QString, name);
        ContactsModelFixture f;
        const QString phone = QStringLiteral("+79001234567");
        StoredFlags flags;
        flags.hidden = shownByTheCard;
        flags.needUpdateAvatar = shownByTheCard;
        const qint64 id = f.store({{phone, Phone, true}}, QStringLiteral("Nia"), flags);
        f.contacts->updateContactNeedUpdate(id, true);
        QVERIFY(f.initialize());
        QSignalSpy joined(&f.model(), &ContactsModelInterface::callbackUserJoinedMessenger);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QByteArray data = withCard
            ? f.api->packVcard(card(QStringLiteral("Nia Long"), {{phone, Phone}}, QString(), "face"))
            : QByteArray();

        f.model().onUserJoinedMessenger(hashOf(phone), data);

        QCOMPARE(joined.count(), 1);
        QCOMPARE(joined.at(0).at(0).toString(), phone);
        QCOMPARE(added.count(), shownByTheCard ? 1 : 0);
        QCOMPARE(f.nameOf(id), name);
        bool hidden = false;
        bool needUpdate = true;
        QVERIFY(f.model().isContactHidden(id, hidden) == LookupResult::Found && hidden);
        QVERIFY(f.model().isContactNeedUpdate(id, needUpdate) == LookupResult::Found && !needUpdate);
        QCOMPARE(storedBits(f, id)
                     & (LocalContactsStorageInterface::HiddenBit | LocalContactsStorageInterface::NeedUpdateBit),
                 int(LocalContactsStorageInterface::HiddenBit));
    }

    void aJoinedStrangerBecomesAHiddenContact()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy joined(&f.model(), &ContactsModelInterface::callbackUserJoinedMessenger);
        f.model().onUserJoinedMessenger(hashOf(QStringLiteral("newcomer")), QByteArray());
        const qint64 id = f.model().getIdAndName(hashOf(QStringLiteral("newcomer"))).first;
        QVERIFY(id > 0);
        bool hidden = false;
        QVERIFY(f.model().isContactHidden(id, hidden) == LookupResult::Found && hidden);
        // Known by its hash only: no text to report.
        QCOMPARE(joined.count(), 1);
        QCOMPARE(joined.at(0).at(0).toString(), QString());

        // An empty hash names nobody: nothing is added or reported.
        f.model().onUserJoinedMessenger(QByteArray(), QByteArray());
        QCOMPARE(joined.count(), 1);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
    }
};

ZORBEL_TEST(TstContactsModelActivity)
#include "tst_contacts_model_activity.moc"
