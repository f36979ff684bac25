/*
 * Runs the certificate renewal task on its own, without the accounts model, against the fake
 * connection and the fixture's storage. Each test begins with one stored Current pair, kept in
 * old_, to see whether the renewal retires it or leaves it alone. A test sets the connection
 * state, starts the task and answers sendCertReq and then sendCertMake where the task gets that
 * far. The callback collects outcomes in results_, and storage shows what was kept.
 */
#include "core/models/accounts/renew_certificates_task.h"
#include "sign_in_task_fixture.h"
#include "test_registry.h"

#include <QtTest>

using CoreApi::CertificateState;
using CoreApi::RenewKeyPairsResult;

class TstRenewCertificatesTask : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInTaskFixture> world_;
    std::shared_ptr<RenewCertificatesTask> task_;
    // Outcomes in the order they were reported. Comparing the whole list also catches a start that
    // reports twice.
    QList<RenewKeyPairsResult> results_;
    KeyPair old_;

    // May be called twice in one test; both callbacks add to the same list, so a result from an
    // abandoned start would show.
    void start()
    {
        task_->start(QStringLiteral("Alice"), 0x1a2b, QStringLiteral("Desk"), QByteArrayLiteral("unique"),
                     QStringLiteral("Debian 12"), [this](RenewKeyPairsResult result) { results_ << result; });
    }

private slots:
    void init()
    {
        world_ = std::make_unique<SignInTaskFixture>();
        QVERIFY(world_->isReady());
        task_ = std::make_shared<RenewCertificatesTask>(world_->fake, world_->storage);
        // This object outlasts a single test, so results of the one before have to be cleared.
        results_.clear();
        // The id 1 ties this pair to the set stored next and to the state given to that set
        // afterwards.
        old_ = world_->ca.makeKeyPair(QDateTime::currentDateTimeUtc().addDays(3), 1, CertificateState::Current);
        // One pair serves as both the login and the message pair, which is enough because the
        // tests compare login pairs.
        QVERIFY(world_->storage->updateAccountKeysAndCertificates(old_.privateKey, old_.privateKey, old_.certificate,
                                                                  old_.certificate, 1));
        world_->storage->updateAccountKeysAndCertsState(1, CertificateState::Current);
    }

    void cleanup()
    {
        // The task goes first, while the connection and storage it was given are still in place.
        task_.reset();
        world_.reset();
    }

    // Either signed-in session will do, and it stays up: the owner signs in again afterwards.
    void renewsInsideTheSession_data()
    {
        QTest::addColumn<FrontendConnectionInterface::ConnectionState>("state");
        QTest::newRow("password session") << FrontendConnectionInterface::ConnectionPasswordLogin;
        QTest::newRow("full session") << FrontendConnectionInterface::ConnectionOnline;
    }

    void renewsInsideTheSession()
    {
        QFETCH(FrontendConnectionInterface::ConnectionState, state);
        world_->fake->setConnectionState(state);
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
        world_->answerCertReq(0, 50);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        const CertMakeResultParams issued = world_->issueForLastRequests(QDateTime::currentDateTimeUtc().addDays(90));
        world_->answerCertMake(0, issued);
        QTRY_COMPARE(results_, QList<RenewKeyPairsResult>({RenewKeyPairsResult::Ok}));
        // The exact list shows that the task neither disconnects nor signs in again by itself.
        QCOMPARE(world_->postedCalls(), QStringList({QStringLiteral("sendCertReq"), QStringLiteral("sendCertMake")}));
        const QList<KeyPair> stored = world_->storedLoginPairs();
        QCOMPARE(stored.size(), 2);
        // The newest pair comes first: the issued certificate as New, then the old one, which has
        // become Expired.
        QCOMPARE(stored.at(0).certificate, issued.loginCertificates.first());
        QCOMPARE(stored.at(0).state, CertificateState::New);
        QCOMPARE(stored.at(1).certificate, old_.certificate);
        QCOMPARE(stored.at(1).state, CertificateState::Expired);
    }

    void refusedAnswersStoreNothing_data()
    {
        // Chooses which of the two answers fails: the one to sendCertReq or the one to
        // sendCertMake.
        QTest::addColumn<bool>("atRequest");
        QTest::newRow("signing request refused") << true;
        QTest::newRow("connection lost before the certificates") << false;
    }

    void refusedAnswersStoreNothing()
    {
        QFETCH(bool, atRequest);
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline);
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
        if (atRequest) {
            world_->answerCertReq(0x4000000200000014, 0);
        } else {
            world_->answerCertReq(0, 51);
            QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
            world_->answerCertMake(0x4000001000000004, CertMakeResultParams());
        }
        // The task gives UnknownError for both, the lost connection included, so its caller cannot
        // tell them apart.
        QTRY_COMPARE(results_, QList<RenewKeyPairsResult>({RenewKeyPairsResult::UnknownError}));
        const QList<KeyPair> stored = world_->storedLoginPairs();
        // The keys made at the start are not stored before their certificates arrive, and the old
        // pair stays Current for the next sign-in.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().state, CertificateState::Current);
    }

    // A second start makes new keys; the first start's answers would pair them with another
    // request's certificates.
    void restartTakesOnlyTheNewestAnswers()
    {
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline);
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
        // Saved now, because after the second start the latest call belongs to the new request.
        const quint64 first = world_->lastOpaque(QStringLiteral("sendCertReq"));
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq"), 2));
        // This answer is a success for the first request. Taking it would send sendCertMake with
        // id 52 for keys that have been replaced.
        world_->answerCertReq(0, 52, first);
        QCOMPARE(world_->postedCalls().count(QStringLiteral("sendCertMake")), 0);
        world_->answerCertReq(0, 53);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        world_->answerCertMake(0, world_->issueForLastRequests(QDateTime::currentDateTimeUtc().addDays(90)));
        // Two starts give one result: the replaced one ends without calling back.
        QTRY_COMPARE(results_, QList<RenewKeyPairsResult>({RenewKeyPairsResult::Ok}));
        // The stored pair carries 53, the id from the second answer, and not 52.
        QCOMPARE(world_->storedLoginPairs().first().reqId, qint64(53));
    }

    void notInitializedConnectionSendsNothing()
    {
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline);
        // The state still says online, so this shows that the task also asks whether the
        // connection is initialized.
        QVERIFY(world_->fake->setInitialized(false));
        start();
        // Compared without a wait: the callback has to run before start returns.
        QCOMPARE(results_, QList<RenewKeyPairsResult>({RenewKeyPairsResult::UnknownError}));
        QCOMPARE(world_->postedCalls(), QStringList());
    }
};

ZORBEL_TEST(TstRenewCertificatesTask)
#include "tst_renew_certificates_task.moc"
