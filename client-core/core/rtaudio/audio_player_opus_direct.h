#pragma once

#include "core/network/directconnection/direct_connection_voice_cipher.h"
#include "core/network/directconnection/voice_packet_format.h"
#include "core/rtaudio/audio_player_opus_base.h"
#include "core/rtaudio/jitter_buffer.h"

#include <atomic>
#include <bitset>
#include <memory>

struct OpusDecoder;

// The playback source of a one-to-one call: each received packet is decrypted under its extended
// frame number, reordered in a jitter buffer whose slots hold the encoder's largest packet, and
// decoded by one Opus decoder. A window of the last 512 pulls counts the lost frames.
//
// Threads as in AudioPlayerOpusBase; the call context keys the decryptor before the first packet
// and not while packets arrive.
class AudioPlayerOpusDirect : public AudioPlayerOpusBase
{
    Q_OBJECT

public:
    static constexpr int kSlotBytes = zorbel::voice::kMaxVoicePayloadBytes;
    static constexpr int kLossWindow = 512;

    // clock: the jitter buffer's arrival clock; empty for the wall clock.
    explicit AudioPlayerOpusDirect(std::shared_ptr<const MsecClock> clock = {});
    ~AudioPlayerOpusDirect() override;

    DirectConnectionVoiceDecryptor &decryptor() { return decryptor_; }

    void addDataToBuffer(const char *data, int length, unsigned frameNumber, unsigned position) override;
    std::optional<QByteArray> getFromBuffer() override;
    bool doDecode(const char *data, int length, short *out, int maxSamples) override;

    void reset() override;
    void setMinDelay(bool larger) override { jitter_.setMinDelay(larger); }
    int getCurrentDelay() override { return jitter_.currentDelay(); }
    int getDesiredDelay() override { return jitter_.desiredDelay(); }
    int getLostCount() override { return lostCount_.load(); }

    const JitterBuffer &jitterBuffer() const { return jitter_; }

private:
    DirectConnectionVoiceDecryptor decryptor_;
    OpusDecoder *decoder_ = nullptr;
    JitterBuffer jitter_;
    std::bitset<kLossWindow> played_;
    int lossIndex_ = 0;
    std::atomic<int> lostCount_ {0}; // read by the call's statistics on another thread
};
