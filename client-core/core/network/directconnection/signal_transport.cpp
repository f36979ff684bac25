/*
 * Delivers signal payloads reliably and in order over a transport that may lose or reorder
 * packets. Sent payloads stay in a ring of slots until acknowledged, are resent when their age
 * reaches the interval, and wait in an overflow queue while the ring is full. Received payloads
 * are held in a second ring until the gap before them closes. Each outgoing packet carries the
 * highest number handed up, so a separate acknowledgement goes out only when no other packet has
 * done it. In both rings sequence 0 marks an empty place, which works because numbering starts at
 * 1.
 */
#include "core/network/directconnection/signal_transport.h"

#include <QDataStream>
#include <QTime>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcCallSignalling, "c.utils.nt")

namespace {

constexpr quint32 kImplausibleAcknowledgement = 1000000;

int nextIndex(int index, int steps = 1)
{
    return (index + steps) % DirectConnectionSignalTransportProtocolImpl::kWindow;
}

} // namespace

DirectConnectionSignalTransportProtocolImpl::DirectConnectionSignalTransportProtocolImpl(
    DirectConnectionsInternalObjectInterface *owner, std::shared_ptr<zorbel::calls::CallTimerSource> timers,
    Intervals intervals)
    : owner_(owner), timers_(std::move(timers)), intervals_(intervals)
{
    ackTimer_ = timers_->makeTimer(this, false, [this] { onAckTimeout(); });
    retransmitTimer_ = timers_->makeTimer(this, false, [this] { onRetransmitTimeout(); });
}

DirectConnectionSignalTransportProtocolImpl::~DirectConnectionSignalTransportProtocolImpl() = default;

std::pair<bool, quint32> DirectConnectionSignalTransportProtocolImpl::sendSignalPacket(const QByteArray &payload)
{
    if (payload.isEmpty()) {
        // A pure acknowledgement shows the next number without using it up, so the next payload is
        // sent under the same one.
        sendPureAcknowledgement();
        return {true, lastSent_ + 1};
    }
    const quint32 sequence = ++lastSent_;
    if (!sendSignalPacketInternal(payload, sequence)) {
        // The number is given back because the receiver hands up without gaps: a number never sent
        // would stall everything after it.
        --lastSent_;
        return {false, 0};
    }
    return {true, sequence};
}

bool DirectConnectionSignalTransportProtocolImpl::sendSignalPacketInternal(const QByteArray &payload, quint32 sequence)
{
    if (freeSlots_ > 0) {
        SendSlot &slot = sendSlots_[size_t(writeIndex_)];
        slot.sequence = sequence;
        slot.payload = payload;
        slot.sentAtMs = timers_->nowMs();
        slot.retries = 0;
        writeIndex_ = nextIndex(writeIndex_);
        --freeSlots_;
        transmit(sequence, payload);
        // A running timer is left alone, otherwise steady sending would keep postponing the resend
        // of an older packet.
        if (!retransmitTimer_->isActive())
            retransmitTimer_->start(intervals_.retransmitMs);
        return true;
    }
    // The queue holds at most one further window; beyond that the send is refused. A queued
    // payload already has its number.
    if (overflow_.size() >= size_t(kWindow))
        return false;
    overflow_.emplace_back(payload, sequence);
    return true;
}

