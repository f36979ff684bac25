#pragma once

class QTcpSocket;

namespace CoreApi {

// The bytes of the socket that have not left the machine yet: what the operating system still
// holds unsent, plus what the socket itself (and its TLS layer) has not handed to it. 0 means
// empty. Any thread that owns the socket.
int getSocketOutputQueueSize(QTcpSocket *socket);

} // namespace CoreApi
