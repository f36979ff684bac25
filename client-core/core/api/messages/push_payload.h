#pragma once

#include <QByteArray>

namespace CoreApi::ApiV2 {

// The framing of a push message as the push service hands it over: a short opaque field, a
// 64-bit value, two flags and the encrypted message (its copy of block "1"). Any thread.
struct PushPayload
{
    QByteArray pushData;
    qint64 pushValue = 0;
    bool unusedFlag = false;
    bool truncated = false; // the copy lost its tail and cannot be authenticated
    QByteArray encryptedMessage;

    // False for a payload cut short or with a negative length; trailing bytes are ignored.
    static bool read(const QByteArray &payload, PushPayload *out);
};

} // namespace CoreApi::ApiV2
