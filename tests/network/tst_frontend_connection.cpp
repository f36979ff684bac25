#include "../storages/sqlite_fixture.h"
#include "core/utils/settings/setting_names.h"
#include "core/utils/settings/settings.h"
#include "frontend_connection_probe.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtTest>

namespace {

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct TimeoutMember
{
    const char *key;
    const int *member;
    int defaultMs;
};

const TimeoutMember kSettableTimeouts[] = {
    {zorbel::setting_names::kCommandTimeout, &FrontendConnection::commandTimeout, 30000},
    {zorbel::setting_names::kCommandGetVcardTimeout, &FrontendConnection::getVcardTimeout, 40000},
    {zorbel::setting_names::kCommandGetChatInfoTimeout, &FrontendConnection::getChatInfoTimeout, 40000},
    {zorbel::setting_names::kCommandNewUserTimeout, &FrontendConnection::newUserCommandTimeout, 60000},
    {zorbel::setting_names::kCommandRepeatCodeTimeout, &FrontendConnection::repeatCodeCommandTimeout, 60000},
    {zorbel::setting_names::kCommandChangeLoginPasswordTimeout, &FrontendConnection::changeLoginPasswordCommandTimeout,
     60000},
};

} // namespace

class TstFrontendConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<SqliteFixture> fixture_;
    std::shared_ptr<zorbel::settings::Settings> settings_;

    std::shared_ptr<zorbel::settings::Settings> openSettings()
    {
        fixture_ = std::make_unique<SqliteFixture>();
        settings_ = std::make_shared<zorbel::settings::Settings>(
            nullptr, fixture_->directory() + QStringLiteral("/settings.json"), fixture_->database());
        return settings_->initialize() ? settings_ : nullptr;
    }

