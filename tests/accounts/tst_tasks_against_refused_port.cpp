// The sign-in and sign-up tasks against the real connection pointed at a loopback port nobody
// listens on: the connection's reconnect timer paces the attempts, not the tasks, and each task
// gives up with NetworkError once it has had no link for the command time-out.
#include "../storages/container_database_fixture.h"
#include "core/models/accounts/check_login_available_task.h"
#include "core/models/accounts/register_user_with_login_task.h"
#include "core/models/accounts/sign_in_by_certificate_task.h"
#include "core/models/accounts/sign_in_by_password_and_make_certs_task.h"
#include "core/network/frontend_connection.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_settings_storage.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using State = FrontendConnectionInterface::ConnectionState;

constexpr int kReconnectMs = 100;
constexpr int kCommandTimeoutMs = 1200;

// A loopback port that refuses: taken from a server that then closes.
quint16 refusedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TstTasksAgainstRefusedPort : public QObject
{
    Q_OBJECT

    std::unique_ptr<ContainerDatabaseFixture> container_;
    std::shared_ptr<LocalSettingsStorage> settings_;
    std::shared_ptr<LocalAccountStorage> storage_;
    std::shared_ptr<FrontendConnection> connection_;
    int attempts_ = 0;

private slots:
    void initTestCase()
    {
        const quint16 port = refusedPort();
        QVERIFY(port != 0);
        qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
        qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(port));
    }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FORCE_TEST_SERVERS");
        qunsetenv("ZORBEL_TEST_FORCE_TEST_PORT");
    }

    void init()
    {
        container_ = std::make_unique<ContainerDatabaseFixture>();
        settings_ = std::make_shared<LocalSettingsStorage>(nullptr, container_->database());
        storage_ = std::make_shared<LocalAccountStorage>(nullptr, container_->database(), settings_);
        QVERIFY(storage_->initialize() && settings_->initialize());
        connection_ = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        FrontendConnection::Timings timings;
        timings.foregroundReconnectMs = kReconnectMs;
        timings.gateReleaseMs = 400;
        connection_->setTimings(timings);
        QVERIFY(connection_->initialize());
        // Set after the initialization, which reads the time-outs from the settings.
        FrontendConnection::commandTimeout = kCommandTimeoutMs;
        attempts_ = 0;
        connect(connection_.get(), &FrontendConnectionInterface::callbackConnectionStateChanged, this, [this](State s) {
            if (s == FrontendConnectionInterface::ConnectionConnecting)
                ++attempts_;
        });
    }

    void cleanup()
    {
        connection_->disconnectAndStopTrying();
        connection_->deinitialize();
        connection_.reset();
        storage_.reset();
        settings_.reset();
        container_.reset();
        FrontendConnection::restoreDefaultTimeouts();
    }

    // One task of each kind, started; *failed becomes true once it has reported NetworkError.
    std::shared_ptr<QObject> startTask(const QString &kind, bool *failed)
    {
        const QString login = QStringLiteral("alice");
        const QString device = QStringLiteral("desk");
        const QByteArray unique = QByteArrayLiteral("unique");
        const QString os = QStringLiteral("Linux");
        if (kind == QLatin1String("check login")) {
            auto task = std::make_shared<CheckLoginAvailableTask>(connection_);
            connect(task.get(), &CheckLoginAvailableTask::finished, this,
                    [failed](CoreApi::CheckLoginResult r) { *failed = r == CoreApi::CheckLoginResult::NetworkError; });
            task->start(login, 7, device, unique);
            return task;
        }
        if (kind == QLatin1String("certificate sign-in")) {
            auto task = std::make_shared<SignInByCertificateTask>(connection_);
            task->start(login, QByteArrayLiteral("key"), QByteArrayLiteral("certificate"), 7, device, unique, os, {},
                        {}, [failed](CoreApi::SignInResult r) { *failed = r == CoreApi::SignInResult::NetworkError; });
            return task;
        }
        if (kind == QLatin1String("password sign-in")) {
            auto task = std::make_shared<SignInByPasswordAndMakeCertsTask>(connection_, storage_);
            task->start(login, QStringLiteral("pw"), 7, device, unique, os, {}, {},
                        [failed](CoreApi::SignInResult r, std::function<void()>, std::function<void()>) {
                            *failed = r == CoreApi::SignInResult::NetworkError;
                        });
            return task;
        }
        auto task = std::make_shared<RegisterUserWithLoginTask>(connection_, storage_);
        task->start(login, QStringLiteral("pw"), 7, device, unique, os, {}, {},
                    [failed](CoreApi::NewAccountResult r, const QString &, const QString &, bool, std::function<void()>,
                             std::function<void()>) { *failed = r == CoreApi::NewAccountResult::NetworkError; });
        return task;
    }

    void eachTaskEndsWithNetworkErrorAtTheTimersPace_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"check login", "certificate sign-in", "password sign-in", "sign-up by login"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void eachTaskEndsWithNetworkErrorAtTheTimersPace()
    {
        QFETCH(QString, kind);
        LogCapture log(QStringLiteral("c.front.nt.debug=true\nc.accnt.md.debug=true"));
        bool failed = false;
        QElapsedTimer clock;
        clock.start();
        const std::shared_ptr<QObject> task = startTask(kind, &failed);
        QVERIFY(QTest::qWaitFor([&] { return failed; }, 3 * kCommandTimeoutMs));
        const qint64 elapsed = clock.elapsed();
        // A coarse timer may fire up to 5% early.
        QVERIFY2(elapsed >= kCommandTimeoutMs * 94 / 100, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < kCommandTimeoutMs + 1000, qPrintable(QString::number(elapsed)));
        // One attempt at the start, then one per reconnect period at most.
        QVERIFY2(attempts_ >= 2 && attempts_ <= elapsed / kReconnectMs + 2, qPrintable(QString::number(attempts_)));
        // The same failure again and again is one line, not one per attempt; only another kind of
        // failure (an attempt that timed out on a loaded machine, say) gets a line of its own.
        const QStringList errors = log.lines.filter(QStringLiteral("onTcpSocketError"));
        QVERIFY(!errors.isEmpty());
        for (int i = 1; i < errors.size(); ++i) {
            const auto text
                = [&](int at) { return errors.at(at).mid(errors.at(at).indexOf(QLatin1String("onTcpSocketError"))); };
            QVERIFY2(text(i) != text(i - 1), qPrintable(errors.join(QLatin1Char('\n'))));
        }
        QVERIFY2(log.lines.filter(QStringLiteral("onConnectionStateChanged")).size() <= 2,
                 qPrintable(log.lines.filter(QStringLiteral("onConnectionStateChanged")).join(QLatin1Char('\n'))));
    }
};

ZORBEL_TEST(TstTasksAgainstRefusedPort)
#include "tst_tasks_against_refused_port.moc"
