#include "core/models/accounts/sign_in_by_password_and_make_certs_task.h"
#include "sign_in_task_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QtTest>

using CoreApi::SignInResult;

namespace {

const QString kPassword = QStringLiteral("correct horse");
// The device name is the user's text; the requests must carry it as UTF-8.
const QString kDeviceName = QStringLiteral("Jürgen's desk");

QStringList messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages << message;
}

} // namespace

class TstSignInByPasswordTask : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInTaskFixture> world_;
    std::shared_ptr<SignInByPasswordAndMakeCertsTask> task_;
    QList<SignInResult> results_;
    int codeValid_ = 0;
    int codeWrong_ = 0;

    void start()
    {
        task_->start(
            QStringLiteral("Bob.Smith"), kPassword, 0x1a2b, kDeviceName, QByteArrayLiteral("unique"),
            QStringLiteral("Debian 12"), [] {}, [] {},
            [this](SignInResult result, std::function<void()> onFinalSuccess, std::function<void()> onFinalFail) {
                // The owner's continuations come along untouched.
                QVERIFY(onFinalSuccess && onFinalFail);
                results_ << result;
            });
    }

    void restartWithCode(const QString &code)
    {
        task_->restartWith2FAValidationCode(
            code, [this] { ++codeValid_; }, [this] { ++codeWrong_; });
    }

    static QByteArray passwordHash()
    {
        return QCryptographicHash::hash(kPassword.toUtf8(), QCryptographicHash::Sha256);
    }

    // Signed in by password: the task has sent its signing requests.
    void reachRestrictedSession()
    {
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionPasswordLogin, true);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
    }

    void refuseLogin(quint64 code)
    {
        emit world_->fake->callbackLoginError(code, QByteArray());
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected);
    }

