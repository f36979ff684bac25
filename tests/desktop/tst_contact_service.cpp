#include "desktop_test_kit.h"
#include "services/contact_service.h"
#include "settings/client_features.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace contact_service_test {

using namespace CoreApi;

// The contacts API's own-profile operations, recorded; the rest answer nothing. Lives on the
// kit's worker thread.
class ProfileContacts : public ContactsGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    ProfileContacts() : ContactsGeneratedInterface(false), FakeCoreObject(this) { }

    std::atomic<qlonglong> myId {0};
    std::atomic<bool> storeResult {true};

    qint64 getSmallAvatarMaxSize() override { return 58100; }
    qint64 getBigAvatarMaxSize() override { return 1049076; }
    qlonglong getMyContactId() override
    {
        record(QStringLiteral("getMyContactId"), {});
        return myId.load();
    }
    bool updateContactNameStrings(qlonglong contactId, QString name, QString company) override
    {
        record(QStringLiteral("updateContactNameStrings"), {contactId, name, company});
        return storeResult.load();
    }
    void requestPublishMyContactV2() override { record(QStringLiteral("requestPublishMyContactV2"), {}); }
    CoreApi::BoolResult isContactSmallAvatarEmpty(qlonglong) override { return {}; }
    void cancelAllContactsRequests() override { }
    std::shared_ptr<CoreApi::Disposer>
    requestContactRecordData(qlonglong, const std::shared_ptr<CoreApi::GetContactRecordListener> &) override
    {
        return {};
    }
    qlonglong addNewContact(QList<CoreApi::Credential>) override { return {}; }
    qlonglong addNewRegisteredContact(QString) override { return {}; }
    bool addFoundContact(qlonglong) override { return {}; }
    qlonglong addRegisteredContactFullData(const CoreApi::Credential &, QString, QString,
                                           utility::optional<QByteArray>) override
    {
        return {};
    }
    qlonglong addRegisteredContactFullDataV2(const CoreApi::Credential &, QString, QString,
                                             utility::optional<QByteArray>, utility::optional<QByteArray>) override
    {
        return {};
    }
    void addContactByHash(QByteArray, CoreApi::AddContactByHashResultDelegate) override { }
    bool removeContact(qlonglong) override { return {}; }
    bool updateContactPhoto(qlonglong, utility::optional<QByteArray>) override { return {}; }
    CoreApi::UpdateAvatarResult updateContactAvatarV2(qlonglong, utility::optional<QByteArray>,
                                                      utility::optional<QByteArray>) override
    {
        return {};
    }
    bool updateContactAuthorized(qlonglong, bool) override { return {}; }
    bool updateContactBlocked(qlonglong, bool) override { return {}; }
    bool updateContactFavorites(qlonglong, bool) override { return {}; }
    bool updateContactInvited(qlonglong, bool) override { return {}; }
    QList<qint64> getContactsList() override { return {}; }
    QList<qint64> getContactsListFiltered(QString) override { return {}; }
    QList<qint64> getContactsListSorted(CoreApi::SortingOrder) override { return {}; }
    QList<qint64> getContactsListFilteredSorted(QString, CoreApi::SortingOrder) override { return {}; }
    QList<qint64> getBlockedContactsList(CoreApi::BlockedContactsListDelegate) override { return {}; }
    void requestBlockedContactsList() override { }
    CoreApi::StringResult getContactName(qlonglong) override { return {}; }
    CoreApi::StringResult getContactCompany(qlonglong) override { return {}; }
    CoreApi::StringResult getContactDisplayName(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactPhoto(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactBigAvatarV2(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactSmallAvatarV2(qlonglong) override { return {}; }
    CoreApi::CredentialListResult getContactKnownCredentials(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactHash(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactRegistered(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactAuthorized(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactBlocked(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactFavorites(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactInvited(qlonglong) override { return {}; }
    CoreApi::BoolResult inContactsList(qlonglong) override { return {}; }
    CoreApi::ContactInfoResult getContactInfo(qlonglong) override { return {}; }
    void requestContactSearch(QString) override { }
    void requestContactSearchV2(QString, bool) override { }
    CoreApi::APIResult sendMyActivityToContact(qlonglong, CoreApi::ChatActivity) override { return {}; }
    void requestContactUpdate(qlonglong) override { }
    void requestSortedByNameContactsRecordsDataVM(std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>) override
    { }
    void sendImportContactsFromAddressbook(qlonglong, QString, CoreApi::ImportContactsFromAddressbookDelegate) override
    { }
    CoreApi::Int64Result getContactColorId(qlonglong) override { return {}; }
    CoreApi::Int64Result getSupportContactId() override { return {}; }
};

struct Answer
{
    int count = 0;
    bool result = false;
};

} // namespace contact_service_test

using namespace contact_service_test;

// The own profile through the contact service over a stand-in of the contacts API: the own id
// follows the account, the name is cleaned and checked before the core stores it, a stored name is
// published, and every publication result is passed on.
class TstContactService : public QObject
{
    Q_OBJECT

private:
    static std::unique_ptr<ContactService> serviceOn(const FakeCoreKit &kit, const ClientFeatures *features)
    {
        auto contacts = kit.fake<ProfileContacts>();
        return std::make_unique<ContactService>(
            [contacts] { return std::static_pointer_cast<ContactsGeneratedInterface>(contacts); }, features);
    }

private slots:
    void ownIdFollowsTheAccount()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        auto contacts = kit.fake<ProfileContacts>();
        QSignalSpy changed(service.get(), &IContactService::selfContactIdChanged);

        // The core does not know it yet: nothing changes.
        service->setSelfContactIdAvailable(true);
        QTRY_COMPARE(contacts->callCount(QStringLiteral("getMyContactId")), 1);
        QTest::qWait(0);
        QCOMPARE(changed.count(), 0);

        contacts->myId = 42;
        service->setSelfContactIdAvailable(true);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toLongLong(), 42);
        QCOMPARE(service->selfContactId(), 42);
        // The same id again says nothing.
        service->setSelfContactIdAvailable(true);
        QTRY_COMPARE(contacts->callCount(QStringLiteral("getMyContactId")), 3);
        QTest::qWait(0);
        QCOMPARE(changed.count(), 1);

        service->setSelfContactIdAvailable(false);
        service->setSelfContactIdAvailable(false);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toLongLong(), 0);

        // An answer that comes after the account has gone is ignored.
        service->setSelfContactIdAvailable(true);
        service->setSelfContactIdAvailable(false);
        QTRY_COMPARE(contacts->callCount(QStringLiteral("getMyContactId")), 4);
        QTest::qWait(0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(service->selfContactId(), 0);
    }

    void ownProfileName_data()
    {
        QTest::addColumn<bool>("idKnown");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored"); // null when the core is not asked
        QTest::addColumn<bool>("result");
        QTest::newRow("three letters") << true << true << "Ann"
                                       << "Ann" << true;
        QTest::newRow("two letters") << true << true << "Al" << QString() << false;
        QTest::newRow("tab removed, too short") << true << true << "A\tB" << QString() << false;
        QTest::newRow("cut to fifty") << true << true << QString(60, QLatin1Char('x')) << QString(50, QLatin1Char('x'))
                                      << true;
        QTest::newRow("only an avatar") << true << true << QString() << QString() << false;
        QTest::newRow("own id unknown") << false << true << "Ann" << QString() << false;
        QTest::newRow("profile not editable") << true << false << "Ann" << QString() << false;
    }

    void ownProfileName()
    {
        QFETCH(bool, idKnown);
        QFETCH(bool, canEdit);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(bool, result);
        FakeCoreKit kit;
        ClientFeatures features;
        QVERIFY(features.contains(ClientFeatures::CanEditProfile));
        auto service = serviceOn(kit, canEdit ? &features : nullptr);
        auto contacts = kit.fake<ProfileContacts>();
        if (idKnown) {
            contacts->myId = 7;
            service->setSelfContactIdAvailable(true);
            QTRY_COMPARE(service->selfContactId(), 7);
        }
        IContactService::Profile profile;
        if (!name.isNull())
            profile.setDisplayName(name);
        profile.setCompanyName(QStringLiteral("  Acme, a company name longer than any display name may be  "));
        profile.setAvatarUrl(QUrl(QStringLiteral("file:///avatar.png")));
        QVERIFY(!profile.isNull());
        if (idKnown && !result)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unable to update profile!$")));

        QObject receiver;
        Answer answer;
        service->updateSelfContactProfile(profile, IContactService::ContactBoolDelegate(&receiver, [&answer](bool ok) {
                                              ++answer.count;
                                              answer.result = ok;
                                          }));
        // Whichever step answers, the answer comes on a later turn, never inside the call.
        QCOMPARE(answer.count, 0);
        QTRY_COMPARE(answer.count, 1);
        QCOMPARE(answer.result, result);
        const auto calls = contacts->calls(QStringLiteral("updateContactNameStrings"));
        QCOMPARE(calls.size(), stored.isNull() ? 0 : 1);
        if (!stored.isNull())
            QCOMPARE(calls.first().arguments, (QVariantList {7, stored, profile.companyName()}));
        QTRY_COMPARE(contacts->callCount(QStringLiteral("requestPublishMyContactV2")), result ? 1 : 0);
    }

    void publishResultsArePassedOn()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        service->start();
        QSignalSpy results(service.get(), &IContactService::callbackPublishContactResult);
        auto contacts = kit.fake<ProfileContacts>();
        for (int value : {0, 1, 2, 3, 7}) {
            if (value == 7)
                QTest::ignoreMessage(
                    QtWarningMsg, QRegularExpression(QStringLiteral("::CoreApi::PublishContactResult\\(<Invalid>\\)")));
            QVERIFY(contacts->emitCallback("callbackPublishContactResult",
                                           {QVariant::fromValue(PublishContactResult(value))}));
            QTRY_COMPARE(results.count(), 1);
            QCOMPARE(int(results.takeFirst().first().value<PublishContactResult>()), value);
        }
    }

    void avatarLimits()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        QCOMPARE(service->getSmallAvatarByteSizeLimit(), 58100);
        QCOMPARE(service->getBigAvatarByteSizeLimit(), 1049076);
        QCOMPARE(service->getBigAvatarSize(), QSize(512, 512));
        QCOMPARE(service->getSmallAvatarSize(), QSize(120, 120));
        ContactService withoutCore([] { return std::shared_ptr<ContactsGeneratedInterface>(); }, &features);
        QCOMPARE(withoutCore.getSmallAvatarByteSizeLimit(), -1);
        QCOMPARE(withoutCore.getBigAvatarByteSizeLimit(), -1);
    }
};

ZORBEL_TEST(TstContactService)
#include "tst_contact_service.moc"
