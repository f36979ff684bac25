#include "core/models/accounts/register_user_with_login_task.h"
#include "sign_up_task_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QtTest>

#include <memory>

using State = FrontendConnectionInterface::ConnectionState;

namespace {

struct Ended
{
    CoreApi::NewAccountResult result;
    QString login;
    QString password;
};

} // namespace

// The sign-up by login against the fake connection: the lower-cased login and the hash of the
// password as typed, the reconnection with the device, how it maps the answer, and that it asks
// nothing more once the server made the user.
class TstSignUpLoginTask : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignUpTaskFixture> world_;
    std::shared_ptr<RegisterUserWithLoginTask> task_;
    QList<Ended> ended_;

    void start(const QString &login = QStringLiteral("Alice"), const QString &password = QStringLiteral("Secret pw"))
    {
        task_->start(
            login, password, 42, QStringLiteral("desk"), QByteArrayLiteral("unique"), QStringLiteral("Debian 12"),
            [] {}, [] {},
            [this](CoreApi::NewAccountResult result, const QString &userLogin, const QString &userPassword, bool,
                   std::function<void()>, std::function<void()>) {
                ended_.append({result, userLogin, userPassword});
            });
    }

    void answer(quint64 result, quint64 opaque = 0)
    {
        emit world_->fake->callbackNewUserWithoutCaptchaResult(
            opaque ? opaque : world_->lastOpaque(QStringLiteral("sendNewUserLoginWithoutCaptcha")), result);
    }

private slots:
    void init()
    {
        world_ = std::make_unique<SignUpTaskFixture>();
        QVERIFY(world_->isReady());
        task_ = std::make_shared<RegisterUserWithLoginTask>(world_->fake, world_->storage);
        ended_.clear();
    }

    void cleanup()
    {
        task_.reset();
        world_.reset();
    }

    void newUserGoesOutLowerCasedWithThePasswordsHash()
    {
        world_->fake->setConnectionState(State::ConnectionEncrypted);
        start();
        const QVariantList request = world_->lastCall(QStringLiteral("sendNewUserLoginWithoutCaptcha"));
        QCOMPARE(request.value(1).toByteArray(), QByteArrayLiteral("alice"));
        QCOMPARE(request.value(2).toByteArray(), QCryptographicHash::hash("Secret pw", QCryptographicHash::Sha256));
        QCOMPARE(world_->storage->currentCredOrigin(), QStringLiteral("alice"));
        QCOMPARE(world_->storage->currentCredType(), int(CoreApi::CredentialType::Username));
    }

    void answerIsMapped_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::NewAccountResult>("result");
        QTest::newRow("made") << quint64(0) << CoreApi::NewAccountResult::Ok;
        QTest::newRow("taken") << quint64(1) << CoreApi::NewAccountResult::UnknownError;
        QTest::newRow("free is no verdict") << quint64(2) << CoreApi::NewAccountResult::UnknownError;
        QTest::newRow("connection lost") << 0x4000001000000004ULL << CoreApi::NewAccountResult::NetworkError;
        QTest::newRow("no answer") << 0x4000001000000007ULL << CoreApi::NewAccountResult::NetworkError;
        QTest::newRow("not connected") << 0x4000001000000011ULL << CoreApi::NewAccountResult::NetworkError;
    }

    void answerIsMapped()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::NewAccountResult, result);
        world_->fake->setConnectionState(State::ConnectionEncrypted);
        start();
        const quint64 opaque = world_->lastOpaque(QStringLiteral("sendNewUserLoginWithoutCaptcha"));
        world_->clearCalls();
        answer(code, opaque);
        QCOMPARE(ended_.size(), 1);
        QCOMPARE(ended_.first().result, result);
        QCOMPARE(ended_.first().login, QStringLiteral("alice"));
        QCOMPARE(ended_.first().password, QStringLiteral("Secret pw"));
        // The session the user was made in is ended; a refusal leaves the connection as it is.
        QCOMPARE(world_->postedCalls(),
                 code == 0 ? QStringList {QStringLiteral("disconnectAndStopTrying")} : QStringList());
    }

    void lostConnectionSendsTheRequestAgainUntilTheUserIsMade()
    {
        world_->fake->setConnectionState(State::ConnectionOnline);
        start();
        QCOMPARE(world_->postedCalls(), QStringList {QStringLiteral("disconnectAndStopTrying")});
        world_->clearCalls();
        world_->moveTo(State::ConnectionDisconnected);
        QCOMPARE(world_->postedCalls(),
                 (QStringList {QStringLiteral("setDeviceHash"), QStringLiteral("setDevName"),
                               QStringLiteral("setDevUniqueHash"), QStringLiteral("setOSVersionString"),
                               QStringLiteral("setCommandAfterConnect"), QStringLiteral("connectToServer")}));
        world_->moveTo(State::ConnectionEncrypted);
        const quint64 first = world_->lastOpaque(QStringLiteral("sendNewUserLoginWithoutCaptcha"));
        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionEncrypted);
        QCOMPARE(world_->callCount(QStringLiteral("sendNewUserLoginWithoutCaptcha")), 2);

        // The answer to the request the fall cut off is not the latest one's.
        answer(0, first);
        QVERIFY(ended_.isEmpty());
        answer(0);
        QCOMPARE(ended_.size(), 1);
        world_->clearCalls();
        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionEncrypted);
        QCOMPARE(world_->postedCalls(), QStringList());
    }

    void repeatedStartsKeepOneSubscription()
    {
        world_->fake->setConnectionState(State::ConnectionConnecting);
        start(QStringLiteral("alice"));
        start(QStringLiteral("bob"));
        world_->moveTo(State::ConnectionEncrypted);
        QCOMPARE(world_->postedCalls(), QStringList {QStringLiteral("sendNewUserLoginWithoutCaptcha")});
        answer(1);
        QCOMPARE(ended_.size(), 1);
        QCOMPARE(ended_.first().login, QStringLiteral("bob"));
    }
};

ZORBEL_TEST(TstSignUpLoginTask)

#include "tst_sign_up_login_task.moc"
