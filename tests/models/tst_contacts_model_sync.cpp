#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {
QList<int> syncResultsOf(const QSignalSpy &spy)
{
    return secondArguments<CoreApi::UpdateContactResult>(spy);
}

ContactRecoveryProgress progressAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<ContactRecoveryProgress>();
}

// Each announced progress as "state total/processed".
QStringList progressOf(const QSignalSpy &spy)
{
    QStringList progress;
    for (int i = 0; i < spy.count(); ++i) {
        const ContactRecoveryProgress each = progressAt(spy, i);
        progress.append(QStringLiteral("%1 %2/%3").arg(int(each.state)).arg(each.total).arg(each.processed));
    }
    return progress;
}

constexpr qint16 kRemoved = ContactListRecord::Removed;
constexpr qint16 kLocal = ContactListRecord::Local;

// Records the publications of the own card that the model asks for.
class PublishRecordingModel : public ContactsModel
{
public:
    using ContactsModel::ContactsModel;
    void requestPublishContactV2(qint64 id) override { published.append(id); }
    QList<qint64> published;
};

} // namespace

class TstContactsModelSync : public QObject
{
    Q_OBJECT

private slots:
    void update_data()
    {
        QTest::addColumn<QList<bool>>("registered");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QList<int>>("results");
        const int notRegistered = int(CoreApi::UpdateContactResult::NotRegistered);
        QTest::newRow("by its registered credential's text")
            << QList<bool> {false, true} << QStringLiteral("requestGetUserVCardV2") << QList<int> {};
        // The only credential there is must be the user's.
        QTest::newRow("one credential, not registered")
            << QList<bool> {false} << QStringLiteral("requestGetUserVCardV2") << QList<int> {};
        QTest::newRow("two credentials, none registered")
            << QList<bool> {false, false} << QString() << QList<int> {notRegistered};
    }

