// The voice engine's real-time work: one 10 ms pre-processing block with the stages off and on,
// and one capture-and-playback callback pair at 48000 Hz. A block above 100 us needs a look.
#include "core/rtaudio/audio_device_callbacks.h"
#include "core/rtaudio/audio_input_output_base.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kBlock = CoreApi::kPreprocessBlockSamples;

// A linear congruential generator with a fixed seed. Each benchmark function makes a new one, so
// the runs with the stages off and on are fed the same sequence of samples.
struct Noise
{
    std::uint32_t seed = 1;
    float next()
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits become a fraction that a float holds exactly, then shift and scale to
        // -0.25 up to just under 0.25: a seed of 0 gives -0.25, one of 1u << 31 gives 0.
        return (float(seed >> 8) / float(1 << 24) - 0.5f) * 0.5f;
    }
};

class TonePlayer : public AudioPlayerInterface
{
public:
    TonePlayer() : AudioPlayerInterface(true), block_(CoreApi::kEngineFrameSamples) { }
    short *needSamples(int, bool *finished) override
    {
        if (finished)
            *finished = false;
        // index_ runs on from block to block, so the sine has no jump where two blocks meet. The
        // peak of 8000 stays well inside a short.
        for (short &sample : block_)
            sample = short(8000 * std::sin(0.39 * double(index_++)));
        // The block stays the player's own and is overwritten by the next call.
        return block_.data();
    }
    void addFrameToBuffer(const char *, int, unsigned short) override { }
    void reset() override { }
    void setMinDelay(bool) override { }
    int getCurrentDelay() override { return 0; }
    int getDesiredDelay() override { return 0; }
    int getBitrate() override { return 0; }
    int getLostCount() override { return 0; }
    void setTmpMuteMode(bool) override { }

private:
    std::vector<short> block_;
    long index_ = 0;
};

class SinkProcessor : public AudioInputProcessorInterface
{
public:
    SinkProcessor() : AudioInputProcessorInterface(true) { }
    void processFrame(float *samples, int count) override { benchmark::DoNotOptimize(samples[count - 1]); }
    void processFrame(short *, int) override { }
    void reset() override { }
    int getBitrate() override { return 0; }
    void setDebugPacketsSendDropLevel(int) override { }
};

void preprocessBlock(benchmark::State &state)
{
    const bool stagesOn = state.range(0) != 0;
    CoreApi::AudioInputOutputBase audio;
    audio.setActive(true, false);
    if (stagesOn) {
        audio.setEchoParams(true, 1, true, true);
        audio.setDenoiseEnabled(true);
        audio.setAGCParams(true, 3, 9, false);
    }
    Noise noise;
    float far[kBlock];
    float near[kBlock];
    float out[kBlock];
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            far[i] = noise.next();
            // The near signal carries the far one at 0.3, as an echo would, plus independent noise
            // of a third of that level. This filling is timed as well, alike for both arguments.
            near[i] = 0.3f * far[i] + 0.1f * noise.next();
        }
        // The length is in bytes, not samples. The far block goes in before preprocess() so that
        // the reference for this near block is already there.
        audio.updateEchoBuffer(far, int(sizeof(far)));
        audio.preprocess(near, out);
        benchmark::DoNotOptimize(out[kBlock - 1]);
    }
}
BENCHMARK(preprocessBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void callbackPair(benchmark::State &state)
{
    const bool stagesOn = state.range(0) != 0;
    CoreApi::AudioInputOutputBase audio;
    audio.setActive(true, false);
    // Only the echo parameters differ between the two arguments here; denoise and gain control are
    // not touched, unlike in preprocessBlock.
    if (stagesOn)
        audio.setEchoParams(true, 1, true, true);
    audio.setInputProcessorAndPlayer(std::make_shared<SinkProcessor>(), nullptr, std::make_shared<TonePlayer>(),
                                     nullptr);
    CoreApi::AudioDeviceCallbacks callbacks(audio);
    callbacks.setUp(48000, 48000);
    Noise noise;
    // Two samples per frame for capture, against one per frame in the playback block.
    float stereo[2 * CoreApi::AudioDeviceCallbacks::kBlockFrames];
    float played[CoreApi::AudioDeviceCallbacks::kBlockFrames];
    for (auto _ : state) {
        for (float &sample : stereo)
            sample = noise.next();
        callbacks.capture(stereo);
        callbacks.render(played, CoreApi::AudioDeviceCallbacks::kBlockFrames);
        benchmark::DoNotOptimize(played[0]);
    }
}
BENCHMARK(callbackPair)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
