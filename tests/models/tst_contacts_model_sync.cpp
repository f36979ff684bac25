#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {
QList<int> resultsOf(const QSignalSpy &spy)
{
    return secondArguments<CoreApi::UpdateContactResult>(spy);
}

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
        QCOMPARE(resultsOf(spy), results);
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
        QCOMPARE(resultsOf(spy), QList<int> {int(CoreApi::UpdateContactResult::Pending)});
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
        QCOMPARE(resultsOf(spy), QList<int> {int(CoreApi::UpdateContactResult::NotFound)});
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
        QCOMPARE(model->updateContactBlocked(other, true, true), 0);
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
