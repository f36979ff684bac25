/*
 * Runs the real ProfilePresenter and AccountService over a fake core whose answers are scripted by
 * call name. A Fixture puts the services in the client root, a test fills in the own contact or an
 * answer, and only then, as a rule, creates the presenter. Results come back as signals or changed
 * properties, mostly through the event loop, hence the polling checks. Calls recorded by the fake
 * accounts manager show what really reached the core.
 */
#include "fake_core_kit.h"
#include "interfaces/i_core_service.h"
#include "presenters/profile_presenter.h"
#include "registered_repositories.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "scoped_client_root.h"
#include "self_id_contact_service.h"
#include "services/account_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace profile_presenter_test {

// The core's lifecycle as far as the profile reads it: the online status and the sign-out mark.
class OnlineCoreService : public ICoreService
{
    Q_OBJECT

public:
    // Does nothing; it is here because the interface asks for it, and no test looks at it.
    void deleteContainer() override { }
    void getServerTextMark(Delegate<QString const &> result) const override { result(QString()); }
    CoreApi::OnlineStatus getAccountOnlineStatus() const override { return status; }
    // Only counts, so a test can see that the presenter passed the request on once.
    void acceptAccountDestruction() override { ++acceptances; }

    void setStatus(CoreApi::OnlineStatus next)
    {
        // The status is stored before the signal goes out, so a listener that reads it back gets
        // the new value. The signal is sent even when the status is the same, which lets a test
        // check that the presenter drops repeats.
        status = next;
        emit callbackOnlineStatusChanged(next);
    }
    CoreApi::OnlineStatus status = CoreApi::OnlineStatus::Online;
    int acceptances = 0;
};

// The repositories and the real account service over the fake core, with the two small services
// above as the root's.
class Fixture
{
public:
    Fixture()
    {
        ClientRoot::Sources sources;
        // The sources are asked anew at each lookup. That is why resetting account later makes the
        // service look absent without rebuilding the root.
        sources.coreService = [this] { return &core; };
        sources.contactService = [this] { return &contacts; };
        sources.accountService = [this] { return account.get(); };
        root = std::make_unique<ScopedClientRoot>(sources);
    }
    // Settles in the destructor body, when all the members still exist, so late answers of the
    // core find their targets alive.
    ~Fixture() { kit.settle(); }

    // A loaded record of the own contact with these credentials, in the repository's cache.
    QSharedPointer<Contact> own(qint64 id, const QString &phone, const QString &login, const QString &email)
    {
        // Besides caching the record this writes selfId directly, which announces nothing. Called
        // before a presenter exists, it fixes what the presenter reads at its start; called
        // afterwards, it needs setSelfId() to be noticed.
        QSharedPointer<Contact> record = repositories.addContact(id, "Me"_s);
        record->setPhoneNumber(phone);
        record->setUsername(login);
        record->setEmail(email);
        contacts.selfId = id;
        return record;
    }

    // The member order matters: the kit is built first and destroyed last, and the root, whose
    // sources point into this object, goes first.
    FakeCoreKit kit;
    RegisteredRepositories repositories {kit};
    SelfIdContactService contacts;
    OnlineCoreService core;
    std::shared_ptr<FakeAccountsManager> accounts = kit.accountsManager();
    // The service gets its own shared pointer to the fake manager, the same object that tests
    // script and inspect through accounts.
    std::unique_ptr<AccountService> account = std::make_unique<AccountService>(
        [a = accounts] { return std::static_pointer_cast<CoreApi::AccountsGeneratedInterface>(a); },
        AccountService::ServiceInfoSource());
    std::unique_ptr<ScopedClientRoot> root;
};

