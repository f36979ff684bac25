#pragma once

#include "core/models/device_model/device_model_interface.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLoggingCategory>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcDevicesModel)

class CoreThread;
class FrontendConnectionInterface;
class LocalSettingsStorageInterface;

namespace zorbel {
class Clock;
} // namespace zorbel

namespace CoreApi {

class PlatformInterface;

// Lists, removes and renames the account's devices through the frontend connection, keeping each
// caller's continuation under the request id until its answer comes, and forms this device's
// identity from a seed kept in the container's settings.
// Constructed on any thread; everything else runs on the component's thread (the core execution
// thread), the connection's answers arriving queued.
class DevicesModel : public DeviceModelInterface
{
    Q_OBJECT
public:
    // The settings storage may be null: the identity then lives as long as this object.
    DevicesModel(const std::shared_ptr<CoreThread> &thread, const std::shared_ptr<PlatformInterface> &platform,
                 const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                 const std::shared_ptr<LocalSettingsStorageInterface> &localSettingsStorage);
    ~DevicesModel() override;

    // Where a new seed takes its time from; the system clock by default.
    void setClock(const std::shared_ptr<zorbel::Clock> &clock);

    void requestDeviceList(DeviceListContinuation continuation) override;
    void requestRemoveDevice(quint64 deviceHash, DeviceRemoveContinuation continuation) override;
    void requestUpdateDeviceName(const QString &name, UpdateDeviceNameContinuation continuation) override;
    CoreApi::DeviceIdent createCurrentDeviceIdent() override;

public slots:
    void onDeviceListReceived(qulonglong opaqueData, qulonglong result, QList<DeviceInfo> devList);
    void onDeviceRemoved(qulonglong opaqueData, qulonglong result, int rowsDeleted);
    void onCurrentDeviceNameUpdatedWithResult(qulonglong opaqueData, qulonglong result);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    QByteArray deviceSeed();

    std::shared_ptr<PlatformInterface> platform_;
    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    std::shared_ptr<LocalSettingsStorageInterface> localSettingsStorage_;
    std::shared_ptr<zorbel::Clock> clock_;
    QHash<quint64, DeviceListContinuation> listContinuations_;
    QHash<quint64, DeviceRemoveContinuation> removeContinuations_;
    QHash<quint64, UpdateDeviceNameContinuation> renameContinuations_;
    // A seed the storage has not taken yet; kept so the hash does not change until it does.
    QByteArray unstoredSeed_;
};

} // namespace CoreApi
