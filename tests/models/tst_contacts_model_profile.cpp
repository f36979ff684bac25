#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

using Published = ContactsServerApiInterface::PublishMyVCardResult;
using PublishOutcome = CoreApi::PublishContactResult;

QList<int> publishResultsOf(const QSignalSpy &spy)
{
    QList<int> results;
    for (const QList<QVariant> &emission : spy)
        results.append(int(emission.at(0).value<PublishOutcome>()));
    return results;
}

QList<QByteArray> profileSorted(QList<QByteArray> hashes)
{
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// The user's own contact, known to the account as the own one.
qint64 profileStoreOwn(ContactsModelFixture &f, const QByteArray &photo, const QByteArray &bigPhoto)
{
    const qint64 id = f.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"));
    f.contacts->updateContactNameStrings(id, QStringLiteral("Me"), QStringLiteral("Initech"));
    f.contacts->updateContactSmallAvatar(id, photo);
    f.contacts->updateContactBigAvatar(id, bigPhoto);
    f.account->selfContactId = id;
    return id;
}

} // namespace

class TstContactsModelProfile : public QObject
{
    Q_OBJECT

private slots:
    void theCardGoesWithTheHashesOfEveryUnblockedContact_data()
    {
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<QByteArray>("storedBigPhoto");
        QTest::addColumn<QByteArray>("sentBigPhoto");
        QTest::newRow("stored big avatar loaded") << QByteArray("small") << QByteArray("big") << QByteArray("big");
        // The big avatar's getter stands in the small one.
        QTest::newRow("no big avatar stored") << QByteArray("small") << QByteArray() << QByteArray("small");
        QTest::newRow("no avatar at all") << QByteArray() << QByteArray() << QByteArray();
    }

    void theCardGoesWithTheHashesOfEveryUnblockedContact()
    {
        QFETCH(QByteArray, photo);
        QFETCH(QByteArray, storedBigPhoto);
        QFETCH(QByteArray, sentBigPhoto);
        ContactsModelFixture f;
        const qint64 own = profileStoreOwn(f, photo, storedBigPhoto);
        f.store({{QStringLiteral("ann"), Login, true}, {QStringLiteral("ann2"), Login, false}}, QStringLiteral("Ann"));
        StoredFlags hidden;
        hidden.hidden = true;
        f.store({{QStringLiteral("ben"), Login, true}}, QStringLiteral("Ben"), hidden);
        StoredFlags found;
        found.found = true;
        const qint64 cat = f.store({{QStringLiteral("cat"), Login, true}}, QStringLiteral("Cat"));
        StoredFlags blocked;
        blocked.blocked = true;
        f.store({{QStringLiteral("dan"), Login, true}}, QStringLiteral("Dan"), blocked);
        QVERIFY(f.initialize());
        // Found only by a search, and not stored as such before the start, which drops those.
        QCOMPARE(f.model().updateContactFound(cat, true), UpdateResult::Done);
        QSignalSpy published(&f.model(), &ContactsModelInterface::callbackPublishContactResult);

        f.model().requestPublishContactV2(own);

        const QList<QVariantList> calls = f.api->callsNamed(QStringLiteral("requestPublishMyVCardV2"));
        QCOMPARE(calls.size(), 1);
        const auto sentCard = calls.at(0).at(0).value<ContactsServerApiInterface::VCard>();
        QCOMPARE(sentCard, card(QStringLiteral("Me"), {{QStringLiteral("me")}}, QStringLiteral("Initech"), photo));
        QCOMPARE(calls.at(0).at(1).toByteArray(), sentBigPhoto);
        QList<QByteArray> hashes = calls.at(0).at(2).value<QList<QByteArray>>();
        QCOMPARE(hashes.takeLast(), hashOf(QStringLiteral("me")));
        QCOMPARE(
            profileSorted(hashes),
            profileSorted({hashOf(QStringLiteral("me")), hashOf(QStringLiteral("ann")), hashOf(QStringLiteral("ann2")),
                           hashOf(QStringLiteral("ben")), hashOf(QStringLiteral("cat"))}));
        QVERIFY(f.fetchingContactData());
        QVERIFY(published.isEmpty());
    }