    void update()
    {
        QFETCH(QList<bool>, registered);
        QFETCH(QString, request);
        QFETCH(QList<int>, results);
        ContactsModelFixture f;
        QList<StoredCredential> credentials;
        for (int i = 0; i < registered.size(); ++i)
            credentials.append({QStringLiteral("yan%1").arg(i), Login, registered.at(i)});
        const qint64 id = f.store(credentials, QStringLiteral("Yan"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy spy(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        f.model().requestContactUpdate(id);
        QCOMPARE(syncResultsOf(spy), results);
        if (request.isEmpty()) {
            QVERIFY(f.api->callNames().isEmpty());
            return;
        }
        QCOMPARE(f.api->callNames(), QStringList {request});
        const QString asked = QStringLiteral("yan%1").arg(registered.size() - 1);
        QCOMPARE(f.api->callsNamed(request).at(0).at(0).toString(), asked);
        bool isRegistered = false;
        f.model().isContactRegistered(id, isRegistered);
        QVERIFY(isRegistered);
        QVERIFY(f.dispatcher->getCurrentState()->isFetchingContactDataState());
        QCOMPARE(f.dispatcher->getOperationDescription(), QStringLiteral("requestContactUpdate"));

        // One card in flight per user: the second refresh is told so and sends nothing.
        f.model().requestContactUpdate(id);
        QCOMPARE(syncResultsOf(spy), QList<int> {int(CoreApi::UpdateContactResult::Pending)});
        QCOMPARE(f.api->callNames().size(), 1);
    }

    void updateOfAnUnknownOrOfflineContact()
    {
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("zoe"), Login, true}}, QStringLiteral("Zoe"));
        QVERIFY(f.initialize());
        QSignalSpy spy(&f.model(), &ContactsModelInterface::callbackContactUpdateResult);
        // Offline it waits, silently.
        f.model().requestContactUpdate(id);
        f.model().requestContactUpdate(999);
        QVERIFY(spy.isEmpty());
        QVERIFY(f.api->callNames().isEmpty());
        f.setOnline(true);
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardV2")),
                 QList<QVariantList> {QVariantList {QStringLiteral("zoe")}});
        QCOMPARE(syncResultsOf(spy), QList<int> {int(CoreApi::UpdateContactResult::NotFound)});
        QCOMPARE(spy.at(0).at(0).toLongLong(), 999);
    }

    void theContinuationLearnsTheOutcomeOnce()
    {
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("abe"), Login, true}}, QStringLiteral("Abe"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        QList<bool> unknown;
        f.model().requestContactUpdate(999, [&](bool ok) { unknown.append(ok); });
        // Answered before the call returns.
        QCOMPARE(unknown, QList<bool> {false});

        QList<bool> outcomes;
        f.model().requestContactUpdate(id, [&](bool ok) { outcomes.append(ok); });
        // A second refresh finds the first in flight and waits for its answer with it.
        f.model().requestContactUpdate(id, [&](bool ok) { outcomes.append(ok); });
        QVERIFY(outcomes.isEmpty());
        emit f.model().callbackContactUpdateResult(id + 1, CoreApi::UpdateContactResult::Ok);
        QVERIFY(outcomes.isEmpty());
        emit f.model().callbackContactUpdateResult(id, CoreApi::UpdateContactResult::Ok);
        QCOMPARE(outcomes, (QList<bool> {true, true}));
        emit f.model().callbackContactUpdateResult(id, CoreApi::UpdateContactResult::UnknownError);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(unknown.size(), 1);
    }

    void anEmptyListFinishesAtOnce()
    {
        ContactsModelFixture f;
        QVERIFY(f.settings->setValue(QStringLiteral("Contacts"),
                                     QStringLiteral("SettingsContactsListLastUpdateTimestamp"), qint64(5), false));
        QVERIFY(f.initialize());
        f.setOnline(true);
        QSignalSpy progress(&f.model(), &ContactsModelInterface::callbackContactsRecoveryProgressChanged);
        emit f.api->callbackGetContactListResult({}, GetFromServerResult::Ok);
        f.deliver();
        QCOMPARE(progressOf(progress), QStringList {QStringLiteral("2 0/0")});
        QCOMPARE(f.storedListTimestamp().toLongLong(), qint64(5));
    }

    void theListIsFetchedOneCardAtATime()
    {
        ContactsModelFixture f;
        f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        const qint64 bob = f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"));
        StoredFlags hidden;
        hidden.hidden = true;
        f.store({{QStringLiteral("carol"), Login, true}}, QStringLiteral("Carol"), hidden);
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy progress(&f.model(), &ContactsModelInterface::callbackContactsRecoveryProgressChanged);
        QSignalSpy removed(&f.model(), &ContactsModelInterface::callbackContactRemoved);
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        const QByteArray newbie = hashOf(QStringLiteral("newbie"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("entry without a login hash")));
        emit f.api->callbackGetContactListResult(
            {listEntry(hashOf(QStringLiteral("alice")), 30), listEntry(newbie, 20),
             listEntry(hashOf(QStringLiteral("alice")), 40), listEntry(hashOf(QStringLiteral("bob")), 50, kRemoved),
             listEntry(hashOf(QStringLiteral("carol")), 60, kRemoved),
             listEntry(hashOf(QStringLiteral("stranger")), 70, kRemoved), listEntry(QByteArray(), 80)},
            GetFromServerResult::Ok);
        f.deliver();

        // Removed entries hide a visible contact and touch nothing else.
        QCOMPARE(idsOf(removed), QList<qint64> {bob});
        QCOMPARE(f.stored(bob, QStringLiteral("hiddenInContactList")).toInt() & 1, 1);
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("stranger"))).first, 0);
        // An unknown user waits as a hidden placeholder; one hash listed twice counts twice.
        const qint64 placeholder = f.model().getIdAndName(newbie).first;
        QVERIFY(placeholder > 0);
        QCOMPARE(f.model().getCurrentRecoveryProgress().total, qint64(3));
        QCOMPARE(f.api->callNames(), QStringList {QStringLiteral("requestGetUserVCardV2")});
        QVERIFY(progress.isEmpty());

        f.api->answerUserVCard(hashOf(QStringLiteral("alice")), GetFromServerResult::Ok,
                               card(QStringLiteral("Alice"), {{QStringLiteral("alice")}}));
        f.deliver();
        QCOMPARE(f.storedListTimestamp().toLongLong(), qint64(30));
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardByOriginHashV2")),
                 QList<QVariantList> {QVariantList {newbie}});

        f.api->answerUserVCard(newbie, GetFromServerResult::Ok,
                               card(QStringLiteral("Newbie"), {{QStringLiteral("newbie")}}, QString(), "png"));
        f.deliver();
        QCOMPARE(progressOf(progress), (QStringList {QStringLiteral("1 3/1"), QStringLiteral("2 3/2")}));
        // Stored as the entry gave it, below the one stored before.
        QCOMPARE(f.storedListTimestamp().toLongLong(), qint64(20));
        QString name;
        f.model().getContactName(placeholder, name);
        QCOMPARE(name, QStringLiteral("Newbie"));
        QByteArray photo;
        f.model().getContactSmallAvatar(placeholder, photo);
        QCOMPARE(photo, QByteArray("png"));
        QCOMPARE(idsOf(added), QList<qint64> {placeholder});
        bool isHidden = true;
        f.model().isContactHidden(placeholder, isHidden);
        QVERIFY(!isHidden);
        QCOMPARE(f.api->callNames().size(), 2);
    }

    void aFailureHoldsTheQueueUntilTheNextList_data()
    {
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<GetFromServerResult>("result");
        QTest::addColumn<int>("state");
        QTest::newRow("list, network") << true << GetFromServerResult::NetworkError
                                       << int(ContactRecoveryProgress::ConnectingToServer);
        QTest::newRow("list, other") << true << GetFromServerResult::UnknownError
                                     << int(ContactRecoveryProgress::UnknownError);
        QTest::newRow("card, network") << false << GetFromServerResult::NetworkError
                                       << int(ContactRecoveryProgress::ConnectingToServer);
        QTest::newRow("card, refused") << false << GetFromServerResult::Rejected
                                       << int(ContactRecoveryProgress::UnknownError);
    }

    void aFailureHoldsTheQueueUntilTheNextList()
    {
        QFETCH(bool, listFails);
        QFETCH(GetFromServerResult, result);
        QFETCH(int, state);
        ContactsModelFixture f;
        f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        emit f.api->callbackGetContactListResult(
            {listEntry(hashOf(QStringLiteral("alice")), 10), listEntry(hashOf(QStringLiteral("bob")), 20)},
            GetFromServerResult::Ok);
        f.deliver();
        QSignalSpy progress(&f.model(), &ContactsModelInterface::callbackContactsRecoveryProgressChanged);
        if (listFails)
            emit f.api->callbackGetContactListResult({}, result);
        else
            f.api->answerUserVCard(hashOf(QStringLiteral("alice")), result);
        f.deliver();
        QCOMPARE(progress.count(), 1);
        QCOMPARE(int(progressAt(progress, 0).state), state);
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), 1);
        QVERIFY(!f.storedListTimestamp().isValid());

        // The next list closes the entry that was current and goes on with the next.
        emit f.api->callbackGetContactListResult({}, GetFromServerResult::Ok);
        f.deliver();
        QCOMPARE(f.storedListTimestamp().toLongLong(), qint64(10));
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardV2")).last(),
                 QVariantList {QStringLiteral("bob")});
        QCOMPARE(int(progressAt(progress, 1).state), int(ContactRecoveryProgress::InProgress));
    }

    void aLocalEntryTakesTheUsersOwnCard_data()
    {
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<int>("userCards");
        QTest::newRow("with a photo") << QByteArray("pic") << 0;
        // The public card still has to bring the avatar.
        QTest::newRow("without") << QByteArray() << 1;
    }

    void aLocalEntryTakesTheUsersOwnCard()
    {
        QFETCH(QByteArray, photo);
        QFETCH(int, userCards);
        ContactsModelFixture f;
        const qint64 dora = f.store({{QStringLiteral("dora"), Login, true}}, QStringLiteral("Dora"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QSignalSpy progress(&f.model(), &ContactsModelInterface::callbackContactsRecoveryProgressChanged);
        const QByteArray hash = hashOf(QStringLiteral("dora"));
        emit f.api->callbackGetContactListResult({listEntry(hash, 7, kLocal)}, GetFromServerResult::Ok);
        f.deliver();
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetContactVCard")), QList<QVariantList> {{hash}});
        // Listed again while its card is on the way: the second request gets no answer of its own.
        emit f.api->callbackGetContactListResult({listEntry(hash, 8, kLocal)}, GetFromServerResult::Ok);
        f.deliver();
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetContactVCard")), 1);

        f.api->answerContactVCard(
            hash, GetFromServerResult::Ok,
            card(QStringLiteral("Dee"), {{QStringLiteral("dora")}}, QStringLiteral("Home"), photo));
        f.deliver();
        QString name;
        f.model().getContactName(dora, name);
        QCOMPARE(name, QStringLiteral("Dee"));
        const int bits = f.stored(dora, QStringLiteral("hiddenInContactList")).toInt();
        const int localNameAndCompany
            = LocalContactsStorageInterface::LocalNameBit | LocalContactsStorageInterface::LocalCompanyBit;
        QCOMPARE(bits & localNameAndCompany, localNameAndCompany);
        QCOMPARE(bool(bits & LocalContactsStorageInterface::LocalPhotoBit), !photo.isEmpty());
        QCOMPARE(f.stored(dora, QStringLiteral("photo")).toByteArray(), photo);
        QCOMPARE(f.api->callCount(QStringLiteral("requestGetUserVCardV2")), userCards);
        // Name strings, then the avatar.
        QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changed).mid(changed.count() - 2), (QList<int> {0, 1}));
        QCOMPARE(int(progressAt(progress, progress.count() - 1).state), int(ContactRecoveryProgress::Finished));
        QCOMPARE(f.storedListTimestamp().toLongLong(), qint64(8));
    }

    void listRequestedSinceTheStoredTimestamp_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<quint64>("asked");
        QTest::newRow("none stored") << QVariant() << quint64(0);
        QTest::newRow("stored") << QVariant(qint64(1700000000123)) << quint64(1700000000123);
        QTest::newRow("unreadable") << QVariant(QStringLiteral("soon")) << quint64(0);
    }

    void listRequestedSinceTheStoredTimestamp()
    {
        QFETCH(QVariant, stored);
        QFETCH(quint64, asked);
        ContactsModelFixture f;
        if (stored.isValid())
            QVERIFY(f.settings->setValue(QStringLiteral("Contacts"),
                                         QStringLiteral("SettingsContactsListLastUpdateTimestamp"), stored, false));
        QVERIFY(f.initialize());
        f.setOnline(true);
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetContactList")),
                 QList<QVariantList> {QVariantList {asked}});
    }

    void anOwedPublicationGoesOutOnceOnline()
    {
        ContactsModelFixture f;
        const qint64 self = f.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"));
        const qint64 other = f.store({{QStringLiteral("bea"), Login, true}}, QStringLiteral("Bea"));
        f.account->selfContactId = self;
        auto model = std::make_shared<PublishRecordingModel>(nullptr, f.dispatcher, f.api, f.contacts, f.hashes,
                                                             f.account, f.settings, nullptr, nullptr);
        QVERIFY(model->initialize());
        // The storage may tell from any thread that the card is stale.
        std::thread storageThread([&] { emit f.contacts->callbackNeedUpdateOwnVcard(); });
        storageThread.join();
        QVERIFY(model->published.isEmpty());
        f.setOnline(true);
        QCOMPARE(model->published, QList<qint64> {self});
        f.setOnline(false);
        f.setOnline(true);
        QCOMPARE(model->published.size(), 1);

        // A change of a blocked flag makes the card stale too.
        QCOMPARE(model->updateContactBlocked(other, true, true), UpdateResult::Done);
        f.setOnline(false);
        f.setOnline(true);
        QCOMPARE(model->published, (QList<qint64> {self, self}));

        // A notice after the model is gone reaches nothing.
        model->deinitialize();
        const std::weak_ptr<PublishRecordingModel> gone = model;
        model.reset();
        QVERIFY(gone.expired());
        emit f.contacts->callbackNeedUpdateOwnVcard();
        QVERIFY(f.contacts->updateContactBlocked(other, false));
    }
};

ZORBEL_TEST(TstContactsModelSync)
#include "tst_contacts_model_sync.moc"
