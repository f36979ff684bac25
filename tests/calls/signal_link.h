#pragma once

#include "core/network/directconnection/signal_transport.h"
#include "fake_call_timers.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

// One end of a datagram link between two signal transports. Packets wait in the end's outbox
// until the test delivers, drops or reorders them; payloads handed up are recorded, and an
// optional handler sees each as it arrives.
class SignalLinkEnd : public DirectConnectionsInternalObjectInterface
{
public:
    explicit SignalLinkEnd(const std::shared_ptr<FakeCallTimers> &timers)
        : transport(std::make_shared<DirectConnectionSignalTransportProtocolImpl>(this, timers))
    { }
    void sequentialPacketReceived(const QByteArray &payload) override
    {
        received.append(payload);
        if (onPayload)
            onPayload(payload);
    }
    void sendPacketLowestLevel(const QByteArray &packet) override
    {
        QByteArray sent = packet;
        if (tamper)
            tamper(sent);
        outbox.append(sent);
    }
    void finalizeConnection() override { }

    // Delivers everything waiting, in order, to the other end, and what that provokes, until
    // both outboxes are empty.
    static void pump(SignalLinkEnd &a, SignalLinkEnd &b)
    {
        while (!a.outbox.isEmpty() || !b.outbox.isEmpty()) {
            const QList<QByteArray> fromA = std::exchange(a.outbox, {});
            for (const QByteArray &packet : fromA)
                b.transport->processRcvdSignalPacket(packet);
            const QList<QByteArray> fromB = std::exchange(b.outbox, {});
            for (const QByteArray &packet : fromB)
                a.transport->processRcvdSignalPacket(packet);
        }
    }

    std::shared_ptr<DirectConnectionSignalTransportProtocolImpl> transport;
    QList<QByteArray> outbox;
    QList<QByteArray> received;
    std::function<void(const QByteArray &)> onPayload;
    // Sees each packet as it is sent; may change it, or empty it to lose it.
    std::function<void(QByteArray &)> tamper;
};

// The 16-bit sequence and 32-bit acknowledgement at the head of a signal packet.
inline quint16 packetSequence(const QByteArray &packet)
{
    return quint16((quint8(packet[0]) << 8) | quint8(packet[1]));
}
inline quint32 packetAcknowledgement(const QByteArray &packet)
{
    return (quint32(quint8(packet[2])) << 24) | (quint32(quint8(packet[3])) << 16) | (quint32(quint8(packet[4])) << 8)
        | quint32(quint8(packet[5]));
}
inline QByteArray signalPacket(quint16 sequence, quint32 acknowledgement, const QByteArray &payload)
{
    QByteArray packet;
    packet.append(char(sequence >> 8)).append(char(sequence & 0xFF));
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.append(char((acknowledgement >> shift) & 0xFF));
    return packet + payload;
}
