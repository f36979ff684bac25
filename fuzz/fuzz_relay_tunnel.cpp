// The group call's relay tunnel as it reads its TCP stream: bytes arrive in pieces the input
// chooses, a read at a record boundary waits for a header's worth and drops four leading zeros,
// the stream is decrypted across reads, and the records are handled as the tunnel handles them
// (the login answer read field by field, encapsulated voice handed on). Any type, length or split
// must be dispatched, kept or dropped, never read past the bytes that arrived.
//
// Input: as fuzz_split_stream.h says; the relay encrypts with the IV of its direction.
#include "core/api/calls/call_context_crypto.h"
#include "core/api/calls/relay_tunnel_reader.h"
#include "fuzz_split_stream.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdlib>

namespace {

const QByteArray kKeys = [] {
    QByteArray keys;
    for (int i = 0; i < 64; ++i)
        keys.append(char(i * 5 + 1));
    return keys;
}();

bool handle(quint16 type, const QByteArray &body)
{
    if (body.size() > 0xFFFF)
        std::abort();
    if (type == RelayTunnelReader::kLoginResult) {
        const auto answer = RelayTunnelReader::readLoginAnswer(body);
        if (answer && answer->result != 0 && answer->udpPort)
            std::abort();
        if (answer && answer->udpPort && body.size() < 18)
            std::abort();
        if (!answer && body.size() >= 8)
            std::abort();
    } else if (type == RelayTunnelReader::kEncapsulatedData) {
        volatile char sink = body.isEmpty() ? 0 : body.back();
        (void)sink;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)quiet;
    // The tunnel's cipher, and the relay's: its key, the IV of its direction.
    const auto crypto = CallContextCrypto::newCrypto(kKeys.left(32), kKeys.mid(48, 16), kKeys.mid(32, 16));
    const auto relay = CallContextCrypto::newCrypto(kKeys.left(32), kKeys.mid(32, 16), kKeys.mid(48, 16));
    std::optional<SplitStream> split = SplitStream::read(data, size, *relay);
    if (!split)
        return 0;

    RelayTunnelReader reader;
    QByteArray socket; // what has arrived and was not read yet
    while (!split->atEnd()) {
        socket.append(split->nextPiece());
        if (reader.waitsFor(socket.size()))
            continue;
        const QByteArray chunk = std::exchange(socket, {});
        if (reader.feed(*crypto, chunk, handle) == RelayTunnelReader::Fed::DecryptFailed)
            std::abort(); // whole blocks only ever reach the cipher
        if (reader.pendingBytes() > 15 + 4 + 0xFFFF)
            std::abort();
    }
    return 0;
}
