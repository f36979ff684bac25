#pragma once

// The stateful test peer for one test class, and a real frontend connection on the test's thread
// signed in to it by certificate as the user "me", with a fresh container for the storages of the
// component under test.
//
//   class TstSomething : public SignedInPeerTest   (or a SignedInPeerConnection p of its own:
//                                                   initTestCase: ZORBEL_SKIP_WITHOUT_TEST_PEER();
//                                                   QVERIFY(p.start()); cleanupTestCase: p.stop())
//   init:          set p.timings / p.statefulOptions when the defaults do not fit, then
//                  QVERIFY(p.prepare(serial));  the peer reset, "me" registered, the connection up
//                  (not yet connected) and p.database open; make the component here
//                  QVERIFY(p.signIn());         connected and online
//   cleanup:       deinitialize the component, then p.close()
//
// A class that drives the peer alone (its own client, its own accounts) takes TestPeerSession.

#include "../storages/container_database_fixture.h"
#include "core/network/frontend_connection.h"
#include "login_material.h"
#include "test_peer.h"

#include <QJsonObject>
#include <QObject>
#include <QtTest>

#include <memory>

// The peer started and the client pointed at it, until stop() makes the client forget it.
class TestPeerSession
{
public:
    bool start()
    {
        if (!peer.start()) {
            qWarning() << "the test peer did not start:" << peer.errorText();
            return false;
        }
        qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
        qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(peer.port()));
        return true;
    }

    void stop()
    {
        qunsetenv("ZORBEL_TEST_FORCE_TEST_SERVERS");
        qunsetenv("ZORBEL_TEST_FORCE_TEST_PORT");
    }

    // The peer without accounts, events or earlier script.
    bool reset()
    {
        if (send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty())
            return false;
        peer.discardEvents();
        return true;
    }

    // A command the peer refuses answers empty.
    QJsonObject send(const QJsonObject &command)
    {
        const QJsonObject done = peer.command(command);
        if (done.value(QStringLiteral("event")).toString() != QLatin1String("done")) {
            qWarning() << "peer refused" << command << ":" << peer.errorText();
            return {};
        }
        return done;
    }

    zorbel::test::TestPeer peer;
};

class SignedInPeerConnection : public TestPeerSession
{
public:
    static constexpr int kWaitMs = 10000;

    enum class Reconnect { No, AfterDrop };

    SignedInPeerConnection()
    {
        timings.keepAliveMs = 1000;
        timings.foregroundReconnectMs = 200;
        timings.backgroundReconnectMs = 3600000;
    }

    // The serial names the login certificate; each class takes its own.
    bool prepare(quint64 serial)
    {
        if (!reset())
            return false;
        material_ = LoginMaterial::make(LoginMaterial::Ec, serial, "71");
        account = send({{QStringLiteral("op"), QStringLiteral("account")},
                        {QStringLiteral("certificate_pem"), QString::fromLatin1(material_.certificatePem)},
                        {QStringLiteral("login"), QStringLiteral("me")}});
        if (account.isEmpty() || !peer.enableStatefulMode(statefulOptions))
            return false;
        database = std::make_unique<ContainerDatabaseFixture>();
        connection = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        connection->setTimings(timings);
        connection->setDisconnectWaitMs(2000);
        return database->isOpen() && connection->initialize();
    }

    // AfterDrop has the connection come back by itself after a drop, as the core has it.
    bool signIn(Reconnect reconnect = Reconnect::No)
    {
        connection->prepareForCertLogin(1, "desk", "unique", "Linux", "me", material_.privateKeyPem,
                                        material_.certificatePem);
        if (reconnect == Reconnect::AfterDrop)
            connection->connectAndStartReconnectingIfNeed();
        connection->connectToServer();
        return QTest::qWaitFor([this] { return online(); }, kWaitMs);
    }

    bool online() const
    {
        return connection->getClientState() == FrontendConnectionInterface::FrontendConnectionState::StateOnline;
    }

    void close()
    {
        if (connection) {
            connection->disconnectAndStopTrying();
            connection->deinitialize();
        }
        connection.reset();
        database.reset();
    }

    FrontendConnection::Timings timings;
    QJsonObject statefulOptions;
    // The peer's answer to the registration of "me" (its "user_hash" among others).
    QJsonObject account;
    std::unique_ptr<ContainerDatabaseFixture> database;
    std::shared_ptr<FrontendConnection> connection;

private:
    LoginMaterial material_;
};

// A test class over one signed-in connection, the peer started once for the class.
class SignedInPeerTest : public QObject
{
    Q_OBJECT

protected:
    SignedInPeerConnection p_;

    // Protected, so that the test runner calls them around the class without taking them for tests.
protected slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(p_.start());
    }

    void cleanupTestCase() { p_.stop(); }
};
