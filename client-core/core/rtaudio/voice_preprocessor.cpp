/*
 * Drives one webrtc processing object through set-up, stage switching and block-by-block
 * processing. The constructor creates it, applies default echo, noise and gain settings, and
 * leaves the stages off until setStages is called. The stage flags kept here decide which inputs
 * process hands to the library for a block. If the object could not be created, configuration does
 * nothing and process copies its input through.
 */
#include "core/rtaudio/voice_preprocessor.h"

#include "core/rtaudio/audio_interfaces.h"
#include "core/utils/dcheck.h"

#include <webrtc/common.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cstring>

namespace CoreApi {

namespace {

constexpr int kVirtualMicrophoneLevel = 230;
constexpr auto kMono = webrtc::AudioProcessing::kMono;

// The config takes ownership of the option objects. Creation and later echo changes both go
// through here, so the gain option is carried along each time.
void setEchoOptions(webrtc::Config &config, bool delayAgnostic, bool extendedFilter)
{
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(delayAgnostic));
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(extendedFilter));
    // The analog gain controller would replace the adaptive digital one asked for below.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
}

webrtc::AudioProcessing *createProcessing()
{
    webrtc::Config config;
    setEchoOptions(config, true, true);
    return webrtc::AudioProcessing::Create(config);
}

} // namespace

VoicePreprocessor::VoicePreprocessor() : processing_(createProcessing())
{
    const bool made = processing_
        && processing_->Initialize(kEngineSampleRate, kEngineSampleRate, kEngineSampleRate, kMono, kMono, kMono)
            == webrtc::AudioProcessing::kNoError;
    DCHECK(made) << "Can not initialize webrtc";
    if (!processing_)
        return;
    // Starts with moderate suppression, and with the same two options the object was created with.
    configureEcho(1, true, true);
    noiseAvailable_ = processing_->noise_suppression()->set_level(webrtc::NoiseSuppression::kLow)
        == webrtc::AudioProcessing::kNoError;
    webrtc::GainControl *gain = processing_->gain_control();
    DCHECK(gain->set_analog_level_limits(0, 255) == webrtc::AudioProcessing::kNoError
           && gain->set_mode(webrtc::GainControl::kAdaptiveDigital) == webrtc::AudioProcessing::kNoError)
        << "Can not initialize webrtc";
    // The target is 3 dB below full scale, with 9 dB of compression gain and the limiter on.
    configureGain(3, 9, true);
    setStages(false, false, false);
}

// Defined here because the header only declares AudioProcessing, and the unique_ptr needs the
// complete type to delete it.
VoicePreprocessor::~VoicePreprocessor() = default;

void VoicePreprocessor::configureEcho(int nlpMode, bool delayAgnostic, bool extendedFilter)
{
    if (!processing_)
        return;
    webrtc::EchoCancellation *echo = processing_->echo_cancellation();
    // Out-of-range modes are clamped before the cast, so 5 becomes 2 (high) and -1 becomes 0
    // (low).
    const auto level = static_cast<webrtc::EchoCancellation::SuppressionLevel>(std::clamp(nlpMode, 0, 2));
    echo->set_suppression_level(level);
    echo->enable_drift_compensation(false);
    echo->enable_metrics(false);
    // Delay logging has to be on for GetDelayMetrics in process to have anything to report.
    echo->enable_delay_logging(true);
    webrtc::Config config;
    setEchoOptions(config, delayAgnostic, extendedFilter);
    processing_->SetExtraOptions(config);
}

void VoicePreprocessor::configureGain(int targetLevelDbfs, int compressionGainDb, bool limiter)
{
    if (!processing_)
        return;
    webrtc::GainControl *gain = processing_->gain_control();
    const bool set = gain->set_target_level_dbfs(targetLevelDbfs) == webrtc::AudioProcessing::kNoError
        && gain->set_compression_gain_db(compressionGainDb) == webrtc::AudioProcessing::kNoError
        && gain->enable_limiter(limiter) == webrtc::AudioProcessing::kNoError;
    DCHECK(set) << "Can not set webrtc config";
}

void VoicePreprocessor::setStages(bool echo, bool noise, bool gain)
{
    echo_ = echo;
    // The flag holds the effective state rather than the request, so process also takes the plain
    // copy path when an unavailable noise suppressor is the only stage asked for.
    noise_ = noise && noiseAvailable_;
    gain_ = gain;
    if (!processing_)
        return;
    processing_->echo_cancellation()->Enable(echo_);
    processing_->noise_suppression()->Enable(noise_);
    processing_->gain_control()->Enable(gain_);
}

void VoicePreprocessor::process(const float *farEnd, const float *in, float *out, int soundCardDelayMs,
                                DelayMetrics *metrics)
{
    if (!processing_ || !(echo_ || noise_ || gain_)) {
        std::memcpy(out, in, sizeof(float) * kPreprocessBlockSamples);
        return;
    }
    // The far end goes in before the capture block, so the canceller already knows the played
    // signal when it looks for its echo.
    if (echo_ && farEnd)
        processing_->AnalyzeReverseStream(&farEnd, kPreprocessBlockSamples, kEngineSampleRate, kMono);
    // While echo cancellation is on, the library wants the delay set anew for each ProcessStream
    // call, so it is set even when the block has no far end.
    if (echo_)
        processing_->set_stream_delay_ms(soundCardDelayMs);
    if (gain_) {
        const bool level = processing_->gain_control()->set_stream_analog_level(kVirtualMicrophoneLevel)
            == webrtc::AudioProcessing::kNoError;
        DCHECK(level) << "Can not init webrtc virtual mic";
    }
    const webrtc::StreamConfig mono(kEngineSampleRate, 1);
    // On failure the caller gets the unprocessed block, so out is filled either way.
    if (processing_->ProcessStream(&in, mono, mono, &out) != webrtc::AudioProcessing::kNoError)
        std::memcpy(out, in, sizeof(float) * kPreprocessBlockSamples);
    // With echo cancellation off, the caller's metrics keep the values they had.
    if (echo_ && metrics)
        processing_->echo_cancellation()->GetDelayMetrics(&metrics->median, &metrics->deviation,
                                                          &metrics->poorFraction);
}

} // namespace CoreApi
