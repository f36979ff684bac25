#include "core/api/service_info_api/service_info_api.h"
#include "fake_frontend_connection.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

using CoreApi::PushTokenType;
using Settings = QMap<QString, QString>;

namespace {

constexpr int kServiceInfoApiWaitMs = 5000;

} // namespace

// The service-information API over a fake connection on a thread of its own: what it asks of the
// connection and what it passes on.
class TstServiceInfoApi : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeFrontendConnection> connection_;
    std::shared_ptr<ServiceInfoApi> api_;

private slots:
    void init()
    {
        connection_ = std::make_shared<FakeFrontendConnection>();
        QVERIFY(connection_->setInitialized(true));
        api_ = std::make_shared<ServiceInfoApi>(nullptr, connection_, nullptr, nullptr, nullptr);
        api_->setObjectName(QStringLiteral("serviceInfoApi"));
        QVERIFY(api_->initialize());
    }

    void cleanup()
    {
        api_.reset();
        connection_.reset();
    }

    void tokenBytes_data()
    {
        QTest::addColumn<PushTokenType>("type");
        QTest::addColumn<int>("wireByte");

        QTest::newRow("Default") << PushTokenType::Default << 0;
        QTest::newRow("Voip") << PushTokenType::Voip << 0;
        QTest::newRow("Huawei") << PushTokenType::Huawei << 4;
        QTest::newRow("above 2") << PushTokenType(3) << 0;
        QTest::newRow("far above") << PushTokenType(1000) << 0;
        QTest::newRow("negative") << PushTokenType(-1) << 0;
    }

    // The request id returned is the one on the wire, and the answer comes back under it.
    void tokenBytes()
    {
        QFETCH(PushTokenType, type);
        QFETCH(int, wireByte);
        QSignalSpy answers(api_.get(), &ServiceInfoApiInterface::callbackSaveTokenV2Result);

        const quint64 opaque = api_->requestSaveTokenV2(QByteArray("tok\0en", 6), -7, type);

        QVERIFY(connection_->waitForCall(QStringLiteral("sendSaveDeviceTokenV2"), 1, kServiceInfoApiWaitMs));
        const QVariantList call = connection_->lastCall(QStringLiteral("sendSaveDeviceTokenV2"));
        QCOMPARE(call.size(), 4);
        QCOMPARE(call[0].value<quint64>(), opaque);
        QCOMPARE(int(call[1].value<FrontendConnectionInterface::EPushTokenType>()), wireByte);
        QCOMPARE(call[2].toByteArray(), QByteArray("tok\0en", 6));
        QCOMPARE(call[3].value<qint64>(), qint64(-7));
        QCOMPARE(opaque, FakeFrontendConnection::kFirstOpaqueBase + 1);

        emit connection_->callbackSaveTokenV2Result(opaque, 0);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0], (QVariantList {qulonglong(opaque), qulonglong(0)}));
    }

    // The connection picks the id of a VoIP token request itself.
    void appleVoipToken()
    {
        api_->requestSaveAppleVoipToken("voip", 12);
        QVERIFY(connection_->waitForCall(QStringLiteral("sendSaveAppleVoipToken"), 1, kServiceInfoApiWaitMs));
        QCOMPARE(connection_->lastCall(QStringLiteral("sendSaveAppleVoipToken")),
                 (QVariantList {QVariant::fromValue(quint64(0)), QByteArray("voip"), QVariant::fromValue(qint64(12))}));
    }

    void channels_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<int>("contour");
        QTest::addColumn<QList<QStringList>>("announced");

        const QString normal = QStringLiteral("channelsToSubscribe");
        const QString testing = QStringLiteral("channelsToSubscribeTesting");
        const Settings both {{normal, QStringLiteral("n1 n2")}, {testing, QStringLiteral("t1")}};
        QTest::newRow("normal") << both << 0 << QList<QStringList> {{QStringLiteral("n1"), QStringLiteral("n2")}};
        QTest::newRow("tester") << both << 1 << QList<QStringList> {{QStringLiteral("t1")}};
        QTest::newRow("other contour reads the normal key")
            << both << 2 << QList<QStringList> {{QStringLiteral("n1"), QStringLiteral("n2")}};
        QTest::newRow("tester without its key")
            << Settings {{normal, QStringLiteral("n1")}} << 1 << QList<QStringList>();
        QTest::newRow("no key") << Settings {{QStringLiteral("other"), QStringLiteral("x")}} << 0
                                << QList<QStringList>();
        QTest::newRow("two blanks keep an empty part")
            << Settings {{normal, QStringLiteral("a  b")}} << 0
            << QList<QStringList> {{QStringLiteral("a"), QString(), QStringLiteral("b")}};
        QTest::newRow("empty value is one empty link")
            << Settings {{normal, QString()}} << 0 << QList<QStringList> {{QString()}};
        QTest::newRow("only blanks split")
            << Settings {{normal, QStringLiteral("a\tb")}} << 0 << QList<QStringList> {{QStringLiteral("a\tb")}};
        QTest::newRow("key case matters")
            << Settings {{QStringLiteral("ChannelsToSubscribe"), QStringLiteral("a")}} << 0 << QList<QStringList>();
    }

    void channels()
    {
        QFETCH(Settings, settings);
        QFETCH(int, contour);
        QFETCH(QList<QStringList>, announced);
        QSignalSpy spy(api_.get(), &ServiceInfoApiInterface::callbackChannelsToSubscribeReceived);

        emit connection_->callbackClientSettingsResult(settings, uchar(contour), 77, true);

        QList<QStringList> seen;
        for (const QVariantList &emission : spy)
            seen << emission[0].toStringList();
        QCOMPARE(seen, announced);
    }

    // Settings sent again unchanged announce the channels again.
    void channelsRepeated()
    {
        QSignalSpy spy(api_.get(), &ServiceInfoApiInterface::callbackChannelsToSubscribeReceived);
        const Settings settings {{QStringLiteral("channelsToSubscribe"), QStringLiteral("c1")}};
        emit connection_->callbackClientSettingsResult(settings, 0, 5, true);
        emit connection_->callbackClientSettingsResult(settings, 0, 5, false);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[1][0].toStringList(), QStringList {QStringLiteral("c1")});
    }

    // Emitted on the connection's thread, as the real connection does, and received queued.
    void connectionEventsPassedOn()
    {
        QSignalSpy firewall(api_.get(), &ServiceInfoApiInterface::callbackFirewallWarning);
        QSignalSpy voip(api_.get(), &ServiceInfoApiInterface::callbackSaveAppleVoipTokenResult);
        QSignalSpy version(api_.get(), &ServiceInfoApiInterface::callbackClientVersionNotSupported);
        QSignalSpy deleted(api_.get(), &ServiceInfoApiInterface::callbackDeviceDeletedByUser);
        QSignalSpy reauthorize(api_.get(), &ServiceInfoApiInterface::callbackNeedRepeatAuthorization);

        FakeFrontendConnection *const connection = connection_.get();
        QMetaObject::invokeMethod(connection, [connection] {
            emit connection->callbackFirewallWarning();
            emit connection->callbackSaveAppleVoipTokenResult(9, 0x4000001000000011);
            emit connection->callbackClientVersionNotSupported();
            emit connection->callbackDeviceDeletedByUser();
            emit connection->callbackNeedRepeatAuthorization(21);
        });

        QTRY_COMPARE_WITH_TIMEOUT(reauthorize.size(), 1, kServiceInfoApiWaitMs);
        QCOMPARE(firewall.size(), 1);
        QCOMPARE(voip[0], (QVariantList {qulonglong(9), qulonglong(0x4000001000000011)}));
        QCOMPARE(version.size(), 1);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(reauthorize[0][0].toInt(), 21);
    }

    void reconnectModes()
    {
        QSignalSpy background(api_.get(), &ServiceInfoApiInterface::callbackDidEnterBackground);
        QSignalSpy foreground(api_.get(), &ServiceInfoApiInterface::callbackDidEnterForeground);

        api_->didEnterBackground();
        api_->didEnterForeground();

        QVERIFY(
            connection_->waitForCall(QStringLiteral("connectAndStartReconnectingIfNeed"), 1, kServiceInfoApiWaitMs));
        QCOMPARE(connection_->callNames(),
                 (QStringList {QStringLiteral("backgroundReconnectiongMode"),
                               QStringLiteral("connectAndStartReconnectingIfNeed")}));
        QCOMPARE(background.size(), 1);
        QCOMPARE(foreground.size(), 1);
    }

    // Read on the connection's own thread.
    void forwardedGetters()
    {
        QVERIFY(!api_->getTestMark());
        connection_->setTestMarkInstalled(true);
        connection_->setServerTextMark(QStringLiteral("beta"));
        QVERIFY(api_->getTestMark());
        QCOMPARE(api_->getServerTextMark(), QStringLiteral("beta"));

        api_->setIosXCodeVersion(true);
        QVERIFY(connection_->waitForCall(QStringLiteral("setIosXcodeVersion"), 1, kServiceInfoApiWaitMs));
        QCOMPARE(connection_->lastCall(QStringLiteral("setIosXcodeVersion")), QVariantList {true});
    }

    void initializationNeedsTheConnection_data()
    {
        QTest::addColumn<bool>("withConnection");
        QTest::addColumn<QString>("check");

        QTest::newRow("missing") << false << "an instance of a dependent core component has not been created";
        QTest::newRow("not initialized") << true
                                         << "an instance of a dependent core component has not been initialized";
    }

    // Refused, with nothing connected: the connection's events reach nobody.
    void initializationNeedsTheConnection()
    {
        QFETCH(bool, withConnection);
        QFETCH(QString, check);
        auto connection = std::make_shared<FakeFrontendConnection>();
        ServiceInfoApi api(nullptr, withConnection ? connection : nullptr, nullptr, nullptr, nullptr);
        QSignalSpy firewall(&api, &ServiceInfoApiInterface::callbackFirewallWarning);

        StderrCapture capture;
        QVERIFY(!api.initialize());
        const QStringList lines = capture.dcheckLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(check), qPrintable(lines[0]));

        emit connection->callbackFirewallWarning();
        QCOMPARE(firewall.size(), 0);
    }
};

ZORBEL_TEST(TstServiceInfoApi)
#include "tst_service_info_api.moc"
