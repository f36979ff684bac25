/*
 * Plays the part of a sound card with WAV files: each step feeds 128 captured frames to the
 * callbacks, then renders 128 frames and appends them to the playback file. setActive opens the
 * files and sets up the callbacks before the pacing thread starts, and joins that thread before
 * closing anything. Missing or unusable files do not prevent a start.
 */
#include "core/rtaudio/audio_input_output_file_device.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

namespace CoreApi {

AudioInputOutputFileDevice::AudioInputOutputFileDevice(Config config) : config_(std::move(config)), callbacks_(*this)
{ }

AudioInputOutputFileDevice::~AudioInputOutputFileDevice()
{
    // Joins the pacing thread while the members it uses still exist; destroying a joinable
    // std::thread would end the program.
    setActive(false, false);
}

void AudioInputOutputFileDevice::setActive(bool active, bool second)
{
    qDebug() << "setActive" << active;
    if (active == callbacks_.isSetUp())
        return;
    if (!active) {
        {
            // Set under the mutex, so the change cannot fall between the pacer's test of the flag
            // and its wait, where the wake-up would be lost.
            std::lock_guard<std::mutex> guard(pacerMutex_);
            stopPacer_ = true;
        }
        pacerWake_.notify_all();
        if (pacer_.joinable())
            pacer_.join();
        playback_.close();
        callbacks_.tearDown();
        AudioInputOutputBase::setActive(false, second);
        return;
    }
    captureSound_ = WavSound();
    capturePosition_ = 0;
    QString error;
    if (!config_.captureFile.isEmpty() && !readWavFile(config_.captureFile, &captureSound_, &error))
        qWarning() << "AudioInputOutputFileDevice: capture file unreadable, capturing silence:" << config_.captureFile
                   << error;
    // The samples are not resampled: a 44100 Hz file run at 48000 Hz plays about 1.09 times as
    // fast.
    if (captureSound_.sampleRate != 0 && captureSound_.sampleRate != config_.sampleRate)
        qWarning() << "AudioInputOutputFileDevice: the capture file's rate" << captureSound_.sampleRate << "is taken as"
                   << config_.sampleRate;
    if (!config_.playbackFile.isEmpty() && !playback_.open(config_.playbackFile, config_.sampleRate, &error))
        qWarning() << "AudioInputOutputFileDevice: playback file cannot be written, playback dropped:"
                   << config_.playbackFile << error;
    if (!callbacks_.setUp(config_.sampleRate, config_.sampleRate)) {
        qWarning() << "AudioInputOutputFileDevice: unusable rate" << config_.sampleRate;
        playback_.close();
        AudioInputOutputBase::setActive(false, second);
        return;
    }
    setUps_.fetch_add(1);
    AudioInputOutputBase::setActive(true, second);
    // Called before the pacer starts, so the frame count cannot yet include sound from this
    // activation.
    if (startNotice_) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        startNotice_(qint64(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()), playback_.frames());
    }
    if (config_.paced) {
        stopPacer_ = false;
        pacer_ = std::thread([this] { pace(); });
    }
}

void AudioInputOutputFileDevice::step()
{
    if (!callbacks_.isSetUp())
        return;
    constexpr int frames = AudioDeviceCallbacks::kBlockFrames;
    float stereo[2 * frames];
    // A 300-frame file gives 128, 128 and 44 frames; the third block is filled up with 84 frames
    // of silence, and later blocks are all silence.
    const int available = std::clamp(captureSound_.frames() - capturePosition_, 0, frames);
    const float *source = captureSound_.stereo.data() + 2 * size_t(capturePosition_);
    std::copy(source, source + 2 * available, stereo);
    std::fill(stereo + 2 * available, stereo + 2 * frames, 0.0f);
    capturePosition_ += available;
    callbacks_.capture(stereo);

    float played[frames];
    callbacks_.render(played, frames);
    playback_.append(played, frames);
}

void AudioInputOutputFileDevice::pace()
{
    using Clock = std::chrono::steady_clock;
    // At 48000 Hz one block lasts 128 / 48000 s, about 2.67 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(AudioDeviceCallbacks::kBlockFrames) / config_.sampleRate));
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(pacerMutex_);
    while (!stopPacer_) {
        // Released during the step, so setActive can set the stop flag while callbacks run.
        lock.unlock();
        step();
        lock.lock();
        // Counted from the previous due time, not from now, so a late step is caught up and the
        // average rate holds.
        next += period;
        pacerWake_.wait_until(lock, next, [this] { return stopPacer_; });
    }
}

} // namespace CoreApi
