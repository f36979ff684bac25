/*
 * Runs a ContactService against a fake contacts API and checks both the answers the caller gets
 * and the calls the core receives. A test builds a FakeCoreKit, wraps its contacts manager in a
 * service through serviceOn(), sends a request and hands over a delegate from Answers, which turns
 * each answer into one text line. Since answers arrive on a later turn of the event loop, results
 * are polled with QTRY macros, and the fake's call log is read after that. Table-driven tests name
 * their request as text, which ask() translates into the service call. Where a test claims that
 * nothing more arrives, it first drains the pending events and then counts again.
 */
#include "desktop_test_kit.h"
#include "services/contact_service.h"
#include "settings/client_features.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace contact_service_test {

using namespace CoreApi;

// The contact that tests register with the fake before asking about it.
constexpr qint64 kAnn = 5;
// No test registers this id, so lookups and changes for it take the failure path.
constexpr qint64 kUnknown = 99;

// Builds a row whose lookups succeed, for a contact that is neither in the list nor blocked. The
// two avatars carry different bytes, "small" and "big", so the answer itself shows which image was
// fetched.
FakeContactsManager::ContactRow person(const QString &name)
{
    FakeContactsManager::ContactRow row;
    row.displayName = {APIResult::Ok, name};
    row.inList = {APIResult::Ok, false};
    row.blocked = {APIResult::Ok, false};
    row.smallAvatar = {APIResult::Ok, QByteArrayLiteral("small")};
    row.bigAvatar = {APIResult::Ok, QByteArrayLiteral("big")};
    return row;
}

