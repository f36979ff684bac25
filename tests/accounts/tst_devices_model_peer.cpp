// The devices model over a real connection signed in to the stateful test peer.
#include "core/models/device_model/devices_model.h"
#include "core/storages/local_settings_storage.h"
#include "fake_platform.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using CoreApi::DeviceListResult;
using CoreApi::DeviceRemoveResult;
using CoreApi::UpdateDeviceNameResult;
// Upper limit for each wait below; QTRY_COMPARE_WITH_TIMEOUT goes on as soon as the values match.
constexpr int kWaitMs = SignedInPeerConnection::kWaitMs;
constexpr quint64 kSerial = 0x0A0B0C0D0E0F1071ULL;

} // namespace

// The connection and the model live on the test's thread, as they share one thread in the core.
class TstDevicesModelOverPeer : public SignedInPeerTest
{
    Q_OBJECT

    std::shared_ptr<LocalSettingsStorage> settings_;
    std::shared_ptr<CoreApi::DevicesModel> model_;

private slots:
    // The order matters: prepare() provides the database and the connection that the settings and
    // the model are built on, and the model is up before the sign-in starts.
    void init()
    {
        QVERIFY(p_.prepare(kSerial));
        settings_ = std::make_shared<LocalSettingsStorage>(nullptr, p_.database->database());
        QVERIFY(settings_->initialize());
        model_ = std::make_shared<CoreApi::DevicesModel>(nullptr, std::make_shared<FakePlatform>(), p_.connection,
                                                         settings_);
        QVERIFY(model_->initialize());
        QVERIFY(p_.signIn());
    }

    // Takes things down in reverse: the model lets go of the connection and the settings, then the
    // settings go, and the peer with its database closes last. model_ is null if init() stopped
    // before creating it.
    void cleanup()
    {
        if (model_)
            model_->deinitialize();
        model_.reset();
        settings_.reset();
        p_.close();
    }

    // The account's devices as the server keeps them: listed, the current one renamed, one removed,
    // and an unknown one refused.
    void listRenameAndRemove()
    {
        const QJsonArray devices
            = {QJsonObject {{QStringLiteral("hash"), 113}, {QStringLiteral("name"), QStringLiteral("desk")}},
               QJsonObject {{QStringLiteral("hash"), 227}, {QStringLiteral("name"), QStringLiteral("phone")}}};
        // The peer must hold the devices before the first list is asked for; an empty reply counts
        // as a failure. The current device is 113, so the rename below hits "desk".
        QVERIFY(!p_.send({{QStringLiteral("op"), QStringLiteral("devices")},
                          {QStringLiteral("devices"), devices},
                          {QStringLiteral("current"), 113},
                          {QStringLiteral("on"), true}})
                     .isEmpty());

        // The continuations write here by reference while later waits run, so both must outlive
        // every request.
        QList<DeviceListResult> listed;
        QList<DeviceInfo> list;
        const auto askList = [&] {
            model_->requestDeviceList([&](DeviceListResult result, const QList<DeviceInfo> &got) {
                listed << result;
                list = got;
            });
        };
        askList();
        // The answer arrives through this thread's event loop, which the waiting macro keeps
        // running; a plain comparison would still see no entry.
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
        // Both removals are under way at once and share one list, so the comparison also fixes the
        // order of the answers: 227 first, then the unknown 999.
        model_->requestRemoveDevice(227, [&](DeviceRemoveResult r) { removed << r; });
        model_->requestRemoveDevice(999, [&](DeviceRemoveResult r) { removed << r; });
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 2, kWaitMs);
        QCOMPARE(removed, QList<DeviceRemoveResult>({DeviceRemoveResult::Ok, DeviceRemoveResult::InvalidId}));

        askList();
        // listed keeps growing, so the second answer is awaited as size 2, whereas list is
        // replaced and then holds only the renamed 113.
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 2, kWaitMs);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().devHash, quint64(113));
        QCOMPARE(list.first().name, QStringLiteral("Büro").toUtf8());
    }
};

ZORBEL_TEST(TstDevicesModelOverPeer)
#include "tst_devices_model_peer.moc"
