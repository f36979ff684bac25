/*
 * Runs the real core in the test process, signed in to a test service on loopback, and can restart
 * it or move the account to a fresh profile. The order is fixed: service, environment, core with
 * an open container, account, published own contact, Ready state. A step that fails stores its
 * reason and returns false, which stops the chain. Requests are posted to the managers, and the
 * test thread runs events until a callback has stored the result. Before another core is made,
 * api_ is reset and the old core released.
 */
#include "signed_in_core.h"

#include "platform/core_start.h"
#include "platform/platform_interface_linux.h"

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/core.h"
#include "core/utils/async_utils.h"
#include "core/utils/debug/debug_tools.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

namespace {

// The container's creation derives its key first, which takes a while on a loaded machine.
constexpr int kSignedInCoreOpenTimeoutMs = 60000;

// The same account serves signUp and signIn, so a later profile signs in to the one that bringUp
// made.
const QString kLogin = QStringLiteral("desktopuser");
// Also the password of the headless clients, which differ by login only.
const QString kPassword = QStringLiteral("desktop user's long secret");
const QString kDisplayName = QStringLiteral("Desktop User");

} // namespace

SignedInCore::SignedInCore(std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug) : audioPlug_(std::move(audioPlug))
{ }

SignedInCore::~SignedInCore()
{
    // The own reference goes first, as release reports a core that is still held. The platform
    // object follows once the core is released, and the service stops last, so the core has its
    // server for as long as it runs.
    api_.reset();
    CoreApi::ApiGeneratedInterface::release();
    platform_.reset();
    service_.stop();
}

QString SignedInCore::login() const
{
    return kLogin;
}

QString SignedInCore::password() const
{
    return kPassword;
}

QString SignedInCore::displayName() const
{
    return kDisplayName;
}

QString SignedInCore::profilePath() const
{
    // The first profile is "core"; after two calls of signInOnNewProfile the path ends in
    // "core-2". A plain restart leaves the counter alone and so returns to the same container.
    return root_.filePath(laterProfiles_ == 0 ? QStringLiteral("core") : QStringLiteral("core-%1").arg(laterProfiles_));
}

QString SignedInCore::newDirectory(const QString &name) const
{
    const QString path = root_.filePath(name);
    QDir().mkpath(path);
    return path;
}

bool SignedInCore::fail(const QString &why)
{
    // The result is false in every case, so a step can report and return in one statement. A later
    // failure replaces the earlier text.
    failure_ = why;
    return false;
}

bool SignedInCore::bringUp(bool certifiedCalls)
{
    if (!root_.isValid())
        return fail(QStringLiteral("no temporary directory"));
    if (!service_.start(newDirectory(QStringLiteral("service"))))
        return fail(QStringLiteral("the service did not start: ") + service_.errorText());
    if (certifiedCalls && !service_.handOverRootCertificate())
        return fail(QStringLiteral("the service did not take the root certificate: ") + service_.errorText());
    // Read by the configuration whenever the connection looks for its server.
    qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
    // The port is known only once the service has started, and the core looks for it when it
    // connects, so this stands between the two.
    qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(service_.port()));
    return startCore(CoreApi::Core::defaultContainerPassword()) && signUp() && nameAndPublish();
}

bool SignedInCore::startCore(const QString &containerPassword)
{
    QDir().mkpath(profilePath());
    platform_ = std::make_shared<PlatformInterfaceLinux>(profilePath());
    const auto core
        = std::dynamic_pointer_cast<CoreApi::Core>(CoreApi::ApiGeneratedInterface::create(platform_, audioPlug_));
    if (!core)
        return fail(QStringLiteral("the API root made no core"));
    // The core asks for every line on the console; the tests keep it to the worst.
    CDebugTools::verboseLevel.store(0);
    core->startCore();
    if (!core->isCoreStarted())
        return fail(QStringLiteral("the core did not start"));
    const int opened = desktop::openOrCreateContainer(*core, containerPassword, kSignedInCoreOpenTimeoutMs);
    // Stored before the check, so the result can also be read after an open that was refused.
    openResult_ = opened;
    if (opened != CoreApi::Ok)
        return fail(QStringLiteral("the container did not open: %1").arg(opened));
    // Set only once the container is open: after a failure above, api_ stays empty and the local
    // pointer lets go of the core on return.
    api_ = core;
    // The open is answered inside the container's emission, which then brings up the services of
    // the container: a call queued behind it runs once they are up.
    postSyncCall(core.get(), [] {});
    return true;
}

