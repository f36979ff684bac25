#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The voice engine works at 16000 Hz, one channel: 20 ms frames (320 samples) between the audio I/O
// and its consumers and sources, float samples in -1..1 on the device side, 16-bit towards the codec.
namespace CoreApi {

constexpr int kEngineSampleRate = 16000;
constexpr int kEngineFrameSamples = 320;
constexpr int kPreprocessBlockSamples = 160;

} // namespace CoreApi

// The consumer of captured audio. Its frame methods run on the capture thread; the rest on the
// installer's thread, under the audio I/O's processor lock.
class AudioInputProcessorInterface
{
public:
    explicit AudioInputProcessorInterface(bool priority = false) : priority_(priority) { }
    virtual ~AudioInputProcessorInterface() = default;
    // One 20 ms frame (count 320).
    virtual void processFrame(float *samples, int count) = 0;
    virtual void processFrame(short *samples, int count) = 0;
    virtual void setMicMuted(bool muted) { micMuted_ = muted; }
    virtual void reset() = 0;
    virtual int getBitrate() = 0;
    virtual void setDebugPacketsSendDropLevel(int level) = 0;
    // A call's encoder has priority over a voice-message recorder.
    virtual bool hasPriority() { return priority_; }

protected:
    std::atomic<bool> micMuted_ {false};

private:
    const bool priority_;
};

// The source of played audio. needSamples runs on the playback thread; the rest on the caller's.
class AudioPlayerInterface
{
public:
    explicit AudioPlayerInterface(bool priority = false) : priority_(priority) { }
    virtual ~AudioPlayerInterface() = default;
    // The next 20 ms, at least count (320) samples, valid until the next call. A source with nothing
    // more to play sets *finished (when given; it is first set to false).
    virtual short *needSamples(int count, bool *finished) = 0;
    virtual void addFrameToBuffer(const char *data, int length, unsigned short frameNumber) = 0;
    virtual void reset() = 0;
    virtual void setMinDelay(bool larger) = 0;
    virtual int getCurrentDelay() = 0;
    virtual int getDesiredDelay() = 0;
    virtual int getBitrate() = 0;
    virtual int getLostCount() = 0;
    // While set, the source plays silence.
    virtual void setTmpMuteMode(bool on) = 0;
    // A call's players have priority over a voice-message player.
    virtual bool hasPriority() { return priority_; }

private:
    const bool priority_;
};

using AudioInputProcessorPtr = std::shared_ptr<AudioInputProcessorInterface>;
using AudioPlayerPtr = std::shared_ptr<AudioPlayerInterface>;
// Called with the installed object that an installation replaces, while the installer holds the
// matching lock: it must not install anything itself. An empty function means no callback.
using OnReplaceInputProcessor = std::function<void(AudioInputProcessorPtr &)>;
using OnReplacePlayer = std::function<void(AudioPlayerPtr &)>;

// The one place where the voice engine meets the sound devices: at most one input processor and
// one player installed, captured audio pushed to the processor and played audio pulled from the
// player in 20 ms frames, with optional voice pre-processing in between.
//
// Installation, activation and the setters run on the caller's thread (a core thread); the
// device's real-time threads read the installed objects without taking the installation locks.
class AudioInputOutputInterface
{
public:
    virtual ~AudioInputOutputInterface() = default;
    // Take effect at the next activation; empty selects the default device.
    virtual void setPlaybackDeviceId(const QString &id) = 0;
    virtual void setCaptureDeviceId(const QString &id) = 0;
    // False when the installed object has priority over the new one, which is then not installed.
    // An empty pointer removes the installed object.
    virtual bool setInputProcessor(AudioInputProcessorPtr processor, OnReplaceInputProcessor onReplace) = 0;
    virtual bool setPlayer(AudioPlayerPtr player, OnReplacePlayer onReplace) = 0;
    // For a call's objects: false, installing neither, unless both are given and both have priority.
    virtual bool setInputProcessorAndPlayer(AudioInputProcessorPtr processor,
                                            OnReplaceInputProcessor onReplaceProcessor, AudioPlayerPtr player,
                                            OnReplacePlayer onReplacePlayer)
        = 0;
    virtual bool hasInputProcessor() = 0;
    virtual bool hasPlayer() = 0;
    virtual void setActive(bool active, bool second) = 0;
    virtual bool isActive() = 0;
    virtual void setMicMuted(bool muted) = 0;
    virtual void setLoudSpeaker(bool on) = 0;
    virtual void setTmpMuteMode(bool on) = 0;
    virtual void setEchoParams(bool enabled, int nlpMode, bool delayAgnostic, bool extendedFilter) = 0;
    virtual void setAGCParams(bool enabled, int targetLevelDbfs, int compressionGainDb, bool limiterOff) = 0;
    virtual void setDenoiseEnabled(bool enabled) = 0;
    virtual int audioPathDelay() = 0;
    // The playback thread: the played signal, as the echo canceller's far end.
    virtual void updateEchoBuffer(const float *samples, int byteCount) = 0;
    virtual void updateEchoBuffer(const short *samples, int byteCount) = 0;
    // The capture thread: one 10 ms block of 160 samples.
    virtual void preprocess(const float *in, float *out) = 0;
    virtual void preprocess(const short *in, short *out) = 0;
};
