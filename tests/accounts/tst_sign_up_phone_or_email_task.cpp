/*
 * Plays the server's part by hand: a test sets the connection state on the fake, starts the task,
 * reads the calls it recorded and emits the answering signal with the opaque number of the
 * request. The task's callbacks append to lists, which the tests compare together with what the
 * storage now holds. No event loop runs between an emit and its checks, so the task has to react
 * inside the emit itself. Time passes through the fixture's clock, which lets deadlines be
 * compared for equality. Fixture, task and lists are renewed before each test and each data row.
 */
#include "core/models/accounts/register_user_with_phone_or_email_task.h"
#include "sign_up_task_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QtTest>

#include <limits>
#include <memory>
#include <optional>

using State = FrontendConnectionInterface::ConnectionState;

namespace {

// The result expected for one of these codes depends on the request it answers. This one is
// WrongCode for a verification, UnknownError for a new user and Fail for a re-sent code, so each
// data table spells out its own mapping.
constexpr quint64 kSignUpPhoneOrEmailTaskWrongCode = 0x4000000600000025ULL;
constexpr quint64 kSessionExpired = 0x400000060000002BULL;
constexpr quint64 kCodeExpired = 0x400000060000002CULL;
constexpr quint64 kConnectionLost = 0x4000001000000004ULL;
constexpr quint64 kNoAnswer = 0x4000001000000007ULL;
constexpr quint64 kSignUpPhoneOrEmailTaskNotConnected = 0x4000001000000011ULL;
// Stands for a code with no mapping of its own: a new user or a verification then ends in
// UnknownError, a re-sent code in Fail.
constexpr quint64 kOtherRefusal = 0x4000000600000099ULL;
// The hash 42 is checked again as a literal in fallenConnectionComesBackWithTheDevice, so change
// both together.
const CoreApi::DeviceIdent kSignUpPhoneOrEmailTaskDevice {42, QStringLiteral("desk"), QByteArrayLiteral("unique")};

// What the task handed its owner at the end of the registration.
struct SignUpPhoneOrEmailTaskEnded
{
    CoreApi::NewAccountResult result;
    // Comes back in lower case, whatever case was given to start().
    QString credential;
    // The generated password in clear text; the request carries only its hash.
    QString password;
    // True after an accepted code, false when the new user was refused.
    bool isTemp;
    // Filled from the answer to an accepted code; empty after a refused new user.
    QByteArray existentVCardData;
};

// Gives the 32 raw digest bytes, not hex text, because that is the form in which the request
// carries the hash.
QByteArray signUpPhoneOrEmailTaskSha256(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

// The phone and e-mail registration task against the fake connection: what it sends in each
// connection state, how it maps the server's answers, the deadlines it keeps through the clock, its
// temporary password, and that only the answer to its latest request of a kind counts.
class TstSignUpPhoneOrEmailTask : public QObject
{
    Q_OBJECT

private:
    // Holds the connection, storage and clock that the task is built on, so it has to be there
    // before the task and go after it.
    std::unique_ptr<SignUpTaskFixture> world_;
    std::shared_ptr<RegisterUserWithPhoneOrEmailTask> task_;
    // Appended to, not overwritten, so an end reported twice shows up as a size of 2.
    QList<SignUpPhoneOrEmailTaskEnded> ended_;
    // Gets one entry for each accepted new user, also when a second one follows an expired
    // session.
    QList<int> waitNotices_;
    // Collects refusals only; an accepted code is reported through ended_ instead.
    QList<QPair<CoreApi::CodeVerificationResult, QByteArray>> verifications_;
    QList<QPair<CoreApi::OpResult, int>> newCodes_;

    // The task acts on the current state at once, so set the state first: Encrypted sends the
    // request, Online drops the link, and Connecting waits. The callbacks capture this object,
    // which must therefore outlive the task.
    void start(const QString &credential, CoreApi::CredentialType type = CoreApi::CredentialType::Phone)
    {
        task_->start(
            credential, type, kSignUpPhoneOrEmailTaskDevice.deviceHash, kSignUpPhoneOrEmailTaskDevice.deviceName,
            kSignUpPhoneOrEmailTaskDevice.deviceUniqueHash, QStringLiteral("Debian 12"), [] {}, [] {},
            [this](int interval) { waitNotices_.append(interval); },
            [this](CoreApi::NewAccountResult result, const QString &credentialText, const QString &password,
                   bool isTemp, const QByteArray &data, std::function<void()>, std::function<void()>) {
                // The two trailing functions the task passes along are neither kept nor called
                // here.
                ended_.append({result, credentialText, password, isTemp, data});
            });
    }

    // Each call hands over its own callback, yet a code replaced by a later one gets no report, as
    // lateAndForeignAnswersAreIgnored shows.
    void verify(const QString &code)
    {
        task_->verifyConfirmationCode(code, [this](CoreApi::CodeVerificationResult result, const QByteArray &data) {
            verifications_.append({result, data});
        });
    }

    void askNewCode()
    {
        task_->requestNewVerificationCode([this](CoreApi::OpResult result, int interval) {
            newCodes_.append({result, interval});
        });
    }

    // Lists the names in call order since the last clearCalls(). Comparing the whole list
    // therefore also catches calls that should not have been made.
    QStringList posted() const { return world_->postedCalls(); }

    // Started at state 2 and the first NewUserV2 answered with a session.
    void waitingForCode(int ttl = 120, int sessionTtl = 600)
    {
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionEncrypted);
        start(QStringLiteral("+4912345"));
        // The task matches answers to requests by this number, so it has to be read from the
        // recorded call before answering.
        const quint64 opaque = world_->lastOpaque(QStringLiteral("sendNewUserV2"));
        emit world_->fake->callbackNewUserResult(opaque, 0, QByteArray(), ttl, QByteArrayLiteral("session-1"),
                                                 sessionTtl);
        // Later checks on posted() then start from an empty list, without the first sendNewUserV2.
        // The wait notice of 37 stays in waitNotices_.
        world_->clearCalls();
    }

    QDateTime now() const { return world_->clock->currentDateTimeUtc(); }

private slots:
    // Qt Test runs this before each test function and each data row. The lists need clearing
    // because one object serves all the tests; a failed QVERIFY here keeps the test body from
    // running.
    void init()
    {
        world_ = std::make_unique<SignUpTaskFixture>();
        QVERIFY(world_->isReady());
        task_ = std::make_shared<RegisterUserWithPhoneOrEmailTask>(world_->fake, world_->storage, world_->clock);
        ended_.clear();
        waitNotices_.clear();
        verifications_.clear();
        newCodes_.clear();
    }

    void cleanup()
    {
        // The task goes first, while the connection and storage it was given still exist.
        task_.reset();
        world_.reset();
    }

    void newUserGoesOutLowerCasedWithTheHashOfAFreshPassword_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<int>("loginType");
        QTest::newRow("phone") << int(CoreApi::CredentialType::Phone) << QStringLiteral("+4912345")
                               << int(FrontendConnectionInterface::NewLoginPhone);
        QTest::newRow("e-mail") << int(CoreApi::CredentialType::Email) << QStringLiteral("Bob@Example.COM")
                                << int(FrontendConnectionInterface::NewLoginEmail);
    }

