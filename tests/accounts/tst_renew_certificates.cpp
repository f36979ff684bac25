/*
 * Checks when the accounts model renews its certificates, after a sign-in or on request, and what
 * the renewal leaves in storage. A test seeds one Current set, makes the model, brings the fake
 * connection online and answers sendCertReq and then sendCertMake. Signals, recorded calls and
 * stored states show the outcome. The time zone is pinned for the whole class and the clock is set
 * in init, so the day counts do not depend on the machine or the date of the run.
 */
#include "pinned_time_zone.h"
#include "sign_in_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CoreApi::CertificateState;
using CoreApi::RenewKeyPairsResult;

namespace {

// Far from UTC, so that the user's today and the certificate's UTC date differ for hours.
const QByteArray kZone = QByteArrayLiteral("Asia/Tokyo");
// 2026-05-02 01:00 in Tokyo.
const QDateTime kNow(QDate(2026, 5, 1), QTime(16, 0), Qt::UTC);

} // namespace

class TstRenewCertificates : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInModelFixture> world_;
    // Lives from initTestCase to cleanupTestCase, while world_ is rebuilt for each test.
    std::unique_ptr<PinnedTimeZone> zone_;

    // The set is stored before the model is made, so that the model starts with an account whose
    // certificate ends at notAfter.
    void seedAndStart(const QDateTime &notAfter)
    {
        world_->seedAccount({CertificateState::Current}, notAfter);
        QVERIFY(world_->makeModel());
    }

    // The number is the total of connectToServer calls so far, not of new ones: a test's second
    // sign-in passes 2 and its third 3. Passing 1 again would be met by the old call, and the
    // state would be set too early.
    void signInByCertificate(int connects = 1)
    {
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer"), connects));
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
    }

    // The renewal's requests answered with certificates expiring then.
    void answerRenewal(const QDateTime &notAfter, quint64 reqId)
    {
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
        world_->answerCertReq(0, reqId);
        // The request id given in the first answer lets the renewal go on to sendCertMake. The
        // certificates are issued from the recorded requests, so issuing has to wait until both
        // have been sent.
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        world_->answerCertMake(0, world_->issueForLastRequests(notAfter));
    }

