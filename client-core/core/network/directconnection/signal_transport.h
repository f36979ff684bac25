#pragma once

#include "core/network/directconnection/call_timers.h"
#include "core/network/directconnection/signal_sequence_wraps.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>

#include <array>
#include <deque>
#include <memory>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcCallSignalling)

// What the signal transport needs of its owner, the one-to-one call context.
// The owner's thread.
class DirectConnectionsInternalObjectInterface
{
public:
    virtual ~DirectConnectionsInternalObjectInterface() = default;
    // One payload, in order.
    virtual void sequentialPacketReceived(const QByteArray &payload) = 0;
    // One packet for the wire (the relay or the direct path).
    virtual void sendPacketLowestLevel(const QByteArray &packet) = 0;
    virtual void finalizeConnection() = 0;
};

// The intervals, the running values by default; tests shorten or lengthen them.
struct SignalTransportIntervals
{
    int ackDelayMs = 0;
    int retransmitMs = 800;
};

// Reliable, ordered signal packets over the call's datagram paths. A packet is
// [qint16 sequence & 0x7FFF][qint32 acknowledgement][payload], big-endian; 6 bytes alone are a
// pure acknowledgement. Windows of 64 packets each way and an overflow queue of 64; an in-order
// packet is acknowledged on the next turn of the event loop unless a reply carries the
// acknowledgement first; unacknowledged packets are resent every 800 ms and the connection
// counts as dropped when one has gone through 7 resends.
//
// The owner's thread: every call, both timers and the owner's callbacks (which may send).
class DirectConnectionSignalTransportProtocolImpl : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWindow = 64;
    static constexpr int kMaxResends = 7;
    static constexpr int kHeaderSize = 6;

    using Intervals = SignalTransportIntervals;

    explicit DirectConnectionSignalTransportProtocolImpl(DirectConnectionsInternalObjectInterface *owner,
                                                         std::shared_ptr<zorbel::calls::CallTimerSource> timers
                                                         = zorbel::calls::qtCallTimers(),
                                                         Intervals intervals = {});
    ~DirectConnectionSignalTransportProtocolImpl() override;

    // (accepted, sequence number). An empty payload sends a pure acknowledgement and gives the
    // number the next data packet will carry; a full window and queue give (false, 0).
    std::pair<bool, quint32> sendSignalPacket(const QByteArray &payload);
    void processRcvdSignalPacket(const QByteArray &packet);
    void stop();
    void reset();
    // The interval after which the oldest unacknowledged packet is due, at least 1 ms;
    // 2147483647 with nothing in flight.
    int calcNextRetransmitTimeout() const;

signals:
    void callbackPacketConfirmed(uint packetNum);
    void connectionDrop();

private:
    struct SendSlot
    {
        quint32 sequence = 0; // 0: free
        QByteArray payload;
        qint64 sentAtMs = 0;
        int retries = 0;
    };
    struct ReceiveEntry
    {
        quint32 sequence = 0; // 0: empty
        QByteArray payload;
    };

    bool sendSignalPacketInternal(const QByteArray &payload, quint32 sequence);
    void transmit(quint32 sequence, const QByteArray &payload);
    void sendPureAcknowledgement();
    void freeAcknowledged(quint32 acknowledgement);
    void accept(quint32 sequence, const QByteArray &payload, bool &acknowledgementOwed);
    void onAckTimeout();
    void onRetransmitTimeout();
    int usedSlots() const { return kWindow - freeSlots_; }

    DirectConnectionsInternalObjectInterface *owner_;
    std::shared_ptr<zorbel::calls::CallTimerSource> timers_;
    Intervals intervals_;
    std::unique_ptr<zorbel::calls::CallTimer> ackTimer_;
    std::unique_ptr<zorbel::calls::CallTimer> retransmitTimer_;

    quint32 lastSent_ = 0;
    quint32 highestAckReceived_ = 0;
    quint32 highestHandedUp_ = 0;

    std::array<SendSlot, kWindow> sendSlots_ {};
    int writeIndex_ = 0;
    int readIndex_ = 0;
    int freeSlots_ = kWindow;
    std::deque<std::pair<QByteArray, quint32>> overflow_;

    std::array<ReceiveEntry, kWindow> receiveEntries_ {};
    int receiveReadIndex_ = 0;
    int held_ = 0;
    zorbel::calls::SignalSequenceWraps wraps_;
};