// The presenter's contact signals as words, in order.
QStringList *traceContactSignals(ProfilePresenter &presenter, QObject *context)
{
    // The list belongs to the context object and is deleted with it, so the returned pointer is
    // good only while that object lives. In the tests the context is declared after the presenter
    // and goes first, which also ends the connections.
    auto *words = new QStringList;
    QObject::connect(context, &QObject::destroyed, [words] { delete words; });
    // The recorder takes no arguments, so it can be connected to signals with any parameters, and
    // it notes only that the signal came and in which order.
    auto add = [words](const char *word) { return [words, word] { *words << QLatin1String(word); }; };
    QObject::connect(&presenter, &ProfilePresenter::contactIdChanged, context, add("id"));
    QObject::connect(&presenter, &ProfilePresenter::displayNameChanged, context, add("name"));
    QObject::connect(&presenter, &ProfilePresenter::avatarUrlChanged, context, add("avatar"));
    QObject::connect(&presenter, &ProfilePresenter::phoneNumberChanged, context, add("phone"));
    QObject::connect(&presenter, &ProfilePresenter::credentialChanged, context, add("credential"));
    QObject::connect(&presenter, &ProfilePresenter::credentialTypeChanged, context, add("type"));
    return words;
}

// Compared as an ordered list, so the presenter has to send these five in just this order when the
// contact's fields change.
const QStringList kFieldSignals {"name"_s, "avatar"_s, "phone"_s, "credential"_s, "type"_s};

} // namespace profile_presenter_test

using namespace profile_presenter_test;

