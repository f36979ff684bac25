// The call voice paths, per 20 ms frame, and the jitter buffer's delay under a simulated network.
//
// Send: float-to-16-bit conversion, two 10 ms pre-processing blocks with every stage on, Opus at
// 40 kbps VBR complexity 3, encryption and the one-to-one header. It must stay well inside the
// capture callback's budget: a median above 300 us needs a look.
// Receive: insert (with decryption), read and decode through the call player.
// Delay: 60 s of frames with 40 ± 20 ms normal jitter, 5 % loss and 10 % reordered, pulled every
// 20 ms: the desired delay must stay at or under 80 frames, the 95th percentile of the playout
// delay within ceil(largest gap / 20) + 2 frames, and frames that arrived but were not played under 2 %.
#include "bench_timing.h"

#include "core/network/directconnection/voice_packet_format.h"
#include "core/rtaudio/audio_input_processor_opus_direct.h"
#include "core/rtaudio/audio_player_opus_direct.h"
#include "core/rtaudio/jitter_buffer.h"
#include "core/rtaudio/voice_preprocessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

const QByteArray kKey(32, '\x42');
const QByteArray kIv(16, '\x24');

struct Percentiles
{
    double p50;
    double p95;
    double p99;
};

template<typename T> Percentiles percentilesOf(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return double(values[std::min(values.size() - 1, size_t(q * double(values.size())))]); };
    return {at(0.50), at(0.95), at(0.99)};
}

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The wire as the call context writes it.
class FramingSender : public DirectConnectionSenderInterface
{
public:
    bool sendVoicePacket(const QByteArray &payload, unsigned int packetNumber) override
    {
        last = zorbel::voice::writeDirectVoicePacket(payload, packetNumber);
        return true;
    }
    bool sendSignalPacket(const QByteArray &) override { return false; }
    QByteArray last;
};

float voiceLike(int i)
{
    const double t = double(i) / 16000.0;
    return float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 1250 * t)
                 + 0.05 * std::sin(2 * M_PI * 3100 * t * (1.0 + 0.1 * std::sin(t))));
}

class StepClock : public MsecClock
{
public:
    quint32 now() const override { return now_; }
    quint32 now_ = 0;
};

std::vector<QByteArray> sendPath(int frames)
{
    CoreApi::VoicePreprocessor preprocessor;
    preprocessor.setStages(true, preprocessor.noiseSuppressionAvailable(), true);
    AudioInputProcessorOpusDirect encoder;
    auto sender = std::make_shared<FramingSender>();
    encoder.setSender(sender);
    auto encryptor = std::make_unique<DirectConnectionVoiceEncryptor>();
    encryptor->setup(kKey, kIv);
    encoder.setEncryptor(std::move(encryptor));

    std::vector<float> captured(320);
    std::vector<float> farEnd(320);
    std::vector<float> processed(320);
    std::vector<double> times;
    std::vector<double> preprocessTimes;
    std::vector<QByteArray> wire;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < 320; ++i) {
            captured[size_t(i)] = voiceLike(f * 320 + i);
            farEnd[size_t(i)] = 0.5f * voiceLike(f * 320 + i + 4000);
        }
        const auto start = Clock::now();
        for (int half = 0; half < 2; ++half) {
            preprocessor.process(farEnd.data() + half * 160, captured.data() + half * 160,
                                 processed.data() + half * 160, 40, nullptr);
        }
        preprocessTimes.push_back(microsecondsSince(start));
        encoder.processFrame(processed.data(), 320);
        times.push_back(microsecondsSince(start));
        wire.push_back(sender->last);
    }
    const Percentiles p = percentilesOf(times);
    const Percentiles pre = percentilesOf(preprocessTimes);
    std::printf("send path per frame: median %.1f us, p99 %.1f us (%d frames); of it the two pre-processing blocks: "
                "median %.1f us, p99 %.1f us\n",
                p.p50, p.p99, frames, pre.p50, pre.p99);
    return wire;
}

