#include "sign_in_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

using CoreApi::AccountStateResult;
using CoreApi::CertificateState;
using CoreApi::SignInResult;

class TstSignInModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInModelFixture> world_;

    QList<SignInResult> results(const QSignalSpy &spy) const
    {
        QList<SignInResult> list;
        for (const QList<QVariant> &arguments : spy)
            list << arguments.at(0).value<SignInResult>();
        return list;
    }

    // The password login accepted and the key set certified and stored.
    void passRestrictedSession(quint64 reqId = 60)
    {
        QVERIFY(world_->fake->waitForCall(QStringLiteral("prepareForPasswordLogin")));
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionPasswordLogin, true);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
        world_->answerCertReq(0, reqId);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        world_->answerCertMake(0, world_->issueForLastRequests(QDateTime::currentDateTimeUtc().addDays(365)));
        // The restricted session is dropped.
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("prepareForCertLogin")));
    }

private slots:
    void init()
    {
        world_ = std::make_unique<SignInModelFixture>();
        QVERIFY(world_->isReady());
    }

    void cleanup() { world_.reset(); }

    // From an empty container: the account is stored, its first key set made, and the device
    // signs in with it, which confirms it. Ok comes twice: after the certificate sign-in, and once
    // the account is Ready.
    void firstSignInEndsReady()
    {
        QVERIFY(world_->makeModel());
        QCOMPARE(world_->model->getAccountState(), AccountStateResult::NoAccountPresent);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->requestSignIn(7, QStringLiteral("Bob"), QStringLiteral("pw"), world_->device);
        QCOMPARE(world_->model->getAccountState(), AccountStateResult::AccountRegistrationInProcess);
        QCOMPARE(world_->storage->loadAccount().credentialOrigin, QStringLiteral("Bob"));

        passRestrictedSession();
        const QList<KeyPair> stored = world_->storedLoginPairs();
        QCOMPARE(stored.size(), 1);
        const QVariantList prepared = world_->lastCall(QStringLiteral("prepareForCertLogin"));
        QCOMPARE(prepared.value(4).toByteArray(), QByteArrayLiteral("bob"));
        QCOMPARE(prepared.value(5).toByteArray(), stored.first().privateKey);
        QCOMPARE(prepared.value(6).toByteArray(), stored.first().certificate);

        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
        QTRY_COMPARE(results(signedIn), QList<SignInResult>({SignInResult::Ok, SignInResult::Ok}));
        QCOMPARE(world_->model->getAccountState(), AccountStateResult::Ready);
        QVERIFY(world_->model->isAccountNamePublished());
        QCOMPARE(world_->storedStates(), QList<CertificateState>({CertificateState::Current}));
        QCOMPARE(world_->model->certificate(), stored.first().certificate);
    }

    // A certificate sign-in that fails ends the whole sign-in; the next one starts afresh.
    void failedCertificateSignInEndsTheAccount()
    {
        QVERIFY(world_->makeModel());
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->requestSignIn(7, QStringLiteral("Bob"), QStringLiteral("pw"), world_->device);
        passRestrictedSession();
        emit world_->fake->callbackLoginError(0x4000000500000015, QByteArray());
        QTRY_COMPARE(results(signedIn), QList<SignInResult>({SignInResult::CertNotFound}));
        QCOMPARE(world_->model->getAccountState(), AccountStateResult::NoAccountPresent);

        world_->fake->clearCalls();
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionEncrypted);
        world_->model->requestSignIn(7, QStringLiteral("Bob"), QStringLiteral("pw"), world_->device);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("disconnectAndStopTrying")));
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        passRestrictedSession(61);
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
        QTRY_COMPARE(world_->model->getAccountState(), AccountStateResult::Ready);
    }

    void refusalsEndOrWait_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<SignInResult>("result");
        QTest::addColumn<AccountStateResult>("state");
        QTest::newRow("wrong password") << quint64(0x4000000500000020) << SignInResult::WrongPassword
                                        << AccountStateResult::NoAccountPresent;
        QTest::newRow("unknown refusal") << quint64(0x4000000500000042) << SignInResult::UnknownError
                                         << AccountStateResult::NoAccountPresent;
        // The account waits for a code.
        QTest::newRow("code needed") << quint64(0x400000050000003C) << SignInResult::TwoFAValidationCodeNeed
                                     << AccountStateResult::AccountRegistrationInProcess;
    }

    void refusalsEndOrWait()
    {
        QFETCH(quint64, code);
        QFETCH(SignInResult, result);
        QFETCH(AccountStateResult, state);
        QVERIFY(world_->makeModel());
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->requestSignIn(7, QStringLiteral("Bob"), QStringLiteral("pw"), world_->device);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        emit world_->fake->callbackLoginError(code, QByteArray());
        QTRY_COMPARE(results(signedIn), QList<SignInResult>({result}));
        QCOMPARE(world_->model->getAccountState(), state);
    }

    // A registered account signs in again with its password: its record stays as stored.
    void readyAccountRepeatsItsAuthorization()
    {
        world_->seedAccount({CertificateState::Current}, QDateTime::currentDateTimeUtc().addDays(100));
        QVERIFY(world_->makeModel());
        QCOMPARE(world_->model->getAccountState(), AccountStateResult::Ready);
        world_->model->requestSignIn(8, QStringLiteral("Other"), QStringLiteral("pw"), world_->device);
        QCOMPARE(world_->model->getAccountState(), AccountStateResult::AccountRepeatAuthorizationInProcess);
        QVERIFY(world_->model->repeatAuthorizationIncomplete());
        const AccountModelData stored = world_->storage->loadAccount();
        QCOMPARE(stored.contactId, qint64(7));
        QCOMPARE(stored.credentialOrigin, QStringLiteral("Alice"));
    }
};

ZORBEL_TEST(TstSignInModel)
#include "tst_sign_in_model.moc"