// The own account as the profile and security screens see it, over the fake core: the credential
// and its kind, the own contact's changes, the online status, two-factor sign-in with its key and
// errors, and the account password's results.
class TstProfilePresenter : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the precedence of phone, then login, then e-mail. "bob" with an e-mail gives
    // the login as credential, and the e-mail counts only when both others are empty.
    void credentialOfTheOwnContact_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<int>("type");
        QTest::newRow("phone and login") << "+15550100"_s
                                         << "bob"_s << QString() << "+15550100"_s << int(ProfilePresenter::Phone);
        QTest::newRow("login and e-mail") << QString() << "bob"_s
                                          << "bob@example.org"_s
                                          << "bob"_s << int(ProfilePresenter::Username);
        QTest::newRow("e-mail only") << QString() << QString() << "bob@example.org"_s
                                     << "bob@example.org"_s << int(ProfilePresenter::Email);
        QTest::newRow("none") << QString() << QString() << QString() << QString() << int(ProfilePresenter::Unknown);
    }
    void credentialOfTheOwnContact()
    {
        QFETCH(QString, phone);
        QFETCH(QString, login);
        QFETCH(QString, email);
        Fixture f;
        f.own(7, phone, login, email);
        ProfilePresenter presenter;
        QCOMPARE(presenter.contactId(), Int64(7));
        QCOMPARE(presenter.displayName(), "Me"_s);
        QCOMPARE(presenter.phoneNumber(), phone);
        // QTEST compares with the data column of the given name, so these two expected values need
        // no QFETCH.
        QTEST(presenter.credential(), "credential");
        QTEST(int(presenter.credentialType()), "type");
    }

    // No own contact yet: every field empty and the kind unknown, until the service names one.
    void contactIdChangesAndRepeats()
    {
        Fixture f;
        ProfilePresenter presenter;
        QCOMPARE(presenter.contactId(), Int64(0));
        QCOMPARE(presenter.credentialType(), ProfilePresenter::Unknown);
        QCOMPARE(presenter.credential(), QString());

        // The field already holds 8 after this line, but nobody has been told, so the presenter
        // still stands at 0. The setSelfId(8) below is what it hears.
        f.own(8, QString(), "bob"_s, QString());
        QObject context;
        QStringList *words = traceContactSignals(presenter, &context);
        f.contacts.setSelfId(8);
        // The id comes before the fields, so a listener that reacts to a field already sees the
        // new id.
        QCOMPARE(*words, QStringList {"id"_s} + kFieldSignals);
        QCOMPARE(presenter.credential(), "bob"_s);

        words->clear();
        // Once from the service and once by the presenter's own setter: neither may send anything
        // when the id is the one already set.
        f.contacts.setSelfId(8);
        presenter.setContactId(8);
        QCOMPARE(*words, QStringList());
    }

    // Only the own contact's change is followed; a record announced for the own id is the one read
    // from then on.
    void contactChangesOfTheOwnIdOnly()
    {
        Fixture f;
        f.own(7, QString(), "bob"_s, QString());
        ProfilePresenter presenter;
        QObject context;
        QStringList *words = traceContactSignals(presenter, &context);

        // Contact 9 is not the own contact 7, so its change must leave the presenter silent.
        emit f.repositories.contacts()->contactDataChanged(f.repositories.addContact(9, "Eve"_s));
        QCOMPARE(*words, QStringList());

        // This record has the own id but never enters the cache, and it has an e-mail and no
        // login. The cached record still says "bob", so a presenter that went on reading the cache
        // would report Username and fail below.
        auto fresh = QSharedPointer<Contact>::create(7);
        fresh->setDisplayName("Bob B."_s);
        fresh->setEmail("bob@example.org"_s);
        emit f.repositories.contacts()->contactDataChanged(fresh);
        // No "id" word is expected here, as the id itself stays 7.
        QCOMPARE(*words, kFieldSignals);
        QCOMPARE(presenter.displayName(), "Bob B."_s);
        QCOMPARE(presenter.credentialType(), ProfilePresenter::Email);
    }

    // The own contact the cache did not hold yet fills from the core, and the fields follow.
    void ownContactNotCachedIsFetched()
    {
        Fixture f;
        FakeContactsManager::ContactRow row;
        row.displayName = {CoreApi::APIResult::Ok, "Bob from the core"_s};
        // The contact exists in the fake core only. Writing selfId by hand instead of calling
        // own() keeps it out of the cache, so the name can come only from a fetch.
        f.kit.contactsManager()->setContact(12, row);
        f.contacts.selfId = 12;
        ProfilePresenter presenter;
        QSignalSpy names(&presenter, &ProfilePresenter::displayNameChanged);
        QTRY_COMPARE(presenter.displayName(), "Bob from the core"_s);
        // At least one, because the number of steps in which a record fills is not the point; that
        // the name's change was announced is.
        QVERIFY(names.count() >= 1);
    }

    // Without the contact repository the fields stay empty and the account's signals are not followed.
    void withoutTheRepository()
    {
        Fixture f;
        f.own(7, "+15550100"_s, QString(), QString());
        // Comes after own(), so the record was there to be found, and the empty fields below can
        // only be due to the missing repository.
        Registry::unregisterObject<ContactRepository>();
        // Each of these calls covers one message, and QtTest fails the test when an announced
        // message does not come, so both are required.
        QTest::ignoreMessage(QtCriticalMsg, "Unable to access contacts repository");
        QTest::ignoreMessage(QtCriticalMsg, "Unable to access contacts repository");
        ProfilePresenter presenter;
        // The id is still known, because it comes from the contact service and not from the
        // repository.
        QCOMPARE(presenter.contactId(), Int64(7));
        QCOMPARE(presenter.credential(), QString());
        QCOMPARE(presenter.credentialType(), ProfilePresenter::Unknown);
        QSignalSpy keys(&presenter, &ProfilePresenter::twoFAKeyChanged);
        // Sent straight from the account service, to show that the presenter did not connect to
        // it.
        emit f.account->newTwoFAKey("JBFHX9CSUMMI2IFV"_s);
        QCOMPARE(keys.count(), 0);
        // The registry holds a contact repository again before the fixture is torn down.
        Registry::registerObject<ContactRepository>(new ContactRepository(f.kit.apiRoot()));
    }

    void onlineStatusFollowsTheCore()
    {
        Fixture f;
        ProfilePresenter presenter;
        QCOMPARE(presenter.connectionStatus(), ProfilePresenter::Online);
        QSignalSpy changes(&presenter, &ProfilePresenter::connectionStatusChanged);
        f.core.setStatus(CoreApi::OnlineStatus::Offline);
        // The same status twice on purpose: the fake announces both, and the count of 1 below
        // shows that the presenter passes on only a real change.
        f.core.setStatus(CoreApi::OnlineStatus::Offline);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().value<ProfilePresenter::ConnectionStatus>(), ProfilePresenter::Offline);

        presenter.acceptAccountDestruction();
        QCOMPARE(f.core.acceptances, 1);
    }

    // A new key becomes the property; the flag turning on forgets it, and so does the key screen's close.
    void twoFAKeyAndFlag()
    {
        Fixture f;
        ProfilePresenter presenter;
        // The scripted answer carries the key and an address, in that order; only the key is
        // checked as the property.
        f.accounts->tell("gevIkr4ISFgqidxQkfDjrJpq"_s, {"JBFHX9CSUMMI2IFV"_s, "otpauth://totp/bob"_s});
        presenter.requestNewTwoFAKey();
        QTRY_COMPARE(presenter.twoFAKey(), "JBFHX9CSUMMI2IFV"_s);
        presenter.clearTwoFAKey();
        QCOMPARE(presenter.twoFAKey(), QString());

        // The first key has been cleared, so this poll cannot pass on an old value. It also puts a
        // key in place for the enabling below.
        presenter.requestNewTwoFAKey();
        QTRY_COMPARE(presenter.twoFAKey(), "JBFHX9CSUMMI2IFV"_s);
        // Two answers are scripted: one accepts the key and code, the other is the flag as the
        // core then reports it.
        f.accounts->tell("setAccount2FAKey"_s, {QVariant::fromValue(CoreApi::Set2FAKeyResult::Ok)});
        f.accounts->tell("requestTwoFAEnabled"_s, {QVariant::fromValue(CoreApi::TwoFAEnabledResult::Enabled)});
        QSignalSpy flags(&presenter, &ProfilePresenter::twoFAEnabledChanged);
        presenter.enableTwoFA(presenter.twoFAKey(), "123456"_s);
        QTRY_VERIFY(presenter.twoFAEnabled());
        // Once, however many answers it took to get there.
        QCOMPARE(flags.count(), 1);
        QCOMPARE(presenter.twoFAKey(), QString());
        const auto calls = f.accounts->calls("setAccount2FAKey"_s);
        QCOMPARE(calls.size(), 1);
        // Only the first two arguments, key and then code, are compared; whatever the recorded
        // call holds after them is left out.
        QCOMPARE(calls.first().arguments.mid(0, 2), QVariantList({"JBFHX9CSUMMI2IFV"_s, "123456"_s}));
    }

    // A wrong code leaves the flag as it was and says why.
    void twoFAErrors_data()
    {
        // Results are given as the core's numbers and cast in the test. Two different codes, 2 and
        // 3, must lead to the same text for the user.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("old key code wrong") << 3 << "Invalid code. Try again."_s;
        QTest::newRow("new key code wrong") << 2 << "Invalid code. Try again."_s;
        QTest::newRow("server error") << 4 << "Internal error."_s;
    }
    void twoFAErrors()
    {
        QFETCH(int, result);
        Fixture f;
        ProfilePresenter presenter;
        // The flag starts as true, so the check after the refusal shows that it was kept and did
        // not just happen to be false.
        presenter.setTwoFAEnabled(true);
        QSignalSpy errors(&presenter, &ProfilePresenter::enableTwoFAError);
        f.accounts->tell("setAccount2FAKey"_s, {QVariant::fromValue(CoreApi::Set2FAKeyResult(result))});
        // Turning the second factor off goes through the same core call as turning it on, which is
        // why the same answer is scripted.
        presenter.disableTwoFA("000000"_s);
        QTRY_COMPARE(errors.count(), 1);
        QTEST(errors.first().first().toString(), "error");
        QVERIFY(presenter.twoFAEnabled());
        QCOMPARE(f.accounts->calls("setAccount2FAKey"_s).first().arguments.first().toString(), QString());
    }

    // The copied key leaves the clipboard after its time, unless the user copied something else.
    void copiedKeyLeavesTheClipboard()
    {
        Fixture f;
        ProfilePresenter presenter;
        // Short enough to watch the key disappear: the first half polls until the clipboard is
        // empty, the second waits 60 ms, long enough for a clearing to have happened.
        presenter.setCopiedKeyLifetime(20);
        presenter.setTwoFAKey("JBFHX9CSUMMI2IFV"_s);
        QClipboard *clipboard = QGuiApplication::clipboard();
        presenter.copyTwoFAKey();
        QCOMPARE(clipboard->text(), "JBFHX9CSUMMI2IFV"_s);
        QTRY_COMPARE(clipboard->text(), QString());

        presenter.copyTwoFAKey();
        // By the time the key's lifetime ends the clipboard holds another text, and the presenter
        // must not remove what it did not put there.
        clipboard->setText("a note of the user"_s);
        QTest::qWait(60);
        QCOMPARE(clipboard->text(), "a note of the user"_s);
        // The clipboard belongs to the whole application, so the note is not left for the next
        // test.
        clipboard->clear();
    }

    // The core's answer as the screen's result; values outside the enum are unknown errors.
    void passwordChangeResults_data()
    {
        // Plain integers, so that rows can lie outside the enum: 5 is just above the last value
        // and -1 below the first, and both must end as UnknownError.
        QTest::addColumn<int>("core");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << 0 << int(ProfilePresenter::Ok);
        QTest::newRow("wrong old password") << 1 << int(ProfilePresenter::WrongOldPassword);
        QTest::newRow("the same") << 2 << int(ProfilePresenter::PasswordsAreTheSame);
        QTest::newRow("unknown error") << 3 << int(ProfilePresenter::UnknownError);
        QTest::newRow("network error") << 4 << int(ProfilePresenter::NetworkError);
        QTest::newRow("above the enum") << 5 << int(ProfilePresenter::UnknownError);
        QTest::newRow("negative") << -1 << int(ProfilePresenter::UnknownError);
    }
    void passwordChangeResults()
    {
        QFETCH(int, core);
        Fixture f;
        ProfilePresenter presenter;
        QSignalSpy results(&presenter, &ProfilePresenter::accountPasswordChangeResult);
        f.accounts->tell("changeLoginPassword"_s, {QVariant::fromValue(CoreApi::ChangeLoginPasswordResult(core))});
        presenter.changeAccountPassword("old secret"_s, "New secret 1"_s);
        // Already true when the call returns, and the answer has not come yet: the core's reply
        // arrives through the event loop, hence the polling below.
        QVERIFY(presenter.passwordChangePending());
        QTRY_COMPARE(results.count(), 1);
        QTEST(int(results.first().first().value<ProfilePresenter::PasswordUpdateResult>()), "result");
        // The mark is down once the result has been announced; if it stayed up, a later submit
        // would be ignored.
        QVERIFY(!presenter.passwordChangePending());
        QCOMPARE(f.accounts->calls("changeLoginPassword"_s).first().arguments.mid(0, 2),
                 QVariantList({"old secret"_s, "New secret 1"_s}));
    }

    // The presenter judges no password (the dialog's requirements do): each reaches the core as
    // typed, whatever its length or characters.
    void passwordsReachTheCoreAsTyped_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("5 characters") << "Abc1d"_s;
        // The lengths are 31 + 1 = 32 and 32 + 1 = 33 characters, one on each side of a possible
        // limit at 32; the presenter treats both alike.
        QTest::newRow("32 characters") << QString(31, QLatin1Char('a')) + "1"_s;
        QTest::newRow("33 characters") << QString(32, QLatin1Char('a')) + "1"_s;
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('b'));
        // The zero character is added by hand, giving six characters. Any step that passed the
        // password on as a C string would cut it to "Ab1".
        QTest::newRow("a NUL inside") << "Ab1"_s + QChar(0) + "cd"_s;
        // Invisible marks stand at both ends, where trimming or clean-up of the input would remove
        // them first.
        QTest::newRow("right-to-left marks") << QChar(0x200F) + "Ab1cd"_s + QChar(0x202E);
    }
    void passwordsReachTheCoreAsTyped()
    {
        QFETCH(QString, password);
        Fixture f;
        ProfilePresenter presenter;
        QSignalSpy results(&presenter, &ProfilePresenter::accountPasswordChangeResult);
        // Old and new are the same string, which also shows that the presenter leaves the
        // judgement of equal passwords to the core.
        presenter.changeAccountPassword(password, password);
        QTRY_COMPARE(results.count(), 1);
        const auto calls = f.accounts->calls("changeLoginPassword"_s);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments.mid(0, 2), QVariantList({password, password}));
    }

    // A second submit while the first is pending goes nowhere; an answer to a presenter that is
    // gone is dropped.
    void passwordChangePendingAndLate()
    {
        Fixture f;
        // Held calls stay unanswered until releaseHeld(), which keeps the first change pending
        // while the second is submitted.
        f.accounts->hold("changeLoginPassword"_s);
        auto presenter = std::make_unique<ProfilePresenter>();
        QSignalSpy results(presenter.get(), &ProfilePresenter::accountPasswordChangeResult);
        presenter->changeAccountPassword("old"_s, "New secret 1"_s);
        presenter->changeAccountPassword("old"_s, "New secret 1"_s);
        QTRY_COMPARE(f.accounts->callCount("changeLoginPassword"_s), 1);
        // The returned number is how many held calls were answered. A result of 1 confirms that
        // the second submit never reached the core.
        QCOMPARE(f.accounts->releaseHeld("changeLoginPassword"_s,
                                         {QVariant::fromValue(CoreApi::ChangeLoginPasswordResult::Ok)}),
                 1);
        QTRY_COMPARE(results.count(), 1);

        f.accounts->hold("changeLoginPassword"_s);
        presenter->changeAccountPassword("old"_s, "Newer secret 2"_s);
        // The count runs on from the first half, so 2 means one new call. Waiting for it makes
        // sure that the call is under way before the presenter is destroyed.
        QTRY_COMPARE(f.accounts->callCount("changeLoginPassword"_s), 2);
        presenter.reset();
        f.accounts->releaseHeld("changeLoginPassword"_s, {QVariant::fromValue(CoreApi::ChangeLoginPasswordResult::Ok)});
        // Delivers the late answer with the presenter gone. There is nothing left to compare; the
        // test passes if this runs through without touching the dead object.
        f.kit.settle();
        QCoreApplication::processEvents();
    }

    // Without an account service a change answers at once, as a lost connection.
    void passwordChangeWithoutAccountService()
    {
        Fixture f;
        // The source in the root now returns null. This is done before the presenter is created,
        // so it never sees an account service at all.
        f.account.reset();
        QTest::ignoreMessage(QtWarningMsg, "Account service is not available!");
        ProfilePresenter presenter;
        QSignalSpy results(&presenter, &ProfilePresenter::accountPasswordChangeResult);
        presenter.changeAccountPassword("old"_s, "New secret 1"_s);
        // Compared without polling: the result has to be there when the call returns, as no
        // service exists that could answer later.
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.first().first().value<ProfilePresenter::PasswordUpdateResult>(),
                 ProfilePresenter::NetworkError);
        // The pending mark must not stay up after this early answer, or the next attempt would be
        // taken for a second submit and dropped.
        QVERIFY(!presenter.passwordChangePending());
    }
};

// Two classes above use Q_OBJECT, the core service fake and the test itself; the one .moc include
// below covers both.
ZORBEL_TEST(TstProfilePresenter)

#include "tst_profile_presenter.moc"
