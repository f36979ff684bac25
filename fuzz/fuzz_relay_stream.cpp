// The relay connection's reader: records written by a sender under a fixed key (or raw bytes, when
// the first byte says so) are fed to the reader in pieces of the sizes the input chooses, and the
// bodies are read as the one-to-one call reads them. Any length, type or split must be dispatched,
// kept for the next read or refused, never read past the bytes that arrived.
//
// Input: as fuzz_split_stream.h says.
#include "core/api/calls/call_context_crypto.h"
#include "core/api/calls/relay_records.h"
#include "fuzz_split_stream.h"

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
    const auto receiver = CallContextCrypto::newCrypto(kKey, kIvOut, kIvIn);
    const auto sender = CallContextCrypto::newCrypto(kKey, kIvIn, kIvOut);
    std::optional<SplitStream> split = SplitStream::read(data, size, *sender);
    if (!split)
        return 0;
    RelayStreamReader reader;
    while (!split->atEnd()) {
        const RelayStreamReader::Result result = reader.feed(*receiver, split->nextPiece(), readBody);
        if (result == RelayStreamReader::Result::DecryptFailed)
            break;
        // Whatever waits is less than a block and one record.
        if (reader.pendingBytes() > 15 + 4 + 0xFFFF)
            abort();
    }
    return 0;
}
