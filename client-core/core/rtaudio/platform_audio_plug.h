#pragma once

#include <QString>
#include <QtGlobal>

namespace CoreApi {

// The application's word on which sound device the core's audio I/O uses. Without one, the core
// takes the default.
class PlatformAudioPlug
{
public:
    enum class Device {
        // The system's sound server when one answers in time, else the null device.
        Default,
        // Silence in, played audio dropped, in real time.
        Null,
        // Capture from captureFile, playback appended to playbackFile (either may be empty).
        File,
    };

    virtual ~PlatformAudioPlug() = default;

    Device device = Device::Default;
    // The sound server to ask (a PulseAudio server string); empty lets the client library choose.
    QString server;
    int serverTimeoutMs = 1000;
    QString captureFile;
    QString playbackFile;
    // The rate of the null and file devices.
    int sampleRate = 48000;
    // False: the file device runs only when stepped (by a test).
    bool paced = true;

    // Called by the file device each time it starts, on the thread that starts it: the start on
    // the steady (monotonic) clock in milliseconds and how many frames the playback file held
    // before it. Capture begins at the capture file's first frame at that moment, so a test lines
    // up what one device captured with what another played.
    virtual void fileDeviceStarted(qint64 monotonicMs, qint64 playbackFramesBefore)
    {
        Q_UNUSED(monotonicMs)
        Q_UNUSED(playbackFramesBefore)
    }
};

} // namespace CoreApi
