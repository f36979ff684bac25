#pragma once

#include "core/api/calls/relay_records.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <optional>

class CallContextCrypto;

// The records a group call's relay sends down its tunnel, as the tunnel reads them: one
// encrypted stream kept across reads (RelayStreamReader), whose whole records are handed on.
//
// Two rules hold for a read that begins at a record boundary with nothing kept: it waits for a
// header's worth of bytes, and one that begins with four zero bytes is not the relay's cipher
// stream and is dropped whole. Once part of a record is kept, every byte read belongs to it.
//
// The tunnel's thread; not locked.
class RelayTunnelReader
{
public:
    // Record types of the tunnel.
    static constexpr quint16 kLoginResult = 0x8801;
    static constexpr quint16 kEncapsulatedData = 0x0803;
    static constexpr quint16 kUdpKeyReceived = 0x0804;

    struct LoginAnswer
    {
        qint64 result = 0;
        // With result 0: the relay's UDP port and the key of the UDP test. Absent when the
        // answer ends before them.
        std::optional<quint16> udpPort;
        qint64 peerKey = 0;
    };

    using Dispatch = RelayStreamReader::Dispatch;

    // Whether a readyRead with this many bytes available leaves them in the socket.
    bool waitsFor(qint64 available) const { return reader_.pendingBytes() == 0 && available < kRelayRecordHeader; }
    enum class Fed { Read, DroppedZeros, DecryptFailed };
    // After a failing cipher the stream starts afresh: nothing it held can be told apart from
    // later bytes.
    Fed feed(CallContextCrypto &crypto, const QByteArray &chunk, const Dispatch &dispatch);
    void reset() { reader_.reset(); }
    int pendingBytes() const { return reader_.pendingBytes(); }

    // The body of a login result; empty when it does not hold the result.
    static std::optional<LoginAnswer> readLoginAnswer(const QByteArray &body);

private:
    RelayStreamReader reader_;
};
