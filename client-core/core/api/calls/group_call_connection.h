#pragma once

#include "core/api/calls/call_enums.h"
#include "core/api/calls/relay_connection.h"
#include "core/network/call_records.h"
#include "core/network/directconnection/direct_connection_sender_interface.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QDataStream;
class QUdpSocket;

// The voice transport of a group call: the call's UDP socket and its tunnel to the relay. Voice
// packets from the encoder go out as [u32 packet number][payload], by UDP or, once the relay
// speaks TCP only, encapsulated in the tunnel; every packet received (a datagram from the relay,
// or an encapsulated one) is emitted as callbackIncomingPacket.
//
// The socket is read only when it announces datagrams, and always to its end: a socket left
// unread, or read after it announced more, stops announcing them. Datagrams read while voice is
// stopped are held (the newest kHeldDatagrams) and emitted in order right after isOk(true), or
// before the next datagram once voice runs again.
//
// Always made as a shared object. Lives on the group-call context's thread: start, stop, the
// slots and the signals run there. sendVoicePacket runs on the capture thread: it holds a short
// lock that stop also takes before it lets the socket and the tunnel go, so a send in progress
// never uses either while they are deleted.
class GroupCallConnection : public QObject,
                            public DirectConnectionSenderInterface,
                            public std::enable_shared_from_this<GroupCallConnection>
{
    Q_OBJECT

public:
    // The largest datagram read; a longer one is read and dropped.
    static constexpr int kReceiveBufferBytes = 1472;
    // A second of voice.
    static constexpr int kHeldDatagrams = 50;

    explicit GroupCallConnection(std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers(),
                                 RelayConnection::Intervals intervals = {});
    ~GroupCallConnection() override;

    // The capture thread. False while voice is stopped or nothing is started.
    bool sendVoicePacket(const QByteArray &payload, unsigned int packetNumber) override;
    // Group calls carry no signal packets: a failed check, and false.
    bool sendSignalPacket(const QByteArray &data) override;

    // Any thread.
    void startVoice() { voiceStopped_.store(false); }
    void stopVoice() { voiceStopped_.store(true); }
    bool isVoiceStopped() const { return voiceStopped_.load(); }
    bool isStarted() const { return started_.load(); }

    // An encrypted signalling record for the relay, when there is a tunnel.
    void sendToSignalSocket(QByteArray &record, QDataStream &stream);

    // For tests: the tunnel of the current start, and the socket's port (0 when there is none).
    RelayConnection *relayConnection() const { return relay_.get(); }
    quint16 localPort() const;

public slots:
    // The socket's readyRead only.
    void onUdpReadyRead();
    // Opens the socket and the tunnel. isOk is called at most once per effective start: true once
    // the tunnel is up, by UDP or TCP; false when the socket cannot be bound or the tunnel times
    // out. A failed UDP test reports callbackError instead. A start while started does nothing.
    void start(GroupCallServerKeysParams params, bool isUdpBlocked, std::function<void(bool)> isOk);
    // Ends the tunnel, then the socket; a later start works again. Safe from inside one of their
    // signals: both are let go with deleteLater.
    void stop();

signals:
    void callbackIncomingPacket(QByteArray ba);
    void callbackError(CoreApi::CalledPartyReturnCode err);

private:
    void onTunnelResult(RelayConnectionInterface::RelayTunnelResult result, const std::function<void(bool)> &isOk);
    // Emits the held datagrams, in order, for as long as voice runs.
    void emitHeld();
    // Takes the socket and the tunnel out under the lock.
    std::pair<std::unique_ptr<RelayConnection>, std::unique_ptr<QUdpSocket>> takeTransport();

    const std::shared_ptr<zorbel::calls::CallTimerSource> timers_;
    const RelayConnection::Intervals intervals_;
    std::unique_ptr<QUdpSocket> socket_;
    std::unique_ptr<RelayConnection> relay_;
    // Guards socket_ and relay_ against a send from the capture thread, and the socket's reads
    // against its writes there.
    mutable std::mutex transportLock_;
    // Where UDP voice goes: the relay's address and UDP port, taken when the tunnel is up.
    QHostAddress voiceAddress_;
    quint16 voicePort_ = 0;
    std::atomic<bool> voiceStopped_ {true};
    std::atomic<bool> started_ {false};
    char receiveBuffer_[kReceiveBufferBytes] = {};
    QList<QByteArray> held_;
};

using GroupCallConnectionPtr = std::shared_ptr<GroupCallConnection>;

// The tunnel's parameters for the relay keys the server handed out. Any thread.
RelayConnectionInterface::RelayInitParams relayInitParams(const GroupCallServerKeysParams &keys, bool isUdpBlocked);
