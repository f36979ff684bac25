#pragma once

#include "core/network/directconnection/direct_connection_sender_interface.h"
#include "core/network/directconnection/direct_connection_voice_cipher.h"
#include "core/rtaudio/audio_interfaces.h"

#include <QMutex>

#include <atomic>
#include <memory>

struct OpusEncoder;

// The capture consumer of calls, one-to-one and group: each 20 ms frame is encoded with Opus into
// at most 256 bytes, encrypted with the call's voice cipher under the running packet number and
// handed to the call's sender. The packet number rises by one for every encoded frame, sent or not.
//
// The call layer sets the sender and the encryptor before the encoder is installed into the audio
// I/O, and does not change them while it is installed.
class AudioInputProcessorOpusDirect : public AudioInputProcessorInterface
{
public:
    static constexpr int kDefaultBitrate = 40000;
    static constexpr int kDefaultComplexity = 3;

    // The call layer's thread.
    AudioInputProcessorOpusDirect();
    ~AudioInputProcessorOpusDirect() override;
    AudioInputProcessorOpusDirect(const AudioInputProcessorOpusDirect &) = delete;
    AudioInputProcessorOpusDirect &operator=(const AudioInputProcessorOpusDirect &) = delete;

    void setSender(DirectConnectionSenderPtr sender) { sender_ = std::move(sender); }
    // Without an encryptor packets go out unencrypted.
    void setEncryptor(std::unique_ptr<DirectConnectionVoiceEncryptor> encryptor) { encryptor_ = std::move(encryptor); }
    DirectConnectionVoiceEncryptor *encryptor() const { return encryptor_.get(); }

    // The capture thread. count is ignored: a frame is always 320 samples. The float form scales
    // by 32767, truncates and saturates.
    void processFrame(float *samples, int count) override;
    void processFrame(short *samples, int count) override;

    // The call layer's thread; the setters take the encoder lock, which a frame holds only while
    // it encodes.
    void reset() override;
    int getBitrate() override { return bitrateEstimate_.load(); }
    // Percent of packets left unsent, for testing a call under loss; 0 sends all.
    void setDebugPacketsSendDropLevel(int level) override { dropLevel_.store(level); }
    void setOpusBitrate(int bitrate);
    void setOpusComplexity(int complexity);
    void setOpusVBR(bool on);
    // Any thread. Whether the next packet goes out under the debug drop level.
    bool packetNeedSend() const;

    quint32 packetNumber() const { return packetNumber_.load(); }

private:
    void encodeAndSend(const short *samples);

    DirectConnectionSenderPtr sender_;
    std::unique_ptr<DirectConnectionVoiceEncryptor> encryptor_;
    QMutex encoderLock_;
    OpusEncoder *encoder_ = nullptr;
    int bitrate_ = kDefaultBitrate;
    int complexity_ = kDefaultComplexity;
    bool vbr_ = true;
    short silence_[CoreApi::kEngineFrameSamples] = {};
    std::atomic<int> bitrateEstimate_ {0};
    std::atomic<quint32> packetNumber_ {0};
    std::atomic<int> dropLevel_ {0};
};
