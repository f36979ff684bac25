#include "core/models/accounts/sign_in_by_certificate_task.h"
#include "core/network/frontend_connection.h"
#include "core/utils/async_utils.h"
#include "fake_frontend_connection.h"
#include "test_registry.h"

#include <QtTest>

using CoreApi::SignInResult;
using State = FrontendConnectionInterface::ConnectionState;

class TstSignInByCertificateTask : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeFrontendConnection> fake_;
    std::shared_ptr<SignInByCertificateTask> task_;
    QList<SignInResult> results_;
    // What the continuations saw, in order: "result", "success", "fail".
    QStringList ends_;

    // Every request the task posted so far has reached the fake.
    QStringList postedCalls()
    {
        postSyncCall(fake_.get(), [] {});
        return fake_->callNames();
    }

    void start(const QString &login = QStringLiteral("Alice"))
    {
        task_->start(
            login, QByteArrayLiteral("login key"), QByteArrayLiteral("login certificate"), 0x1a2b,
            QStringLiteral("Desk"), QByteArrayLiteral("unique"), QStringLiteral("Debian 12"),
            [this] { ends_ << QStringLiteral("success"); }, [this] { ends_ << QStringLiteral("fail"); },
            [this](SignInResult result) {
                results_ << result;
                ends_ << QStringLiteral("result");
            });
    }

