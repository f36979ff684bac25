// Arbitrary bytes from the server into the frontend connection's read loop: frames cut from the
// stream, dispatched by code to its handler (every answer and notice of the protocol, chunk
// reassembly, the skipping of unknown codes), in whatever split the input's first byte chooses.
// The loop may drop anything; it must never read past the input or allocate what a frame merely
// claims.
#include "core/network/frontend_connection.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Signed in, so answers of the device family are parsed as they would be on a live connection.
class FuzzedConnection : public FrontendConnection
{
public:
    FuzzedConnection() : FrontendConnection(nullptr, nullptr, nullptr, nullptr)
    {
        setFrameSink([](const QByteArray &) {});
        storeClientState(FrontendConnectionInterface::StateOnline);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets how many bytes each read sees, so frames also arrive cut at every point.
    const size_t slice = size_t(data[0]) + 1;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), int(size - 1));
    FuzzedConnection connection;
    QBuffer device;
    device.open(QIODevice::ReadWrite);
    for (int at = 0; at < input.size(); at += int(slice)) {
        const qint64 position = device.pos();
        device.seek(device.size());
        device.write(input.mid(at, int(slice)));
        device.seek(position);
        connection.readFrames(&device);
    }
    QCoreApplication::processEvents();
    return 0;
}
