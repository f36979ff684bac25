/*
 * Splits a push payload in one pass: a length byte with its data, three fixed fields, then a
 * 16-bit length with the encrypted message.
 */
#include "core/api/messages/push_payload.h"

#include <QDataStream>

namespace CoreApi::ApiV2 {

namespace {

bool readRaw(QDataStream &stream, int length, QByteArray *out)
{
    // Checked before the resize, so a length the payload cannot back allocates nothing.
    if (length < 0 || length > stream.device()->bytesAvailable())
        return false;
    out->resize(length);
    return stream.readRawData(out->data(), length) == length;
}

} // namespace

bool PushPayload::read(const QByteArray &payload, PushPayload *out)
{
    QDataStream stream(payload);
    stream.setVersion(QDataStream::Qt_5_4); // version 16, big-endian
    // Filled aside, so a failed read leaves the caller's object untouched.
    PushPayload read;
    qint8 dataLength = 0;
    stream >> dataLength;
    if (stream.status() != QDataStream::Ok || !readRaw(stream, dataLength, &read.pushData))
        return false;
    qint16 messageLength = 0;
    stream >> read.pushValue >> read.unusedFlag >> read.truncated >> messageLength;
    if (stream.status() != QDataStream::Ok || !readRaw(stream, messageLength, &read.encryptedMessage))
        return false;
    *out = std::move(read);
    return true;
}

} // namespace CoreApi::ApiV2
