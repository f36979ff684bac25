/*
 * Bridges device-sized callbacks and the engine's fixed 16000 Hz blocks by way of rings. On the
 * way out, render drains the playback ring and pulls a player block when the ring is short. On the
 * way in, capture gathers device samples in one ring until 10 ms are there, then collects the
 * converted blocks in another until they make a frame. The two directions share no ring or
 * resampler, only the base that supplies player, processor and pre-processing.
 */
#include "core/rtaudio/audio_device_callbacks.h"

#include "core/rtaudio/audio_input_output_base.h"
#include "core/rtaudio/ring_buffer.h"
#include "core/rtaudio/speex_resampler.h"

#include <algorithm>
#include <cstring>

namespace CoreApi {

namespace {

constexpr int kFloatBytes = int(sizeof(float));
// Room for one resampled 20 ms player block at the highest rate.
constexpr int kPlaybackResampleSamples = 10240;
// Room for one resampled 10 ms capture block.
constexpr int kCaptureBlockSamples = 640;

// One read from a ring, in up to two pieces: a read that runs past the end of the ring's storage
// goes on at its start.
struct Spans
{
    char *first = nullptr;
    int firstLength = 0;
    char *second = nullptr;
    int secondLength = 0;

    bool take(RingBuffer &ring, int length)
    {
        ring.get(length, &first, &firstLength, &second, &secondLength);
        return first != nullptr;
    }
    // Copies both spans to out; the bytes copied.
    int copyTo(char *out) const
    {
        // Call only after take returned true, as first is not checked for null here.
        std::memcpy(out, first, static_cast<size_t>(firstLength));
        if (second)
            std::memcpy(out + firstLength, second, static_cast<size_t>(secondLength));
        return firstLength + secondLength;
    }
};

} // namespace

AudioDeviceCallbacks::AudioDeviceCallbacks(AudioInputOutputBase &base) : base_(base)
{ }

// Defaulted here, where the ring and resampler types are complete, as their unique_ptr members
// need.
AudioDeviceCallbacks::~AudioDeviceCallbacks() = default;

bool AudioDeviceCallbacks::setUp(int playbackRate, int captureRate)
{
    tearDown();
    if (playbackRate < 8000 || playbackRate > kMaxDeviceRate || captureRate < 8000 || captureRate > kMaxDeviceRate)
        return false;
    // Held in locals until both are valid, so a failure leaves the object torn down and isSetUp
    // false.
    auto playbackResampler = std::make_unique<SpeexResampler>(kEngineSampleRate, playbackRate);
    auto captureResampler = std::make_unique<SpeexResampler>(captureRate, kEngineSampleRate);
    if (!playbackResampler->isValid() || !captureResampler->isValid())
        return false;
    playbackRate_ = playbackRate;
    captureRate_ = captureRate;
    playbackResampler_ = std::move(playbackResampler);
    captureResampler_ = std::move(captureResampler);
    playbackBuffer_ = std::make_unique<RingBuffer>(kPlaybackBufferBytes);
    captureDeviceBuffer_ = std::make_unique<RingBuffer>(kCaptureDeviceBufferBytes);
    captureFrameBuffer_ = std::make_unique<RingBuffer>(kCaptureFrameBufferBytes);
    return true;
}

void AudioDeviceCallbacks::tearDown()
{
    playbackBuffer_.reset();
    captureDeviceBuffer_.reset();
    captureFrameBuffer_.reset();
    playbackResampler_.reset();
    captureResampler_.reset();
    playbackRate_ = 0;
    captureRate_ = 0;
}

int AudioDeviceCallbacks::render(float *out, int frames)
{
    frames = std::clamp(frames, 0, kPlaybackBufferBytes / kFloatBytes);
    const AudioPlayerPtr player = base_.installedPlayer();
    // Silence and -1 are also the answer before setUp and after tearDown.
    if (!player || !playbackBuffer_) {
        std::fill(out, out + frames, 0.0f);
        return -1;
    }
    const int wanted = frames * kFloatBytes;
    Spans spans;
    // At 48000 Hz a player block becomes about 960 samples: seven 128-frame calls use 896 of them,
    // and the eighth finds 64 left and pulls the next block.
    if (!spans.take(*playbackBuffer_, wanted)) {
        float block[kEngineFrameSamples];
        if (const short *samples = player->needSamples(kEngineFrameSamples, nullptr)) {
            for (int i = 0; i < kEngineFrameSamples; ++i)
                block[i] = static_cast<float>(samples[i]) / 32768.0f;
        } else {
            std::fill(block, block + kEngineFrameSamples, 0.0f);
        }
        if (base_.processingEnabled()) {
            // The echo reference is taken before resampling, while the samples are still at the
            // engine's rate, silent blocks included.
            base_.updateEchoBuffer(block, kPreprocessBlockSamples * kFloatBytes);
            base_.updateEchoBuffer(block + kPreprocessBlockSamples, kPreprocessBlockSamples * kFloatBytes);
        }
        float resampled[kPlaybackResampleSamples];
        const int produced
            = playbackResampler_->process(block, kEngineFrameSamples, resampled, kPlaybackResampleSamples);
        playbackBuffer_->put(reinterpret_cast<const char *>(resampled), produced * kFloatBytes);
        // There is one pull per call; a request still not covered falls through to silence.
        spans.take(*playbackBuffer_, wanted);
    }
    if (spans.first) {
        spans.copyTo(reinterpret_cast<char *>(out));
    } else {
        // Whatever the ring held would be stale: a short ring plays silence.
        std::fill(out, out + frames, 0.0f);
    }
    return 0;
}

int AudioDeviceCallbacks::capture(const float *stereo)
{
    if (!captureDeviceBuffer_)
        return 0;
    float mono[kBlockFrames];
    for (int i = 0; i < kBlockFrames; ++i)
        mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
    captureDeviceBuffer_->put(reinterpret_cast<const char *>(mono), int(sizeof(mono)));

    const double blockSamples = captureRate_ / 100.0;
    // At 48000 Hz 10 ms are 480 samples: three calls bring 384 and return here, the fourth makes
    // 512, and 32 stay for the next block.
    if (captureDeviceBuffer_->getBytesInBuffer() / kFloatBytes < blockSamples)
        return 0;
    Spans spans;
    if (!spans.take(*captureDeviceBuffer_, static_cast<int>(blockSamples * kFloatBytes)))
        return 0;
    // At 96000 Hz 10 ms are 960 samples, which fit the 1024 here; a higher kMaxDeviceRate needs
    // this size checked again.
    float deviceBlock[kCaptureDeviceBufferBytes / kFloatBytes];
    spans.copyTo(reinterpret_cast<char *>(deviceBlock));
    float block[kCaptureBlockSamples];
    const int produced
        = captureResampler_->process(deviceBlock, static_cast<int>(blockSamples), block, kCaptureBlockSamples);
    // A short or negative count is filled up with zeros, so exactly 10 ms go on and the frame ring
    // keeps its alignment.
    if (produced < kPreprocessBlockSamples)
        std::fill(block + std::max(produced, 0), block + kPreprocessBlockSamples, 0.0f);
    const float *engineBlock = block;
    float processed[kPreprocessBlockSamples];
    if (base_.processingEnabled()) {
        base_.preprocess(block, processed);
        engineBlock = processed;
    }
    captureFrameBuffer_->put(reinterpret_cast<const char *>(engineBlock), kPreprocessBlockSamples * kFloatBytes);

    // The frame ring is a whole number of 20 ms frames and always gets 10 ms at a time, so a frame
    // never wraps.
    if (spans.take(*captureFrameBuffer_, kEngineFrameSamples * kFloatBytes) && spans.firstLength > 0) {
        // Every second block completes a frame. It is taken from the ring even when no processor
        // is installed, so old frames do not pile up.
        if (const AudioInputProcessorPtr processor = base_.installedInputProcessor())
            processor->processFrame(reinterpret_cast<float *>(spans.first), kEngineFrameSamples);
    }
    return 0;
}

} // namespace CoreApi
