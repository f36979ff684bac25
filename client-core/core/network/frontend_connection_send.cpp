#include "core/network/frontend_connection.h"

#include "core/network/socket_output_queue.h"

#include <QSslSocket>
#include <QTimer>

#include <algorithm>

void FrontendConnection::sendSinglePacket(quint64 opaque, quint16 command, int part, const QByteArray &body)
{
    if (getClientState() <= StateTlsEstablished)
        return;
    CommandStream frame(command, 0);
    frame << opaque << static_cast<qint8>(part) << body;
    const QByteArray bytes = frame.data();
    const qint64 written = writeBytes(bytes);
    if (written == -1) {
        qCWarning(lcFrontendConnection) << "void FrontendConnection::sendSinglePacket(quint64, quint16, int, const "
                                           "QByteArray &)"
                                        << "Could not send packet!";
    } else if (written < bytes.size()) {
        qCWarning(lcFrontendConnection).nospace()
            << "void FrontendConnection::sendSinglePacket(quint64, quint16, int, const QByteArray &) Only " << written
            << " bytes were sent, instead of " << bytes.size() << "!!!";
    }
}

void FrontendConnection::sendSinglePacket(const QueuedPacket &packet)
{
    sendSinglePacket(packet.opaque, packet.command, packet.part, packet.body);
}

void FrontendConnection::addPacketToQueue(quint64 opaque, quint16 command, int part, const QByteArray &body)
{
    const QMutexLocker locker(&packetQueueMutex_);
    packetQueue_.append(QueuedPacket {opaque, command, part, body});
}

void FrontendConnection::clearPacketQueue()
{
    const QMutexLocker locker(&packetQueueMutex_);
    packetQueue_.clear();
    if (checkSendBufferTimer_)
        checkSendBufferTimer_->stop();
}

int FrontendConnection::queuedPacketCount()
{
    const QMutexLocker locker(&packetQueueMutex_);
    return packetQueue_.size();
}

bool FrontendConnection::isCheckSendBufferRunning() const
{
    return checkSendBufferTimer_ && checkSendBufferTimer_->isActive();
}

bool FrontendConnection::sendPartialPacket(quint64 opaque, quint16 command, const QByteArray &body)
{
    const int size = body.size();
    if (size <= kMaxWholeBodySize) {
        sendSinglePacket(opaque, command, kWholeBodyPart, body);
        return true;
    }
    if (size > kMaxChunkedBodySize) {
        qCWarning(lcFrontendConnection).nospace()
            << "bool FrontendConnection::sendPartialPacket(quint64, quint16, const QByteArray &) Packet too "
               "large! command = 0x"
            << Qt::hex << command;
        stopLongCommandWatchDog(opaque);
        return false;
    }
    int index = 0;
    for (int offset = 0; offset < size; offset += kBodyPieceSize, ++index) {
        const QByteArray piece = body.mid(offset, kBodyPieceSize);
        if (offset + piece.size() >= size)
            index = kLastBodyPart;
        qCDebug(lcFrontendConnection) << "    Queueing data part" << index << piece.size();
        if (index == 0)
            sendSinglePacket(opaque, command, 0, piece);
        else
            addPacketToQueue(opaque, command, index, piece);
    }
    if (checkSendBufferTimer_ && !checkSendBufferTimer_->isActive())
        checkSendBufferTimer_->start();
    return true;
}

void FrontendConnection::onCheckSendBufferTimerTimeout()
{
    if (unsentSocketBytes() > 0)
        return;
    qCDebug(lcFrontendConnection) << "void FrontendConnection::onCheckSendBufferTimerTimeout()"
                                  << "Socket send buffer is empty, sending next packet from queue...";
    sendNextPacketFromQueue();
}

void FrontendConnection::sendNextPacketFromQueue()
{
    const QMutexLocker locker(&packetQueueMutex_);
    if (packetQueue_.isEmpty()) {
        if (checkSendBufferTimer_)
            checkSendBufferTimer_->stop();
        return;
    }
    if (getClientState() != StateDisconnected && socketConnected()) {
        sendSinglePacket(packetQueue_.takeFirst());
        return;
    }
    // The pieces wait for a connected socket; a lost connection empties them.
    if (checkSendBufferTimer_)
        checkSendBufferTimer_->stop();
}

bool FrontendConnection::socketConnected() const
{
    if (sendPathProbe_.connected)
        return sendPathProbe_.connected();
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

int FrontendConnection::unsentSocketBytes() const
{
    if (sendPathProbe_.unsentBytes)
        return sendPathProbe_.unsentBytes();
    return CoreApi::getSocketOutputQueueSize(socket_.data());
}