private slots:
    void initTestCase() { zone_ = std::make_unique<PinnedTimeZone>(kZone); }

    void cleanupTestCase() { zone_.reset(); }

    void init()
    {
        world_ = std::make_unique<SignInModelFixture>();
        QVERIFY(world_->isReady());
        // Set before a test makes the model, so that no day is counted from the real clock.
        world_->clock->now = kNow;
    }

    void cleanup() { world_.reset(); }

    // Fewer than 10 calendar days from the user's today to the certificate's UTC expiry date.
    void renewsShortlyBeforeExpiry_data()
    {
        QTest::addColumn<QDateTime>("notAfter");
        QTest::addColumn<bool>("renews");
        // The user's today is 2 May, though it is still 1 May in UTC. From 2 May to 12 May is 10
        // days, which is not under 10. The next row ends on 11 May, 9 days away; counted from the
        // UTC date it would be 10 and the renewal would be missed.
        QTest::newRow("10 days") << QDateTime(QDate(2026, 5, 12), QTime(0, 0), Qt::UTC) << false;
        // More than ten times 24 hours away, but on the ninth calendar day.
        QTest::newRow("9 days, late in the day") << QDateTime(QDate(2026, 5, 11), QTime(23, 59), Qt::UTC) << true;
        QTest::newRow("today") << QDateTime(QDate(2026, 5, 2), QTime(12, 0), Qt::UTC) << true;
        // From 2 May back to 20 April is -12 days, so a negative count has to renew as well.
        QTest::newRow("expired") << QDateTime(QDate(2026, 4, 20), QTime(12, 0), Qt::UTC) << true;
        QTest::newRow("a year") << QDateTime(QDate(2027, 5, 1), QTime(12, 0), Qt::UTC) << false;
    }

    void renewsShortlyBeforeExpiry()
    {
        QFETCH(QDateTime, notAfter);
        QFETCH(bool, renews);
        seedAndStart(notAfter);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->processAutologin();
        signInByCertificate();
        QTRY_COMPARE(signedIn.size(), 1);
        // The count is read without a wait, so a due renewal has to be posted by the time the
        // sign-in result arrives.
        QCOMPARE(world_->postedCalls().count(QStringLiteral("sendCertReq")), renews ? 1 : 0);
    }

    void renewalNeedsASignedInSession_data()
    {
        // These states come before a finished sign-in, and an encrypted connection is not enough
        // either.
        QTest::addColumn<FrontendConnectionInterface::ConnectionState>("state");
        QTest::newRow("disconnected") << FrontendConnectionInterface::ConnectionDisconnected;
        QTest::newRow("connecting") << FrontendConnectionInterface::ConnectionConnecting;
        QTest::newRow("encrypted") << FrontendConnectionInterface::ConnectionEncrypted;
    }

    void renewalNeedsASignedInSession()
    {
        QFETCH(FrontendConnectionInterface::ConnectionState, state);
        seedAndStart(kNow.addDays(100));
        world_->fake->setConnectionState(state);
        // Cleared after the state is set, so that the empty list below speaks for the renewal
        // request alone.
        world_->fake->clearCalls();
        QSignalSpy renewed(world_->model.get(), &AccountsModelInterface::callbackRenewKeyPairsResult);
        world_->model->requestRenewKeyPairs();
        QTRY_COMPARE(renewed.size(), 1);
        QCOMPARE(renewed.at(0).at(0).value<RenewKeyPairsResult>(), RenewKeyPairsResult::WrongOnlineState);
        QCOMPARE(world_->postedCalls(), QStringList());
    }

    // A renewal inside the session, then the sign-in with the new certificate, which confirms it.
    // Its certificate expires as soon as the old one did: renewing again would never end.
    void renewedSetBecomesCurrentWithoutRenewingAgain()
    {
        // This gives 6 May, 4 calendar days from the user's today. Old and new certificate alike
        // are therefore due by date, and only the rule against a second renewal can stop the loop.
        const QDateTime soon = kNow.addDays(5);
        seedAndStart(soon);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        QSignalSpy updated(world_->model.get(), &AccountsModelInterface::callbackCertificatesUpdated);
        world_->model->processAutologin();
        signInByCertificate();
        answerRenewal(soon, 40);
        // Storing the renewed set retires the old one at once, but the new one stays New until a
        // sign-in with it succeeds.
        QTRY_COMPARE(world_->storedStates(),
                     QList<CertificateState>({CertificateState::Expired, CertificateState::New}));
        // The renewal keeps the session; the sign-in with the new certificate drops it first.
        QTRY_COMPARE(world_->postedCalls().count(QStringLiteral("disconnectAndStopTrying")), 2);
        // The login pairs are listed newest first, while storedStates goes from oldest to newest;
        // first() is therefore the renewed pair.
        const QByteArray newCertificate = world_->storedLoginPairs().first().certificate;
        // The model hands out the New certificate before the server has confirmed it, since the
        // next sign-in needs it.
        QCOMPARE(world_->model->certificate(), newCertificate);

        // Reporting the dropped connection lets the model prepare the second sign-in, this time
        // with the new certificate.
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("prepareForCertLogin"), 2));
        QCOMPARE(world_->lastCall(QStringLiteral("prepareForCertLogin")).value(6).toByteArray(), newCertificate);
        signInByCertificate(2);
        QTRY_COMPARE(signedIn.size(), 2);
        QCOMPARE(signedIn.at(1).at(0).value<CoreApi::SignInResult>(), CoreApi::SignInResult::Ok);
        // One update signal covers the whole way from the renewal to the confirmed set.
        QCOMPARE(updated.size(), 1);
        QCOMPARE(world_->storedStates(),
                 QList<CertificateState>({CertificateState::Expired, CertificateState::Current}));
        // Still one request, although the new certificate would be due by its date.
        QCOMPARE(world_->postedCalls().count(QStringLiteral("sendCertReq")), 1);

        // The next sign-in, at the next opening, checks again.
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        // The check was left out for the sign-in that followed the renewal, not for the
        // certificate. A new autologin with the same certificate therefore sends the second
        // request.
        world_->model->processAutologin();
        signInByCertificate(3);
        QTRY_COMPARE(world_->postedCalls().count(QStringLiteral("sendCertReq")), 2);
    }

    // Only the public request reports its outcome.
    void requestedRenewalReportsItsResult()
    {
        // A certificate with 100 days left is not due, so the renewal below comes from the request
        // and not from the date.
        seedAndStart(kNow.addDays(100));
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline);
        QSignalSpy renewed(world_->model.get(), &AccountsModelInterface::callbackRenewKeyPairsResult);
        world_->model->requestRenewKeyPairs();
        answerRenewal(kNow.addDays(365), 41);
        QTRY_COMPARE(renewed.size(), 1);
        QCOMPARE(renewed.at(0).at(0).value<RenewKeyPairsResult>(), RenewKeyPairsResult::Ok);

        // Starts a second renewal without the public request. It is answered with an error, and
        // that outcome must stay unreported.
        world_->model->simulateCertificatesWillExpired();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq"), 2));
        world_->answerCertReq(0x4000001000000007, 0);
        QTRY_COMPARE(world_->postedCalls().count(QStringLiteral("sendCertReq")), 2);
        // Lets pending events run, so that a late result signal would be counted before the
        // comparison.
        QCoreApplication::processEvents();
        QCOMPARE(renewed.size(), 1);
    }

    // A stored certificate that does not parse ends the check without a renewal.
    void unreadableCertificateIsLeftAlone()
    {
        world_->storage->upsertAccount(7, QStringLiteral("Alice"), world_->device, CoreApi::CredentialType::Username);
        world_->storage->setAccountNamePublished();
        // The account is stored by hand to place a certificate that has a PEM header but neither a
        // valid body nor an end line.
        world_->storage->updateAccountKeysAndCertificates("key", "key", "-----BEGIN CERTIFICATE-----\nnone\n", "x", 1);
        QVERIFY(world_->makeModel());
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->processAutologin();
        signInByCertificate();
        // The sign-in still reports a result, so the failed parse does not hold it up.
        QTRY_COMPARE(signedIn.size(), 1);
        QCOMPARE(world_->postedCalls().count(QStringLiteral("sendCertReq")), 0);
    }
};

ZORBEL_TEST(TstRenewCertificates)
#include "tst_renew_certificates.moc"
