#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

QList<int> resultsOf(const QSignalSpy &spy)
{
    return secondArguments<CoreApi::UpdateContactResult>(spy);
}

constexpr int kOk = int(CoreApi::UpdateContactResult::Ok);
constexpr int kNotFound = int(CoreApi::UpdateContactResult::NotFound);
constexpr int kUnknownError = int(CoreApi::UpdateContactResult::UnknownError);

} // namespace

class TstContactsModelCards : public QObject
{
    Q_OBJECT

private slots:
    void localFieldsKeepTheirValues_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<QList<int>>("changes");
        const int localName = LocalContactsStorageInterface::LocalNameBit;
        const int localCompany = LocalContactsStorageInterface::LocalCompanyBit;
        QTest::newRow("nothing local") << 0 << QStringLiteral("Kimberly") << QStringLiteral("Initech")
                                       << QByteArray("new") << QList<int> {0, 1};
        QTest::newRow("local name") << localName << QStringLiteral("Kim") << QStringLiteral("Initech")
                                    << QByteArray("new") << QList<int> {0, 1};
        QTest::newRow("local company") << localCompany << QStringLiteral("Kimberly") << QStringLiteral("Acme")
                                       << QByteArray("new") << QList<int> {0, 1};
        QTest::newRow("local name and company") << (localName | localCompany) << QStringLiteral("Kim")
                                                << QStringLiteral("Acme") << QByteArray("new") << QList<int> {1};
        QTest::newRow("local photo") << int(LocalContactsStorageInterface::LocalPhotoBit) << QStringLiteral("Kimberly")
                                     << QStringLiteral("Initech") << QByteArray("old") << QList<int> {0};
        // Its name waits for the next card.
        QTest::newRow("avatar still to come")
            << int(LocalContactsStorageInterface::NeedUpdateAvatarBit) << QStringLiteral("Kim")
            << QStringLiteral("Acme") << QByteArray("new") << QList<int> {1};
    }

    void localFieldsKeepTheirValues()
    {
        QFETCH(int, bits);
        QFETCH(QString, name);
        QFETCH(QString, company);
        QFETCH(QByteArray, photo);
        QFETCH(QList<int>, changes);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("kim"), Login, true}});
        f.contacts->updateContactNameStrings(id, QStringLiteral("Kim"), QStringLiteral("Acme"));
        f.contacts->updateContactSmallAvatar(id, "old");
        f.contacts->updateContactBigAvatar(id, "old big");
        QVERIFY(
            f.container.run(QStringLiteral("UPDATE Contacts SET hiddenInContactList = ? WHERE id = ?"), {bits, id}));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.deliver();
        f.api->clearCalls();
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QSignalSpy updated(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        const auto answer
            = card(QStringLiteral("Kimberly"), {{QStringLiteral("kim")}}, QStringLiteral("Initech"), "new");
        // Coming online already asked for the card of a contact whose avatar is to come.
        if (!(bits & LocalContactsStorageInterface::NeedUpdateAvatarBit))
            f.model().requestContactUpdate(id);
        f.api->answerUserVCard(hashOf(QStringLiteral("kim")), GetFromServerResult::Ok, answer);
        f.deliver();

        QCOMPARE(resultsOf(updated), QList<int> {kOk});
        QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changed), changes);
        QCOMPARE(f.nameOf(id), name);
        QCOMPARE(f.stored(id, QStringLiteral("name")).toString(), name);
        QCOMPARE(f.stored(id, QStringLiteral("company")).toString(), company);
        QCOMPARE(f.stored(id, QStringLiteral("photo")).toByteArray(), photo);
        // A new small avatar leaves no big one of the old.
        QByteArray big;
        QCOMPARE(f.model().getContactBigAvatar(id, big),
                 photo == "new" ? LookupResult::NoBigAvatar : LookupResult::Found);
        QCOMPARE(
            f.stored(id, QStringLiteral("hiddenInContactList")).toInt()
                & (LocalContactsStorageInterface::NeedUpdateBit | LocalContactsStorageInterface::NeedUpdateAvatarBit),
            0);

        // The flag that held the name back is gone with that card.
        f.model().requestContactUpdate(id);
        f.api->answerUserVCard(hashOf(QStringLiteral("kim")), GetFromServerResult::Ok, answer);
        f.deliver();
        QCOMPARE(f.nameOf(id),
                 bits & LocalContactsStorageInterface::LocalNameBit ? QStringLiteral("Kim")
                                                                    : QStringLiteral("Kimberly"));
    }

    void anUnknownErrorIsRetriedFiveTimesPerContact()
    {
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("ivy"), Login, true}}, QStringLiteral("Ivy"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy updated(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        QSignalSpy progress(&f.model(), &ContactsModelInterface::callbackContactsRecoveryProgressChanged);
        const QByteArray hash = hashOf(QStringLiteral("ivy"));
        f.model().requestContactUpdate(id);
        for (int answer = 1; answer <= 5; ++answer) {
            f.api->answerUserVCard(hash, GetFromServerResult::UnknownError);
            f.deliver();
            QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), answer + 1);
        }
        QVERIFY(updated.isEmpty());
        f.api->answerUserVCard(hash, GetFromServerResult::UnknownError);
        f.deliver();
        QCOMPARE(resultsOf(updated), QList<int> {kUnknownError});
        QCOMPARE(progress.count(), 6);
        QCOMPARE(int(progress.last().at(0).value<ContactRecoveryProgress>().state),
                 int(ContactRecoveryProgress::UnknownError));

        // A success gives no retries back.
        f.model().requestContactUpdate(id);
        f.api->answerUserVCard(hash, GetFromServerResult::Ok, card(QStringLiteral("Ivy"), {{QStringLiteral("ivy")}}));
        f.deliver();
        f.model().requestContactUpdate(id);
        f.api->answerUserVCard(hash, GetFromServerResult::UnknownError);
        f.deliver();
        QCOMPARE(resultsOf(updated), (QList<int> {kUnknownError, kOk, kUnknownError}));
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), 8);
        QVERIFY(!f.fetchingContactData());
    }

    void theContinuationWaitsWhileOffline_data()
    {
        QTest::addColumn<GetFromServerResult>("answer");
        QTest::addColumn<bool>("outcome");
        QTest::newRow("card") << GetFromServerResult::Ok << true;
        QTest::newRow("no card") << GetFromServerResult::NotFound << false;
        QTest::newRow("network") << GetFromServerResult::NetworkError << false;
    }

    void theContinuationWaitsWhileOffline()
    {
        QFETCH(GetFromServerResult, answer);
        QFETCH(bool, outcome);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("jo"), Login, true}}, QStringLiteral("Jo"));
        QVERIFY(f.initialize());
        QList<bool> outcomes;
        f.model().requestContactUpdate(id, [&](bool ok) { outcomes.append(ok); });
        f.setOnline(true);
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), 1);
        QVERIFY(outcomes.isEmpty());
        f.api->answerUserVCard(hashOf(QStringLiteral("jo")), answer,
                               card(QStringLiteral("Jo"), {{QStringLiteral("jo")}}));
        f.deliver();
        QCOMPARE(outcomes, QList<bool> {outcome});
    }

    void theOwnContactKeepsItsCredentials()
    {
        ContactsModelFixture f;
        const qint64 self = f.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"));
        f.account->selfContactId = self;
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.model().requestContactUpdate(self);
        f.api->answerUserVCard(
            hashOf(QStringLiteral("me")), GetFromServerResult::Ok,
            card(QStringLiteral("Me Myself"), {{QStringLiteral("me")}, {QStringLiteral("+15550007"), Phone}}));
        f.deliver();
        QCOMPARE(f.nameOf(self), QStringLiteral("Me Myself"));
        QCOMPARE(f.credentialsOf(self), (QList<CoreApi::Credential> {{Login, QStringLiteral("me")}}));
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("+15550007"))).first, 0);
    }

    void aNewCardCredentialSurvivesARestart_data()
    {
        QTest::addColumn<bool>("heldByAnother");
        QTest::newRow("new to every contact") << false;
        // The card's user holds it now: a hash belongs to one contact.
        QTest::newRow("held by another contact") << true;
    }

    void aNewCardCredentialSurvivesARestart()
    {
        QFETCH(bool, heldByAnother);
        ContactsModelFixture f;
        const qint64 lena = f.store({{QStringLiteral("lena"), Login, true}}, QStringLiteral("Lena"));
        const QString phone = QStringLiteral("+15551230000");
        const qint64 other = heldByAnother ? f.store({{phone, Phone, false}, {QStringLiteral("lenka"), Login, false}})
                                           : f.store({{QStringLiteral("lenka"), Login, false}});
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.model().requestContactUpdate(lena);
        f.api->answerUserVCard(hashOf(QStringLiteral("lena")), GetFromServerResult::Ok,
                               card(QStringLiteral("Lena"), {{QStringLiteral("lena")}, {phone, Phone}}));
        f.deliver();
        const QList<CoreApi::Credential> expected {{Login, QStringLiteral("lena")}, {Phone, phone}};
        const QList<CoreApi::Credential> otherExpected {{Login, QStringLiteral("lenka")}};
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(f.credentialsOf(lena), expected);
            QCOMPARE(f.model().getIdAndName(hashOf(phone)).first, lena);
            QCOMPARE(f.credentialsOf(other), otherExpected);
            QVERIFY(f.restart());
        }
    }

    void aRefreshAndASearchShareOneRequest_data()
    {
        QTest::addColumn<bool>("searchFirst");
        QTest::newRow("refresh first") << false;
        QTest::newRow("search first") << true;
    }

    void aRefreshAndASearchShareOneRequest()
    {
        QFETCH(bool, searchFirst);
        ContactsModelFixture f;
        const qint64 max = f.store({{QStringLiteral("max"), Login, true}}, QStringLiteral("Max"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy updated(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        QSignalSpy searched(&f.model(), &ContactsModelInterface::callbackContactSearchResult);
        if (searchFirst)
            f.model().requestContactSearch(QStringLiteral("max"), false);
        f.model().requestContactUpdate(max);
        if (!searchFirst)
            f.model().requestContactSearch(QStringLiteral("max"), false);
        f.deliver();
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), 1);
        QVERIFY(updated.isEmpty() && searched.isEmpty());

        f.api->answerUserVCard(hashOf(QStringLiteral("max")), GetFromServerResult::Ok,
                               card(QStringLiteral("Maximilian"), {{QStringLiteral("max")}}));
        f.deliver();
        QCOMPARE(resultsOf(updated), QList<int> {kOk});
        QCOMPARE(secondArguments<CoreApi::SearchContactResult>(searched),
                 QList<int> {int(CoreApi::SearchContactResult::Exist)});
        QCOMPARE(searched.at(0).at(0).toLongLong(), max);
        QCOMPARE(f.nameOf(max), QStringLiteral("Maximilian"));
        QVERIFY(!f.fetchingContactData());
    }

    void aCardThatCannotApply_data()
    {
        QTest::addColumn<QStringList>("cardLogins");
        QTest::addColumn<int>("result");
        QTest::newRow("another contact's card") << QStringList {QStringLiteral("omar")} << kUnknownError;
        QTest::newRow("no credentials") << QStringList() << kNotFound;
        QTest::newRow("nobody's credentials") << QStringList {QStringLiteral("nobody")} << kNotFound;
    }

    void aCardThatCannotApply()
    {
        QFETCH(QStringList, cardLogins);
        QFETCH(int, result);
        ContactsModelFixture f;
        const qint64 nia = f.store({{QStringLiteral("nia"), Login, true}}, QStringLiteral("Nia"));
        f.store({{QStringLiteral("omar"), Login, true}}, QStringLiteral("Omar"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        QSignalSpy updated(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        QList<StoredCredential> credentials;
        for (const QString &login : cardLogins)
            credentials.append({login});
        f.model().requestContactUpdate(nia);
        if (result == kUnknownError)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("updatingContactId != received vcard contactId")));
        f.api->answerUserVCard(hashOf(QStringLiteral("nia")), GetFromServerResult::Ok,
                               card(QStringLiteral("Changed"), credentials));
        f.deliver();
        QCOMPARE(resultsOf(updated), QList<int> {result});
        QCOMPARE(f.nameOf(nia), QStringLiteral("Nia"));
        QCOMPARE(f.credentialsOf(nia), (QList<CoreApi::Credential> {{Login, QStringLiteral("nia")}}));
        QVERIFY(!f.fetchingContactData());
    }

    void anAnswerWithoutAHashIsOnlyLogged()
    {
        ContactsModelFixture f;
        const qint64 pia = f.store({{QStringLiteral("pia"), Login, true}}, QStringLiteral("Pia"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        QSignalSpy updated(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        f.model().requestContactUpdate(pia);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("onGetUserVCardResultInternal unprocessed")));
        f.api->answerUserVCard(QByteArray(), GetFromServerResult::Ok,
                               card(QStringLiteral("Pia"), {{QStringLiteral("pia")}}));
        f.deliver();
        QVERIFY(updated.isEmpty());
        // The refresh is still waiting for its own answer.
        QVERIFY(f.fetchingContactData());
        f.api->answerUserVCard(hashOf(QStringLiteral("pia")), GetFromServerResult::NotFound);
        f.deliver();
        QCOMPARE(resultsOf(updated), QList<int> {kNotFound});
        QVERIFY(!f.fetchingContactData());
    }
};

ZORBEL_TEST(TstContactsModelCards)
#include "tst_contacts_model_cards.moc"
