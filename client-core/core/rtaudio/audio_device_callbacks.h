#pragma once

#include <memory>

namespace CoreApi {

class AudioInputOutputBase;
class RingBuffer;
class SpeexResampler;

// The real-time work every sound device shares, whatever drives it: the playback callback pulls
// 20 ms blocks from the installed player, feeds the echo reference and resamples to the device
// rate; the capture callback mixes a stereo block down, resamples 10 ms blocks to 16000 Hz, runs
// the pre-processing and hands 20 ms frames to the installed processor.
//
// setUp and tearDown run on the activating thread while no callback runs; render on the playback
// thread and capture on the capture thread. The callbacks take no lock of the audio I/O (only
// pre-processing, when on, holds its own) and allocate nothing: their buffers live on their stacks.
class AudioDeviceCallbacks
{
public:
    // Frames of one capture block, and the block size devices are asked for.
    static constexpr int kBlockFrames = 128;
    // The float rings: 20 ms blocks at the device rate waiting for playback, mono samples at the
    // capture rate, and 16000 Hz samples collected into 20 ms frames.
    static constexpr int kPlaybackBufferBytes = 12800;
    static constexpr int kCaptureDeviceBufferBytes = 4096;
    static constexpr int kCaptureFrameBufferBytes = 2560;
    // The highest device rate the rings and the stack buffers serve.
    static constexpr int kMaxDeviceRate = 96000;

    explicit AudioDeviceCallbacks(AudioInputOutputBase &base);
    ~AudioDeviceCallbacks();
    AudioDeviceCallbacks(const AudioDeviceCallbacks &) = delete;
    AudioDeviceCallbacks &operator=(const AudioDeviceCallbacks &) = delete;

    // Makes new rings and resamplers for these device rates; false, set up for nothing, when a rate
    // is out of range or a resampler cannot be made.
    bool setUp(int playbackRate, int captureRate);
    void tearDown();
    bool isSetUp() const { return playbackBuffer_ != nullptr; }
    int playbackRate() const { return playbackRate_; }
    int captureRate() const { return captureRate_; }

    // Fills frames (at most kPlaybackBufferBytes / 4) mono samples at the playback rate: 0, or -1
    // when no player is installed. Whatever the player could not fill plays as silence.
    int render(float *out, int frames);
    // Consumes kBlockFrames interleaved stereo frames at the capture rate; 0.
    int capture(const float *stereo);

private:
    AudioInputOutputBase &base_;
    int playbackRate_ = 0;
    int captureRate_ = 0;
    std::unique_ptr<RingBuffer> playbackBuffer_;
    std::unique_ptr<RingBuffer> captureDeviceBuffer_;
    std::unique_ptr<RingBuffer> captureFrameBuffer_;
    std::unique_ptr<SpeexResampler> playbackResampler_;
    std::unique_ptr<SpeexResampler> captureResampler_;
};

} // namespace CoreApi
