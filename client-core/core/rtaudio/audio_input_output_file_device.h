#pragma once

#include "core/rtaudio/audio_device_callbacks.h"
#include "core/rtaudio/audio_input_output_base.h"
#include "core/rtaudio/wav_file.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace CoreApi {

// A sound device made of files, for machines without a sound card: capture reads a WAV file (then
// silence), playback is appended to a WAV file, both at one chosen rate in 128-frame callbacks.
// Without files it is the null device: silence in, played audio dropped.
//
// Paced, its own thread runs one callback pair every 128 frames of real time; otherwise the owner
// drives it with step. setActive and the constructor run on the caller's thread.
class AudioInputOutputFileDevice : public AudioInputOutputBase
{
public:
    struct Config
    {
        QString captureFile;
        QString playbackFile;
        int sampleRate = 48000;
        bool paced = true;
    };
    // Told of each start: the steady clock's milliseconds and the playback file's frames before
    // it (PlatformAudioPlug::fileDeviceStarted).
    using StartNotice = std::function<void(qint64 monotonicMs, qint64 playbackFramesBefore)>;

    explicit AudioInputOutputFileDevice(Config config);
    ~AudioInputOutputFileDevice() override;

    // Before the first setActive.
    void setStartNotice(StartNotice notice) { startNotice_ = std::move(notice); }

    void setActive(bool active, bool second) override;
    int audioPathDelay() override { return 320; }

    // The stepping thread (one at a time), when not paced: one capture callback and one playback
    // callback of 128 frames; nothing while inactive.
    void step();

    // Any thread: how often activation has set the device up.
    int setUpCount() const { return setUps_.load(); }
    const Config &config() const { return config_; }

private:
    void pace();

    const Config config_;
    StartNotice startNotice_;
    AudioDeviceCallbacks callbacks_;
    WavSound captureSound_;
    int capturePosition_ = 0;
    WavAppender playback_;
    std::atomic<int> setUps_ {0};

    std::thread pacer_;
    std::mutex pacerMutex_;
    std::condition_variable pacerWake_;
    bool stopPacer_ = false;
};

} // namespace CoreApi
