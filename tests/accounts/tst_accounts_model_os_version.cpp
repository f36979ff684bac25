/*
 * Drives an accounts model through five ways of reaching an account and checks which OS text
 * leaves with each. The data function makes two rows per way, with and without a platform object,
 * and run() carries out the steps of the chosen way. It answers with the name of the connection
 * call to look at and the position of the text in it, so the test body needs no branch per way.
 * Identity and platform are settled before run(), because run() is what starts the model. An empty
 * call name means the steps could not be completed.
 */
#include "sign_up_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

#include <memory>

using State = FrontendConnectionInterface::ConnectionState;

namespace {

const CoreApi::DeviceIdent kDevice {42, QStringLiteral("desk"), QByteArrayLiteral("unique")};
const QString kOsText = QStringLiteral("Debian GNU/Linux 12 (bookworm) linux 6.1.0-test");

enum class Operation { CertificateSignIn, PasswordSignIn, LoginSignUp, PhoneSignUp, SignInAfterSignUp };

} // namespace

// Lets QVariant hold the enum, which addColumn and QFETCH rely on. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

// The server learns the device's operating system from whichever way the account reaches it:
// the text the platform gives goes out with every login and sign-up, and none goes without one.
class TstAccountsModelOsVersion : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignUpModelFixture> world_;

    AccountsModel &model() { return *world_->model; }

    // Runs the operation up to the call that carries the OS text; returns that call's name and
    // the argument that holds it.
    QPair<QString, int> run(Operation operation)
    {
        switch (operation) {
        case Operation::CertificateSignIn:
            // The account and its keys go into storage before startModel(), so that a certificate
            // is already there when the automatic login is asked for.
            world_->storage->upsertAccount(7, QStringLiteral("alice"), kDevice, CoreApi::CredentialType::Username);
            world_->storage->updateAccountKeysAndCertificates("login key", "enc key", "login cert", "enc cert", 5);
            // A failed start returns an empty call name, which the test body turns into a failure
            // instead of waiting for a call that cannot come.
            if (!world_->startModel())
                return {};
            model().processAutologin();
            return {QStringLiteral("prepareForCertLogin"), 3};
        case Operation::PasswordSignIn:
            if (!world_->startModel())
                return {};
            model().requestSignIn(7, QStringLiteral("Bob"), QStringLiteral("pw"), kDevice);
            return {QStringLiteral("prepareForPasswordLogin"), 3};
        case Operation::LoginSignUp:
            // The session a sign-up is made in starts afresh, with the device named.
            world_->fake->setConnectionState(State::ConnectionOnline);
            if (!world_->startModel())
                return {};
            model().requestNewAccountWithLoginWithoutCaptcha(7, QStringLiteral("bob"), QStringLiteral("pw"), kDevice);
            // Moving the connection to disconnected after the request lets the sign-up go on to
            // its own session; the text is then looked for as the first argument of a separate
            // setter, not inside a login call.
            world_->moveTo(State::ConnectionDisconnected);
            return {QStringLiteral("setOSVersionString"), 0};
        case Operation::PhoneSignUp:
            world_->fake->setConnectionState(State::ConnectionOnline);
            if (!world_->startModel())
                return {};
            model().requestNewAccountWithPhone(7, QStringLiteral("+4912345"), kDevice);
            world_->moveTo(State::ConnectionDisconnected);
            return {QStringLiteral("setOSVersionString"), 0};
        case Operation::SignInAfterSignUp:
            // The temporary password's sign-in, once the code is accepted.
            world_->fake->setConnectionState(State::ConnectionEncrypted);
            if (!world_->startModel())
                return {};
            model().requestNewAccountWithPhone(7, QStringLiteral("+4912345"), kDevice);
            // The answer carries the opaque number of the recorded request, so that it belongs to
            // the sign-up just made.
            emit world_->fake->callbackNewUserResult(world_->lastOpaque(QStringLiteral("sendNewUserV2")), 0, {}, 120,
                                                     QByteArrayLiteral("session"), 600);
            model().verifyConfirmationPhoneCode(QStringLiteral("123456"));
            emit world_->fake->callbackNewUserVerifyResult(world_->lastOpaque(QStringLiteral("sendNewUserVerify")), 0,
                                                           {}, QByteArrayLiteral("vcard"));
            // The model has to ask for the disconnect before the fake reports one. Moving the
            // state earlier would play the two events in the wrong order.
            if (!QTest::qWaitFor(
                    [this] { return world_->postedCalls().contains(QStringLiteral("disconnectAndStopTrying")); }))
                return {};
            world_->moveTo(State::ConnectionDisconnected);
            return {QStringLiteral("prepareForPasswordLogin"), 3};
        }
        return {};
    }

private slots:
    void init()
    {
        // init() runs before each data row, so no recorded call or stored account passes from one
        // row to the next.
        world_ = std::make_unique<SignUpModelFixture>();
        QVERIFY(world_->isReady());
        FakePlatform::Identity identity;
        identity.osVersion = kOsText;
        world_->platform->setIdentity(identity);
    }

    void cleanup() { world_.reset(); }

    void osTextGoesOutWithTheLogin_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("withPlatform");
        const QList<QPair<const char *, Operation>> operations {
            {"certificate sign-in", Operation::CertificateSignIn},
            {"password sign-in", Operation::PasswordSignIn},
            {"sign-up by login", Operation::LoginSignUp},
            {"sign-up by phone", Operation::PhoneSignUp},
            {"sign-in after a sign-up", Operation::SignInAfterSignUp}};
        for (const auto &operation : operations) {
            // Each operation gives two rows, for example "password sign-in" and "password sign-in,
            // no platform", which makes ten in all.
            QTest::addRow("%s", operation.first) << operation.second << true;
            QTest::addRow("%s, no platform", operation.first) << operation.second << false;
        }
    }

    void osTextGoesOutWithTheLogin()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, withPlatform);
        // The platform goes away before run() starts the model, so the model has none from its
        // start on.
        if (!withPlatform)
            world_->platform.reset();

        const QPair<QString, int> carrier = run(operation);
        QVERIFY(!carrier.first.isEmpty());
        // The call may be posted only once the event loop runs, so it is polled for before its
        // arguments are read.
        QTRY_VERIFY(world_->postedCalls().contains(carrier.first));
        // Without a platform the argument must be empty. QByteArray compares null and empty as
        // equal, so either form passes.
        QCOMPARE(world_->lastCall(carrier.first).value(carrier.second).toByteArray(),
                 withPlatform ? kOsText.toUtf8() : QByteArray());
    }
};

ZORBEL_TEST(TstAccountsModelOsVersion)
#include "tst_accounts_model_os_version.moc"
