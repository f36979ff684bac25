// Arbitrary bytes as a received message's data (with the resize description of an image) or as its
// link preview. The first byte picks the reader: even the data decoder, odd the preview reader.
// Neither may read past the input or allocate what it merely claims; a resize's name never leaves
// its directory, and the signed part of a preview is a prefix of the input.
#include "core/models/messages/message_data_codec.h"

#include <QByteArray>

#include <cstdlib>

namespace {

const QList<QPair<QByteArray, qint64>> kFiles {
    {"https://files.test/0", 10}, {QByteArray(), 0}, {"https://files.test/2", 30}};

void decodeData(const QByteArray &bytes)
{
    const messagedata::Decoded decoded = messagedata::decode(bytes, kFiles);
    if (decoded.resizes.size() > kFiles.size())
        std::abort();
    for (const ResizeInfoInternal &resize : decoded.resizes) {
        if (resize.downloadUrl.isEmpty() || resize.path.contains(QLatin1Char('/')) || resize.path == QLatin1String("..")
            || resize.path == QLatin1String("."))
            std::abort();
    }
    if (decoded.hasEntities == decoded.textEntities.isEmpty())
        std::abort();
    QByteArray cut = bytes;
    messagedata::fixUtf8String(cut);
    if (!bytes.startsWith(cut) || bytes.size() - cut.size() > 3)
        std::abort();
}

void readPreview(const QByteArray &bytes)
{
    const messagedata::Preview preview = messagedata::readPreview(bytes);
    if (!preview.readable) {
        if (!preview.signedBytes.isEmpty() || !preview.signature.isEmpty())
            std::abort();
        return;
    }
    if (!bytes.startsWith(preview.signedBytes) || preview.signedBytes.size() + preview.signature.size() > bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = QByteArray(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (data[0] % 2 == 0)
        decodeData(bytes);
    else
        readPreview(bytes);
    return 0;
}
