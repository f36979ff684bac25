/*
 * Starts login checks on a task and plays the server by hand, emitting answers on the fake
 * connection that the task was given. The connection state is set before a check starts, because
 * the task acts on it: an encrypted connection gets the request at once, a signed-in one is first
 * dropped and connected anew. An answer is tied to its request by the opaque number taken from the
 * recorded call. Verdicts are collected by a signal spy, so a test can see both their values and
 * how many there were.
 */
#include "core/models/accounts/check_login_available_task.h"
#include "sign_up_task_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using State = FrontendConnectionInterface::ConnectionState;

// The login check against the fake connection: the hash it asks about, the connection states it
// acts in, how it maps the answer, and that only the answer to its latest request counts.
class TstCheckLoginTask : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignUpTaskFixture> world_;
    std::shared_ptr<CheckLoginAvailableTask> task_;
    std::unique_ptr<QSignalSpy> finished_;

    // Every check uses the same device values, so tests differ only in the login; the name "desk"
    // is looked for again among the calls made before connecting.
    void start(const QString &login) { task_->start(login, 42, QStringLiteral("desk"), QByteArrayLiteral("unique")); }

    // Gives the verdict of each finished signal in the order of emission. An empty list means that
    // no answer was accepted.
    QList<CoreApi::CheckLoginResult> results() const
    {
        QList<CoreApi::CheckLoginResult> values;
        for (const QList<QVariant> &arguments : *finished_)
            values.append(arguments.value(0).value<CoreApi::CheckLoginResult>());
        return values;
    }

