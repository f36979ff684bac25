/*
 * Finds out whether the peer can be reached directly over UDP, then moves raw datagrams over that
 * path. startTest sends probes to both peer addresses in timed cycles; what comes back sets bits
 * in confirmations_, and a complete pair fixes path_ and stops the timer. Until then datagrams are
 * read as probe codes, afterwards they are passed up unparsed. initialize and setOtherPartyInfo
 * have to come before startTest.
 */
#include "core/network/directconnection/direct_connection.h"

#include "core/utils/dcheck.h"

#include <QDataStream>
#include <QUdpSocket>

Q_LOGGING_CATEGORY(lcCallsNetwork, "c.calls.nt")

namespace {

// Bits of confirmations_, two per path: the peer's probe reached this side, and the peer answered
// ours. The remote pair is complete at 1 | 2 = 3, the local pair at 4 | 8 = 12.
enum Confirmation : int {
    PeerRemoteProbeArrived = 1,
    PeerAnsweredRemoteProbe = 2,
    PeerLocalProbeArrived = 4,
    PeerAnsweredLocalProbe = 8,
};

// The same address whatever its form: an IPv4 peer reaches a dual-stack socket as ::ffff:a.b.c.d.
bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return !a.isNull() && a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

DirectConnection::DirectConnection(std::shared_ptr<zorbel::calls::CallTimerSource> timers, Intervals intervals)
    : timers_(std::move(timers)), intervals_(intervals), socket_(new QUdpSocket(this))
{
    cycleTimer_ = timers_->makeTimer(this, true, [this] { testRoutine(); });
}

DirectConnection::~DirectConnection() = default;

void DirectConnection::initialize()
{
    if (!socket_->bind(QHostAddress::Any, 0))
        return;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QUdpSocket::readyRead, this, &DirectConnection::onUdpReadyRead, Qt::UniqueConnection);
}

void DirectConnection::deinitialize()
{
    socket_->close();
}

quint16 DirectConnection::localPort() const
{
    return socket_->localPort();
}

void DirectConnection::setOtherPartyInfo(const QHostAddress &local, const QHostAddress &remote, quint16 port)
{
    peerLocal_ = local;
    peerRemote_ = remote;
    peerPort_ = port;
}

// confirmations_ and path_ are kept from earlier tests, so once a path exists a further test sends
// nothing.
void DirectConnection::startTest()
{
    cycleTimer_->stop();
    cycle_ = 0;
    testRoutine();
}

void DirectConnection::testRoutine()
{
    if (path_ != NoPath)
        return;
    // Calls 1 to 8 send and re-arm the single-shot timer; the ninth returns without re-arming,
    // which ends the test. At 400 ms the probes leave at 0, 400 and so on up to 2800 ms. Answers
    // that arrive after that still count.
    if (++cycle_ > kCyclesPerTest)
        return;
    qCDebug(lcCallsNetwork) << objectName() << "testRoutine" << peerRemote_ << peerLocal_ << peerPort_;
    sendCode(RemoteProbe, peerRemote_);
    sendCode(LocalProbe, peerLocal_);
    cycleTimer_->start(intervals_.probeCycleMs);
}

void DirectConnection::sendCode(quint16 code, const QHostAddress &to)
{
    QByteArray datagram;
    QDataStream stream(&datagram, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << qint16(code);
    socket_->writeDatagram(datagram, to, peerPort_);
}

// Gives the local address for NoPath too, so callers check for a path first.
const QHostAddress &DirectConnection::pathAddress() const
{
    return path_ == RemotePath ? peerRemote_ : peerLocal_;
}

void DirectConnection::sendPacketLowestLevel(const QByteArray &packet)
{
    DCHECK(path_ != NoPath) << "";
    if (path_ == NoPath)
        return;
    socket_->writeDatagram(packet, pathAddress(), peerPort_);
}

void DirectConnection::onUdpReadyRead()
{
    while (socket_->hasPendingDatagrams()) {
        const qint64 size = socket_->pendingDatagramSize();
        QHostAddress sender;
        // An oversized datagram is dropped whole instead of being cut to the buffer, and a single
        // byte is too short for a code. The read of length 0 takes the datagram off the queue;
        // without it the loop would meet the same one again.
        if (size < 0 || size > kMaxDatagram || size == 1) {
            socket_->readDatagram(buffer_, 0);
            continue;
        }
        const qint64 read = socket_->readDatagram(buffer_, kMaxDatagram, &sender);
        if (read <= 0)
            break;
        processIncomingPacket(QByteArray(buffer_, int(read)), sender);
    }
}

bool DirectConnection::fromPeer(const QHostAddress &sender) const
{
    return sameAddress(peerLocal_, sender) || sameAddress(peerRemote_, sender);
}

void DirectConnection::processIncomingPacket(const QByteArray &datagram, const QHostAddress &sender)
{
    if (path_ != NoPath) {
        if (sameAddress(pathAddress(), sender))
            emit callbackIncomingPacket(datagram);
        return;
    }
    if (!fromPeer(sender))
        return;
    // Codes are two bytes, high byte first, as sendCode writes them: 0x48 0x03 is RemoteProbe. In
    // a datagram of 5 bytes offsets 0 and 2 are read and the odd last byte is ignored.
    for (int offset = 0; offset + 2 <= datagram.size(); offset += 2) {
        const quint16 code = quint16((quint8(datagram[offset]) << 8) | quint8(datagram[offset + 1]));
        switch (code) {
        case LocalProbe:
            confirmations_ |= PeerLocalProbeArrived;
            // The answer goes to the configured address and port, not to the ones the probe came
            // from.
            sendCode(LocalProbeAnswer, peerLocal_);
            break;
        case LocalProbeAnswer:
            confirmations_ |= PeerAnsweredLocalProbe;
            break;
        case RemoteProbe:
            confirmations_ |= PeerRemoteProbeArrived;
            sendCode(RemoteProbeAnswer, peerRemote_);
            break;
        case RemoteProbeAnswer:
            confirmations_ |= PeerAnsweredRemoteProbe;
            break;
        default:
            break;
        }
    }
    checkConfirmations();
}

// A path needs both of its bits. With 13 (1 + 4 + 8) the remote pair is half done, so the local
// path is taken; with 15 the remote path wins because it is tested first.
void DirectConnection::checkConfirmations()
{
    if (path_ != NoPath)
        return;
    const int remotePair = PeerRemoteProbeArrived | PeerAnsweredRemoteProbe;
    const int localPair = PeerLocalProbeArrived | PeerAnsweredLocalProbe;
    if ((confirmations_ & remotePair) == remotePair) {
        path_ = RemotePath;
        cycleTimer_->stop();
        qCDebug(lcCallsNetwork) << objectName() << "Remote DC established!";
    } else if ((confirmations_ & localPair) == localPair) {
        path_ = LocalPath;
        cycleTimer_->stop();
        qCDebug(lcCallsNetwork) << objectName() << "Local DC established!";
    }
}

#include "moc_direct_connection.cpp"
