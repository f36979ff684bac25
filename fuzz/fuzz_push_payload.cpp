// Arbitrary bytes into the reader of a push message's framing. The reader may refuse anything;
// what it accepts must be exactly what its fields write back, in front of whatever trailed, and
// no length the input claims may size anything beyond the input.
#include "core/api/messages/push_payload.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdlib>

using CoreApi::ApiV2::PushPayload;

namespace {

QByteArray written(const PushPayload &push)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(16);
    stream << qint8(push.pushData.size());
    stream.writeRawData(push.pushData.constData(), push.pushData.size());
    stream << push.pushValue << push.unusedFlag << push.truncated << qint16(push.encryptedMessage.size());
    stream.writeRawData(push.encryptedMessage.constData(), push.encryptedMessage.size());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    PushPayload push;
    if (!PushPayload::read(input, &push))
        return 0;
    if (push.pushData.size() > 127 || push.encryptedMessage.size() > 32767
        || push.pushData.size() + push.encryptedMessage.size() > input.size())
        std::abort();
    const QByteArray again = written(push);
    // Flags are read as any non-zero byte, so compare the flags' meaning and the rest byte for byte.
    PushPayload reread;
    if (!input.startsWith(again.left(1 + push.pushData.size() + 8)) || !PushPayload::read(again, &reread)
        || reread.pushData != push.pushData || reread.pushValue != push.pushValue || reread.truncated != push.truncated
        || reread.encryptedMessage != push.encryptedMessage || again.size() > input.size())
        std::abort();
    return 0;
}
