#pragma once

#include "core/network/directconnection/direct_connection_sender_interface.h"
#include "core/rtaudio/msec_resolution_timer.h"

#include <QByteArray>

#include <cmath>
#include <vector>

namespace zorbel::test {

// A sender that keeps every voice packet with its packet number.
class RecordingVoiceSender : public DirectConnectionSenderInterface
{
public:
    struct Packet
    {
        QByteArray payload;
        unsigned int number;
    };
    bool sendVoicePacket(const QByteArray &payload, unsigned int packetNumber) override
    {
        packets.push_back({payload, packetNumber});
        return true;
    }
    bool sendSignalPacket(const QByteArray &) override { return false; }

    std::vector<Packet> packets;
};

// The jitter buffer's clock, moved by the test.
class ScriptedMsecClock : public MsecClock
{
public:
    quint32 now() const override { return now_; }
    void advance(quint32 ms) { now_ += ms; }

private:
    // Near the 32-bit wrap, so every test also crosses it.
    quint32 now_ = 0xFFFFFF00u;
};

// A 16-bit frame of a sine tone, continuous across frames.
inline std::vector<short> toneFrame(int frameIndex, double hz, double amplitude = 8000.0)
{
    std::vector<short> frame(320);
    for (int i = 0; i < 320; ++i) {
        const double t = double(frameIndex * 320 + i) / 16000.0;
        frame[size_t(i)] = short(std::lround(amplitude * std::sin(2.0 * M_PI * hz * t)));
    }
    return frame;
}

// The power of one frequency in the samples (Goertzel), normalised by the sample count.
inline double goertzelPower(const short *samples, int count, double hz)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / 16000.0);
    double s1 = 0;
    double s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(count) / double(count);
}

} // namespace zorbel::test
