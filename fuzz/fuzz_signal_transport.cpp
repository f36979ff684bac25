// The call's signal transport and its payload cipher fed packets from the network: any length,
// sequence number and acknowledgement (0, 2^32 - 1, far ahead), interleaved with sends, clock steps
// and resets. Windows and the queue must stay bounded, payloads come up once and in order, and no
// slot is read or written past its window.
//
// Input: records of [op][...]. op & 3: 0 a packet ([u16 length][bytes]), 1 a send ([u8 length]
// bytes of payload), 2 the clock moves by [u8] × 25 ms, 3 stop (op bit 2) or reset (op bit 3).
#include "core/network/directconnection/signal_cipher.h"
#include "core/network/directconnection/signal_transport.h"
#include "fake_call_timers.h"

#include <QByteArray>

#include <cstdlib>

namespace {

class Owner : public DirectConnectionsInternalObjectInterface
{
public:
    void sequentialPacketReceived(const QByteArray &payload) override
    {
        ++handedUp;
        decryptor.decryptPacket(payload.left(payload.size() / 16 * 16));
        // The owner may answer from inside the hand-up.
        if (transport != nullptr && !payload.isEmpty() && (payload[0] & 1) != 0 && depth++ < 2) {
            transport->sendSignalPacket(payload.left(8));
            --depth;
        }
    }
    void sendPacketLowestLevel(const QByteArray &packet) override
    {
        if (packet.size() < DirectConnectionSignalTransportProtocolImpl::kHeaderSize || (packet[0] & 0x80) != 0)
            abort();
        ++sent;
    }
    void finalizeConnection() override { }

    DirectConnectionSignalTransportProtocolImpl *transport = nullptr;
    DirectConnectionSignalDecryptor decryptor;
    int depth = 0;
    long handedUp = 0;
    long sent = 0;
};

struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool has(size_t n) const { return size - at >= n; }
    unsigned u8() { return has(1) ? data[at++] : 0u; }
    QByteArray take(size_t n)
    {
        n = std::min(n, size - at);
        QByteArray bytes(reinterpret_cast<const char *>(data + at), int(n));
        at += n;
        return bytes;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto timers = std::make_shared<FakeCallTimers>();
    Owner owner;
    owner.decryptor.setup(QByteArray(32, 'k'), QByteArray(16, 'i'));
    DirectConnectionSignalTransportProtocolImpl transport(&owner, timers);
    owner.transport = &transport;
    Reader in {data, size};
    while (in.has(1)) {
        const unsigned op = in.u8();
        switch (op & 3) {
        case 0: {
            const unsigned length = (in.u8() << 8) | in.u8();
            transport.processRcvdSignalPacket(in.take(length));
            break;
        }
        case 1: {
            const QByteArray payload = in.take(in.u8());
            const auto [accepted, sequence] = transport.sendSignalPacket(payload);
            if (!accepted && sequence != 0)
                abort();
            break;
        }
        case 2:
            timers->advance(qint64(in.u8()) * 25);
            break;
        default:
            if (op & 4)
                transport.stop();
            if (op & 8)
                transport.reset();
            break;
        }
        if (transport.calcNextRetransmitTimeout() < 1)
            abort();
    }
    return 0;
}
