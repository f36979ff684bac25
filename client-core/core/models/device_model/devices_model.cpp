#include "core/models/device_model/devices_model.h"

#include "core/network/connection_helper.h"
#include "core/network/frontend_connection_interface.h"
#include "core/platform_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/clock.h"
#include "core/utils/corethread.h"
#include "core/utils/crypto/hashutils.h"

#include <QVariant>

Q_LOGGING_CATEGORY(lcDevicesModel, "c.devcs.md")

namespace {

const QString kDeviceModelSection = QStringLiteral("DeviceModel");
const QString kDeviceIdKey = QStringLiteral("DeviceId");

constexpr quint64 kUnknownDevice = 0x4000000200000027ULL;

// The connection's own failures: the request never reached the server or its answer never came.
bool isLocalFailure(quint64 result)
{
    return result == ClientResultCode::kConnectionLost || result == ClientResultCode::kTimedOut
        || result == ClientResultCode::kStateNotAllowed;
}

template<typename Result> Result mapResult(quint64 result)
{
    if (result == 0)
        return Result::Ok;
    if (isLocalFailure(result))
        return Result::NetworkError;
    return Result::UnknownError;
}

// Calls the continuation before removing it, so one that asks again under a new id is kept.
template<typename Continuation, typename... Arguments>
bool callAndRemove(QHash<quint64, Continuation> &table, quint64 opaque, Arguments &&...arguments)
{
    const auto found = table.constFind(opaque);
    if (found == table.constEnd())
        return false;
    const Continuation continuation = found.value();
    if (continuation)
        continuation(std::forward<Arguments>(arguments)...);
    table.remove(opaque);
    return true;
}

} // namespace

namespace CoreApi {

DevicesModel::DevicesModel(const std::shared_ptr<CoreThread> &thread,
                           const std::shared_ptr<PlatformInterface> &platform,
                           const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                           const std::shared_ptr<LocalSettingsStorageInterface> &localSettingsStorage)
    : DeviceModelInterface(true)
    , platform_(platform)
    , frontendConnection_(frontendConnection)
    , localSettingsStorage_(localSettingsStorage)
    , clock_(zorbel::systemClock())
{
    setObjectName(QStringLiteral("DevicesModel"));
    qRegisterMetaType<CoreApi::DeviceListResult>("CoreApi::DeviceListResult");
    qRegisterMetaType<CoreApi::DeviceRemoveResult>("CoreApi::DeviceRemoveResult");
    qRegisterMetaType<CoreApi::UpdateDeviceNameResult>("CoreApi::UpdateDeviceNameResult");
    qRegisterMetaType<QList<DeviceInfo>>("QList<DeviceInfo>");
    if (thread)
        moveToThread(thread.get());
}

DevicesModel::~DevicesModel() = default;

void DevicesModel::setClock(const std::shared_ptr<zorbel::Clock> &clock)
{
    clock_ = clock ? clock : zorbel::systemClock();
}

bool DevicesModel::doInitialize()
{
    if (!dependenciesReady(frontendConnection_))
        return false;
    FrontendConnectionInterface *connection = frontendConnection_.get();
    connections_ << connect(connection, &FrontendConnectionInterface::callbackDeviceList, this,
                            &DevicesModel::onDeviceListReceived);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackDeviceRemoved, this,
                            &DevicesModel::onDeviceRemoved);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackCurrentDeviceNameUpdatedWithResult, this,
                            &DevicesModel::onCurrentDeviceNameUpdatedWithResult);
    return DeviceModelInterface::doInitialize();
}

void DevicesModel::doDeinitialize()
{
    // Nobody waits for these any more: their answers, should they come, find nothing.
    listContinuations_.clear();
    removeContinuations_.clear();
    renameContinuations_.clear();
    DeviceModelInterface::doDeinitialize();
}

void DevicesModel::requestDeviceList(DeviceListContinuation continuation)
{
    const quint64 opaque = frontendConnection_->getUniqueOpaque();
    listContinuations_.insert(opaque, std::move(continuation));
    auto connection = frontendConnection_;
    postCall(connection.get(), [connection, opaque] { connection->sendGetDeviceList(opaque); });
}

void DevicesModel::requestRemoveDevice(quint64 deviceHash, DeviceRemoveContinuation continuation)
{
    const quint64 opaque = frontendConnection_->getUniqueOpaque();
    removeContinuations_.insert(opaque, std::move(continuation));
    auto connection = frontendConnection_;
    postCall(connection.get(), [connection, opaque, deviceHash] { connection->sendRemoveDevice(deviceHash, opaque); });
}

void DevicesModel::requestUpdateDeviceName(const QString &name, UpdateDeviceNameContinuation continuation)
{
    const quint64 opaque = frontendConnection_->getUniqueOpaque();
    renameContinuations_.insert(opaque, std::move(continuation));
    auto connection = frontendConnection_;
    const QByteArray utf8 = name.toUtf8();
    postCall(connection.get(), [connection, opaque, utf8] { connection->sendUpdateCurrentDeviceName(opaque, utf8); });
}

void DevicesModel::onDeviceListReceived(qulonglong opaqueData, qulonglong result, QList<DeviceInfo> devList)
{
    const auto mapped = mapResult<DeviceListResult>(result);
    if (callAndRemove(listContinuations_, opaqueData, mapped, devList))
        qCDebug(lcDevicesModel) << objectName() << "onDeviceListReceived" << mapped << "devices:" << devList.size();
}

void DevicesModel::onDeviceRemoved(qulonglong opaqueData, qulonglong result, int)
{
    auto mapped = mapResult<DeviceRemoveResult>(result);
    if (result == kUnknownDevice)
        mapped = DeviceRemoveResult::InvalidId;
    if (callAndRemove(removeContinuations_, opaqueData, mapped))
        qCDebug(lcDevicesModel) << objectName() << "onDeviceRemoved" << mapped;
}

void DevicesModel::onCurrentDeviceNameUpdatedWithResult(qulonglong opaqueData, qulonglong result)
{
    const auto mapped = mapResult<UpdateDeviceNameResult>(result);
    if (callAndRemove(renameContinuations_, opaqueData, mapped))
        qCDebug(lcDevicesModel) << objectName() << "onCurrentDeviceNameUpdatedWithResult" << mapped;
}

QByteArray DevicesModel::deviceSeed()
{
    QByteArray seed;
    if (localSettingsStorage_)
        seed = localSettingsStorage_->getValue(kDeviceModelSection, kDeviceIdKey).toByteArray();
    if (!seed.isNull())
        return seed;

    // Made once; the hash must not change between calls even while the storage cannot keep it.
    if (unstoredSeed_.isNull()) {
        unstoredSeed_ = platform_->getDeviceName().toUtf8()
            + QByteArray::number(clock_->currentDateTimeUtc().toMSecsSinceEpoch());
    }
    seed = unstoredSeed_;
    if (localSettingsStorage_ && localSettingsStorage_->setValue(kDeviceModelSection, kDeviceIdKey, seed, false))
        unstoredSeed_.clear();
    else
        qCWarning(lcDevicesModel) << objectName() << "createCurrentDeviceIdent: the device seed is not stored yet";
    return seed;
}

DeviceIdent DevicesModel::createCurrentDeviceIdent()
{
    DeviceIdent ident;
    ident.deviceHash = hashutils::positiveCityHash(deviceSeed());
    ident.deviceName = platform_->getDeviceName();
    ident.deviceUniqueHash = platform_->getUniqueDeviceIdentifier().toUtf8();
    return ident;
}

} // namespace CoreApi

#include "moc_devices_model.cpp"