// Keeps the order of the list, so {8, 5} becomes "8,5" and a changed order fails the comparison.
// An empty list gives an empty text, which is why an empty answer reads "ids " with a trailing
// blank.
QString joined(const QList<qint64> &ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

// The service's answers, one line each in arrival order, delivered to the test's thread as a
// presenter's delegates are.
class Answers
{
public:
    // Shared by all the delegates below, so one list shows the order across different requests.
    // Tests compare the whole list, and a surplus or misplaced answer makes them fail.
    QStringList lines;

    // This delegate and those below capture this, so the object must stay where it is and outlive
    // the answers it waits for. Tests therefore keep it as a local variable up to the last check.
    IContactService::ContactIdsDelegate ids()
    {
        return {&receiver_, [this](const QList<qint64> &contactIds) { lines << "ids "_s + joined(contactIds); }};
    }
    IContactService::ContactNameDelegate name()
    {
        // The id is filled in before the text, so a percent sequence inside a name is not taken
        // for a placeholder.
        return {&receiver_, [this](qint64 id, const QString &text) { lines << "name %1 %2"_s.arg(id).arg(text); }};
    }
    // The pairs sorted, as a set has no order.
    IContactService::ContactNamesDelegate names()
    {
        return {&receiver_, [this](const IContactService::ContactNames &pairs) {
                    QStringList texts;
                    // A pair is the name first and then the id: Ann with id 5 becomes "Ann:5", and
                    // an id without a name becomes ":99".
                    for (const auto &pair : pairs)
                        texts << "%1:%2"_s.arg(pair.first).arg(pair.second);
                    // The order is that of the texts, not of the numbers: ":-3" comes before ":0",
                    // then ":99", then "Ann:5". Expected lines must be written in that order.
                    std::sort(texts.begin(), texts.end());
                    lines << "names "_s + texts.join(QLatin1Char(','));
                }};
    }
    IContactService::ContactAvatarDelegate avatar()
    {
        return {&receiver_, [this](qint64 id, const QByteArray &bytes) {
                    lines << "avatar %1 %2"_s.arg(id).arg(QString::fromLatin1(bytes));
                }};
    }
    IContactService::ContactResultDelegate done()
    {
        // The bool is formatted as a number, so a refused change of contact 5 reads "done 5 0" and
        // a successful one "done 5 1".
        return {&receiver_, [this](qint64 id, bool ok) { lines << "done %1 %2"_s.arg(id).arg(ok); }};
    }
    IContactService::SupportContactDelegate support()
    {
        return {&receiver_, [this](qint64 id, bool known) { lines << "support %1 %2"_s.arg(id).arg(known); }};
    }
    IContactService::UpdateAvatarDelegate avatarUpdate()
    {
        // The result is written as its number, as the enum has no text of its own here; expected
        // lines use either the number or the same int cast.
        return {&receiver_, [this](UpdateAvatarResult result) { lines << "avatar update %1"_s.arg(int(result)); }};
    }
    IContactService::ContactBoolDelegate stored()
    {
        return {&receiver_, [this](bool ok) { lines << "stored %1"_s.arg(ok); }};
    }

private:
    // The context object of the delegates, created on the test's thread together with the Answers.
    // Being declared after lines, it is destroyed before them.
    QObject receiver_;
};

// Asks the service for one of its requests by name, about the contact.
void ask(IContactService &service, const QString &request, qint64 contactId, Answers &answers)
{
    // The branches compare exact strings, and the tables below must use the same spelling. The set
    // variant adds kUnknown to the given contact, so asking it for 5 looks up {5, 99}. An
    // unmatched name fails the test, but QFAIL returns from this helper and not from its caller.
    if (request == QLatin1String("requestContactList"))
        service.requestContactList(answers.ids());
    else if (request == QLatin1String("requestBlockedContactList"))
        service.requestBlockedContactList(answers.ids());
    else if (request == QLatin1String("requestContactDisplayName"))
        service.requestContactDisplayName(contactId, answers.name());
    else if (request == QLatin1String("requestContactDisplayName of a set"))
        service.requestContactDisplayName(QSet<qint64> {contactId, kUnknown}, answers.names());
    else if (request == QLatin1String("requestContactAvatar"))
        service.requestContactAvatar(contactId, QSize(512, 512), answers.avatar());
    else if (request == QLatin1String("requestAddFoundContact"))
        service.requestAddFoundContact(contactId, answers.done());
    else if (request == QLatin1String("requestRemoveContact"))
        service.requestRemoveContact(contactId, answers.done());
    else if (request == QLatin1String("block"))
        service.setContactBlocked(contactId, true, answers.done());
    else if (request == QLatin1String("unblock"))
        service.setContactBlocked(contactId, false, answers.done());
    else if (request == QLatin1String("getSupportContactId"))
        service.getSupportContactId(answers.support());
    else if (request == QLatin1String("requestUpdateContactAvatar"))
        service.requestUpdateContactAvatar(contactId, "B"_s.toLatin1(), "S"_s.toLatin1(), answers.avatarUpdate());
    else if (request == QLatin1String("requestUpdateContactNameStrings"))
        service.requestUpdateContactNameStrings(contactId, "Ann"_s, QString(), answers.stored());
    else
        QFAIL(qPrintable("no such request: "_s + request));
}

// Lets every answer on its way arrive, so that a second one would be seen.
void settle(const FakeCoreKit &kit)
{
    // The kit settles first and the events posted to this thread are delivered second. In the
    // reverse order, whatever was posted while the kit settled would still be queued when the
    // caller counts.
    kit.settle();
    QCoreApplication::sendPostedEvents();
}

// The contact service over the fake contacts API: the lists, names, avatars, search and changes
// of contacts, each answered once through the caller's delegate, also without a core; and the own
// profile, whose id follows the account, whose name is cleaned and checked before the core stores
// it and is then published, and whose every publication result is passed on.
class TstContactService : public QObject
{
    Q_OBJECT

private:
    // The provider lambda holds its own shared pointer to the fake manager, so the fake lives at
    // least as long as the lambda. The features are passed as a plain pointer and stay the
    // caller's; tests declare them before the service so that they are destroyed after it. A null
    // pointer gives a service that refuses profile edits.
    static std::unique_ptr<ContactService> serviceOn(const FakeCoreKit &kit, const ClientFeatures *features)
    {
        auto contacts = kit.contactsManager();
        return std::make_unique<ContactService>(
            [contacts] { return std::static_pointer_cast<ContactsGeneratedInterface>(contacts); }, features);
    }

private slots:
    // Walks through one account's life: id unknown, id 42, the same id again, signed out twice,
    // and signed out while a question is under way. The count of getMyContactId calls grows by one
    // with each call that passes true, up to 4, and the calls that pass false add nothing to it.
    void ownIdFollowsTheAccount()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        auto contacts = kit.contactsManager();
        QSignalSpy changed(service.get(), &IContactService::selfContactIdChanged);

        // The core does not know it yet: nothing changes.
        service->setSelfContactIdAvailable(true);
        // The count proves that the core was asked, and the empty wait then gives its answer a
        // turn to be delivered. Without the wait, the check for no signal could pass before the
        // answer had come.
        QTRY_COMPARE(contacts->callCount(QStringLiteral("getMyContactId")), 1);
        QTest::qWait(0);
        QCOMPARE(changed.count(), 0);

        // From here on the core knows the id, but the service learns of it by being told again
        // that the id is available.
        contacts->setMyContactId(42);
        service->setSelfContactIdAvailable(true);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toLongLong(), 42);
        QCOMPARE(service->selfContactId(), 42);
        // The same id again says nothing.
        service->setSelfContactIdAvailable(true);
        // Three questions so far but one signal: the repeated answer of 42 equals the stored id
        // and is not published a second time.
        QTRY_COMPARE(contacts->callCount(QStringLiteral("getMyContactId")), 3);
        QTest::qWait(0);
        QCOMPARE(changed.count(), 1);

        // The first call resets the id to 0 and signals it; the second finds nothing to change.
        // That makes two signals in all, one for 42 and one for 0.
        service->setSelfContactIdAvailable(false);
        service->setSelfContactIdAvailable(false);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toLongLong(), 0);

        // An answer that comes after the account has gone is ignored.
        service->setSelfContactIdAvailable(true);
        // Comes before the event loop has turned, so the question just asked cannot have been
        // answered yet. When its 42 arrives, the id must stay 0 and the signal count 2.
        service->setSelfContactIdAvailable(false);
        QTRY_COMPARE(contacts->callCount(QStringLiteral("getMyContactId")), 4);
        QTest::qWait(0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(service->selfContactId(), 0);
    }

    // The result column stands for both the answer to the caller and whether a publication is
    // expected. A null stored value means that updateContactNameStrings must not be called at all.
    void ownProfileName_data()
    {
        QTest::addColumn<bool>("idKnown");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored"); // null when the core is not asked
        QTest::addColumn<bool>("result");
        QTest::newRow("three letters") << true << true << "Ann"
                                       << "Ann" << true;
        // Two letters are refused while the row above passes with three, which places the lower
        // limit at three characters.
        QTest::newRow("two letters") << true << true << "Al" << QString() << false;
        // Three characters go in, but two are left once the tab is removed, so the length has to
        // be measured after the cleaning. Checking first would let this name through.
        QTest::newRow("tab removed, too short") << true << true << "A\tB" << QString() << false;
        // A name that is too long is shortened and accepted, not refused: 60 characters go in and
        // the first 50 are stored.
        QTest::newRow("cut to fifty") << true << true << QString(60, QLatin1Char('x')) << QString(50, QLatin1Char('x'))
                                      << true;
        // The name is null here, while the company and the avatar are still set by the test. Such
        // a profile is not empty, yet the update is refused for want of a name.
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
        // The editable rows rely on the default features holding this flag. If the default
        // changed, they would fail as refusals, and this check names the cause first.
        QVERIFY(features.contains(ClientFeatures::CanEditProfile));
        auto service = serviceOn(kit, canEdit ? &features : nullptr);
        auto contacts = kit.contactsManager();
        // The own contact has to be known to the fake under the same id that it reports as the
        // account's own, here 7.
        contacts->setContact(7, person("Old name"_s));
        if (idKnown) {
            contacts->setMyContactId(7);
            service->setSelfContactIdAvailable(true);
            // The id arrives asynchronously. Updating the profile before it is there would put the
            // row into the case of the unknown id.
            QTRY_COMPARE(service->selfContactId(), 7);
        }
        IContactService::Profile profile;
        // A null name is left unset instead of being set to an empty text, which makes the row
        // with no name differ from one with a short name.
        if (!name.isNull())
            profile.setDisplayName(name);
        // At 60 characters, outer blanks included, this is longer than the 50 allowed for a
        // display name. The stored arguments are compared with profile.companyName(), so the limit
        // for names must not be applied to the company.
        profile.setCompanyName(QStringLiteral("  Acme, a company name longer than any display name may be  "));
        profile.setAvatarUrl(QUrl(QStringLiteral("file:///avatar.png")));
        QVERIFY(!profile.isNull());
        // A refusal with a known id is expected to log this warning, and Qt Test fails the row if
        // an announced message never comes. The row with an unknown id announces none.
        if (idKnown && !result)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unable to update profile!$")));

        Answers answers;
        service->updateSelfContactProfile(profile, answers.stored());
        // Whichever step answers, the answer comes on a later turn, never inside the call.
        QVERIFY(answers.lines.isEmpty());
        QTRY_COMPARE(answers.lines, QStringList({"stored %1"_s.arg(result)}));
        // The answer has arrived by now, so the log is complete for this call: one entry for an
        // accepted name, none for a refused one.
        const auto calls = contacts->calls(QStringLiteral("updateContactNameStrings"));
        QCOMPARE(calls.size(), stored.isNull() ? 0 : 1);
        if (!stored.isNull())
            QCOMPARE(calls.first().arguments, (QVariantList {7, stored, profile.companyName()}));
        // Publication is a separate call to the core that may come after the answer to the caller,
        // so its count is polled. A refused update must not publish anything.
        QTRY_COMPARE(contacts->callCount(QStringLiteral("requestPublishMyContactV2")), result ? 1 : 0);
    }

    // Sends results from the core's side and expects them as signals of the service. The service
    // has to be started before the first callback is emitted.
    void publishResultsArePassedOn()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        service->start();
        QSignalSpy results(service.get(), &IContactService::callbackPublishContactResult);
        auto contacts = kit.contactsManager();
        for (int value : {0, 1, 2, 3, 7}) {
            // The value 7 is outside the enum's known values: its text form is "<Invalid>" and a
            // warning is logged. It is still passed on as 7, not dropped or replaced.
            if (value == 7)
                QTest::ignoreMessage(
                    QtWarningMsg, QRegularExpression(QStringLiteral("::CoreApi::PublishContactResult\\(<Invalid>\\)")));
            QVERIFY(contacts->emitCallback("callbackPublishContactResult",
                                           {QVariant::fromValue(PublishContactResult(value))}));
            QTRY_COMPARE(results.count(), 1);
            // Taking the entry out of the spy empties it, so each round can again wait for a count
            // of exactly 1.
            QCOMPARE(int(results.takeFirst().first().value<PublishContactResult>()), value);
        }
    }

    // The byte limits come from the core and are -1 without one, so a caller has to treat a
    // negative limit as not known. The numbers are the ones that avatarUpdate_data goes over by
    // one byte.
    void avatarLimits()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        QCOMPARE(service->getSmallAvatarByteSizeLimit(), 58100);
        QCOMPARE(service->getBigAvatarByteSizeLimit(), 1049076);
        QCOMPARE(service->getBigAvatarSize(), QSize(512, 512));
        QCOMPARE(service->getSmallAvatarSize(), QSize(120, 120));
        // A provider that returns a null pointer stands for the time before the core has started.
        ContactService withoutCore([] { return std::shared_ptr<ContactsGeneratedInterface>(); }, &features);
        QCOMPARE(withoutCore.getSmallAvatarByteSizeLimit(), -1);
        QCOMPARE(withoutCore.getBigAvatarByteSizeLimit(), -1);
    }

    // Before the core has started every request still answers, once, with its neutral value.
    void withoutTheCoreEveryRequestAnswers_data()
    {
        // The request column takes a name that ask() understands, and the answer column the full
        // line that Answers writes. A list, name or avatar comes back empty, so those lines end
        // right after the blank.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answer");
        QTest::newRow("contact list") << "requestContactList"_s
                                      << "ids "_s;
        QTest::newRow("block list") << "requestBlockedContactList"_s
                                    << "ids "_s;
        QTest::newRow("a name") << "requestContactDisplayName"_s
                                << "name 5 "_s;
        // The set is {5, 99} here, and both ids get a pair with an empty name instead of being
        // left out.
        QTest::newRow("names of a set") << "requestContactDisplayName of a set"_s
                                        << "names :5,:99"_s;
        QTest::newRow("avatar") << "requestContactAvatar"_s
                                << "avatar 5 "_s;
        QTest::newRow("add") << "requestAddFoundContact"_s
                             << "done 5 0"_s;
        QTest::newRow("remove") << "requestRemoveContact"_s
                                << "done 5 0"_s;
        QTest::newRow("block") << "block"_s
                               << "done 5 0"_s;
        // Without a known support contact the id is -1 and the flag is false.
        QTest::newRow("support contact") << "getSupportContactId"_s
                                         << "support -1 0"_s;
        QTest::newRow("avatar update") << "requestUpdateContactAvatar"_s
                                       << "avatar update 3"_s;
        QTest::newRow("name update") << "requestUpdateContactNameStrings"_s
                                     << "stored 0"_s;
    }

    void withoutTheCoreEveryRequestAnswers()
    {
        QFETCH(QString, request);
        QFETCH(QString, answer);
        ClientFeatures features;
        ContactService service([] { return std::shared_ptr<ContactsGeneratedInterface>(); }, &features);
        Answers answers;
        ask(service, request, kAnn, answers);
        QTRY_COMPARE(answers.lines, QStringList({answer}));
        // The comparison above stops at the first match, so a second answer already posted would
        // go unseen. Delivering the queue before counting makes it show.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(answers.lines.size(), 1);
    }

    void contactListInTheCoresOrderFromItsThread()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        // Contact 8 is added before contact 5, so the expected "8,5" fails if the service sorts
        // the ids on the way.
        kit.contactsManager()->setContact(8, person("Bo"_s));
        kit.contactsManager()->setContact(kAnn, person("Ann"_s));
        QThread *askedOn = nullptr;
        // The hook runs inside the fake's own method and records the thread it is on. The variable
        // is read after the answer has arrived, so the hook has finished by then.
        kit.contactsManager()->runInside("getContactsList"_s, [&askedOn] { askedOn = QThread::currentThread(); });
        Answers answers;
        ask(*service, "requestContactList"_s, kAnn, answers);
        QTRY_COMPARE(answers.lines, QStringList({"ids 8,5"_s}));
        QCOMPARE(askedOn, kit.thread());
    }

    // Four requests give four lines in the order they were made, mixing single names and sets.
    void displayNames()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        kit.contactsManager()->setContact(kAnn, person("Ann"_s));
        Answers answers;
        service->requestContactDisplayName(kAnn, answers.name());
        service->requestContactDisplayName(kUnknown, answers.name());
        // Unknown, 0 and negative ids answer with an empty name, each in its pair.
        service->requestContactDisplayName(QSet<qint64> {kAnn, kUnknown, 0, -3}, answers.names());
        // An empty set is answered as well, with no pairs, so a caller never waits in vain.
        service->requestContactDisplayName(QSet<qint64>(), answers.names());
        QTRY_COMPARE(answers.lines.size(), 4);
        QCOMPARE(answers.lines, QStringList({"name 5 Ann"_s, "name 99 "_s, "names :-3,:0,:99,Ann:5"_s, "names "_s}));
        // One lookup for each single request, four for the set and none for the empty set: 1 + 1 +
        // 4 + 0 = 6.
        QCOMPARE(kit.contactsManager()->callCount("getContactDisplayName"_s), 6);
    }

    // Ten thousand names are looked up in one job and answered together.
    void aLargeSetOfNamesInOneAnswer()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        QSet<qint64> ids;
        for (qint64 id = 1; id <= 10000; ++id)
            ids.insert(id);
        // Uses its own receiver instead of Answers, because the size of the answer is what
        // matters, not a line with ten thousand names.
        QObject receiver;
        QList<int> sizes;
        service->requestContactDisplayName(
            ids, IContactService::ContactNamesDelegate(&receiver, [&sizes](const IContactService::ContactNames &pairs) {
                sizes << int(pairs.size());
            }));
        // One element of 10000 means one answer with all the pairs. Answers in portions would
        // leave several smaller sizes in the list.
        QTRY_COMPARE(sizes, QList<int>({10000}));
        QCOMPARE(kit.contactsManager()->callCount("getContactDisplayName"_s), 10000);
    }

    // Up to the small avatar's size, in both sides, the small image is asked for; above it in
    // either side, the big one. A failed lookup gives empty bytes.
    void avatarSizeChoosesTheImage_data()
    {
        // The getter column holds the name of the core method that must be called, and the bytes
        // column what person() stored for that image.
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("120 x 120") << kAnn << QSize(120, 120) << "getContactSmallAvatarV2"_s
                                   << "small"_s;
        // This row and the next go over the limit by one in a single side, while the other side is
        // 1. A rule that looked at the area or at one side alone would get one of them wrong.
        QTest::newRow("121 x 1") << kAnn << QSize(121, 1) << "getContactBigAvatarV2"_s
                                 << "big"_s;
        QTest::newRow("1 x 121") << kAnn << QSize(1, 121) << "getContactBigAvatarV2"_s
                                 << "big"_s;
        QTest::newRow("0 x 0") << kAnn << QSize(0, 0) << "getContactSmallAvatarV2"_s
                               << "small"_s;
        // A negative side counts as within the limit, so odd sizes fall back to the small image
        // and are not refused.
        QTest::newRow("-5 x 40") << kAnn << QSize(-5, 40) << "getContactSmallAvatarV2"_s
                                 << "small"_s;
        QTest::newRow("unknown contact") << kUnknown << QSize(512, 512) << "getContactBigAvatarV2"_s << QString();
    }

    void avatarSizeChoosesTheImage()
    {
        QFETCH(qint64, contactId);
        QFETCH(QSize, size);
        QFETCH(QString, getter);
        QFETCH(QString, bytes);
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        kit.contactsManager()->setContact(kAnn, person("Ann"_s));
        Answers answers;
        service->requestContactAvatar(contactId, size, answers.avatar());
        QTRY_COMPARE(answers.lines, QStringList({"avatar %1 %2"_s.arg(contactId).arg(bytes)}));
        const auto calls = kit.contactsManager()->calls();
        // The whole log is counted, not just the expected getter, so fetching both images or
        // trying the second after a failure would show as an extra call.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().name, getter);
    }

    // Add, remove, block and unblock answer the core's own result, which is false for a contact it
    // does not know.
    void changesAnswerTheCoresResult_data()
    {
        // The first two columns feed ask(); the next two say which core method must be reached and
        // with which arguments.
        QTest::addColumn<QString>("request");
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("result");
        QTest::newRow("add") << "requestAddFoundContact"_s << kAnn << "addFoundContact"_s << QVariantList {kAnn}
                             << true;
        QTest::newRow("add an unknown contact")
            << "requestAddFoundContact"_s << kUnknown << "addFoundContact"_s << QVariantList {kUnknown} << false;
        // Zero here and the negative id below still reach the core, as the expected call shows.
        // The service does not filter ids itself, and the false comes from the core.
        QTest::newRow("add id 0") << "requestAddFoundContact"_s << qint64(0) << "addFoundContact"_s
                                  << QVariantList {qint64(0)} << false;
        QTest::newRow("remove") << "requestRemoveContact"_s << kAnn << "removeContact"_s << QVariantList {kAnn} << true;
        QTest::newRow("remove a negative id")
            << "requestRemoveContact"_s << qint64(-4) << "removeContact"_s << QVariantList {qint64(-4)} << false;
        // Blocking and unblocking go through the same core method and differ in the flag, so the
        // arguments have to be checked along with the name.
        QTest::newRow("block") << "block"_s << kAnn << "updateContactBlocked"_s << QVariantList {kAnn, true} << true;
        QTest::newRow("unblock") << "unblock"_s << kAnn << "updateContactBlocked"_s << QVariantList {kAnn, false}
                                 << true;
        QTest::newRow("block an unknown contact")
            << "block"_s << kUnknown << "updateContactBlocked"_s << QVariantList {kUnknown, true} << false;
    }

    void changesAnswerTheCoresResult()
    {
        QFETCH(QString, request);
        QFETCH(qint64, contactId);
        QFETCH(QString, call);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, result);
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        kit.contactsManager()->setContact(kAnn, person("Ann"_s));
        Answers answers;
        ask(*service, request, contactId, answers);
        QTRY_COMPARE(answers.lines, QStringList({"done %1 %2"_s.arg(contactId).arg(result)}));
        const auto calls = kit.contactsManager()->calls();
        // One entry in the log means that a change is sent once, with no lookup of the contact
        // before or after it.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().name, call);
        QCOMPARE(calls.first().arguments, arguments);
    }

    // The block list is the server's: the core holds each request's delegate until that list has
    // come, and answers every waiting one once.
    void blockListWaitsForTheServer()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        // Makes the fake keep the delegates of this method unanswered until releaseHeld() is
        // called.
        kit.contactsManager()->hold("getBlockedContactsList"_s);
        Answers answers;
        service->requestBlockedContactList(answers.ids());
        service->requestBlockedContactList(answers.ids());
        // Both requests reach the core even though the first is still open, so the service neither
        // merges them nor answers from a stored list.
        QTRY_COMPARE(kit.contactsManager()->callCount("getBlockedContactsList"_s), 2);
        settle(kit);
        QVERIFY(answers.lines.isEmpty());

        // Returns how many held delegates were answered; 2 shows that neither request had been
        // dropped while waiting.
        QCOMPARE(kit.contactsManager()->releaseHeld("getBlockedContactsList"_s,
                                                    {QVariant::fromValue(QList<qint64> {kAnn, 8})}),
                 2);
        QTRY_COMPARE(answers.lines, QStringList({"ids 5,8"_s, "ids 5,8"_s}));
        // Gives a repeated answer the chance to arrive before the lines are counted a last time.
        settle(kit);
        QCOMPARE(answers.lines.size(), 2);
    }

    // Whatever the text, it reaches the core's first search unchanged: that one finds the own
    // contact too.
    void searchPassesTheTextAsItStands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a login") << "ann"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("1000 characters") << QString(1000, QLatin1Char('a'));
        // In contrast to a profile name, from which a tab is removed, a search text keeps its
        // control characters.
        QTest::newRow("control characters") << "a\tb\x01\n"_s;
        QTest::newRow("only blanks") << "   "_s;
    }

    void searchPassesTheTextAsItStands()
    {
        QFETCH(QString, text);
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        // The request takes no delegate, so the test has to observe the call that reaches the
        // core.
        service->requestContactSearch(text);
        QTRY_COMPARE(kit.contactsManager()->callCount("requestContactSearch"_s), 1);
        QCOMPARE(kit.contactsManager()->calls("requestContactSearch"_s).first().arguments, QVariantList {text});
        // The other search method must stay unused, since swapping it in would change which
        // contacts can be found.
        QCOMPARE(kit.contactsManager()->callCount("requestContactSearchV2"_s), 0);
        // The service itself never reports a result.
        QSignalSpy results(service.get(), &IContactService::callbackContactSearchResult);
        // The core's callback is emitted on purpose and must lead to no signal. Settling first
        // gives a forwarded one time to arrive, so the zero below carries weight.
        QVERIFY(kit.contactsManager()->emitCallback("callbackContactSearchResult",
                                                    {kAnn, QVariant::fromValue(SearchContactResult::Found)}));
        settle(kit);
        QCOMPARE(results.count(), 0);
    }

    void supportContact()
    {
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, &features);
        Answers answers;
        service->getSupportContactId(answers.support());
        QTRY_COMPARE(answers.lines, QStringList({"support -1 0"_s}));
        // The id is set after a first answer of -1. The second request must return 77, which shows
        // that the earlier failure was not remembered.
        kit.contactsManager()->setSupportContactId({APIResult::Ok, 77});
        service->getSupportContactId(answers.support());
        QTRY_COMPARE(answers.lines, QStringList({"support -1 0"_s, "support 77 1"_s}));
    }

    void avatarUpdate_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<int>("bigSize");
        QTest::addColumn<int>("smallSize");
        QTest::addColumn<UpdateAvatarResult>("result");
        QTest::addColumn<bool>("coreAsked");
        // The limits are inclusive: 1049076 and 58100 bytes are accepted, while one byte more on
        // either side is refused in the rows below.
        QTest::newRow("both at their limits") << true << kAnn << 1049076 << 58100 << UpdateAvatarResult::Ok << true;
        QTest::newRow("small over its limit")
            << true << kAnn << 10 << 58101 << UpdateAvatarResult::AvatarOversize << true;
        // coreAsked is true for oversized images too, so the verdict on the size is the core's and
        // the service does not check it beforehand.
        QTest::newRow("big over its limit")
            << true << kAnn << 1049077 << 10 << UpdateAvatarResult::AvatarOversize << true;
        QTest::newRow("unknown contact") << true << kUnknown << 10 << 10 << UpdateAvatarResult::IdNotFound << true;
        QTest::newRow("both empty") << true << kAnn << 0 << 0 << UpdateAvatarResult::Ok << true;
        // Without the right to edit, the service answers by itself and the core sees no call.
        QTest::newRow("profile not editable") << false << kAnn << 10 << 10 << UpdateAvatarResult::UnknownError << false;
    }

    void avatarUpdate()
    {
        QFETCH(bool, canEdit);
        QFETCH(qint64, contactId);
        QFETCH(int, bigSize);
        QFETCH(int, smallSize);
        QFETCH(UpdateAvatarResult, result);
        QFETCH(bool, coreAsked);
        FakeCoreKit kit;
        ClientFeatures features;
        auto service = serviceOn(kit, canEdit ? &features : nullptr);
        kit.contactsManager()->setContact(kAnn, person("Ann"_s));
        // The two images are filled with different letters, so passing them in the wrong order
        // would fail the comparison of the arguments.
        const QByteArray big(bigSize, 'b');
        const QByteArray small(smallSize, 's');
        Answers answers;
        service->requestUpdateContactAvatar(contactId, big, small, answers.avatarUpdate());
        QTRY_COMPARE(answers.lines, QStringList({"avatar update %1"_s.arg(int(result))}));
        const auto calls = kit.contactsManager()->calls("updateContactAvatarV2"_s);
        QCOMPARE(calls.size(), coreAsked ? 1 : 0);
        // Both images go as present values, empty ones too.
        if (coreAsked)
            QCOMPARE(calls.first().arguments, (QVariantList {contactId, big, small, true}));
    }
};

} // namespace contact_service_test

// The class lives in its namespace so that the core's names it uses stay out of the files it is
// compiled with.
using contact_service_test::TstContactService;

ZORBEL_TEST(TstContactService)
#include "tst_contact_service.moc"