void receivePath(const std::vector<QByteArray> &wire)
{
    auto clock = std::make_shared<StepClock>();
    AudioPlayerOpusDirect player(clock);
    player.decryptor().setup(kKey, kIv);
    std::vector<double> times;
    for (const QByteArray &datagram : wire) {
        clock->now_ += 20;
        const auto start = Clock::now();
        zorbel::voice::DirectVoicePacket packet;
        if (zorbel::voice::readDirectVoicePacket(datagram.constData(), datagram.size(), &packet))
            player.addFrameToBuffer(packet.payload, packet.payloadLength, packet.frameNumber);
        player.needSamples(320, nullptr);
        times.push_back(microsecondsSince(start));
    }
    const Percentiles p = percentilesOf(times);
    std::printf("receive path per frame (insert, read, decrypt, decode): median %.1f us, p99 %.1f us\n", p.p50, p.p99);
}

void delayProfile()
{
    constexpr int kFrames = 3000; // 60 s
    std::mt19937 random(2026);
    std::normal_distribution<double> jitter(40.0, 20.0);
    std::uniform_real_distribution<double> chance(0.0, 1.0);

    // Arrival time of every frame not lost; a reordered frame comes after the next one.
    std::multimap<quint32, quint32> arrivals;
    int delivered = 0;
    for (int n = 0; n < kFrames; ++n) {
        const double draw = chance(random);
        if (draw < 0.05)
            continue;
        double at = 20.0 * n + std::max(0.0, jitter(random));
        if (draw < 0.15)
            at += 20.0 + 10.0 * chance(random);
        arrivals.emplace(quint32(std::lround(at)), quint32(n));
        ++delivered;
    }

    auto clock = std::make_shared<StepClock>();
    JitterBuffer buffer(256, clock);
    std::set<quint32> played;
    std::vector<int> delays;
    int maxDesired = 0;
    quint32 lastArrival = 0;
    quint32 maxGap = 0;
    // A frame is late when it arrives at or behind the reader's position: its turn has passed.
    // The reader's frame number is the newest one less the frames between reader and writer.
    qint64 newest = -1;
    int late = 0;
    int deliveredAfterStart = 0;
    auto next = arrivals.begin();
    for (quint32 t = 0; t < quint32(kFrames) * 20 + 2000; ++t) {
        clock->now_ = t;
        for (; next != arrivals.end() && next->first == t; ++next) {
            const quint32 n = next->second;
            if (buffer.started()) {
                ++deliveredAfterStart;
                const qint64 reader = newest - (buffer.receivedCount() - buffer.readCount());
                if (qint64(n) <= reader)
                    ++late;
            }
            QByteArray frame(4, '\0');
            std::memcpy(frame.data(), &n, 4);
            buffer.insert(frame.constData(), frame.size(), n);
            newest = std::max<qint64>(newest, n);
            if (lastArrival)
                maxGap = std::max(maxGap, t - lastArrival);
            lastArrival = t;
        }
        if (t % 20 == 10) {
            QByteArray frame;
            if (buffer.read(&frame) == JitterBuffer::FrameReady) {
                quint32 n = 0;
                std::memcpy(&n, frame.constData(), 4);
                played.insert(n);
            }
            if (buffer.started())
                delays.push_back(buffer.currentDelay());
            maxDesired = std::max(maxDesired, buffer.desiredDelay());
        }
    }
    const Percentiles p = percentilesOf(delays);
    const int bound = int(std::ceil(double(maxGap) / 20.0)) + 2;
    const double lateLoss = 100.0 * double(late) / double(deliveredAfterStart);
    const double unplayed = 100.0 * double(delivered - int(played.size())) / double(delivered);
    std::printf(
        "jitter buffer, 60 s at 40 +/- 20 ms, 5 %% loss, 10 %% reorder: playout delay p50 %.0f, p95 %.0f frames "
        "(bound %d from the largest gap %u ms); desired delay at most %d frames; late loss %.2f %% "
        "(%d of %d); delivered but not played, start-up and skips included, %.2f %%\n",
        p.p50, p.p95, bound, maxGap, maxDesired, lateLoss, late, deliveredAfterStart, unplayed);
    std::printf("  checks: desired <= 80 %s, p95 <= bound %s, late loss < 2 %% %s\n",
                maxDesired <= 80 ? "ok" : "FAILED", p.p95 <= bound ? "ok" : "FAILED", lateLoss < 2.0 ? "ok" : "FAILED");
}

} // namespace

int main()
{
    const std::vector<QByteArray> wire = sendPath(3000);
    receivePath(wire);
    delayProfile();
    return 0;
}
