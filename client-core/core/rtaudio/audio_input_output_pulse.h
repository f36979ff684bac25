#pragma once

#include "core/rtaudio/audio_device_callbacks.h"
#include "core/rtaudio/audio_input_output_base.h"

#include <QString>

#include <memory>

namespace CoreApi {

// The Linux audio I/O on PulseAudio's asynchronous API, which PipeWire's server also speaks: one
// playback stream of mono float samples and one capture stream of stereo float samples, each at
// its device's rate, with about 10 ms of latency asked for and the real-time work done in 128-frame
// blocks on the client's own I/O thread.
//
// Device ids are sink and source names; empty selects the server's default. A set-up that fails,
// and a stream the server refuses or drops later, leave the audio I/O inactive; the next
// activation connects anew.
//
// The constructor, setActive and the device-id setters run on the caller's thread; the stream
// callbacks on the client's I/O thread.
class AudioInputOutputPulse : public AudioInputOutputBase
{
public:
    // server: a PulseAudio server string; empty lets the client library choose (environment,
    // configuration, then the user's default socket). No server is ever started.
    explicit AudioInputOutputPulse(const QString &captureDeviceId = QString(),
                                   const QString &playbackDeviceId = QString(), const QString &server = QString());
    ~AudioInputOutputPulse() override;

    void setPlaybackDeviceId(const QString &id) override;
    void setCaptureDeviceId(const QString &id) override;
    void setActive(bool active, bool second) override;
    int audioPathDelay() override { return 320; }

    // Any thread: whether a server answers within timeoutMs.
    static bool serverAnswers(const QString &server, int timeoutMs);

    // How long activation waits for the server at each step.
    static constexpr int kSetUpTimeoutMs = 3000;
    // The latency asked of the server for each stream.
    static constexpr int kLatencyMs = 10;

    struct Connection;

private:
    // Under no lock of the base; false leaves a connection for close to take down.
    bool open(bool second);
    void close();

    QString captureDeviceId_;
    QString playbackDeviceId_;
    const QString server_;
    AudioDeviceCallbacks callbacks_;
    std::unique_ptr<Connection> connection_;
};

} // namespace CoreApi
