#pragma once

#include <memory>

namespace webrtc {
class AudioProcessing;
}

namespace CoreApi {

// The pre-processing chain on the library's public processing interface: echo cancellation against
// the far end given as its reverse stream, noise suppression and gain control, at 16000 Hz mono on
// 10 ms blocks. Every stage starts switched off.
//
// The library's processing interface has no public form of two steps of the original per-module
// chain, so each gets its nearest configuration: the noise suppressor analyses the capture stream
// it suppresses (not the far end), and the gain control's virtual microphone is its stream level
// 230, set before every block.
//
// Not thread-safe: its owner serialises configuration and processing.
class VoicePreprocessor
{
public:
    VoicePreprocessor();
    ~VoicePreprocessor();
    VoicePreprocessor(const VoicePreprocessor &) = delete;
    VoicePreprocessor &operator=(const VoicePreprocessor &) = delete;

    // nlpMode 0, 1 or 2: low, moderate or high suppression.
    void configureEcho(int nlpMode, bool delayAgnostic, bool extendedFilter);
    void configureGain(int targetLevelDbfs, int compressionGainDb, bool limiter);
    void setStages(bool echo, bool noise, bool gain);
    // False when the noise suppressor could not be set up; it is then never switched on.
    bool noiseSuppressionAvailable() const { return noiseAvailable_; }

    struct DelayMetrics
    {
        int median = -1;
        int deviation = -1;
        float poorFraction = 0;
    };

    // One block of 160 float samples; farEnd is null when no played signal was there. Stages that
    // are off are skipped; with every stage off, out is a copy of in. The delay metrics are read
    // when echo cancellation is on.
    void process(const float *farEnd, const float *in, float *out, int soundCardDelayMs, DelayMetrics *metrics);

private:
    std::unique_ptr<webrtc::AudioProcessing> processing_;
    bool noiseAvailable_ = true;
    bool echo_ = false;
    bool noise_ = false;
    bool gain_ = false;
};

} // namespace CoreApi
