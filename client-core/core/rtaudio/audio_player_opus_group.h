#pragma once

#include "core/network/directconnection/direct_connection_voice_cipher.h"
#include "core/rtaudio/audio_player_opus_base.h"
#include "core/rtaudio/jitter_buffer.h"

#include <QMutex>

#include <array>
#include <atomic>
#include <memory>

struct OpusDecoder;

// One speaker of a group call: its own Opus decoder (made on its first block) and its last
// decoded frame, which the mix adds in.
//
// decode and flush: the playback thread; start and stop: any thread (the flag is atomic).
class GroupSrcDecoderContext
{
public:
    static constexpr int kSamples = 960;

    GroupSrcDecoderContext() = default;
    ~GroupSrcDecoderContext();
    GroupSrcDecoderContext(const GroupSrcDecoderContext &) = delete;
    GroupSrcDecoderContext &operator=(const GroupSrcDecoderContext &) = delete;

    void startIfNeed();
    // False while stopped, without a decoder, or when the packet does not decode.
    bool decode(const char *data, int length);
    void flush();
    void start() { stopped_.store(false); }
    void stop() { stopped_.store(true); }
    bool isStopped() const { return stopped_.load(); }

    const short *samples() const { return samples_; }
    // Samples of the last decode; negative after a failed one.
    int decodedCount() const { return decodedCount_; }
    bool hasDecoder() const { return decoder_ != nullptr; }

private:
    OpusDecoder *decoder_ = nullptr;
    short samples_[kSamples] = {};
    int decodedCount_ = 0;
    std::atomic<bool> stopped_ {false};
};

// The playback source of a group call. The relay sends one datagram every 20 ms with the voice of
// several speakers, a source block each ([u8 source][u8 L][u32 packet number][L - 4 bytes]);
// whole datagrams go through a jitter buffer, and each pull decrypts every block under its own
// packet number, decodes it with its source's decoder and adds the sources up, limited to the
// 16-bit range. A missing frame plays silence and flushes every source: no concealment.
//
// addFrameToBuffer runs on the receiving thread, needSamples and doDecode on the playback thread;
// start, stop and setVoiceDecryptor on the group-call context's thread. Sources are made only
// by doDecode, under the lock that start and stop walk them with.
class AudioPlayerOpusGroup : public AudioPlayerOpusBase
{
    Q_OBJECT

public:
    // The largest datagram the group-call connection delivers; a longer one is dropped whole.
    static constexpr int kSlotBytes = 1472;
    static constexpr int kMaxSources = 256;

    // clock: the jitter buffer's arrival clock; empty for the wall clock.
    explicit AudioPlayerOpusGroup(std::shared_ptr<const MsecClock> clock = {});
    ~AudioPlayerOpusGroup() override;

    // Keyed by the caller. Taken once: false, and the decryptor dropped, when one is set already.
    // Until then blocks are used as they come.
    bool setVoiceDecryptor(std::unique_ptr<DirectConnectionVoiceDecryptor> decryptor);
    bool hasVoiceDecryptor() const { return decryptor_.load() != nullptr; }

    void addDataToBuffer(const char *data, int length, unsigned frameNumber, unsigned position) override;
    std::optional<QByteArray> getFromBuffer() override;
    bool doDecode(const char *data, int length, short *out, int maxSamples) override;

    void start();
    void stop();
    bool isStopped() const { return stopped_.load(); }

    // Delays are the jitter buffer's own: its basic minimum applies.
    void setMinDelay(bool) override { }
    int getCurrentDelay() override { return 0; }
    int getDesiredDelay() override { return 0; }
    int getLostCount() override { return 0; }

    // For tests and measurements: the playback thread, or while nothing plays.
    const JitterBuffer &jitterBuffer() const { return jitter_; }
    const GroupSrcDecoderContext *source(quint8 id) const { return sources_[id].get(); }
    int sourceCount() const;

private:
    GroupSrcDecoderContext &sourceFor(quint8 id);

    JitterBuffer jitter_;
    std::atomic<bool> stopped_ {false};
    std::atomic<DirectConnectionVoiceDecryptor *> decryptor_ {nullptr};
    // A source id is 8 bits: one slot per id, made on its first block and kept.
    std::array<std::unique_ptr<GroupSrcDecoderContext>, kMaxSources> sources_;
    mutable QMutex sourcesLock_;
    // The sources of the datagram being decoded, one entry per block.
    std::array<GroupSrcDecoderContext *, kSlotBytes / 7 + 1> decoded_ {};
};