private slots:
    void cleanup()
    {
        FrontendConnection::restoreDefaultTimeouts();
        settings_.reset();
        fixture_.reset();
    }

    void loginHash_data()
    {
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<QByteArray>("hashed");
        QTest::newRow("Alice") << QByteArray("Alice") << QByteArray("alice");
        QTest::newRow("cut at NUL") << QByteArray("ALICE\0ignored", 13) << QByteArray("alice");
        QTest::newRow("leading NUL") << QByteArray("\0Alice", 6) << QByteArray();
        QTest::newRow("non-ASCII") << QString(QStringLiteral("ÄRGER")).toUtf8()
                                   << QString(QStringLiteral("ärger")).toUtf8();
    }

    void loginHash()
    {
        QFETCH(QByteArray, login);
        QFETCH(QByteArray, hashed);
        FrontendConnectionProbe connection;
        connection.setLogin(login);
        QCOMPARE(connection.getLogin(), sha256(hashed));
        QCOMPARE(connection.getLogin().size(), 32);
    }

    void aliceHashIsTheKnownDigest()
    {
        FrontendConnectionProbe connection;
        connection.setLogin(QByteArray("Alice"));
        QCOMPARE(connection.getLogin().toHex(),
                 QByteArray("2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90"));
    }

    void testMarkInstalledOnlyFor4_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<bool>("installed");
        for (const int mark : {0, 1, 3, 4, 5, 255})
            QTest::addRow("%d", mark) << mark << (mark == 4);
    }

    void testMarkInstalledOnlyFor4()
    {
        QFETCH(int, mark);
        QFETCH(bool, installed);
        FrontendConnectionProbe connection;
        connection.setTestMark(quint8(mark));
        QCOMPARE(connection.isTestMarkInstalled(), installed);
    }

    void deinitializeResetsIdsAndStates()
    {
        FrontendConnectionProbe connection;
        QCOMPARE(connection.getUniqueOpaque(), quint64(0x8000000000000001ULL));
        QCOMPARE(connection.getUniqueOpaque(), quint64(0x8000000000000002ULL));
        QVERIFY(connection.doInitialize());
        connection.storeClientState(FrontendConnectionInterface::StateOnline);
        connection.setBuildVersion(77);
        connection.setTestMark(4);
        connection.setForcedInternalAddress(QHostAddress::LocalHost);
        connection.doDeinitialize();
        QCOMPARE(connection.getUniqueOpaque(), quint64(0x8000000000000001ULL));
        QCOMPARE(connection.getClientState(), FrontendConnectionInterface::StateDisconnected);
        QCOMPARE(connection.getConnectionState(), FrontendConnectionInterface::ConnectionDisconnected);
        QCOMPARE(connection.getBuildVersion(), quint32(0));
        QCOMPARE(connection.getTestMark(), quint8(0));
    }

    void queuedTypesAreKnown()
    {
        FrontendConnectionProbe connection;
        for (const char *name :
             {"FrontendConnectionInterface::FrontendConnectionState", "FrontendConnectionInterface::ConnectionState",
              "FrontendConnectionInterface::NewLoginType", "QAbstractSocket::SocketState", "QHostAddress"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }

    void withoutSettingsEveryTimeoutKeepsItsDefault()
    {
        FrontendConnection::commandTimeout = 1;
        FrontendConnectionProbe connection;
        QVERIFY(connection.doInitialize());
        for (const TimeoutMember &timeout : kSettableTimeouts)
            QVERIFY2(*timeout.member == timeout.defaultMs, timeout.key);
        QCOMPARE(FrontendConnection::setVcardTimeout, 20000);
        QCOMPARE(FrontendConnection::IVTimeout, 5000);
        QCOMPARE(FrontendConnection::MiniBubbleTimeout, 10000);
        QCOMPARE(FrontendConnection::updateGroupChatMembersTimeout, 30000);
        connection.doDeinitialize();
    }

    void eachKeySetsItsTimeout()
    {
        QVERIFY(openSettings());
        int value = 1000;
        for (const TimeoutMember &timeout : kSettableTimeouts)
            QVERIFY(settings_->setValue(QString::fromLatin1(timeout.key), ++value));
        FrontendConnectionProbe connection(settings_);
        QVERIFY(connection.doInitialize());
        value = 1000;
        for (const TimeoutMember &timeout : kSettableTimeouts)
            QVERIFY2(*timeout.member == ++value, timeout.key);
        connection.doDeinitialize();

        // A key erased since goes back to its default at the next initialization.
        settings_->erase(QString::fromLatin1(zorbel::setting_names::kCommandTimeout));
        QVERIFY(connection.doInitialize());
        QCOMPARE(FrontendConnection::commandTimeout, 30000);
        QCOMPARE(FrontendConnection::getVcardTimeout, 1002);
        connection.doDeinitialize();
    }

    void storedTimeoutValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("int") << QVariant(5000) << 5000;
        QTest::newRow("numeric text") << QVariant(QStringLiteral("7000")) << 7000;
        QTest::newRow("64-bit") << QVariant(qint64(9000)) << 9000;
        QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << 30000;
        QTest::newRow("zero") << QVariant(0) << 30000;
        QTest::newRow("negative") << QVariant(-5) << 30000;
        QTest::newRow("empty text") << QVariant(QString()) << 30000;
    }

    void storedTimeoutValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        QVERIFY(openSettings());
        QVERIFY(settings_->setVariant(QString::fromLatin1(zorbel::setting_names::kCommandTimeout), stored));
        FrontendConnectionProbe connection(settings_);
        QVERIFY(connection.doInitialize());
        QCOMPARE(FrontendConnection::commandTimeout, expected);
        connection.doDeinitialize();
    }

    void framesLeaveThroughTheSink()
    {
        FrontendConnectionProbe connection;
        CommandStream keepAlive(0x0815, 0);
        QCOMPARE(connection.writeFrame(keepAlive), FrontendConnection::FrameWriteResult::Written);
        QCOMPARE(connection.frames, QList<QByteArray> {QByteArray::fromHex("08150000")});
    }

    void withoutSinkOrSocketNothingIsWritten()
    {
        FrontendConnectionProbe connection;
        connection.setFrameSink({});
        CommandStream keepAlive(0x0815, 0);
        QCOMPARE(connection.writeFrame(keepAlive), FrontendConnection::FrameWriteResult::NotConnected);
    }

    // A payload past the 16-bit length would go out with a wrapped length and desynchronise the
    // stream: it is refused, its watchdog stops and its request learns why.
    void oversizedFrameIsRefused_data()
    {
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<bool>("written");
        QTest::newRow("largest") << 65535 << true;
        QTest::newRow("one over") << 65536 << false;
        QTest::newRow("wraps to 17") << 65536 + 17 << false;
    }

    void oversizedFrameIsRefused()
    {
        QFETCH(int, payloadSize);
        QFETCH(bool, written);
        FrontendConnectionProbe connection;
        connection.storeClientState(FrontendConnectionInterface::StateOnline);
        QSignalSpy results(&connection, &FrontendConnectionProbe::callbackProbeResult);
        quint64 opaque = 0;
        QVERIFY(connection.startRequest(&opaque, 60000));

        CommandStream frame(0x0A14, 0);
        frame << qint64(opaque);
        const QByteArray body(payloadSize - 8, 'z');
        frame.writeRawData(body.constData(), body.size());
        QCOMPARE(connection.writeWatchedFrame(opaque, frame, &FrontendConnectionProbe::callbackProbeResult,
                                              QByteArray(), qint32(0)),
                 written);

        QCOMPARE(connection.frames.size(), written ? 1 : 0);
        QCOMPARE(connection.hasWatchDog(opaque), written);
        QCOMPARE(results.size(), written ? 0 : 1);
        if (!written) {
            QCOMPARE(results.at(0).at(0).value<quint64>(), opaque);
            QCOMPARE(results.at(0).at(1).value<quint64>(), ClientResultCode::kBodyTooLarge);
        }
    }

    // Waiting requests and half-received chunked answers end with the connection: the rest of
    // such an answer cannot come over a new one.
    void connectionEndDropsRequestsAndChunks_data()
    {
        QTest::addColumn<bool>("deinitialize");
        QTest::newRow("disconnection") << false;
        QTest::newRow("de-initialization") << true;
    }

    void connectionEndDropsRequestsAndChunks()
    {
        QFETCH(bool, deinitialize);
        FrontendConnectionProbe connection;
        QVERIFY(connection.doInitialize());
        connection.storeClientState(FrontendConnectionInterface::StateOnline);
        QSignalSpy results(&connection, &FrontendConnectionProbe::callbackProbeResult);
        quint64 first = 0;
        quint64 second = 0;
        QVERIFY(connection.startRequest(&first, 60000));
        QVERIFY(connection.startRequest(&second, 60000));
        quint64 opaque = 0;
        QByteArray body;
        QVERIFY(!connection.parsePartialPacket(0x085B, *payloadStream(chunkPayload(5, 0, "a")), &opaque, &body));
        QCOMPARE(connection.openKeyedRecordCount(), 1);

        if (deinitialize)
            connection.doDeinitialize();
        else
            connection.onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);
        QCOMPARE(connection.watchDogCount(), 0);
        QCOMPARE(connection.openKeyedRecordCount(), 0);
        // De-initialization drops the requests silently; a lost connection tells each of them.
        QCOMPARE(results.size(), deinitialize ? 0 : 2);
        for (const QList<QVariant> &emission : qAsConst(results))
            QCOMPARE(emission.at(1).value<quint64>(), ClientResultCode::kConnectionLost);
        // A last chunk arriving afterwards is not joined to what came before.
        QVERIFY(connection.parsePartialPacket(0x085B, *payloadStream(chunkPayload(5, 127, "b")), &opaque, &body));
        QCOMPARE(body, QByteArray("b"));
        if (!deinitialize)
            connection.doDeinitialize();
    }
};

ZORBEL_TEST(TstFrontendConnection)
#include "tst_frontend_connection.moc"
