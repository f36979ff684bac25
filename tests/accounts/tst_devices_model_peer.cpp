// The devices model over a real connection signed in to the stateful test peer.
#include "../storages/container_database_fixture.h"
#include "core/models/device_model/devices_model.h"
#include "core/network/frontend_connection.h"
#include "core/storages/local_settings_storage.h"
#include "fake_platform.h"
#include "login_material.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;
using CoreApi::DeviceListResult;
using CoreApi::DeviceRemoveResult;
using CoreApi::UpdateDeviceNameResult;
constexpr int kWaitMs = 10000;
constexpr quint64 kSerial = 0x0A0B0C0D0E0F1071ULL;

} // namespace

// The connection and the model live on the test's thread, as they share one thread in the core.
class TstDevicesModelOverPeer : public QObject
{
    Q_OBJECT

    zorbel::test::TestPeer peer_;
    std::unique_ptr<ContainerDatabaseFixture> database_;
    std::shared_ptr<FrontendConnection> connection_;
    std::shared_ptr<LocalSettingsStorage> storage_;
    std::shared_ptr<CoreApi::DevicesModel> model_;

    bool online() const { return connection_->getClientState() == State::StateOnline; }

    QJsonObject send(const QJsonObject &command)
    {
        const QJsonObject done = peer_.command(command);
        if (done.isEmpty())
            qWarning() << "peer refused" << command << ":" << peer_.errorText();
        return done;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
        qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
        qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(peer_.port()));
    }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FORCE_TEST_SERVERS");
        qunsetenv("ZORBEL_TEST_FORCE_TEST_PORT");
    }

    void init()
    {
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty());
        peer_.discardEvents();
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kSerial, "71");
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("account")},
                       {QStringLiteral("certificate_pem"), QString::fromLatin1(material.certificatePem)},
                       {QStringLiteral("login"), QStringLiteral("me")}})
                     .isEmpty());
        QVERIFY(peer_.enableStatefulMode());

        database_ = std::make_unique<ContainerDatabaseFixture>();
        storage_ = std::make_shared<LocalSettingsStorage>(nullptr, database_->database());
        QVERIFY(storage_->initialize());
        connection_ = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        QVERIFY(connection_->initialize());
        connection_->setFrameSink({});
        FrontendConnection::Timings timings;
        timings.keepAliveMs = 1000;
        timings.foregroundReconnectMs = 200;
        timings.backgroundReconnectMs = 3600000;
        connection_->setTimings(timings);
        connection_->setDisconnectWaitMs(2000);
        model_
            = std::make_shared<CoreApi::DevicesModel>(nullptr, std::make_shared<FakePlatform>(), connection_, storage_);
        QVERIFY(model_->initialize());

        connection_->prepareForCertLogin(1, "desk", "unique", "Linux", "me", material.privateKeyPem,
                                         material.certificatePem);
        connection_->connectToServer();
        QVERIFY(QTest::qWaitFor([this] { return online(); }, kWaitMs));
    }

    void cleanup()
    {
        if (model_)
            model_->deinitialize();
        if (connection_) {
            connection_->disconnectAndStopTrying();
            connection_->deinitialize();
        }
        model_.reset();
        connection_.reset();
        storage_.reset();
        database_.reset();
    }

    // The account's devices as the server keeps them: listed, the current one renamed, one removed,
    // and an unknown one refused.
    void listRenameAndRemove()
    {
        const QJsonArray devices
            = {QJsonObject {{QStringLiteral("hash"), 113}, {QStringLiteral("name"), QStringLiteral("desk")}},
               QJsonObject {{QStringLiteral("hash"), 227}, {QStringLiteral("name"), QStringLiteral("phone")}}};
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("devices")},
                       {QStringLiteral("devices"), devices},
                       {QStringLiteral("current"), 113},
                       {QStringLiteral("on"), true}})
                     .isEmpty());

        QList<DeviceListResult> listed;
        QList<DeviceInfo> list;
        const auto askList = [&] {
            model_->requestDeviceList([&](DeviceListResult result, const QList<DeviceInfo> &got) {
                listed << result;
                list = got;
            });
        };
        askList();
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, kWaitMs);
        QCOMPARE(listed.first(), DeviceListResult::Ok);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).devHash, quint64(227));
        QCOMPARE(list.at(1).name, QByteArray("phone"));

        QList<UpdateDeviceNameResult> renamed;
        model_->requestUpdateDeviceName(QStringLiteral("Büro"), [&](UpdateDeviceNameResult r) { renamed << r; });
        QTRY_COMPARE_WITH_TIMEOUT(renamed.size(), 1, kWaitMs);
        QCOMPARE(renamed.first(), UpdateDeviceNameResult::Ok);

        QList<DeviceRemoveResult> removed;
        model_->requestRemoveDevice(227, [&](DeviceRemoveResult r) { removed << r; });
        model_->requestRemoveDevice(999, [&](DeviceRemoveResult r) { removed << r; });
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 2, kWaitMs);
        QCOMPARE(removed, QList<DeviceRemoveResult>({DeviceRemoveResult::Ok, DeviceRemoveResult::InvalidId}));

        askList();
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 2, kWaitMs);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().devHash, quint64(113));
        QCOMPARE(list.first().name, QStringLiteral("Büro").toUtf8());
    }
};

ZORBEL_TEST(TstDevicesModelOverPeer)
#include "tst_devices_model_peer.moc"
