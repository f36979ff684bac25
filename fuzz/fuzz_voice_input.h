#pragma once

// What the voice player targets share: a clock the input moves, a reader of the input's records
// that gives zeros and short takes once the bytes run out, and the pull of one frame.

#include "core/rtaudio/audio_interfaces.h"
#include "core/rtaudio/msec_resolution_timer.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class FuzzClock : public MsecClock
{
public:
    quint32 now() const override { return now_; }
    // Near the 32-bit wrap, so runs cross it.
    quint32 now_ = 0xFFFFF000u;
};

// The one clock of the run; the first call also silences the log (the players log their
// switches), whose output is for findings.
inline const std::shared_ptr<FuzzClock> &quietFuzzClock()
{
    static const std::shared_ptr<FuzzClock> clock = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return std::make_shared<FuzzClock>();
    }();
    return clock;
}

struct FuzzReader
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool has(size_t n) const { return size - at >= n; }
    unsigned u8() { return has(1) ? data[at++] : 0u; }
    unsigned u16()
    {
        const unsigned high = u8();
        return (high << 8) | u8();
    }
    // At most n bytes, fewer at the end of the input.
    const char *take(size_t n, size_t *got)
    {
        *got = has(n) ? n : size - at;
        const char *p = reinterpret_cast<const char *>(data + at);
        at += *got;
        return p;
    }
    QByteArray takeBytes(size_t n)
    {
        size_t got = 0;
        const char *p = take(n, &got);
        return QByteArray(p, int(got));
    }
};

// One pull as the playback thread makes it: a whole frame, never the end of the stream.
inline void pullFrame(AudioPlayerInterface &player)
{
    bool finished = true;
    const short *out = player.needSamples(320, &finished);
    if (!out || finished)
        std::abort();
    volatile short sink = out[319];
    (void)sink;
}
