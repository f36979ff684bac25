// The relay connection's reader: records written by a sender under a fixed key (or raw bytes, when
// the first byte says so) are fed to the reader in pieces of the sizes the input chooses, and the
// bodies are read as the one-to-one call reads them. Any length, type or split must be dispatched,
// kept for the next read or refused, never read past the bytes that arrived.
//
// Input: [u8 flags][u8 piece count n][n × u8 piece sizes][stream]. flags bit 0: the stream is
// ciphertext as it comes; otherwise it is the plaintext, zero-filled to whole blocks and encrypted
// before it is fed.
#include "core/api/calls/call_context_crypto.h"
#include "core/api/calls/relay_records.h"

#include <QByteArray>
#include <QDataStream>
#include <QHostAddress>

#include <cstdlib>

namespace {

const QByteArray kKey(32, '\x5a');
const QByteArray kIvOut(16, '\x01');
const QByteArray kIvIn(16, '\x02');

bool readBody(quint16 type, const QByteArray &body)
{
    if (body.size() > 0xFFFF)
        abort();
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_4);
    switch (type) {
    case RelayRecordType::StopRinging: {
        quint64 callId = 0, reason = 0;
        stream >> callId >> reason;
        break;
    }
    case RelayRecordType::ReadyForCall: {
        QByteArray handshake;
        stream >> handshake;
        break;
    }
    case RelayRecordType::DirectCallHosts: {
        QHostAddress local, remote;
        quint16 port = 0;
        stream >> local >> remote >> port;
        break;
    }
    case RelayRecordType::RelayLoginResult:
    case RelayRecordType::RelayForceTcpResult: {
        qint64 result = 0;
        qint16 port = 0;
        quint64 first = 0, second = 0;
        stream >> result >> port >> first >> second;
        break;
    }
    default:
        break;
    }
    // A lost peer while establishing ends the loop early.
    return type != RelayRecordType::PeerLost;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool raw = (data[0] & 1) != 0;
    const size_t pieces = std::min<size_t>(data[1], 32);
    if (size < 2 + pieces)
        return 0;
    const uint8_t *sizes = data + 2;
    QByteArray stream(reinterpret_cast<const char *>(data + 2 + pieces), int(size - 2 - pieces));

    const auto receiver = CallContextCrypto::newCrypto(kKey, kIvOut, kIvIn);
    if (!raw && !stream.isEmpty()) {
        const auto sender = CallContextCrypto::newCrypto(kKey, kIvIn, kIvOut);
        stream.append(QByteArray((16 - stream.size() % 16) % 16, '\0'));
        QByteArray cipher;
        if (!sender->encrypt(stream, cipher))
            abort();
        stream = cipher;
    }
    RelayStreamReader reader;
    int at = 0;
    size_t piece = 0;
    while (at < stream.size()) {
        const int length = pieces == 0 ? stream.size() : int(sizes[piece++ % pieces]) + 1;
        const RelayStreamReader::Result result = reader.feed(*receiver, stream.mid(at, length), readBody);
        at += length;
        if (result == RelayStreamReader::Result::DecryptFailed)
            break;
        // Whatever waits is less than a block and one record.
        if (reader.pendingBytes() > 15 + 4 + 0xFFFF)
            abort();
    }
    return 0;
}