private slots:
    void init()
    {
        world_ = std::make_unique<SignUpTaskFixture>();
        QVERIFY(world_->isReady());
        task_ = std::make_shared<CheckLoginAvailableTask>(world_->fake);
        // The spy is attached before any check starts, so no signal can be missed.
        finished_ = std::make_unique<QSignalSpy>(task_.get(), &CheckLoginAvailableTask::finished);
    }

    void cleanup()
    {
        // Taken down in reverse order of creation: the spy watches the task, and the task works on
        // the connection held by the fixture.
        finished_.reset();
        task_.reset();
        world_.reset();
    }

    void loginsOfAnyCaseAskTheSameHash()
    {
        world_->fake->setConnectionState(State::ConnectionEncrypted);
        start(QStringLiteral("Alice.Smith"));
        start(QStringLiteral("alice.smith"));
        QCOMPARE(world_->postedCalls(),
                 (QStringList {QStringLiteral("sendCheckLoginV2"), QStringLiteral("sendCheckLoginV2")}));
        // The expected value is the SHA-256 of the lower-case login, so "Alice.Smith" must be
        // folded before it is hashed.
        const QByteArray hash = QCryptographicHash::hash("alice.smith", QCryptographicHash::Sha256);
        const QList<QVariantList> requests = world_->fake->callsNamed(QStringLiteral("sendCheckLoginV2"));
        QCOMPARE(requests.value(0).value(1).toByteArray(), hash);
        QCOMPARE(requests.value(1).value(1).toByteArray(), hash);
    }

    void answerIsMapped_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::CheckLoginResult>("result");
        QTest::newRow("free") << quint64(2) << CoreApi::CheckLoginResult::Free;
        QTest::newRow("taken") << quint64(1) << CoreApi::CheckLoginResult::Taken;
        // Only 2 means free and only 1 means taken. Reading 0 as either would give the user a
        // false verdict.
        QTest::newRow("0 is no verdict") << quint64(0) << CoreApi::CheckLoginResult::UnknownError;
        QTest::newRow("connection lost") << 0x4000001000000004ULL << CoreApi::CheckLoginResult::NetworkError;
        QTest::newRow("no answer") << 0x4000001000000007ULL << CoreApi::CheckLoginResult::NetworkError;
        QTest::newRow("not connected") << 0x4000001000000011ULL << CoreApi::CheckLoginResult::NetworkError;
        // A code outside the three connection failures above must not be reported as a network
        // problem.
        QTest::newRow("other refusal") << 0x4000000200000099ULL << CoreApi::CheckLoginResult::UnknownError;
    }

    void answerIsMapped()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::CheckLoginResult, result);
        // With the connection already encrypted the request is sent by start() itself, so its
        // opaque number can be read on the next line.
        world_->fake->setConnectionState(State::ConnectionEncrypted);
        start(QStringLiteral("alice"));
        emit world_->fake->callbackCheckLoginResult(world_->lastOpaque(QStringLiteral("sendCheckLoginV2")), code);
        // Comparing the whole list also shows that the answer was reported exactly once.
        QCOMPARE(results(), QList<CoreApi::CheckLoginResult> {result});
    }

    void signedInSessionIsDroppedAndTheCheckSentWithoutLogin()
    {
        world_->fake->setConnectionState(State::ConnectionPasswordLogin);
        start(QStringLiteral("alice"));
        // While signed in, only the disconnect is posted; the check itself has to wait for the new
        // connection.
        QCOMPARE(world_->postedCalls(), QStringList {QStringLiteral("disconnectAndStopTrying")});
        // Clearing the record leaves only the calls caused by the next state change, which allows
        // an exact comparison of the list and its order.
        world_->clearCalls();
        world_->moveTo(State::ConnectionDisconnected);
        QCOMPARE(world_->postedCalls(),
                 (QStringList {QStringLiteral("setDeviceHash"), QStringLiteral("setDevName"),
                               QStringLiteral("setDevUniqueHash"), QStringLiteral("setCommandAfterConnect"),
                               QStringLiteral("connectToServer")}));
        QCOMPARE(world_->lastCall(QStringLiteral("setDevName")).value(0).toByteArray(), QByteArrayLiteral("desk"));
        // The connection reads them on its own thread, so they are set there, ahead of the connect.
        for (const CallLog::Call &call : world_->fake->calls())
            QVERIFY2(call.onOwnThread, qPrintable(call.name));
        world_->clearCalls();
        world_->moveTo(State::ConnectionEncrypted);
        // Reaching the encrypted state sends the check and nothing else, so no login call goes out
        // with it.
        QCOMPARE(world_->postedCalls(), QStringList {QStringLiteral("sendCheckLoginV2")});
    }

    void answeredCheckListensNoMore()
    {
        world_->fake->setConnectionState(State::ConnectionEncrypted);
        start(QStringLiteral("alice"));
        emit world_->fake->callbackCheckLoginResult(world_->lastOpaque(QStringLiteral("sendCheckLoginV2")), 2);
        world_->clearCalls();
        // A full disconnect and reconnect is played after the verdict; a task still listening
        // would connect or send its request again.
        world_->moveTo(State::ConnectionDisconnected);
        world_->moveTo(State::ConnectionEncrypted);
        QCOMPARE(world_->postedCalls(), QStringList());

        // A new check listens again.
        start(QStringLiteral("bob"));
        QCOMPARE(world_->postedCalls(), QStringList {QStringLiteral("sendCheckLoginV2")});
    }

    void onlyTheLatestRequestsAnswerCounts()
    {
        world_->fake->setConnectionState(State::ConnectionEncrypted);
        start(QStringLiteral("alice"));
        // Has to be read before the second start, since lastOpaque() gives the number of the
        // newest request.
        const quint64 first = world_->lastOpaque(QStringLiteral("sendCheckLoginV2"));
        start(QStringLiteral("bob"));
        const quint64 second = world_->lastOpaque(QStringLiteral("sendCheckLoginV2"));
        emit world_->fake->callbackCheckLoginResult(first, 1);
        // A number that belongs to neither request must be ignored just like the outdated one.
        emit world_->fake->callbackCheckLoginResult(second + 7, 1);
        QCOMPARE(results(), QList<CoreApi::CheckLoginResult>());
        emit world_->fake->callbackCheckLoginResult(second, 2);
        // The repeated answer comes after the verdict and must change nothing. Had any of the
        // three answers with code 1 counted, a Taken would stand in the list beside or instead of
        // the single Free.
        emit world_->fake->callbackCheckLoginResult(second, 1);
        QCOMPARE(results(), QList<CoreApi::CheckLoginResult> {CoreApi::CheckLoginResult::Free});
    }
};

ZORBEL_TEST(TstCheckLoginTask)

#include "tst_check_login_task.moc"
