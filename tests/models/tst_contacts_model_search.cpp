#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using Search = CoreApi::SearchContactResult;

QList<int> searchResultsOf(const QSignalSpy &spy)
{
    return secondArguments<Search>(spy);
}

bool flagOf(LookupResult (ContactsModel::*read)(qint64, bool &), ContactsModel &model, qint64 id)
{
    bool value = false;
    (model.*read)(id, value);
    return value;
}

enum Known { Stranger, Visible, Hidden, FoundBefore };

} // namespace

Q_DECLARE_METATYPE(Known)

class TstContactsModelSearch : public QObject
{
    Q_OBJECT

private slots:
    void oneSearchPerUser_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("sent");
        QTest::newRow("a number in two forms") << QStringLiteral("8 (912) 345-67-89")
                                               << QStringLiteral("+7 912 345 67 89") << QStringLiteral("+79123456789");
        QTest::newRow("ten digits and the full number")
            << QStringLiteral("9123456789") << QStringLiteral("+79123456789") << QStringLiteral("+79123456789");
        QTest::newRow("a login in two cases")
            << QStringLiteral("Quinn") << QStringLiteral("quinn") << QStringLiteral("quinn");
    }

    void oneSearchPerUser()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, sent);
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy searched(&f.model(), &ContactsModelInterface::callbackContactSearchResult);
        f.model().requestContactSearch(first, false);
        QVERIFY(f.fetchingContactData());
        QCOMPARE(f.dispatcher->getOperationDescription(), QStringLiteral("requestContactSearchByHash"));
        f.model().requestContactSearch(second, false);
        QCOMPARE(f.api->callNames(), QStringList {QStringLiteral("requestGetUserVCardV2")});
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardV2")).at(0), QVariantList {sent});
        QCOMPARE(searchResultsOf(searched), QList<int> {int(Search::Pending)});
        QCOMPARE(searched.at(0).at(0).toLongLong(), qint64(-1));

        f.api->answerUserVCard(hashOf(sent), GetFromServerResult::NotFound);
        f.deliver();
        QCOMPARE(searchResultsOf(searched), (QList<int> {int(Search::Pending), int(Search::NotFound)}));
        QVERIFY(!f.fetchingContactData());
    }

    void theAnswerNamesTheContact_data()
    {
        QTest::addColumn<Known>("known");
        QTest::addColumn<int>("result");
        QTest::newRow("a visible contact") << Visible << int(Search::Exist);
        QTest::newRow("a hidden contact") << Hidden << int(Search::Found);
        QTest::newRow("a contact found before") << FoundBefore << int(Search::Found);
        QTest::newRow("a new user") << Stranger << int(Search::Found);
    }

    void theAnswerNamesTheContact()
    {
        QFETCH(Known, known);
        QFETCH(int, result);
        ContactsModelFixture f;
        StoredFlags flags;
        flags.hidden = known == Hidden;
        qint64 id = 0;
        if (known != Stranger)
            id = f.store({{QStringLiteral("rosa"), Login, true}}, QStringLiteral("Old"), flags);
        QVERIFY(f.initialize());
        // Found contacts do not survive a restart, so this one is marked after the load.
        if (known == FoundBefore)
            QCOMPARE(f.model().updateContactFound(id, true), UpdateResult::Done);
        f.setOnline(true);
        QSignalSpy searched(&f.model(), &ContactsModelInterface::callbackContactSearchResult);
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        // What a reader of the contact sees at each change the model announces.
        QList<QByteArray> pictures;
        connect(&f.model(), &ContactsModelInterface::callbackContactChanged, this, [&](qint64 changedId) {
            QByteArray picture;
            f.model().getContactSmallAvatar(changedId, picture);
            pictures.append(picture);
        });
        const auto answer
            = card(QStringLiteral("Rosa"), {{QStringLiteral("rosa")}, {QStringLiteral("+15550100"), Phone}},
                   QStringLiteral("Guild"), "face");
        for (int search = 0; search < 2; ++search) {
            f.model().requestContactSearch(QStringLiteral("Rosa"), false);
            f.api->answerUserVCard(hashOf(QStringLiteral("rosa")), GetFromServerResult::Ok, answer);
            f.deliver();
        }
        // The second search finds what the first one left.
        QCOMPARE(searchResultsOf(searched), (QList<int> {result, result}));
        const qint64 found = searched.at(0).at(0).toLongLong();
        QCOMPARE(searched.at(1).at(0).toLongLong(), found);
        if (known != Stranger)
            QCOMPARE(found, id);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), qint64(1));
        QCOMPARE(f.nameOf(found), QStringLiteral("Rosa"));
        QCOMPARE(f.stored(found, QStringLiteral("company")).toString(), QStringLiteral("Guild"));
        QCOMPARE(f.stored(found, QStringLiteral("photo")).toByteArray(), QByteArray("face"));
        QVERIFY(!flagOf(&ContactsModel::isContactNeedUpdate, f.model(), found));
        QCOMPARE(flagOf(&ContactsModel::isContactHidden, f.model(), found), known == Hidden || known == Stranger);
        if (known == Stranger) {
            // A new user waits hidden and found, with every credential of its card.
            QCOMPARE(f.stored(found, QStringLiteral("found")).toInt(), 1);
            QCOMPARE(
                f.credentialsOf(found),
                (QList<CoreApi::Credential> {{Login, QStringLiteral("rosa")}, {Phone, QStringLiteral("+15550100")}}));
            QVERIFY(flagOf(&ContactsModel::isContactRegistered, f.model(), found));
            QVERIFY(!f.model().getSupportContactIdInfo());
            // The last change a reader is told of comes with the card's picture.
            QVERIFY(!pictures.isEmpty());
            QCOMPARE(pictures.last(), QByteArray("face"));
        } else {
            QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changed).count(1), 1);
        }
    }

    void theSupportUserBecomesTheSupportContact()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        f.setOnline(true);
        QSignalSpy searched(&f.model(), &ContactsModelInterface::callbackContactSearchResult);
        f.model().requestContactSearch(QStringLiteral("support_bot"), false);
        f.api->answerUserVCard(hashOf(QStringLiteral("support_bot")), GetFromServerResult::Ok,
                               card(QStringLiteral("Support"), {{QStringLiteral("support_bot")}}));
        f.deliver();
        QCOMPARE(searchResultsOf(searched), QList<int> {int(Search::Found)});
        const qint64 id = searched.at(0).at(0).toLongLong();
        const utility::optional<qint64> support = f.model().getSupportContactIdInfo();
        QVERIFY(support);
        QCOMPARE(*support, id);
        QVERIFY(flagOf(&ContactsModel::isContactHidden, f.model(), id));
        QCOMPARE(f.stored(id, QStringLiteral("found")).toInt(), 0);
    }

    void aFailedAnswerNamesNoContact_data()
    {
        QTest::addColumn<GetFromServerResult>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("no such user") << GetFromServerResult::NotFound << int(Search::NotFound);
        QTest::newRow("pending") << GetFromServerResult::AlreadyRequested << int(Search::Pending);
        QTest::newRow("network") << GetFromServerResult::NetworkError << int(Search::UnknownError);
        QTest::newRow("refused") << GetFromServerResult::Rejected << int(Search::UnknownError);
    }

    void aFailedAnswerNamesNoContact()
    {
        QFETCH(GetFromServerResult, answer);
        QFETCH(int, result);
        ContactsModelFixture f;
        f.store({{QStringLiteral("sid"), Login, true}}, QStringLiteral("Sid"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        QSignalSpy searched(&f.model(), &ContactsModelInterface::callbackContactSearchResult);
        f.model().requestContactSearch(QStringLiteral("sid"), false);
        f.api->answerUserVCard(hashOf(QStringLiteral("sid")), answer);
        f.deliver();
        QCOMPARE(searchResultsOf(searched), QList<int> {result});
        QCOMPARE(searched.at(0).at(0).toLongLong(), qint64(-1));
        QVERIFY(!f.fetchingContactData());
    }

    void theOwnAccountCanBeLeftOut_data()
    {
        QTest::addColumn<bool>("ignoreMine");
        QTest::newRow("left out") << true;
        QTest::newRow("searched") << false;
    }

    void theOwnAccountCanBeLeftOut()
    {
        QFETCH(bool, ignoreMine);
        ContactsModelFixture f;
        f.account->selfContactId = f.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy searched(&f.model(), &ContactsModelInterface::callbackContactSearchResult);
        f.model().requestContactSearch(QStringLiteral("ME"), ignoreMine);
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), ignoreMine ? 0 : 1);
        QCOMPARE(searchResultsOf(searched), ignoreMine ? QList<int> {int(Search::NotFound)} : QList<int> {});
        if (ignoreMine)
            QCOMPARE(searched.at(0).at(0).toLongLong(), qint64(-1));
    }

    void aSearchByHashAloneAsksByHash()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy searched(&f.model(), &ContactsModelInterface::callbackContactSearchResult);
        const QByteArray hash = hashOf(QStringLiteral("tess"));
        f.model().requestContactSearchByHash(hash, QString());
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardByOriginHashV2")), QList<QVariantList> {{hash}});
        // The card of a user asked for by hash carries that hash without a text.
        ContactsServerApiInterface::VCard answer;
        answer.name = QStringLiteral("Tess");
        answer.credentials.append({QString(), hash, 0});
        f.api->answerUserVCard(hash, GetFromServerResult::Ok, answer);
        f.deliver();
        QCOMPARE(searchResultsOf(searched), QList<int> {int(Search::Found)});
        const qint64 id = searched.at(0).at(0).toLongLong();
        QCOMPARE(f.model().getIdAndName(hash).first, id);
        QCOMPARE(f.nameOf(id), QStringLiteral("Tess"));

        // An empty hash names nobody.
        f.model().requestContactSearchByHash(QByteArray(), QString());
        QCOMPARE(searchResultsOf(searched), (QList<int> {int(Search::Found), int(Search::NotFound)}));
        QVERIFY(!f.fetchingContactData());
    }
};

ZORBEL_TEST(TstContactsModelSearch)
#include "tst_contacts_model_search.moc"