private slots:
    void init()
    {
        fake_ = std::make_shared<FakeFrontendConnection>();
        QVERIFY(fake_->setInitialized(true));
        task_ = std::make_shared<SignInByCertificateTask>(fake_);
        results_.clear();
        ends_.clear();
    }

    void cleanup()
    {
        task_.reset();
        fake_.reset();
        FrontendConnection::restoreDefaultTimeouts();
    }

    void fromDisconnectedPreparesLowerCasedLoginAndConnects()
    {
        start(QStringLiteral("Alice.Example"));
        QCOMPARE(postedCalls(),
                 QStringList({QStringLiteral("prepareForCertLogin"), QStringLiteral("connectToServer")}));
        const QVariantList prepared = fake_->lastCall(QStringLiteral("prepareForCertLogin"));
        QCOMPARE(prepared.value(0).value<quint64>(), quint64(0x1a2b));
        QCOMPARE(prepared.value(1).toByteArray(), QByteArrayLiteral("Desk"));
        QCOMPARE(prepared.value(2).toByteArray(), QByteArrayLiteral("unique"));
        QCOMPARE(prepared.value(3).toByteArray(), QByteArrayLiteral("Debian 12"));
        QCOMPARE(prepared.value(4).toByteArray(), QByteArrayLiteral("alice.example"));
        QCOMPARE(prepared.value(5).toByteArray(), QByteArrayLiteral("login key"));
        QCOMPARE(prepared.value(6).toByteArray(), QByteArrayLiteral("login certificate"));

        fake_->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
        QTRY_COMPARE(ends_, QStringList({QStringLiteral("result"), QStringLiteral("success")}));
        QCOMPARE(results_, QList<SignInResult>({SignInResult::Ok}));
    }

    // A session that is up (a password sign-in's, say) is dropped first; the login follows the fall
    // to 0, and Ok the next state 5. While connecting nothing is sent, and a fall the task did not
    // cause is the connection's to mend: its reconnect timer comes back with the login it has.
    void otherStatesWaitForTheConnection_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QStringList>("atStart");
        QTest::addColumn<QStringList>("afterFall");
        const QStringList drop {QStringLiteral("disconnectAndStopTrying")};
        const QStringList login {QStringLiteral("prepareForCertLogin"), QStringLiteral("connectToServer")};
        QTest::newRow("connecting") << FrontendConnectionInterface::ConnectionConnecting << QStringList()
                                    << QStringList();
        QTest::newRow("encrypted") << FrontendConnectionInterface::ConnectionEncrypted << drop << login;
        QTest::newRow("password session") << FrontendConnectionInterface::ConnectionPasswordLogin << drop << login;
        QTest::newRow("online") << FrontendConnectionInterface::ConnectionOnline << drop << login;
    }

    void otherStatesWaitForTheConnection()
    {
        QFETCH(State, state);
        QFETCH(QStringList, atStart);
        QFETCH(QStringList, afterFall);
        fake_->setConnectionState(state);
        start();
        QCOMPARE(postedCalls(), atStart);
        QVERIFY(results_.isEmpty());

        fake_->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QCoreApplication::processEvents();
        QCOMPARE(postedCalls(), atStart + afterFall);
        // A second fall, and the failed attempts that follow, are the reconnect timer's.
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionConnecting, true);
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QCoreApplication::processEvents();
        QCOMPARE(postedCalls(), atStart + afterFall);
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
        QTRY_COMPARE(results_, QList<SignInResult>({SignInResult::Ok}));
    }

    // No link within the command time-out: NetworkError, and the task is done with the connection,
    // which goes on trying by itself.
    void noLinkWithinTheCommandTimeoutIsANetworkError()
    {
        FrontendConnection::commandTimeout = 150;
        start();
        QCOMPARE(postedCalls().size(), 2);
        fake_->clearCalls();
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionConnecting, true);
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QTRY_COMPARE(ends_, QStringList({QStringLiteral("result"), QStringLiteral("fail")}));
        QCOMPARE(results_, QList<SignInResult>({SignInResult::NetworkError}));
        QVERIFY(!task_->loginRejected());
        QCOMPARE(postedCalls(), QStringList());
    }

    void loginErrorsEndTheSignIn_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<SignInResult>("result");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("certificate not found") << quint64(0x4000000500000015) << SignInResult::CertNotFound << true;
        QTest::newRow("server busy 19") << quint64(0x4000000500000019) << SignInResult::NetworkError << false;
        QTest::newRow("server busy 31") << quint64(0x4000000500000031) << SignInResult::NetworkError << false;
        QTest::newRow("connection lost") << quint64(0x4000001000000004) << SignInResult::NetworkError << false;
        QTest::newRow("no answer") << quint64(0x4000001000000007) << SignInResult::NetworkError << false;
        QTest::newRow("not connected") << quint64(0x4000001000000011) << SignInResult::NetworkError << false;
        QTest::newRow("request still waiting") << quint64(0x4000001000000001) << SignInResult::UnknownError << true;
        QTest::newRow("device removed") << quint64(0x4000000500000042) << SignInResult::UnknownError << true;
        QTest::newRow("no such user") << quint64(0x400000050000001B) << SignInResult::UnknownError << true;
    }

    void loginErrorsEndTheSignIn()
    {
        QFETCH(quint64, code);
        QFETCH(SignInResult, result);
        QFETCH(bool, rejected);
        start();
        QCOMPARE(postedCalls().size(), 2);
        fake_->clearCalls();

        emit fake_->callbackLoginError(code, QByteArray());
        QTRY_COMPARE(ends_, QStringList({QStringLiteral("result"), QStringLiteral("fail")}));
        QCOMPARE(results_, QList<SignInResult>({result}));
        QCOMPARE(task_->loginRejected(), rejected);

        // Finished: whatever the connection does next is not the task's business.
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
        emit fake_->callbackLoginError(code, QByteArray());
        QCOMPARE(postedCalls(), QStringList());
        QCoreApplication::processEvents();
        QCOMPARE(results_.size(), 1);
    }

    // The connection reports a refused version through its own notice and then falls to 0: the
    // sign-in ends there instead of preparing and connecting again and again.
    void refusedClientVersionEndsWithoutReconnecting()
    {
        start();
        QCOMPARE(postedCalls().size(), 2);
        fake_->clearCalls();
        emit fake_->callbackClientVersionNotSupported();
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QTRY_COMPARE(ends_, QStringList({QStringLiteral("result"), QStringLiteral("fail")}));
        QCOMPARE(results_, QList<SignInResult>({SignInResult::UnknownError}));
        QVERIFY(task_->loginRejected());
        QCOMPARE(postedCalls(), QStringList());
    }

    void secondStartListensOnce()
    {
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionOnline);
        start();
        start();
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true);
        QVERIFY(fake_->waitForCall(QStringLiteral("connectToServer")));
        fake_->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
        QTRY_COMPARE(results_.size(), 1);
        QCOMPARE(postedCalls(),
                 QStringList({QStringLiteral("disconnectAndStopTrying"), QStringLiteral("disconnectAndStopTrying"),
                              QStringLiteral("prepareForCertLogin"), QStringLiteral("connectToServer")}));
        QCoreApplication::processEvents();
        QCOMPARE(ends_, QStringList({QStringLiteral("result"), QStringLiteral("success")}));
    }
};

ZORBEL_TEST(TstSignInByCertificateTask)
#include "tst_sign_in_by_certificate_task.moc"