private slots:
    void init()
    {
        world_ = std::make_unique<SignInTaskFixture>();
        QVERIFY(world_->isReady());
        task_ = std::make_shared<SignInByPasswordAndMakeCertsTask>(world_->fake, world_->storage);
        results_.clear();
        codeValid_ = codeWrong_ = 0;
    }

    void cleanup()
    {
        task_.reset();
        world_.reset();
    }

    // Password login, both signing requests, the certificates, the store as New and the end of the
    // restricted session; neither the password, its hash nor a private key reaches a log line.
    void signsInMakesAndStoresTheKeySet()
    {
        messages.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("c.accnt.md.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(collect);

        start();
        QCOMPARE(world_->postedCalls(),
                 QStringList({QStringLiteral("prepareForPasswordLogin"), QStringLiteral("connectToServer")}));
        const QVariantList prepared = world_->lastCall(QStringLiteral("prepareForPasswordLogin"));
        QCOMPARE(prepared.value(0).value<quint64>(), quint64(0x1a2b));
        QCOMPARE(prepared.value(1).toByteArray(), kDeviceName.toUtf8());
        QCOMPARE(prepared.value(4).toByteArray(), QByteArrayLiteral("bob.smith"));
        QCOMPARE(prepared.value(5).toByteArray(), passwordHash());
        QVERIFY(prepared.value(6).toByteArray().isEmpty());

        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionPasswordLogin, true);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
        world_->answerCertReq(0, 77);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        QCOMPARE(world_->lastCall(QStringLiteral("sendCertMake")).value(1).value<quint64>(), quint64(77));
        QVERIFY(world_->lastOpaque(QStringLiteral("sendCertMake"))
                != world_->lastOpaque(QStringLiteral("sendCertReq")));
        const CertMakeResultParams issued = world_->issueForLastRequests(QDateTime::currentDateTimeUtc().addDays(365));
        world_->answerCertMake(0, issued);

        QTRY_COMPARE(results_, QList<SignInResult>({SignInResult::Ok}));
        QCOMPARE(world_->postedCalls().last(), QStringLiteral("disconnectAndStopTrying"));
        const AccountModelData stored = world_->storage->loadAccount();
        QCOMPARE(stored.loginKeyPairs.size(), 1);
        QCOMPARE(stored.loginKeyPairs.first().state, CoreApi::CertificateState::New);
        QCOMPARE(stored.loginKeyPairs.first().reqId, qint64(77));
        QCOMPARE(stored.loginKeyPairs.first().certificate, issued.loginCertificates.first());
        QCOMPARE(stored.encKeyPairs.first().certificate, issued.encryptionCertificates.first());

        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!messages.isEmpty());
        const QByteArray loginKeyBody = stored.loginKeyPairs.first().privateKey.split('\n').value(1);
        for (const QString &line : qAsConst(messages)) {
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(passwordHash().toHex())), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(loginKeyBody)), qPrintable(line));
        }
    }

    // What the server is asked to certify: an EC P-256 login key and an RSA 2048 encryption key, each
    // under the device's subject, for this device's use only.
    void signingRequestsDescribeTheDevice_data()
    {
        QTest::addColumn<int>("argument");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("login") << 1 << QByteArrayLiteral("ASN1 OID: prime256v1")
                               << QByteArrayLiteral("ecdsa-with-SHA256");
        QTest::newRow("encryption") << 2 << QByteArrayLiteral("Public-Key: (2048 bit)")
                                    << QByteArrayLiteral("sha256WithRSAEncryption");
    }

    void signingRequestsDescribeTheDevice()
    {
        QFETCH(int, argument);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, signature);
        reachRestrictedSession();
        const QByteArray request = world_->lastCall(QStringLiteral("sendCertReq")).value(argument).toByteArray();
        const QByteArray text
            = SignInTaskFixture::openssl(request,
                                         {QStringLiteral("req"), QStringLiteral("-in"), QStringLiteral("in.pem"),
                                          QStringLiteral("-verify"), QStringLiteral("-text"), QStringLiteral("-noout"),
                                          QStringLiteral("-nameopt"), QStringLiteral("RFC2253,-esc_msb")});
        QVERIFY2(!text.isEmpty(), request.constData());
        QVERIFY2(text.contains("Version: 1 (0x0)"), text.constData());
        QVERIFY2(text.contains("Subject: description=" + kDeviceName.toUtf8() + ",serialNumber=1a2b,CN=1\n"),
                 text.constData());
        QVERIFY2(text.contains(key), text.constData());
        QVERIFY2(text.contains("65537") || argument == 1, text.constData());
        QVERIFY2(text.contains("X509v3 Basic Constraints: \n                    CA:FALSE"), text.constData());
        QVERIFY2(text.contains("X509v3 Key Usage: \n                    Digital Signature\n"), text.constData());
        QVERIFY2(text.contains(signature), text.constData());
    }

    void refusalsAreMapped_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<SignInResult>("result");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("no such user") << quint64(0x400000050000001B) << SignInResult::WrongLogin << true;
        QTest::newRow("wrong password") << quint64(0x4000000500000020) << SignInResult::WrongPassword << true;
        QTest::newRow("code needed") << quint64(0x400000050000003C) << SignInResult::TwoFAValidationCodeNeed << true;
        QTest::newRow("code wrong") << quint64(0x400000050000003D) << SignInResult::TwoFAValidationCodeWrong << true;
        QTest::newRow("server busy 19") << quint64(0x4000000500000019) << SignInResult::NetworkError << false;
        QTest::newRow("server busy 31") << quint64(0x4000000500000031) << SignInResult::NetworkError << false;
        QTest::newRow("connection lost") << quint64(0x4000001000000004) << SignInResult::NetworkError << false;
        QTest::newRow("no answer") << quint64(0x4000001000000007) << SignInResult::NetworkError << false;
        QTest::newRow("not connected") << quint64(0x4000001000000011) << SignInResult::NetworkError << false;
        // Outside the table: no verdict on a code, so no waiting for one.
        QTest::newRow("device removed") << quint64(0x4000000500000042) << SignInResult::UnknownError << true;
        QTest::newRow("certificate not found") << quint64(0x4000000500000015) << SignInResult::UnknownError << true;
    }

    void refusalsAreMapped()
    {
        QFETCH(quint64, code);
        QFETCH(SignInResult, result);
        QFETCH(bool, rejected);
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        world_->fake->clearCalls();
        refuseLogin(code);
        QTRY_COMPARE(results_, QList<SignInResult>({result}));
        QCOMPARE(task_->loginRejected(), rejected);
        QCOMPARE(world_->postedCalls(), QStringList({QStringLiteral("disconnectAndStopTrying")}));
        // No longer listening: the fall to 0 brings no new login.
        emit world_->fake->callbackConnectionStateChanged(FrontendConnectionInterface::ConnectionDisconnected);
        QCOMPARE(world_->postedCalls(), QStringList({QStringLiteral("disconnectAndStopTrying")}));
        QCOMPARE(results_.size(), 1);
    }

    // The connection reports a refused version by its own notice and falls to 0: the sign-in ends
    // instead of preparing and connecting again and again.
    void refusedClientVersionEndsTheSignIn()
    {
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        world_->fake->clearCalls();
        emit world_->fake->callbackClientVersionNotSupported();
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QTRY_COMPARE(results_, QList<SignInResult>({SignInResult::UnknownError}));
        QVERIFY(task_->loginRejected());
        QCOMPARE(world_->postedCalls(), QStringList());
    }

    // After a refusal the task waits for a code (or a new start); when either finds the connection
    // still up, the fall to 0 must bring the login, which the refusal alone would block.
    void codeOrNewStartLogsInAgain_data()
    {
        QTest::addColumn<bool>("withCode");
        QTest::addColumn<FrontendConnectionInterface::ConnectionState>("state");
        QTest::newRow("code, disconnected") << true << FrontendConnectionInterface::ConnectionDisconnected;
        QTest::newRow("code, connection up") << true << FrontendConnectionInterface::ConnectionEncrypted;
        QTest::newRow("new start, connection up") << false << FrontendConnectionInterface::ConnectionEncrypted;
    }

    void codeOrNewStartLogsInAgain()
    {
        QFETCH(bool, withCode);
        QFETCH(FrontendConnectionInterface::ConnectionState, state);
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        refuseLogin(withCode ? 0x400000050000003C : 0x4000000500000020);
        QTRY_COMPARE(results_.size(), 1);
        QVERIFY(task_->loginRejected());
        world_->fake->setConnectionState(state);
        QCOMPARE(world_->postedCalls().size(), 3);
        world_->fake->clearCalls();

        if (withCode)
            restartWithCode(QStringLiteral("123456"));
        else
            start();
        if (state != FrontendConnectionInterface::ConnectionDisconnected) {
            QCOMPARE(world_->postedCalls(), QStringList({QStringLiteral("disconnectAndStopTrying")}));
            world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        }
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        QCOMPARE(world_->lastCall(QStringLiteral("prepareForPasswordLogin")).value(6).toByteArray(),
                 withCode ? QByteArrayLiteral("123456") : QByteArray());

        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionPasswordLogin, true);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertReq")));
        QCOMPARE(codeValid_, withCode ? 1 : 0);
        QCOMPARE(codeWrong_, 0);
    }

    void wrongCodeRunsItsContinuation()
    {
        start();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        refuseLogin(0x400000050000003C);
        restartWithCode(QStringLiteral("000000"));
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer"), 2));
        refuseLogin(0x400000050000003D);
        QTRY_COMPARE(
            results_,
            QList<SignInResult>({SignInResult::TwoFAValidationCodeNeed, SignInResult::TwoFAValidationCodeWrong}));
        QCOMPARE(codeWrong_, 1);
        QCOMPARE(codeValid_, 0);
    }

    // A refused signing request ends the sign-in; the restricted session stays for a retry.
    void refusedSigningRequestKeepsTheSession()
    {
        reachRestrictedSession();
        const quint64 opaque = world_->lastOpaque(QStringLiteral("sendCertReq"));
        world_->fake->clearCalls();
        world_->answerCertReq(0x4000001000000011, 0, opaque);
        QTRY_COMPARE(results_, QList<SignInResult>({SignInResult::UnknownError}));
        QCOMPARE(world_->postedCalls(), QStringList());
        QVERIFY(world_->storedLoginPairs().isEmpty());
    }

    // Answers to other requests (another task's, or a repeated delivery) change nothing.
    void onlyTheOwnAnswersAreTaken()
    {
        reachRestrictedSession();
        const quint64 certReq = world_->lastOpaque(QStringLiteral("sendCertReq"));
        world_->answerCertReq(0, 5, certReq + 100);
        world_->answerCertReq(0x4000000200000014, 0, certReq + 100);
        QCOMPARE(world_->postedCalls().count(QStringLiteral("sendCertMake")), 0);
        world_->answerCertReq(0, 5);
        world_->answerCertReq(0, 6, certReq);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        QCOMPARE(world_->postedCalls().count(QStringLiteral("sendCertMake")), 1);

        const CertMakeResultParams issued = world_->issueForLastRequests(QDateTime::currentDateTimeUtc().addDays(30));
        world_->answerCertMake(0, issued, world_->lastOpaque(QStringLiteral("sendCertMake")) + 1);
        world_->answerCertMake(0, issued, certReq);
        QCoreApplication::processEvents();
        QVERIFY(results_.isEmpty());
        world_->answerCertMake(0, issued);
        world_->answerCertMake(0, issued);
        QTRY_COMPARE(results_, QList<SignInResult>({SignInResult::Ok}));
        QCoreApplication::processEvents();
        QCOMPARE(results_.size(), 1);
        QCOMPARE(world_->storedLoginPairs().size(), 1);
    }

    // A certificate is stored only with the key it was issued for; a list that is empty never
    // counts as one.
    void unusableCertificatesStoreNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("made refused") << 0;
        QTest::newRow("no login certificate") << 1;
        QTest::newRow("no encryption certificate") << 2;
        QTest::newRow("login certificate does not parse") << 3;
        QTest::newRow("login certificate for another key") << 4;
        QTest::newRow("lists swapped") << 5;
    }

    void unusableCertificatesStoreNothing()
    {
        QFETCH(int, fault);
        reachRestrictedSession();
        world_->answerCertReq(0, 9);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        CertMakeResultParams params = world_->issueForLastRequests(QDateTime::currentDateTimeUtc().addDays(30));
        const KeyPair other
            = world_->ca.makeKeyPair(QDateTime::currentDateTimeUtc().addDays(30), 1, CoreApi::CertificateState::New);
        if (fault == 1)
            params.loginCertificates.clear();
        else if (fault == 2)
            params.encryptionCertificates.clear();
        else if (fault == 3)
            params.loginCertificates[0] = "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n";
        else if (fault == 4)
            params.loginCertificates[0] = other.certificate;
        else if (fault == 5)
            std::swap(params.loginCertificates, params.encryptionCertificates);
        world_->answerCertMake(fault == 0 ? 0x4000000200000014 : 0, params);
        QTRY_COMPARE(results_, QList<SignInResult>({SignInResult::UnknownError}));
        QVERIFY(world_->storedLoginPairs().isEmpty());
    }

    // The storage refuses the set (its request id is taken): one UnknownError, the old set untouched.
    void failingStoreReportsOnce()
    {
        const KeyPair old
            = world_->ca.makeKeyPair(QDateTime::currentDateTimeUtc().addDays(30), 9, CoreApi::CertificateState::New);
        QVERIFY(world_->storage->updateAccountKeysAndCertificates(old.privateKey, old.privateKey, old.certificate,
                                                                  old.certificate, 9));
        reachRestrictedSession();
        world_->answerCertReq(0, 9);
        QVERIFY(world_->fake->waitForCall(QStringLiteral("sendCertMake")));
        world_->answerCertMake(0, world_->issueForLastRequests(QDateTime::currentDateTimeUtc().addDays(30)));
        QTRY_COMPARE(results_, QList<SignInResult>({SignInResult::UnknownError}));
        QCoreApplication::processEvents();
        QCOMPARE(results_.size(), 1);
        const QList<KeyPair> stored = world_->storedLoginPairs();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().certificate, old.certificate);
        QCOMPARE(stored.first().state, CoreApi::CertificateState::New);
    }

    void notInitializedConnectionSendsNothing()
    {
        QVERIFY(world_->fake->setInitialized(false));
        start();
        QCOMPARE(results_, QList<SignInResult>({SignInResult::UnknownError}));
        QCOMPARE(world_->postedCalls(), QStringList());
    }
};

ZORBEL_TEST(TstSignInByPasswordTask)
#include "tst_sign_in_by_password_task.moc"
