#pragma once

// A command test class against the test peer, whose accounts and events last from one test to
// the next unless the peer is reset.
//
//   class TstSomething : public PeerTestFixture { Q_OBJECT private slots: ... };
//       The peer is started once for the class and the client pointed at it; afterwards the client
//       forgets it. A class that needs more at its start declares its own initTestCase() and calls
//       startPeer() first.
//   resetPeer()        the peer without accounts or events; call it in init().
//   send(command)      one command to the peer and its answer, empty (with a warning) if refused.

#include "test_peer.h"

#include <QDebug>
#include <QJsonObject>
#include <QObject>
#include <QtTest>

class PeerTestFixture : public QObject
{
    Q_OBJECT

protected:
    zorbel::test::TestPeer peer_;

    QJsonObject send(const QJsonObject &command)
    {
        const QJsonObject done = peer_.command(command);
        if (done.isEmpty())
            qWarning() << "peer refused" << command << ":" << peer_.errorText();
        return done;
    }

    bool resetPeer()
    {
        if (send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty())
            return false;
        peer_.discardEvents();
        return true;
    }

    // Skips the class when the build cannot reach a peer.
    void startPeer()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
        qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
        qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(peer_.port()));
    }

    // Protected, so that the test runner calls them around the class without taking them for tests.
protected slots:
    void initTestCase() { startPeer(); }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FORCE_TEST_SERVERS");
        qunsetenv("ZORBEL_TEST_FORCE_TEST_PORT");
    }
};
