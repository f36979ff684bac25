/*
 * Holds the installed input processor and player for the real-time callbacks and runs voice
 * pre-processing on blocks of captured sound. Each slot has its own lock that serialises changes,
 * while the callbacks read the slots without it. Played samples enter a byte ring through
 * updateEchoBuffer, and preprocess takes one block back out as the far-end signal for the echo
 * canceller. The echo, gain and noise switches share processingLock_ with preprocess, so a stage
 * cannot change in the middle of a block. The ring exists only after the first setActive(true);
 * before that, played samples are dropped.
 */
#include "core/rtaudio/audio_input_output_base.h"

#include "core/rtaudio/ring_buffer.h"
#include "core/rtaudio/sample_conversions.h"
#include "core/rtaudio/voice_preprocessor.h"

#include <QDebug>

#include <cstring>

namespace CoreApi {

namespace {

// The sound-card buffer delays the echo canceller is given for each sample form.
constexpr int kFloatSoundCardDelayMs = 20;
constexpr int kShortSoundCardDelayMs = 30;

// Joins the two spans of a ring read into one block; false when the read found too little.
bool joinSpans(char *first, int firstLength, char *second, int secondLength, char *block)
{
    if (!first || firstLength <= 0)
        return false;
    // The block must have room for both spans together; preprocess ensures it by asking the ring
    // for exactly the size of its own block.
    std::memcpy(block, first, static_cast<size_t>(firstLength));
    if (second && secondLength > 0)
        std::memcpy(block + firstLength, second, static_cast<size_t>(secondLength));
    return true;
}

} // namespace

AudioInputOutputBase::AudioInputOutputBase() : preprocessor_(std::make_unique<VoicePreprocessor>())
{ }

AudioInputOutputBase::~AudioInputOutputBase() = default;

// An installed processor with priority gives way only to another one with priority or to null.
// onReplace runs before the swap with processorLock_ held, so it must not call a method that takes
// this lock, such as hasInputProcessor or setMicMuted: std::mutex is not recursive.
bool AudioInputOutputBase::setInputProcessor(AudioInputProcessorPtr processor, OnReplaceInputProcessor onReplace)
{
    std::lock_guard<std::mutex> locker(processorLock_);
    AudioInputProcessorPtr installed = processor_.load();
    if (installed && processor) {
        if (installed->hasPriority() && !processor->hasPriority())
            return false;
        if (onReplace)
            onReplace(installed);
    }
    // Null empties the slot whatever the priority, and onReplace is not called then.
    processor_.exchange(std::move(processor));
    return true;
}

// Follows the same rules as setInputProcessor, under playerLock_; here onReplace must keep away
// from hasPlayer and setTmpMuteMode.
bool AudioInputOutputBase::setPlayer(AudioPlayerPtr player, OnReplacePlayer onReplace)
{
    std::lock_guard<std::mutex> locker(playerLock_);
    AudioPlayerPtr installed = player_.load();
    if (installed && player) {
        if (installed->hasPriority() && !player->hasPriority())
            return false;
        if (onReplace)
            onReplace(installed);
    }
    player_.exchange(std::move(player));
    return true;
}

bool AudioInputOutputBase::setInputProcessorAndPlayer(AudioInputProcessorPtr processor,
                                                      OnReplaceInputProcessor onReplaceProcessor, AudioPlayerPtr player,
                                                      OnReplacePlayer onReplacePlayer)
{
    // Checked before either slot is touched, so the pair goes in whole or not at all. Since both
    // have priority, no installed object can turn them down.
    if (!processor || !player || !processor->hasPriority() || !player->hasPriority())
        return false;
    std::lock_guard<std::mutex> processorLocker(processorLock_);
    if (AudioInputProcessorPtr installed = processor_.load(); installed && onReplaceProcessor)
        onReplaceProcessor(installed);
    processor_.exchange(std::move(processor));
    // processorLock_ is still held here, which fixes the lock order: processor first, then player.
    // Code holding playerLock_ must not ask for processorLock_, or two threads could wait for each
    // other.
    std::lock_guard<std::mutex> playerLocker(playerLock_);
    if (AudioPlayerPtr installed = player_.load(); installed && onReplacePlayer)
        onReplacePlayer(installed);
    player_.exchange(std::move(player));
    return true;
}

bool AudioInputOutputBase::hasInputProcessor()
{
    std::lock_guard<std::mutex> locker(processorLock_);
    return processor_.load() != nullptr;
}

bool AudioInputOutputBase::hasPlayer()
{
    std::lock_guard<std::mutex> locker(playerLock_);
    return player_.load() != nullptr;
}

void AudioInputOutputBase::setActive(bool active, bool second)
{
    // The ring is made before active_ turns true, so a thread that sees the active state finds it.
    // Deactivation keeps the old ring until the next activation.
    if (active)
        echoReference_ = std::make_unique<RingBufferThreadSafe>(kEchoReferenceBytes, 0);
    active_.store(active);
    second_ = second;
}

void AudioInputOutputBase::setMicMuted(bool muted)
{
    // Remembered even with no processor installed, because setTmpMuteMode saves and restores this
    // value.
    micMuted_ = muted;
    std::lock_guard<std::mutex> locker(processorLock_);
    if (AudioInputProcessorPtr installed = processor_.load())
        installed->setMicMuted(muted);
}

void AudioInputOutputBase::setLoudSpeaker(bool)
{
    qDebug() << "!!!! method setLoudSpeaker must be overloaded for your platform";
}

void AudioInputOutputBase::setTmpMuteMode(bool on)
{
    qDebug() << "virtual void CoreApi::AudioInputOutputBase::setTmpMuteMode(bool)" << on;
    {
        // The scope ends before setMicMuted takes processorLock_, which keeps to the lock order of
        // setInputProcessorAndPlayer.
        std::lock_guard<std::mutex> locker(playerLock_);
        if (AudioPlayerPtr installed = player_.load())
            installed->setTmpMuteMode(on);
    }
    if (on) {
        // Saved before setMicMuted overwrites it, so a microphone that was muted beforehand stays
        // muted afterwards. Calls with on and off must alternate: a second on would save the
        // forced mute.
        savedMicMuted_ = micMuted_;
        setMicMuted(true);
    } else {
        setMicMuted(savedMicMuted_);
    }
}

void AudioInputOutputBase::setEchoParams(bool enabled, int nlpMode, bool delayAgnostic, bool extendedFilter)
{
    std::lock_guard<std::mutex> locker(processingLock_);
    echoEnabled_ = enabled;
    // Switching off keeps the last parameters. Switching on always configures the canceller, even
    // when it is already on, so new parameters apply at once.
    if (enabled) {
        nlpMode_ = nlpMode;
        delayAgnostic_ = delayAgnostic;
        extendedFilter_ = extendedFilter;
        preprocessor_->configureEcho(nlpMode, delayAgnostic, extendedFilter);
    }
    recomputeProcessing();
}

void AudioInputOutputBase::setAGCParams(bool enabled, int targetLevelDbfs, int compressionGainDb, bool limiterOff)
{
    std::lock_guard<std::mutex> locker(processingLock_);
    // An unchanged switch ends the call, so levels are taken over only on the step from off to on.
    if (enabled == gainEnabled_)
        return;
    gainEnabled_ = enabled;
    if (enabled)
        preprocessor_->configureGain(targetLevelDbfs, compressionGainDb, !limiterOff);
    recomputeProcessing();
}

void AudioInputOutputBase::setDenoiseEnabled(bool enabled)
{
    std::lock_guard<std::mutex> locker(processingLock_);
    if (enabled == denoiseEnabled_)
        return;
    denoiseEnabled_ = enabled;
    recomputeProcessing();
}

// The caller holds processingLock_. The combined result goes into an atomic so that
// processingEnabled can be read without the lock.
void AudioInputOutputBase::recomputeProcessing()
{
    preprocessor_->setStages(echoEnabled_, denoiseEnabled_, gainEnabled_);
    processing_.store(echoEnabled_ || gainEnabled_ || denoiseEnabled_);
}

// The ring stores plain bytes without their sample form, so float samples put here must be read by
// the float preprocess, and short ones by the short preprocess. byteCount is in bytes, not
// samples.
void AudioInputOutputBase::updateEchoBuffer(const float *samples, int byteCount)
{
    if (echoReference_)
        echoReference_->put(reinterpret_cast<const char *>(samples), byteCount);
}

void AudioInputOutputBase::updateEchoBuffer(const short *samples, int byteCount)
{
    if (echoReference_)
        echoReference_->put(reinterpret_cast<const char *>(samples), byteCount);
}

// Both in and out hold kPreprocessBlockSamples samples.
void AudioInputOutputBase::preprocess(const float *in, float *out)
{
    std::lock_guard<std::mutex> locker(processingLock_);
    float farEnd[kPreprocessBlockSamples];
    bool haveFarEnd = false;
    if (echoReference_) {
        char *first = nullptr;
        char *second = nullptr;
        int firstLength = 0;
        int secondLength = 0;
        echoReference_->get(int(sizeof(farEnd)), &first, &firstLength, &second, &secondLength);
        haveFarEnd = joinSpans(first, firstLength, second, secondLength, reinterpret_cast<char *>(farEnd));
    }
    VoicePreprocessor::DelayMetrics metrics;
    // When the ring had too little, the far end is passed as null rather than as a partly filled
    // block.
    preprocessor_->process(haveFarEnd ? farEnd : nullptr, in, out, kFloatSoundCardDelayMs, &metrics);
    if (echoEnabled_)
        measuredEchoDelay_.store(metrics.median);
}

// The stages work on floats, so both the far end and the microphone block are converted first and
// the result is turned back into 16 bits.
void AudioInputOutputBase::preprocess(const short *in, short *out)
{
    std::lock_guard<std::mutex> locker(processingLock_);
    float farEnd[kPreprocessBlockSamples];
    bool haveFarEnd = false;
    if (echoReference_) {
        short farEndSamples[kPreprocessBlockSamples];
        char *first = nullptr;
        char *second = nullptr;
        int firstLength = 0;
        int secondLength = 0;
        echoReference_->get(int(sizeof(farEndSamples)), &first, &firstLength, &second, &secondLength);
        haveFarEnd = joinSpans(first, firstLength, second, secondLength, reinterpret_cast<char *>(farEndSamples));
        if (haveFarEnd) {
            for (int i = 0; i < kPreprocessBlockSamples; ++i)
                farEnd[i] = samples::s16ToFloat(farEndSamples[i]);
        }
    }
    float nearEnd[kPreprocessBlockSamples];
    for (int i = 0; i < kPreprocessBlockSamples; ++i)
        nearEnd[i] = samples::s16ToFloat(in[i]);
    float processed[kPreprocessBlockSamples];
    VoicePreprocessor::DelayMetrics metrics;
    preprocessor_->process(haveFarEnd ? farEnd : nullptr, nearEnd, processed, kShortSoundCardDelayMs, &metrics);
    // This form keeps the first measured median: with -1 stored, a median of 40 is taken over, and
    // a later 60 changes nothing. The float form stores the median of each block while echo is on.
    if (echoEnabled_ && measuredEchoDelay_.load() == -1 && metrics.median != -1) {
        measuredEchoDelay_.store(metrics.median);
        qDebug() << "delay measured" << metrics.median << metrics.deviation << metrics.poorFraction;
    }
    for (int i = 0; i < kPreprocessBlockSamples; ++i)
        out[i] = samples::floatToS16(processed[i]);
}

} // namespace CoreApi
