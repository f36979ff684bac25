#include "core/models/messages/service_payloads_events.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

CoreApi::MessageNewDeviceInfo readNewDevice(const QByteArray &payload)
{
    QDataStream stream(payload);
    prepare(stream);
    QByteArray name;
    QByteArray address;
    QByteArray details;
    qint64 deviceHash = 0;
    readBytes(stream, name);
    readBytes(stream, address);
    readBytes(stream, details);
    stream >> deviceHash;
    CoreApi::MessageNewDeviceInfo info;
    info.deviceName = QString::fromUtf8(name);
    info.ipAddress = QString::fromUtf8(address);
    info.details = QString::fromUtf8(details);
    info.deviceHash = stream.status() == QDataStream::Ok ? deviceHash : 0;
    return info;
}

} // namespace servicepayload