    void newUserGoesOutLowerCasedWithTheHashOfAFreshPassword()
    {
        QFETCH(int, type);
        QFETCH(QString, credential);
        QFETCH(int, loginType);
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionEncrypted);
        start(credential, CoreApi::CredentialType(type));

        QCOMPARE(posted(), QStringList {QStringLiteral("sendNewUserV2")});
        // The arguments by position: 0 is the opaque number, 1 the credential, 2 the password
        // hash, 3 the login type.
        const QVariantList request = world_->lastCall(QStringLiteral("sendNewUserV2"));
        QCOMPARE(request.value(1).toByteArray(), credential.toLower().toUtf8());
        QCOMPARE(request.value(3).value<FrontendConnectionInterface::NewLoginType>(),
                 FrontendConnectionInterface::NewLoginType(loginType));
        // The storage is written by start() already, before the server has answered.
        QCOMPARE(world_->storage->currentCredType(), type);
        QCOMPARE(world_->storage->currentCredOrigin(), credential.toLower());

        // A refusal hands the password back: 16 random bytes in Base64, hashed into the request.
        emit world_->fake->callbackNewUserResult(request.value(0).value<quint64>(), kSignUpPhoneOrEmailTaskNotConnected,
                                                 {}, 0, {}, 0);
        QCOMPARE(ended_.size(), 1);
        const QString password = ended_.first().password;
        // Base64 turns 16 bytes into 24 characters: five full groups of three bytes and one
        // leftover byte make six groups of four, padding included.
        QCOMPARE(password.size(), 24);
        QCOMPARE(QByteArray::fromBase64(password.toLatin1()).size(), 16);
        // The hash is taken over the 24-character text, not over the 16 bytes it decodes to.
        // Whoever logs in with this password later has to hash the same text.
        QCOMPARE(request.value(2).toByteArray(), signUpPhoneOrEmailTaskSha256(password));
        QCOMPARE(ended_.first().credential, credential.toLower());
    }

    // Three codes count as network trouble. A wrong code means nothing special for this request,
    // so it falls to UnknownError like an unlisted one.
    void newUserRefusalEndsTheSignUp_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::NewAccountResult>("result");
        QTest::newRow("connection lost") << kConnectionLost << CoreApi::NewAccountResult::NetworkError;
        QTest::newRow("no answer") << kNoAnswer << CoreApi::NewAccountResult::NetworkError;
        QTest::newRow("not connected") << kSignUpPhoneOrEmailTaskNotConnected
                                       << CoreApi::NewAccountResult::NetworkError;
        QTest::newRow("wrong code") << kSignUpPhoneOrEmailTaskWrongCode << CoreApi::NewAccountResult::UnknownError;
        QTest::newRow("other refusal") << kOtherRefusal << CoreApi::NewAccountResult::UnknownError;
    }

    void newUserRefusalEndsTheSignUp()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::NewAccountResult, result);
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionEncrypted);
        start(QStringLiteral("+4912345"));
        QVERIFY(task_->isRunning());
        emit world_->fake->callbackNewUserResult(world_->lastOpaque(QStringLiteral("sendNewUserV2")), code, {}, 0, {},
                                                 0);
        QCOMPARE(ended_.size(), 1);
        QCOMPARE(ended_.first().result, result);
        QVERIFY(!ended_.first().isTemp);
        QVERIFY(ended_.first().existentVCardData.isEmpty());
        // The wait notice belongs to an accepted request; a refusal must go to the end callback
        // alone.
        QVERIFY(waitNotices_.isEmpty());
        QVERIFY(!task_->isRunning());
    }

    void acceptedNewUserKeepsTheSessionAndItsDeadlines()
    {
        waitingForCode(120, 600);
        // The same 37 seconds are given to the owner and stored as the earliest moment to ask for
        // another code.
        QCOMPARE(waitNotices_, QList<int> {37});
        QVERIFY(ended_.isEmpty());
        QCOMPARE(world_->storage->regSessionId(), QByteArrayLiteral("session-1"));
        // The clock has not moved since the answer, so now() is still the moment from which the
        // task counted.
        QCOMPARE(world_->storage->getCodeValidTill(), now().addSecs(120));
        QCOMPARE(world_->storage->getCodeChangePossibleFrom(), now().addSecs(37));
        QVERIFY(world_->storage->hasRegisterSession());

        // A re-sent code holds 180 s from its answer, whatever the first ttl said.
        world_->clock->advanceSecs(50);
        askNewCode();
        const quint64 opaque = world_->lastOpaque(QStringLiteral("sendRepeatCode"));
        QVERIFY(opaque != 0);
        emit world_->fake->callbackCodeResent(opaque, 0);
        QCOMPARE(newCodes_, (QList<QPair<CoreApi::OpResult, int>> {{CoreApi::OpResult::Ok, 37}}));
        // Measured from the first answer, the code now ends at 50 + 180 = 230 s instead of 120 s,
        // and another may be asked for from 50 + 37 = 87 s.
        QCOMPARE(world_->storage->getCodeValidTill(), now().addSecs(180));
        QCOMPARE(world_->storage->getCodeChangePossibleFrom(), now().addSecs(37));
    }

    // Bad values of the server: no overflow, and a session that ends in the past counts as ended.
    void serverDeadlinesAreTakenAsTheyCome_data()
    {
        QTest::addColumn<int>("ttl");
        QTest::addColumn<int>("sessionTtl");
        QTest::addColumn<QByteArray>("sessionId");
        QTest::addColumn<QString>("onReconnect");
        QTest::newRow("valid session") << 120 << 600 << QByteArray("s") << QStringLiteral("sendContinueSessionV2");
        // The session ended 5 s before its own answer arrived, so the reconnect has to begin with
        // a new user.
        QTest::newRow("negative session ttl") << 120 << -5 << QByteArray("s") << QStringLiteral("sendNewUserV2");
        // 2147483647 s is about 68 years. The sum has to be made in 64 bits, as addSecs() does; in
        // a 32-bit int, even turning it into milliseconds would overflow.
        QTest::newRow("largest ttls") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
                                      << QByteArray("s") << QStringLiteral("sendContinueSessionV2");
        // Without an id there is nothing to continue, even though 600 s are left.
        QTest::newRow("empty session id") << 120 << 600 << QByteArray() << QStringLiteral("sendNewUserV2");
    }

    void serverDeadlinesAreTakenAsTheyCome()
    {
        QFETCH(int, ttl);
        QFETCH(int, sessionTtl);
        QFETCH(QByteArray, sessionId);
        QFETCH(QString, onReconnect);
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionEncrypted);
        start(QStringLiteral("+4912345"));
        emit world_->fake->callbackNewUserResult(world_->lastOpaque(QStringLiteral("sendNewUserV2")), 0, {}, ttl,
                                                 sessionId, sessionTtl);
        QVERIFY(world_->storage->getCodeValidTill().isValid());
        // A ttl is stored unclipped, even the largest int.
        QCOMPARE(world_->storage->getCodeValidTill(), now().addSecs(ttl));
        world_->clearCalls();

        // Leaves 599 of the 600 s in the valid row, so that session is still alive when the link
        // returns.
        world_->clock->advanceSecs(1);
        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionEncrypted);
        // Only the last call is compared, because the fall itself already posts the device setters
        // and connectToServer.
        QCOMPARE(posted().last(), onReconnect);
    }

    void fallenConnectionComesBackWithTheDevice()
    {
        // A link that is up but not encrypted is not used as it stands: the task drops it first
        // and sets the device data before connecting anew.
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline);
        start(QStringLiteral("+4912345"));
        QCOMPARE(posted(), QStringList {QStringLiteral("disconnectAndStopTrying")});
        world_->clearCalls();

        world_->moveTo(State::ConnectionDisconnected);
        // The order matters: the setters have to come before connectToServer, so that the new
        // connection starts with this device's data.
        QCOMPARE(posted(),
                 (QStringList {QStringLiteral("setDeviceHash"), QStringLiteral("setDevName"),
                               QStringLiteral("setDevUniqueHash"), QStringLiteral("setOSVersionString"),
                               QStringLiteral("setCommandAfterConnect"), QStringLiteral("connectToServer")}));
        QCOMPARE(world_->lastCall(QStringLiteral("setDeviceHash")).value(0).value<quint64>(), quint64(42));
        QCOMPARE(world_->lastCall(QStringLiteral("setOSVersionString")).value(0).toByteArray(),
                 QByteArrayLiteral("Debian 12"));
        // The connection must run no command of its own after connecting, since the task sends its
        // request itself on reaching Encrypted.
        QCOMPARE(world_->lastCall(QStringLiteral("setCommandAfterConnect"))
                     .value(0)
                     .value<FrontendConnectionInterface::CommandAfterConnect>(),
                 FrontendConnectionInterface::NoCommandAfterConnect);
        world_->clearCalls();

        world_->moveTo(State::ConnectionConnecting);
        // Connecting is only a passing state; a request posted here would be too early.
        QCOMPARE(posted(), QStringList());
        world_->moveTo(State::ConnectionEncrypted);
        QCOMPARE(posted(), QStringList {QStringLiteral("sendNewUserV2")});
    }

    void temporaryPasswordHoldsWithinAStartAndChangesWithTheNext()
    {
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionEncrypted);
        start(QStringLiteral("+4912345"));
        const QByteArray first = world_->lastCall(QStringLiteral("sendNewUserV2")).value(2).toByteArray();
        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionEncrypted);
        // The calls were not cleared in between, so the count of 2 covers the request before the
        // fall and the one after it.
        QCOMPARE(world_->callCount(QStringLiteral("sendNewUserV2")), 2);
        // The hash must stay the same across the fall. Otherwise the server might have registered
        // one password while the owner is handed another.
        QCOMPARE(world_->lastCall(QStringLiteral("sendNewUserV2")).value(2).toByteArray(), first);

        // Started again without ending the first run: a new start draws a new password even while
        // the task is running.
        start(QStringLiteral("+4912345"));
        const QByteArray second = world_->lastCall(QStringLiteral("sendNewUserV2")).value(2).toByteArray();
        QCOMPARE(second.size(), 32);
        QVERIFY(second != first);
    }

    // After a fall the session goes on, then the last user action is repeated: the kept code, or
    // a new code when none was submitted.
    void continuedSessionRepeatsTheLastAction_data()
    {
        QTest::addColumn<bool>("codeSubmitted");
        QTest::addColumn<QString>("followUp");
        QTest::newRow("nothing submitted") << false << QStringLiteral("sendRepeatCode");
        QTest::newRow("code submitted while down") << true << QStringLiteral("sendNewUserVerify");
    }

    void continuedSessionRepeatsTheLastAction()
    {
        QFETCH(bool, codeSubmitted);
        QFETCH(QString, followUp);
        waitingForCode();
        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionConnecting);
        // Removes the calls made by the fall itself, so the lists below show only what the
        // submitted code and the return of the link add.
        world_->clearCalls();
        if (codeSubmitted) {
            verify(QStringLiteral("123456"));
            // Without an encrypted link the code is kept, not sent and not refused.
            QCOMPARE(posted(), QStringList());
        }
        world_->moveTo(State::ConnectionEncrypted);
        // The kept code has to wait: it goes out only after the server has accepted the
        // continuation.
        QCOMPARE(posted(), QStringList {QStringLiteral("sendContinueSessionV2")});
        const QVariantList request = world_->lastCall(QStringLiteral("sendContinueSessionV2"));
        QCOMPARE(request.value(1).toByteArray(), QByteArrayLiteral("session-1"));

        // A refused continuation changes nothing.
        emit world_->fake->callbackContinueSessionResult(request.value(0).value<quint64>(), kSessionExpired, 0);
        // Neither the follow-up nor a new user is sent after the refusal. Session and kept code
        // stay, and the next return of the link tries again.
        QCOMPARE(posted(), QStringList {QStringLiteral("sendContinueSessionV2")});

        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionEncrypted);
        emit world_->fake->callbackContinueSessionResult(world_->lastOpaque(QStringLiteral("sendContinueSessionV2")), 0,
                                                         0);
        QCOMPARE(posted().last(), followUp);
        // The code survived a refused continuation and a second fall, and still goes out as
        // submitted.
        if (codeSubmitted)
            QCOMPARE(world_->lastCall(followUp).value(1).toByteArray(), QByteArrayLiteral("123456"));
        else
            QVERIFY(world_->lastOpaque(followUp) != 0);
    }

    void expiredSessionAsksForANewUserAgain()
    {
        waitingForCode(120, 600);
        // One second past the 600 s of the session, so a continuation is no longer tried.
        world_->clock->advanceSecs(601);
        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionEncrypted);
        QCOMPARE(posted().last(), QStringLiteral("sendNewUserV2"));
        emit world_->fake->callbackNewUserResult(world_->lastOpaque(QStringLiteral("sendNewUserV2")), 0, {}, 60,
                                                 QByteArrayLiteral("session-2"), 300);
        QCOMPARE(world_->storage->regSessionId(), QByteArrayLiteral("session-2"));
        QCOMPARE(world_->storage->getCodeValidTill(), now().addSecs(60));
        // The replacement session brings a second wait notice, with the same interval as the
        // first.
        QCOMPARE(waitNotices_, (QList<int> {37, 37}));
    }

    // An expired session and an expired code are told apart here, whereas newCodeAnswerIsMapped
    // expects Expired for both.
    void refusedCodeIsReportedAndTheSessionStays_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::CodeVerificationResult>("result");
        QTest::newRow("wrong code") << kSignUpPhoneOrEmailTaskWrongCode << CoreApi::CodeVerificationResult::WrongCode;
        QTest::newRow("session expired") << kSessionExpired << CoreApi::CodeVerificationResult::TimeoutSessionExpired;
        QTest::newRow("code expired") << kCodeExpired << CoreApi::CodeVerificationResult::TimeoutExpired;
        QTest::newRow("connection lost") << kConnectionLost << CoreApi::CodeVerificationResult::NetworkError;
        QTest::newRow("no answer") << kNoAnswer << CoreApi::CodeVerificationResult::NetworkError;
        QTest::newRow("not connected") << kSignUpPhoneOrEmailTaskNotConnected
                                       << CoreApi::CodeVerificationResult::NetworkError;
        QTest::newRow("other refusal") << kOtherRefusal << CoreApi::CodeVerificationResult::UnknownError;
    }

    void refusedCodeIsReportedAndTheSessionStays()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::CodeVerificationResult, result);
        waitingForCode();
        verify(QStringLiteral("111111"));
        // The last two arguments are filled on purpose: the empty data checked below shows that a
        // refusal passes neither of them on.
        emit world_->fake->callbackNewUserVerifyResult(world_->lastOpaque(QStringLiteral("sendNewUserVerify")), code,
                                                       QByteArray("captcha"), QByteArray("ignored"));
        QCOMPARE(verifications_.size(), 1);
        QCOMPARE(verifications_.first().first, result);
        QCOMPARE(verifications_.first().second, QByteArray());
        QVERIFY(ended_.isEmpty());
        QVERIFY(task_->isRunning());

        // A refused code does not use up the session; the next one goes out without a new start.
        verify(QStringLiteral("222222"));
        QCOMPARE(world_->lastCall(QStringLiteral("sendNewUserVerify")).value(1).toByteArray(),
                 QByteArrayLiteral("222222"));
    }

    void acceptedCodeHandsOverTheTemporaryPassword()
    {
        waitingForCode();
        verify(QStringLiteral("123456"));
        emit world_->fake->callbackNewUserVerifyResult(world_->lastOpaque(QStringLiteral("sendNewUserVerify")), 0,
                                                       QByteArray(), QByteArrayLiteral("vcard"));
        // Success skips the callback given to verifyConfirmationCode(); the owner hears of it only
        // through the end callback.
        QVERIFY(verifications_.isEmpty());
        QCOMPARE(ended_.size(), 1);
        QCOMPARE(ended_.first().result, CoreApi::NewAccountResult::Ok);
        QVERIFY(ended_.first().isTemp);
        QCOMPARE(ended_.first().existentVCardData, QByteArrayLiteral("vcard"));
        QCOMPARE(ended_.first().password.size(), 24);
        QVERIFY(!task_->isRunning());
        QVERIFY(!world_->storage->hasRegisterSession());
        // Only the session is cleared at the end; the code's deadline stays in the storage.
        QVERIFY(world_->storage->getCodeValidTill().isValid());

        // Unsubscribed: the connection's later changes reach it no more.
        world_->clearCalls();
        // On a running task this change would post the device setters and connectToServer, so an
        // empty list proves that it no longer listens.
        world_->moveTo(State::ConnectionDisconnected);
        QCOMPARE(posted(), QStringList());
    }

    void newCodeAnswerIsMapped_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::OpResult>("result");
        QTest::newRow("sent") << quint64(0) << CoreApi::OpResult::Ok;
        QTest::newRow("session expired") << kSessionExpired << CoreApi::OpResult::Expired;
        QTest::newRow("code expired") << kCodeExpired << CoreApi::OpResult::Expired;
        QTest::newRow("wrong code") << kSignUpPhoneOrEmailTaskWrongCode << CoreApi::OpResult::Fail;
        QTest::newRow("not connected") << kSignUpPhoneOrEmailTaskNotConnected << CoreApi::OpResult::Fail;
        QTest::newRow("other refusal") << kOtherRefusal << CoreApi::OpResult::Fail;
    }

    void newCodeAnswerIsMapped()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::OpResult, result);
        waitingForCode();
        const QDateTime validTill = world_->storage->getCodeValidTill();
        askNewCode();
        // The signal takes a signed number. The cast loses nothing, as the codes used here have
        // the top bit clear.
        emit world_->fake->callbackCodeResent(world_->lastOpaque(QStringLiteral("sendRepeatCode")), qlonglong(code));
        // The interval of 37 is reported with a failure too, not just with a sent code.
        QCOMPARE(newCodes_, (QList<QPair<CoreApi::OpResult, int>> {{result, 37}}));
        // A refusal leaves the old code's deadline untouched; on success it moves to 180 s, which
        // acceptedNewUserKeepsTheSessionAndItsDeadlines checks.
        if (result != CoreApi::OpResult::Ok)
            QCOMPARE(world_->storage->getCodeValidTill(), validTill);
    }

    // Only the answer to the latest request of a kind counts.
    void lateAndForeignAnswersAreIgnored()
    {
        waitingForCode();
        verify(QStringLiteral("111111"));
        const quint64 first = world_->lastOpaque(QStringLiteral("sendNewUserVerify"));
        verify(QStringLiteral("222222"));
        const quint64 second = world_->lastOpaque(QStringLiteral("sendNewUserVerify"));
        QVERIFY(first != second);

        // Both answers carry code 0, so taking either of them would end the sign-up successfully
        // and fill ended_.
        emit world_->fake->callbackNewUserVerifyResult(first, 0, {}, {});
        emit world_->fake->callbackNewUserVerifyResult(second + 100, 0, {}, {});
        QVERIFY(ended_.isEmpty());
        emit world_->fake->callbackNewUserVerifyResult(second, kSignUpPhoneOrEmailTaskWrongCode, {}, {});
        // The answer just before used up the request, so a second one with the same number must
        // not be reported again.
        emit world_->fake->callbackNewUserVerifyResult(second, kCodeExpired, {}, {});
        QCOMPARE(verifications_.size(), 1);
        QCOMPARE(verifications_.first().first, CoreApi::CodeVerificationResult::WrongCode);

        askNewCode();
        emit world_->fake->callbackCodeResent(world_->lastOpaque(QStringLiteral("sendRepeatCode")) + 1, 0);
        // No new-user request is open by now. If this answer counted, it would end the sign-up
        // with NetworkError.
        emit world_->fake->callbackNewUserResult(12345, kSignUpPhoneOrEmailTaskNotConnected, {}, 0, {}, 0);
        QVERIFY(newCodes_.isEmpty());
        QVERIFY(ended_.isEmpty());
    }

    void unusableCredentialTypeStartsNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("login") << int(CoreApi::CredentialType::Username);
        QTest::newRow("unknown") << int(CoreApi::CredentialType::Unknown);
    }

    void unusableCredentialTypeStartsNothing()
    {
        QFETCH(int, type);
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionEncrypted);
        start(QStringLiteral("+4912345"), CoreApi::CredentialType(type));
        QCOMPARE(posted(), QStringList());
        QVERIFY(!task_->isRunning());
        // The type is checked before anything is stored, so a rejected start leaves no credential
        // behind.
        QCOMPARE(world_->storage->currentCredOrigin(), QString());
        // A rejected start must not have subscribed either, or this fall would make the task
        // reconnect. The owner gets no end callback, so isRunning() is what tells that nothing
        // began.
        world_->moveTo(State::ConnectionDisconnected);
        QCOMPARE(posted(), QStringList());
        QVERIFY(ended_.isEmpty());
    }

    void repeatedStartsKeepOneSubscription()
    {
        // While connecting, both starts only prepare their request, which leaves the state change
        // below to send it.
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionConnecting);
        start(QStringLiteral("+4912345"));
        start(QStringLiteral("+4967890"));
        world_->moveTo(State::ConnectionEncrypted);
        // Two subscriptions would each react to the change and send the request twice. The one
        // request carries the credential of the later start.
        QCOMPARE(posted(), QStringList {QStringLiteral("sendNewUserV2")});
        QCOMPARE(world_->lastCall(QStringLiteral("sendNewUserV2")).value(1).toByteArray(),
                 QByteArrayLiteral("+4967890"));
    }
};

ZORBEL_TEST(TstSignUpPhoneOrEmailTask)

#include "tst_sign_up_phone_or_email_task.moc"
