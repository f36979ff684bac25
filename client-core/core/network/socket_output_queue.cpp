#include "core/network/socket_output_queue.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <climits>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace CoreApi {

int getSocketOutputQueueSize(QTcpSocket *socket)
{
    if (!socket)
        return 0;
    qint64 total = socket->bytesToWrite();
    if (const auto *ssl = qobject_cast<QSslSocket *>(socket))
        total += ssl->encryptedBytesToWrite();
    const qintptr descriptor = socket->socketDescriptor();
    int unsent = 0;
    // Bytes not yet sent, as opposed to SIOCOUTQ, which also counts those sent and not acknowledged.
    if (descriptor >= 0 && ioctl(static_cast<int>(descriptor), SIOCOUTQNSD, &unsent) == 0 && unsent > 0)
        total += unsent;
    return static_cast<int>(qMin<qint64>(total, INT_MAX));
}

} // namespace CoreApi
