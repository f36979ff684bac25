#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Any later write to the contacts' rows fails, so a call that answers 0 wrote nothing.
bool refuseContactWrites(ContactsModelFixture &f)
{
    return f.container.run(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Contacts BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

enum BigAvatar { NoSmallOne, InMemory, Stored, Missing };

} // namespace

Q_DECLARE_METATYPE(BigAvatar)

class TstContactsModelAvatars : public QObject
{
    Q_OBJECT

private slots:
    void bigAvatar_data()
    {
        QTest::addColumn<BigAvatar>("where");
        QTest::addColumn<LookupResult>("result");
        QTest::addColumn<QByteArray>("avatar");
        QTest::newRow("no small avatar, so no big one") << NoSmallOne << LookupResult::Found << QByteArray();
        QTest::newRow("in memory") << InMemory << LookupResult::Found << QByteArray("memory big");
        QTest::newRow("in storage") << Stored << LookupResult::Found << QByteArray("stored big");
        QTest::newRow("missing: the small one") << Missing << LookupResult::NoBigAvatar << QByteArray("small");
    }

    void bigAvatar()
    {
        QFETCH(BigAvatar, where);
        QFETCH(LookupResult, result);
        QFETCH(QByteArray, avatar);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("ugo"), Login, true}}, QStringLiteral("Ugo"));
        if (where != NoSmallOne)
            f.contacts->updateContactSmallAvatar(id, "small");
        f.contacts->updateContactBigAvatar(id, where == Missing ? QByteArray() : QByteArray("stored big"));
        QVERIFY(f.initialize());
        if (where == InMemory)
            QCOMPARE(f.model().updateContactBigAvatar(id, "memory big", false, false), UpdateResult::Done);
        QByteArray read = "untouched";
        QCOMPARE(f.model().getContactBigAvatar(id, read), result);
        QCOMPARE(read, avatar);
        QCOMPARE(f.model().getContactBigAvatar(id + 100, read), LookupResult::Unknown);
        QCOMPARE(read, avatar);
    }

    void smallAvatar_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<UpdateResult>("result");
        QTest::newRow("saved") << true << false << UpdateResult::Done;
        QTest::newRow("in memory only") << false << false << UpdateResult::Done;
        QTest::newRow("refused by the storage") << true << true << UpdateResult::StorageFailed;
    }

    void smallAvatar()
    {
        QFETCH(bool, save);
        QFETCH(bool, refused);
        QFETCH(UpdateResult, result);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("val"), Login, true}}, QStringLiteral("Val"));
        QVERIFY(f.initialize());
        if (refused)
            QVERIFY(refuseContactWrites(f));
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QCOMPARE(f.model().updateContactSmallAvatar(id, "face", save, true), result);
        QByteArray photo;
        f.model().getContactSmallAvatar(id, photo);
        QCOMPARE(photo, refused ? QByteArray() : QByteArray("face"));
        QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changed), refused ? QList<int> {} : QList<int> {1});
        const bool stored = save && !refused;
        QCOMPARE(f.stored(id, QStringLiteral("photo")).toByteArray(), stored ? QByteArray("face") : QByteArray());
        QCOMPARE(f.stored(id, QStringLiteral("hiddenInContactList")).toInt(),
                 stored ? int(LocalContactsStorageInterface::LocalPhotoBit) : 0);
        if (refused)
            return;

        // The same avatar again: nothing written, nothing announced.
        QVERIFY(refuseContactWrites(f));
        QCOMPARE(f.model().updateContactSmallAvatar(id, "face", true, true), UpdateResult::Done);
        QCOMPARE(changed.count(), 1);
    }

    void aSavedBigAvatarGoesToTheServer()
    {
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("wim"), Login, true}}, QStringLiteral("Wim"));
        f.contacts->updateContactSmallAvatar(id, "small");
        QVERIFY(f.initialize());
        f.api->clearCalls();
        QCOMPARE(f.model().updateContactBigAvatar(id, "big", true, false), UpdateResult::Done);
        QCOMPARE(f.stored(id, QStringLiteral("photo_big")).toByteArray(), QByteArray("big"));
        const QList<QVariantList> saved = f.api->callsNamed(QStringLiteral("requestSaveContactVCard"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toByteArray(), hashOf(QStringLiteral("wim")));
        QCOMPARE(saved.at(0).at(1).value<ContactsServerApiInterface::VCard>(),
                 card(QStringLiteral("Wim"), {{QStringLiteral("wim")}}, QString(), "small"));
        QCOMPARE(saved.at(0).at(2).toByteArray(), QByteArray("big"));
        QCOMPARE(f.model().updateContactBigAvatar(id + 100, "big", true, true), UpdateResult::Unknown);
    }

    void requestAnAvatar_data()
    {
        QTest::addColumn<bool>("localPhoto");
        QTest::addColumn<QString>("request");
        QTest::newRow("the user's own") << false << QStringLiteral("requestGetUserAvatarByOriginHash");
        QTest::newRow("set on this device") << true << QStringLiteral("requestGetContactAvatar");
    }

    void requestAnAvatar()
    {
        QFETCH(bool, localPhoto);
        QFETCH(QString, request);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("xia"), Login, true}}, QStringLiteral("Xia"));
        f.contacts->updateContactSmallAvatar(id, "small");
        f.contacts->updateContactLocalPhoto(id, localPhoto);
        QVERIFY(f.initialize());
        f.api->clearCalls();
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        const QByteArray hash = hashOf(QStringLiteral("xia"));
        f.model().requestContactAvatar(id);
        f.model().requestContactAvatar(id);
        QCOMPARE(f.api->callNames(), QStringList {request});
        QCOMPARE(f.api->callsNamed(request).at(0), QVariantList {hash});
        QVERIFY(f.fetchingContactData());
        QCOMPARE(f.dispatcher->getOperationDescription(), QStringLiteral("requestContactAvatar"));

        if (localPhoto)
            emit f.api->callbackGetContactAvatarResult(hash, GetFromServerResult::Ok, "big");
        else
            emit f.api->callbackGetUserAvatarResult(hash, GetFromServerResult::Ok, "big");
        f.deliver();
        QCOMPARE(f.stored(id, QStringLiteral("photo_big")).toByteArray(), QByteArray("big"));
        QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changed), QList<int> {1});
        QVERIFY(!f.fetchingContactData());
        QByteArray big;
        QCOMPARE(f.model().getContactBigAvatar(id, big), LookupResult::Found);
        QCOMPARE(big, QByteArray("big"));

        // Answered, so the next request goes out.
        f.model().requestContactAvatar(id);
        QCOMPARE(f.api->callCount(request), 2);
    }

    void aFailedOrUnownedAvatar_data()
    {
        QTest::addColumn<bool>("contactAvatar");
        QTest::addColumn<GetFromServerResult>("result");
        QTest::addColumn<bool>("added");
        QTest::newRow("user avatar failed") << false << GetFromServerResult::NetworkError << false;
        QTest::newRow("user avatar of nobody") << false << GetFromServerResult::Ok << false;
        QTest::newRow("contact avatar failed") << true << GetFromServerResult::UnknownError << false;
        // The user's own record of a contact names someone to keep.
        QTest::newRow("contact avatar of nobody") << true << GetFromServerResult::Ok << true;
    }

    void aFailedOrUnownedAvatar()
    {
        QFETCH(bool, contactAvatar);
        QFETCH(GetFromServerResult, result);
        QFETCH(bool, added);
        ContactsModelFixture f;
        const qint64 id = f.store({{QStringLiteral("yuri"), Login, true}}, QStringLiteral("Yuri"));
        f.contacts->updateContactLocalPhoto(id, contactAvatar);
        QVERIFY(f.initialize());
        // One request in flight keeps the fetching state until it is answered.
        f.model().requestContactAvatar(id);
        const QByteArray hash
            = hashOf(result == GetFromServerResult::Ok ? QStringLiteral("zed") : QStringLiteral("yuri"));
        if (contactAvatar)
            emit f.api->callbackGetContactAvatarResult(hash, result, "big");
        else
            emit f.api->callbackGetUserAvatarResult(hash, result, "big");
        f.deliver();
        QCOMPARE(f.model().getIdAndName(hashOf(QStringLiteral("zed"))).first != 0, added);
        QCOMPARE(f.fetchingContactData(), result == GetFromServerResult::Ok);
        QVERIFY(f.stored(id, QStringLiteral("photo_big")).isNull());
    }
};

ZORBEL_TEST(TstContactsModelAvatars)
#include "tst_contacts_model_avatars.moc"
