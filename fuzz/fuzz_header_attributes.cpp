// The encrypted header's plaintext reader, which takes what the sender wrote and push copies cut
// anywhere. No stated length or count may cost more than the bytes present.
#include "core/api/messages/header_processor.h"

#include <QDataStream>
#include <QLoggingCategory>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("c.mesgs.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace CoreApi::ApiV2;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const qint64 bound = qint64(size);

    for (bool *flag : {static_cast<bool *>(nullptr), new bool(false)}) {
        MessageDownloadAttributes attributes;
        HeaderProcessor::fillAttributes(input, attributes, flag);
        qint64 total = attributes.fileName.size() + attributes.mimeType.size() + attributes.senderDisplayName.size()
            + attributes.thumbnail.size() + attributes.content.size() + attributes.previewUrl.size()
            + attributes.previewData.size();
        for (const QByteArray &receiver : attributes.receivers)
            total += receiver.size();
        if (total > bound || qint64(attributes.receivers.size()) * 4 > bound)
            std::abort();
        delete flag;
    }

    QDataStream stream(input);
    stream.setVersion(QDataStream::Qt_5_4);
    QByteArray out;
    const bool cut = HeaderProcessor::readBrokenQByteArray(stream, out);
    if (size < 4) {
        if (cut || !out.isEmpty())
            std::abort();
        return 0;
    }
    const quint32 stated = qFromBigEndian<quint32>(data);
    const qint64 present = bound - 4;
    // Cut short: exactly the bytes there were; whole: exactly the stated ones.
    if (cut ? (qint64(out.size()) != present || present >= qint64(stated))
            : (stated != 0xffffffffu && qint64(out.size()) != qint64(stated)))
        std::abort();
    return 0;
}