void DirectConnectionSignalTransportProtocolImpl::transmit(quint32 sequence, const QByteArray &payload)
{
    QByteArray packet;
    packet.reserve(kHeaderSize + payload.size());
    QDataStream stream(&packet, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    // Six bytes, big-endian: two for the number and four for the acknowledgement. The mask keeps
    // the top bit clear, since the receiver takes a set one for voice. A resend passes here too
    // and so carries the current acknowledgement.
    stream << qint16(sequence & 0x7FFF) << qint32(highestHandedUp_);
    packet.append(payload);
    // This packet carries the acknowledgement.
    ackTimer_->stop();
    if (owner_ != nullptr)
        owner_->sendPacketLowestLevel(packet);
}

void DirectConnectionSignalTransportProtocolImpl::sendPureAcknowledgement()
{
    transmit(lastSent_ + 1, {});
}

void DirectConnectionSignalTransportProtocolImpl::onAckTimeout()
{
    // The empty payload takes the pure acknowledgement path, and transmit() stops this timer.
    sendSignalPacket({});
}

void DirectConnectionSignalTransportProtocolImpl::onRetransmitTimeout()
{
    const qint64 now = timers_->nowMs();
    qint64 greatestAge = 0;
    for (int i = 0; i < kWindow; ++i) {
        SendSlot &slot = sendSlots_[size_t(nextIndex(readIndex_, i))];
        if (slot.sequence == 0)
            continue;
        // Subtracting in 32 bits keeps the age right when the low half of the clock wraps between
        // sending and now.
        const qint64 age = qint64(quint32(now) - quint32(slot.sentAtMs));
        // A slot whose age has reached the interval is due: a timer that fires on time must resend.
        if (age >= intervals_.retransmitMs) {
            // The count is tested before it grows, so a packet is resent kMaxResends times and the
            // next expiry drops the connection.
            if (slot.retries++ >= kMaxResends) {
                retransmitTimer_->stop();
                emit connectionDrop();
                return;
            }
            slot.sentAtMs = now;
            transmit(slot.sequence, slot.payload);
        } else {
            greatestAge = std::max(greatestAge, age);
        }
    }
    // Aims at the oldest packet not resent in this pass: with an interval of 1000 ms and an age of
    // 400, it fires in 600.
    if (greatestAge >= 1)
        retransmitTimer_->start(int(std::max<qint64>(1, intervals_.retransmitMs - greatestAge)));
}

// Time until the oldest packet in flight is due, at least 1 ms even if it is overdue, and INT_MAX
// when nothing is in flight.
int DirectConnectionSignalTransportProtocolImpl::calcNextRetransmitTimeout() const
{
    if (usedSlots() == 0)
        return INT_MAX;
    const quint32 now = quint32(timers_->nowMs());
    qint64 oldest = -1;
    for (const SendSlot &slot : sendSlots_) {
        if (slot.sequence != 0)
            oldest = std::max(oldest, qint64(quint32(now - quint32(slot.sentAtMs))));
    }
    if (oldest < 0)
        return INT_MAX;
    return int(std::max<qint64>(1, intervals_.retransmitMs - oldest));
}

void DirectConnectionSignalTransportProtocolImpl::freeAcknowledged(quint32 acknowledgement)
{
    // Acknowledgements are cumulative, so an equal or lower one, repeated or late, frees nothing.
    if (acknowledgement <= highestAckReceived_)
        return;
    const quint32 difference = acknowledgement - highestAckReceived_;
    if (difference > kImplausibleAcknowledgement)
        qCDebug(lcCallSignalling) << objectName() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                  << "WRONG confirmedPacket!!";
    // Counted from the oldest, but never past the newest packet in flight: the read index must
    // not overtake the write index, or later acknowledgements would free the wrong slots.
    const int count = int(std::min<quint32>(difference, quint32(usedSlots())));
    for (int i = 0; i < count; ++i) {
        SendSlot &slot = sendSlots_[size_t(readIndex_)];
        slot.sequence = 0;
        slot.payload.clear();
        readIndex_ = nextIndex(readIndex_);
    }
    freeSlots_ += count;
    highestAckReceived_ = acknowledgement;
}

void DirectConnectionSignalTransportProtocolImpl::accept(quint32 sequence, const QByteArray &payload,
                                                         bool &acknowledgementOwed)
{
    // The timer starts before the payload is handed up: if the owner replies from within the
    // callback, that packet carries the acknowledgement and stops the timer again.
    if (sequence == highestHandedUp_ + 1) {
        ackTimer_->start(intervals_.ackDelayMs);
        ReceiveEntry &first = receiveEntries_[size_t(receiveReadIndex_)];
        if (first.sequence == 0)
            ++held_;
        first.sequence = sequence;
        first.payload = payload;
        while (receiveEntries_[size_t(receiveReadIndex_)].sequence != 0) {
            ReceiveEntry &entry = receiveEntries_[size_t(receiveReadIndex_)];
            // Updated before the callback so that a reply sent from it already acknowledges this
            // packet. The entry is emptied and the index moved first as well, leaving the ring
            // consistent if the owner calls back in.
            highestHandedUp_ = entry.sequence;
            const QByteArray handedUp = std::move(entry.payload);
            entry.sequence = 0;
            entry.payload = QByteArray();
            --held_;
            receiveReadIndex_ = nextIndex(receiveReadIndex_);
            if (owner_ != nullptr)
                owner_->sequentialPacketReceived(handedUp);
        }
        return;
    }
    // A repeat suggests that the sender missed the acknowledgement, so one is owed although the
    // payload is dropped.
    if (sequence <= highestHandedUp_) {
        acknowledgementOwed = true;
        return;
    }
    const quint32 distance = sequence - highestHandedUp_;
    if (distance > quint32(kWindow))
        return;
    // Distance 1 belongs at the read index, so a packet 3 ahead goes two places further. A
    // repeated early packet overwrites its entry and is not counted in held_ again.
    ReceiveEntry &entry = receiveEntries_[size_t(nextIndex(receiveReadIndex_, int(distance) - 1))];
    if (entry.sequence == 0)
        ++held_;
    entry.sequence = sequence;
    entry.payload = payload;
}

void DirectConnectionSignalTransportProtocolImpl::processRcvdSignalPacket(const QByteArray &packet)
{
    // Shorter packets carry no header; a set top bit marks a voice packet, which is not ours.
    if (packet.size() < kHeaderSize || (quint8(packet[0]) & 0x80) != 0)
        return;
    QDataStream stream(packet);
    stream.setVersion(QDataStream::Qt_5_4);
    quint16 shortNumber = 0;
    quint32 acknowledgement = 0;
    stream >> shortNumber >> acknowledgement;
    // Done for pure acknowledgements too, so the wrap tracking sees the number of each signal
    // packet.
    const quint32 sequence = wraps_.extend(shortNumber);

    // The packet this timer was running for may be freed now, so it is set again from the oldest
    // one left.
    retransmitTimer_->stop();
    emit callbackPacketConfirmed(uint(acknowledgement));
    freeAcknowledged(acknowledgement);
    if (usedSlots() > 0)
        retransmitTimer_->start(calcNextRetransmitTimeout());

    bool acknowledgementOwed = false;
    if (packet.size() > kHeaderSize)
        accept(sequence, packet.mid(kHeaderSize), acknowledgementOwed);

    bool sentQueued = false;
    // A free slot is certain here, so the payload goes out and cannot return to the queue. It
    // keeps the number it was given when queued, and its header settles any acknowledgement owed.
    while (freeSlots_ > 0 && !overflow_.empty()) {
        auto [payload, queuedSequence] = std::move(overflow_.front());
        overflow_.pop_front();
        sendSignalPacketInternal(payload, queuedSequence);
        sentQueued = true;
    }
    if (!sentQueued && acknowledgementOwed && freeSlots_ > 0)
        sendPureAcknowledgement();
}

void DirectConnectionSignalTransportProtocolImpl::stop()
{
    ackTimer_->stop();
    retransmitTimer_->stop();
}

// Starts numbering again from 1 in both directions, so the peer has to start over as well. The
// wrap tracking goes back with it, or new low numbers would be extended with old wraps.
void DirectConnectionSignalTransportProtocolImpl::reset()
{
    stop();
    lastSent_ = 0;
    highestAckReceived_ = 0;
    highestHandedUp_ = 0;
    for (SendSlot &slot : sendSlots_) {
        slot.sequence = 0;
        slot.sentAtMs = 0;
        slot.retries = 0;
    }
    for (ReceiveEntry &entry : receiveEntries_)
        entry.sequence = 0;
    writeIndex_ = 0;
    readIndex_ = 0;
    freeSlots_ = kWindow;
    receiveReadIndex_ = 0;
    held_ = 0;
    wraps_.reset();
}

#include "moc_signal_transport.cpp"
