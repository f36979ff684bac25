#pragma once

#include "core/rtaudio/audio_interfaces.h"
#include "core/rtaudio/frame_number_watcher.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <optional>

// The shared part of the call players: the 15-bit frame number of the wire extended to the
// sender's 32-bit packet number, the pull of one frame with concealment of missing ones (the
// decoder's concealment for up to four in a row, silence after that), the temporary mute and the
// bitrate of the last decoded packet.
//
// addFrameToBuffer runs on the receiving thread, which alone touches the wrap state. needSamples
// runs on the playback thread, which alone touches the miss count, bitrate and output buffer.
// reset must not run while the audio I/O pulls from the player. setTmpMuteMode: any thread.
class AudioPlayerOpusBase : public QObject, public AudioPlayerInterface
{
    Q_OBJECT

public:
    static constexpr int kOutputSamples = 960;
    static constexpr int kConcealedFrames = 4;

    explicit AudioPlayerOpusBase(bool priority = false);

    // Stores one frame: frameNumber is its decryption counter, position its jitter-buffer position
    // (both the extended number).
    virtual void addDataToBuffer(const char *data, int length, unsigned frameNumber, unsigned position) = 0;
    // The next frame to play, if any.
    virtual std::optional<QByteArray> getFromBuffer() = 0;
    // A null data pointer with length 0 asks for concealment. True when the decoder gave samples.
    virtual bool doDecode(const char *data, int length, short *out, int maxSamples) = 0;

    short *needSamples(int count, bool *finished) override;
    void addFrameToBuffer(const char *data, int length, unsigned short frameNumber) override;
    void reset() override;
    int getBitrate() override { return bitrate_.load(); }
    void setTmpMuteMode(bool on) override;

    int getMissCount() const { return missCount_; }
    // For a caller that adapts the sender's bitrate; at most one positive answer per 500 frames.
    int isNeedDecreaseQuality();
    bool isNeedIncreaseQuality();

private:
    CrossZoneFrameNumberWatcher watcher_;
    std::atomic<bool> tmpMute_ {false};
    std::atomic<int> bitrate_ {0}; // read by the call's statistics on another thread
    int missCount_ = 0;
    unsigned lastIncreaseCheck_ = 0;
    unsigned lastDecreaseCheck_ = 0;
    short output_[kOutputSamples] = {};
};
