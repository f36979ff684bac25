#include "core/network/frontend_connection.h"

void FrontendConnection::processUpdateCurrentDeviceNameResult(quint16 code, QDataStream &payload)
{
    skipUnwiredCommand(code, payload);
}

void FrontendConnection::processListDevicesResult(quint16 code, QDataStream &payload)
{
    skipUnwiredCommand(code, payload);
}

void FrontendConnection::processRemoveDeviceResult(quint16 code, QDataStream &payload)
{
    skipUnwiredCommand(code, payload);
}
