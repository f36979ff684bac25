#pragma once

// A real frontend connection on the test's thread, signed in by certificate to the stateful test
// peer as the user "me", with a fresh container for the storages of the component under test.
//
//   PeerConnection p;
//   initTestCase:  ZORBEL_SKIP_WITHOUT_TEST_PEER(); QVERIFY(p.start());
//   init:          QVERIFY(p.prepare(serial));  the peer reset, "me" registered, the connection up
//                  (not yet connected) and p.database open; make the component here
//                  QVERIFY(p.signIn());         connected and online
//   cleanup:       deinitialize the component, then p.close()
//   cleanupTestCase: p.stop()

#include "../storages/container_database_fixture.h"
#include "core/network/frontend_connection.h"
#include "login_material.h"
#include "test_peer.h"

#include <QJsonObject>
#include <QtTest>

#include <memory>

class PeerConnection
{
public:
    static constexpr int kWaitMs = 10000;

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

    // The serial names the login certificate; each class takes its own.
    bool prepare(quint64 serial)
    {
        if (send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty())
            return false;
        peer.discardEvents();
        material_ = LoginMaterial::make(LoginMaterial::Ec, serial, "71");
        if (send({{QStringLiteral("op"), QStringLiteral("account")},
                  {QStringLiteral("certificate_pem"), QString::fromLatin1(material_.certificatePem)},
                  {QStringLiteral("login"), QStringLiteral("me")}})
                .isEmpty()
            || !peer.enableStatefulMode())
            return false;
        database = std::make_unique<ContainerDatabaseFixture>();
        connection = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        FrontendConnection::Timings timings;
        timings.keepAliveMs = 1000;
        timings.foregroundReconnectMs = 200;
        timings.backgroundReconnectMs = 3600000;
        connection->setTimings(timings);
        connection->setDisconnectWaitMs(2000);
        return database->isOpen() && connection->initialize();
    }

    bool signIn()
    {
        connection->prepareForCertLogin(1, "desk", "unique", "Linux", "me", material_.privateKeyPem,
                                        material_.certificatePem);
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
    std::unique_ptr<ContainerDatabaseFixture> database;
    std::shared_ptr<FrontendConnection> connection;

private:
    LoginMaterial material_;
};
