/*
 * Sends the device commands and turns their answers into signals. The list, rename and removal
 * requests each start a watchdog under the caller's opaque value first and send nothing if it does
 * not start. The same callback, with the same stand-by values, goes to the watchdog and to the
 * frame writer, so a request that fails on either path ends in the signal a real answer would
 * raise. The list and removal handlers take the opaque value from the answer head and use it to
 * stop the matching watchdog.
 */
#include "core/network/frontend_connection.h"

namespace {

constexpr quint16 kGetDeviceList = 0x0825;
constexpr quint16 kUpdateCurrentDeviceName = 0x0824;
constexpr quint16 kRemoveDevice = 0x0826;
constexpr quint16 kConfirmReceivingDeviceDeleted = 0x0A27;

} // namespace

// On failure the callback gets an empty list. The opaque value is passed to the watchdog by
// address, so the frame has to be built afterwards, from the value that call leaves behind.
void FrontendConnection::sendGetDeviceList(quint64 opaqueData)
{
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::sendGetDeviceList(quint64)"), commandTimeout,
            nullptr, &FrontendConnectionInterface::callbackDeviceList, QList<DeviceInfo>()))
        return;
    CommandStream frame(kGetDeviceList, 8);
    frame << opaqueData;
    writeWatchedFrame(opaqueData, frame, &FrontendConnectionInterface::callbackDeviceList, QList<DeviceInfo>());
}

void FrontendConnection::sendUpdateCurrentDeviceName(quint64 opaqueData, const QByteArray &newDeviceName)
{
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::sendUpdateCurrentDeviceName(quint64, const "
                           "QByteArray &)"),
            commandTimeout, nullptr, &FrontendConnectionInterface::callbackCurrentDeviceNameUpdatedWithResult))
        return;
    // A byte cut: the name is UTF-8 and may end inside a character, as the server expects. A
    // null name would go out as the null marker, not as the empty name.
    const QByteArray name = newDeviceName.isNull() ? QByteArray("") : newDeviceName.left(kMaxDeviceNameBytes);
    CommandStream frame(kUpdateCurrentDeviceName, 0);
    frame << opaqueData << name;
    writeWatchedFrame(opaqueData, frame, &FrontendConnectionInterface::callbackCurrentDeviceNameUpdatedWithResult);
}

void FrontendConnection::sendRemoveDevice(quint64 devHash, quint64 opaqueData)
{
    qCDebug(lcFrontendConnection) << objectName() << "FrontendConnection::sendRemoveDevice opaque:" << opaqueData
                                  << "devHash:" << devHash;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::sendRemoveDevice(quint64, quint64)"),
            commandTimeout, nullptr, &FrontendConnectionInterface::callbackDeviceRemoved, 0))
        return;
    CommandStream frame(kRemoveDevice, 16);
    frame << opaqueData << devHash;
    writeWatchedFrame(opaqueData, frame, &FrontendConnectionInterface::callbackDeviceRemoved, 0);
}

// A bare acknowledgement: the body is empty and no opaque value or watchdog is involved, so the
// caller gets no signal about its fate from here.
void FrontendConnection::sendConfirmReceivingDeviceDeleted()
{
    CommandStream frame(kConfirmReceivingDeviceDeleted, 0);
    writeFrame(frame);
}

void FrontendConnection::processUpdateCurrentDeviceNameResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, nullptr, &FrontendConnectionInterface::callbackCurrentDeviceNameUpdatedWithResult);
}

void FrontendConnection::processListDevicesResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    // The list reader bounds the count by the bytes left; a short list gives an empty one.
    QList<DeviceInfo> devices;
    payload >> devices;
    // Stored before the signal goes out, so a slot that reads the member sees the same list it is
    // being handed.
    deviceList_ = devices;
    stopLongCommandWatchDog(head.opaque);
    emit callbackDeviceList(head.opaque, head.result, deviceList_);
}

// The last signal argument is the number of devices removed: result 0 reports 1, while result 5
// reports 0, the same count sendRemoveDevice supplies for a request that fails locally.
void FrontendConnection::processRemoveDeviceResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection).nospace()
        << objectName() << " FrontendConnection::processRemoveDeviceResult opaque: " << head.opaque << " result: 0x"
        << Qt::hex << head.result;
    stopLongCommandWatchDog(head.opaque);
    // A refused removal deleted nothing.
    emit callbackDeviceRemoved(head.opaque, head.result, head.result == 0 ? 1 : 0);
}