    void anUnknownContactIsNotPublished()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy published(&f.model(), &ContactsModelInterface::callbackPublishContactResult);
        f.model().requestPublishContactV2(404);
        QCOMPARE(publishResultsOf(published), QList<int> {int(PublishOutcome::UnknownError)});
        QVERIFY(f.api->callNames().isEmpty());
        QVERIFY(!f.fetchingContactData());
    }

    void theAnswerKeepsOrPutsBackTheAvatar_data()
    {
        QTest::addColumn<Published>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("restored");
        QTest::newRow("ok") << Published::Ok << int(PublishOutcome::Ok) << true << false;
        QTest::newRow("pending") << Published::AlreadyInProgress << int(PublishOutcome::Pending) << false << false;
        QTest::newRow("network error") << Published::NetworkError << int(PublishOutcome::NetworkError) << false << true;
        QTest::newRow("unknown error") << Published::UnknownError << int(PublishOutcome::UnknownError) << false << true;
    }

    void theAnswerKeepsOrPutsBackTheAvatar()
    {
        QFETCH(Published, answer);
        QFETCH(int, outcome);
        QFETCH(bool, kept);
        QFETCH(bool, restored);
        ContactsModelFixture f;
        const qint64 own = profileStoreOwn(f, "stored", "stored big");
        QVERIFY(f.initialize());
        // Changed in memory only, as the profile editor does before publishing.
        QCOMPARE(f.model().updateContactSmallAvatar(own, "new", false, false), UpdateResult::Done);
        QCOMPARE(f.model().updateContactBigAvatar(own, "new big", false, false), UpdateResult::Done);
        f.model().requestPublishContactV2(own);
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestPublishMyVCardV2")).at(0).at(1).toByteArray(),
                 QByteArray("new big"));
        QSignalSpy published(&f.model(), &ContactsModelInterface::callbackPublishContactResult);
        QSignalSpy profile(&f.model(), &ContactIdHashConverterInterface::callbackMyProfileUpdated);
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);

        emit f.api->callbackPublishMyVCardResult(answer);
        f.deliver();

        QCOMPARE(publishResultsOf(published), QList<int> {outcome});
        QCOMPARE(profile.count(), kept ? 1 : 0);
        QCOMPARE(f.stored(own, QStringLiteral("photo")).toByteArray(), QByteArray(kept ? "new" : "stored"));
        QCOMPARE(f.stored(own, QStringLiteral("photo_big")).toByteArray(), QByteArray(kept ? "new big" : "stored big"));
        QByteArray photo;
        f.model().getContactSmallAvatar(own, photo);
        QCOMPARE(photo, QByteArray(restored ? "stored" : "new"));
        QByteArray big;
        QCOMPARE(f.model().getContactBigAvatar(own, big), LookupResult::Found);
        QCOMPARE(big, QByteArray(restored ? "stored big" : "new big"));
        QCOMPARE(idsOf(changed), restored ? QList<qint64> {own} : QList<qint64> {});
        QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changed),
                 restored ? QList<int> {int(CoreApi::ContactChangedField::Avatar)} : QList<int> {});
        QVERIFY(!f.fetchingContactData());
    }

    void aSearchInFlightKeepsFetching()
    {
        ContactsModelFixture f;
        const qint64 own = profileStoreOwn(f, "photo", QByteArray());
        QVERIFY(f.initialize());
        f.model().requestPublishContactV2(own);
        f.model().requestContactSearch(QStringLiteral("somebody"), false);
        emit f.api->callbackPublishMyVCardResult(Published::Ok);
        QVERIFY(f.fetchingContactData());
        f.api->answerUserVCard(hashOf(QStringLiteral("somebody")), GetFromServerResult::NotFound);
        f.deliver();
        QVERIFY(!f.fetchingContactData());
    }

    void withoutTheOwnContactOnlyTheSignals_data()
    {
        QTest::addColumn<Published>("answer");
        QTest::addColumn<int>("outcome");
        QTest::newRow("ok") << Published::Ok << int(PublishOutcome::Ok);
        QTest::newRow("network error") << Published::NetworkError << int(PublishOutcome::NetworkError);
    }

    void withoutTheOwnContactOnlyTheSignals()
    {
        QFETCH(Published, answer);
        QFETCH(int, outcome);
        ContactsModelFixture f;
        const qint64 other = f.store({{QStringLiteral("ann"), Login, true}}, QStringLiteral("Ann"));
        f.account->selfContactId = 404;
        QVERIFY(f.initialize());
        f.model().requestPublishContactV2(other);
        QSignalSpy published(&f.model(), &ContactsModelInterface::callbackPublishContactResult);
        QSignalSpy profile(&f.model(), &ContactIdHashConverterInterface::callbackMyProfileUpdated);
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        emit f.api->callbackPublishMyVCardResult(answer);
        QCOMPARE(publishResultsOf(published), QList<int> {outcome});
        QCOMPARE(profile.count(), answer == Published::Ok ? 1 : 0);
        QVERIFY(changed.isEmpty());
        QVERIFY(!f.fetchingContactData());
    }

    void aProfileNoticeRefreshesAContact_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("requests");
        QTest::newRow("a contact, by its second credential") << QStringLiteral("kim2") << 1;
        QTest::newRow("not a contact") << QStringLiteral("stranger") << 0;
    }

    void aProfileNoticeRefreshesAContact()
    {
        QFETCH(QString, login);
        QFETCH(int, requests);
        ContactsModelFixture f;
        f.store({{QStringLiteral("kim"), Login, true}, {QStringLiteral("kim2"), Login, false}}, QStringLiteral("Kim"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        f.model().onProfileUpdated(hashOf(login));
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), requests);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
    }

    void aNoticeWithTheCardAppliesIt_data()
    {
        QTest::addColumn<bool>("localName");
        QTest::addColumn<QString>("name");
        QTest::newRow("the card's name") << false << QStringLiteral("Kimberly");
        QTest::newRow("a local name kept") << true << QStringLiteral("Kim");
    }

    void aNoticeWithTheCardAppliesIt()
    {
        QFETCH(bool, localName);
        QFETCH(QString, name);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("kim"), Login, true}}, QStringLiteral("Kim"));
        f.contacts->updateContactLocalName(id, localName);
        QVERIFY(f.initialize());
        QSignalSpy updated(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        const QByteArray data
            = f.api->packVcard(card(QStringLiteral("Kimberly"), {{QStringLiteral("kim")}}, QString(), "face"));

        f.model().onProfileUpdatedV2(hashOf(QStringLiteral("kim")), data);

        QVERIFY(f.api->callNames().isEmpty());
        QCOMPARE(idsOf(updated), QList<qint64> {id});
        QCOMPARE(secondArguments<CoreApi::UpdateContactResult>(updated),
                 QList<int> {int(CoreApi::UpdateContactResult::Ok)});
        QCOMPARE(f.nameOf(id), name);
        QVERIFY(
            secondArguments<CoreApi::ContactChangedField>(changed).contains(int(CoreApi::ContactChangedField::Avatar)));
        QCOMPARE(f.stored(id, QStringLiteral("photo")).toByteArray(), QByteArray("face"));

        // A stranger's card makes no contact.
        f.model().onProfileUpdatedV2(hashOf(QStringLiteral("stranger")),
                                     f.api->packVcard(card(QStringLiteral("S"), {{QStringLiteral("stranger")}})));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
    }

    void aListChangedElsewhereIsAskedFor_data()
    {
        QTest::addColumn<bool>("importing");
        QTest::newRow("not importing") << false;
        QTest::newRow("importing account data") << true;
    }

    void aListChangedElsewhereIsAskedFor()
    {
        QFETCH(bool, importing);
        ContactsModelFixture f;
        f.setImporting(importing);
        QVERIFY(f.initialize());
        f.model().onContactUpdatedOnOtherDevice();
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetContactList")), importing ? 0 : 1);
    }
};

ZORBEL_TEST(TstContactsModelProfile)
#include "tst_contacts_model_profile.moc"