bool SignedInCore::signUp()
{
    const auto accounts = api_->createAccountManager();
    // Here -1 means not answered yet; the waits below end on any value from 0 up.
    int madeResult = -1;
    int signedInResult = -1;
    QObject context;
    const CoreApi::AccountsGeneratedInterface::SignInResultDelegate online(
        &context, [&](CoreApi::SignInResult result) { signedInResult = int(result); });
    const CoreApi::AccountsGeneratedInterface::NewAccountWithLoginWithoutCaptchaResultDelegate made(
        &context, [&, accounts, online](CoreApi::NewAccountResult result) {
            madeResult = int(result);
            // The sign-in is listened for only once the account exists, and through a posted call
            // rather than from inside this answer. The delegate and the manager are captured by
            // copy, since the answer may come after the statement that made this lambda is done.
            if (result == CoreApi::NewAccountResult::Ok)
                postCall(accounts.get(), [accounts, online] { accounts->setOnLoginedDelegate(online); });
        });
    postCall(accounts.get(),
             [accounts, made] { accounts->requestNewAccountWithLoginWithoutCaptcha(kLogin, kPassword, made); });
    if (!QTest::qWaitFor([&] { return madeResult >= 0; }, kAnswerMs))
        return fail(QStringLiteral("the sign-up was not answered"));
    // Checked before the second wait: a refused sign-up sets no sign-in delegate, and that wait
    // could only run out.
    if (madeResult != int(CoreApi::NewAccountResult::Ok))
        return fail(QStringLiteral("the sign-up was refused: %1").arg(madeResult));
    if (!QTest::qWaitFor([&] { return signedInResult >= 0; }, kAnswerMs))
        return fail(QStringLiteral("the new account did not come online"));
    if (signedInResult != int(CoreApi::SignInResult::Ok))
        return fail(QStringLiteral("the new account's sign-in failed: %1").arg(signedInResult));
    return true;
}

// For a profile that does not know the account yet. No account is made, so there is one answer to
// wait for, where signUp has two.
bool SignedInCore::signIn()
{
    const auto accounts = api_->createAccountManager();
    int signedInResult = -1;
    QObject context;
    const CoreApi::AccountsGeneratedInterface::SignInResultDelegate answered(
        &context, [&](CoreApi::SignInResult result) { signedInResult = int(result); });
    postCall(accounts.get(), [accounts, answered] { accounts->requestSignIn(kLogin, kPassword, answered); });
    if (!QTest::qWaitFor([&] { return signedInResult >= 0; }, kAnswerMs))
        return fail(QStringLiteral("the sign-in was not answered"));
    if (signedInResult != int(CoreApi::SignInResult::Ok))
        return fail(QStringLiteral("the sign-in was refused: %1").arg(signedInResult));
    return true;
}

bool SignedInCore::nameAndPublish()
{
    const auto contacts = api_->createContactsManager();
    int published = -1;
    // Its destruction on return breaks the connection below, so a result that comes after the
    // time-out cannot write to the locals captured by reference.
    QObject context;
    // Connected before the request is made, so the result cannot slip by. Being queued, the lambda
    // runs in this thread, while qWaitFor processes events.
    QObject::connect(
        contacts.get(), &CoreApi::ContactsGeneratedInterface::callbackPublishContactResult, &context,
        [&](CoreApi::PublishContactResult result) {
            // Pending is not the outcome: it leaves published at -1 and the wait goes on.
            if (result != CoreApi::PublishContactResult::Pending)
                published = int(result);
        },
        Qt::QueuedConnection);
    bool named = false;
    // Synchronous, because the lambda writes to a local and a member that are read right below.
    // The name is set before publication is requested, so that the published contact carries it.
    postSyncCall(contacts.get(), [&] {
        selfContactId_ = contacts->getMyContactId();
        named = contacts->updateContactNameStrings(selfContactId_, kDisplayName, QString());
        contacts->requestPublishMyContactV2();
    });
    // An own id of 0 counts as a failure even when the naming itself reported success.
    if (selfContactId_ == 0 || !named)
        return fail(QStringLiteral("the own contact %1 was not named").arg(selfContactId_));
    if (!QTest::qWaitFor([&] { return published >= 0; }, kAnswerMs))
        return fail(QStringLiteral("the own contact's publication was not answered"));
    if (published != int(CoreApi::PublishContactResult::Ok))
        return fail(QStringLiteral("the own contact was not published: %1").arg(published));
    return awaitReady();
}

