#pragma once

#include "core/rtaudio/audio_interfaces.h"
#include "core/rtaudio/installed_slot.h"

#include <mutex>

#include <atomic>
#include <memory>

namespace CoreApi {

class RingBufferThreadSafe;
class VoicePreprocessor;

// The platform-neutral part of every audio I/O: installation of processor and player, the mute
// modes and the voice pre-processing. A device subclass adds the devices and drives the real-time
// callbacks (AudioDeviceCallbacks).
//
// Installation, mutes and the stage switches run on the caller's thread; preprocess on the capture
// thread and updateEchoBuffer on the playback thread. installedInputProcessor and installedPlayer
// never block, so the real-time threads use them.
class AudioInputOutputBase : public AudioInputOutputInterface
{
public:
    // The played signal kept for the echo canceller: 800 ms of float samples.
    static constexpr int kEchoReferenceBytes = 25600;

    AudioInputOutputBase();
    ~AudioInputOutputBase() override;

    void setPlaybackDeviceId(const QString &) override { }
    void setCaptureDeviceId(const QString &) override { }
    bool setInputProcessor(AudioInputProcessorPtr processor, OnReplaceInputProcessor onReplace) override;
    bool setPlayer(AudioPlayerPtr player, OnReplacePlayer onReplace) override;
    bool setInputProcessorAndPlayer(AudioInputProcessorPtr processor, OnReplaceInputProcessor onReplaceProcessor,
                                    AudioPlayerPtr player, OnReplacePlayer onReplacePlayer) override;
    bool hasInputProcessor() override;
    bool hasPlayer() override;
    // The device subclass calls this after starting or stopping its devices. Activation replaces
    // the echo reference with a new, empty one, so no device callback may run meanwhile.
    void setActive(bool active, bool second) override;
    bool isActive() override { return active_.load(); }
    void setMicMuted(bool muted) override;
    void setLoudSpeaker(bool on) override;
    void setTmpMuteMode(bool on) override;
    void setEchoParams(bool enabled, int nlpMode, bool delayAgnostic, bool extendedFilter) override;
    void setAGCParams(bool enabled, int targetLevelDbfs, int compressionGainDb, bool limiterOff) override;
    void setDenoiseEnabled(bool enabled) override;
    int audioPathDelay() override { return 1280; }
    void updateEchoBuffer(const float *samples, int byteCount) override;
    void updateEchoBuffer(const short *samples, int byteCount) override;
    void preprocess(const float *in, float *out) override;
    void preprocess(const short *in, short *out) override;

    // Any thread, never blocking: counted references to the installed objects.
    AudioInputProcessorPtr installedInputProcessor() const { return processor_.load(); }
    AudioPlayerPtr installedPlayer() const { return player_.load(); }
    // Any thread: whether any pre-processing stage is on.
    bool processingEnabled() const { return processing_.load(); }
    // Any thread: the echo canceller's last median delay in ms, -1 before one was measured.
    int measuredEchoDelay() const { return measuredEchoDelay_.load(); }

protected:
    // The device subclass, when its devices fail on their own: the audio I/O is inactive until the
    // next activation.
    void markInactive() { active_.store(false); }

private:
    void recomputeProcessing();

    InstalledSlot<AudioInputProcessorInterface> processor_;
    InstalledSlot<AudioPlayerInterface> player_;
    std::mutex processorLock_;
    std::mutex playerLock_;

    std::atomic<bool> active_ {false};
    bool second_ = false;
    std::unique_ptr<RingBufferThreadSafe> echoReference_;
    std::atomic<int> measuredEchoDelay_ {-1};

    // Guards the pre-processing chain and its three switches.
    std::mutex processingLock_;
    std::unique_ptr<VoicePreprocessor> preprocessor_;
    bool echoEnabled_ = false;
    bool gainEnabled_ = false;
    bool denoiseEnabled_ = false;
    std::atomic<bool> processing_ {false};
    int nlpMode_ = 1;
    bool delayAgnostic_ = true;
    bool extendedFilter_ = true;

    bool micMuted_ = false;
    bool savedMicMuted_ = false;
};

} // namespace CoreApi