bool SignedInCore::awaitReady()
{
    const auto accounts = api_->createAccountManager();
    CoreApi::AccountStateResult state = CoreApi::AccountStateResult::NoAccountPresent;
    // Each round asks the manager synchronously for the current state, so an account that is Ready
    // already passes at once and no change can be missed.
    const bool ready = QTest::qWaitFor(
        [&] {
            postSyncCall(accounts.get(), [&] { state = accounts->getAccountState(); });
            return state == CoreApi::AccountStateResult::Ready;
        },
        kAnswerMs);
    return ready || fail(QStringLiteral("the account is not ready: %1").arg(int(state)));
}

std::unique_ptr<zorbel::test::E2eClient> SignedInCore::signedUpClient(const QString &login, const QString &captureFile,
                                                                      const QString &playbackFile)
{
    // The directory is named after the login, such as client-peer for "peer", so clients that run
    // side by side need different logins.
    auto client = std::make_unique<zorbel::test::E2eClient>(login, newDirectory(QStringLiteral("client-") + login));
    client->setAudioFiles(captureFile, playbackFile);
    if (client->start(service_.port(), kAnswerMs).isEmpty()) {
        // The error text is copied into the failure first, because returning null destroys the
        // client.
        fail(QStringLiteral("the headless client %1 did not start: %2").arg(login, client->errorText()));
        return nullptr;
    }
    const int result = client->signUp(login, kPassword, kAnswerMs);
    if (result != int(CoreApi::SignInResult::Ok)) {
        fail(QStringLiteral("the headless client %1 did not sign up: %2 %3")
                 .arg(login)
                 .arg(result)
                 .arg(client->errorText()));
        return nullptr;
    }
    return client;
}

qint64 SignedInCore::groupStartedBy(zorbel::test::E2eClient &client, const QString &name, const QString &firstText)
{
    using zorbel::test::op;
    // The core's own account is the one member named, so the new group includes the user under
    // test.
    const QJsonObject made = client.command(
        op("create_group", {{QStringLiteral("name"), name}, {QStringLiteral("members"), QJsonArray {kLogin}}}),
        kAnswerMs);
    // JSON numbers are doubles, which hold whole ids exactly up to 2^53. A reply without "chat"
    // gives 0 and is taken as no group.
    const qint64 group = qint64(made.value(QStringLiteral("chat")).toDouble());
    if (group == 0) {
        fail(QStringLiteral("the client made no group: ") + client.errorText());
        return 0;
    }
    const QJsonObject sent = client.command(
        op("send", {{QStringLiteral("chat"), double(group)}, {QStringLiteral("text"), firstText}}), kAnswerMs);
    // The presence of "message" decides, not its value. Without it the result is 0 although the
    // group has been made.
    if (!sent.contains(QStringLiteral("message"))) {
        fail(QStringLiteral("the client's first text into the group was refused: ") + client.errorText());
        return 0;
    }
    return group;
}

bool SignedInCore::restart()
{
    return restart(CoreApi::Core::defaultContainerPassword());
}

bool SignedInCore::restart(const QString &containerPassword)
{
    // Callers must have dropped their own pointers to the core by now, or release fails. In that
    // case nothing new is started and api_ stays empty.
    api_.reset();
    if (!CoreApi::ApiGeneratedInterface::release())
        return fail(QStringLiteral("the old core is still held"));
    platform_.reset();
    // There is no sign-in here: the account comes back from the profile on disk, so waiting for
    // Ready is enough. A password other than the container's fails in startCore.
    return startCore(containerPassword) && awaitReady();
}

bool SignedInCore::signInOnNewProfile()
{
    api_.reset();
    if (!CoreApi::ApiGeneratedInterface::release())
        return fail(QStringLiteral("the old core is still held"));
    platform_.reset();
    // Raised only after the old core is gone, so a failed release leaves profilePath at the
    // current profile.
    ++laterProfiles_;
    // The new container holds no account, but the service knows the login from bringUp, hence
    // signIn and not signUp. Naming and publishing are not repeated either.
    return startCore(CoreApi::Core::defaultContainerPassword()) && signIn() && awaitReady();
}
