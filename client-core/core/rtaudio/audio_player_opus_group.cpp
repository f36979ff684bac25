/*
 * Plays several speakers as one stream by mixing their decoded frames. Datagrams enter the jitter
 * buffer as received; a pull takes one out, and doDecode splits it into blocks, sends each to the
 * decoder of its source and sums the results. The stop flag is checked on arrival, on each pull
 * and before each block, so stop takes effect even within a datagram. sourcesLock_ keeps the table
 * of sources and that flag in step.
 */
#include "core/rtaudio/audio_player_opus_group.h"

#include "core/network/directconnection/voice_packet_format.h"
#include "core/utils/dcheck.h"

#include <QMutexLocker>

#include <opus.h>

#include <algorithm>

GroupSrcDecoderContext::~GroupSrcDecoderContext()
{
    if (decoder_)
        opus_decoder_destroy(decoder_);
}

void GroupSrcDecoderContext::startIfNeed()
{
    if (decoder_)
        return;
    int error = OPUS_OK;
    decoder_ = opus_decoder_create(CoreApi::kEngineSampleRate, 1, &error);
    if (!decoder_ || error != OPUS_OK) {
        DCHECK(false) << "";
        if (decoder_)
            opus_decoder_destroy(decoder_);
        decoder_ = nullptr;
    }
    flush();
}

bool GroupSrcDecoderContext::decode(const char *data, int length)
{
    startIfNeed();
    if (stopped_.load() || !decoder_)
        return false;
    // A negative result is kept as the count, which is how the mix knows to leave this source out.
    decodedCount_ = opus_decode(decoder_, reinterpret_cast<const unsigned char *>(data), length, samples_, kSamples, 0);
    return decodedCount_ >= 0;
}

void GroupSrcDecoderContext::flush()
{
    std::fill_n(samples_, kSamples, short(0));
    decodedCount_ = 0;
}

AudioPlayerOpusGroup::AudioPlayerOpusGroup(std::shared_ptr<const MsecClock> clock)
    : AudioPlayerOpusBase(true), jitter_(kSlotBytes, std::move(clock))
{ }

AudioPlayerOpusGroup::~AudioPlayerOpusGroup()
{
    stop();
    delete decryptor_.exchange(nullptr);
}

bool AudioPlayerOpusGroup::setVoiceDecryptor(std::unique_ptr<DirectConnectionVoiceDecryptor> decryptor)
{
    // The pointer goes from null to a decryptor once and then stays until the destructor, so
    // doDecode can use it for a whole datagram. On failure the unique_ptr still owns the rejected
    // object and frees it.
    DirectConnectionVoiceDecryptor *expected = nullptr;
    if (!decryptor || !decryptor_.compare_exchange_strong(expected, decryptor.get()))
        return false;
    decryptor.release();
    return true;
}

// The datagram's own number serves only as the buffer position; each block is decrypted under the
// packet number it carries.
void AudioPlayerOpusGroup::addDataToBuffer(const char *data, int length, unsigned, unsigned position)
{
    if (stopped_.load())
        return;
    jitter_.insert(data, length, position);
}

std::optional<QByteArray> AudioPlayerOpusGroup::getFromBuffer()
{
    // needSamples takes the empty answer as a miss, so a stopped player gives silence.
    if (stopped_.load())
        return std::nullopt;
    QByteArray frame;
    if (jitter_.read(&frame) == JitterBuffer::FrameReady)
        return frame;
    return std::nullopt;
}

GroupSrcDecoderContext &AudioPlayerOpusGroup::sourceFor(quint8 id)
{
    // Read without the lock, since only the playback thread fills slots.
    if (!sources_[id]) {
        auto source = std::make_unique<GroupSrcDecoderContext>();
        // Testing the flag and filling the slot must be one step: otherwise stop could walk the
        // table in between and leave the new source running.
        QMutexLocker locker(&sourcesLock_);
        // A source made while the player is stopped starts stopped, as start and stop would
        // have left it.
        if (stopped_.load())
            source->stop();
        sources_[id] = std::move(source);
    }
    return *sources_[id];
}

bool AudioPlayerOpusGroup::doDecode(const char *data, int length, short *out, int maxSamples)
{
    // Each source holds 960 samples, so a larger request must not make the mix read past them.
    const int count = std::clamp(maxSamples, 0, GroupSrcDecoderContext::kSamples);
    if (!data || length <= 0) {
        // A missing frame: silence, and no source carries its old frame into the next one.
        std::fill_n(out, count, short(0));
        for (const auto &source : sources_) {
            if (source)
                source->flush();
        }
        return true;
    }

    size_t decodedSources = 0;
    const DirectConnectionVoiceDecryptor *decryptor = decryptor_.load();
    int offset = 0;
    zorbel::voice::GroupVoiceBlock block;
    while (zorbel::voice::nextGroupVoiceBlock(data, length, &offset, &block)) {
        if (stopped_.load())
            return false;
        GroupSrcDecoderContext &source = sourceFor(block.source);
        if (decryptor) {
            const QByteArray plain = decryptor->decryptPacket(
                QByteArray::fromRawData(block.payload, block.payloadLength), block.packetNumber);
            source.decode(plain.constData(), int(plain.size()));
        } else {
            source.decode(block.payload, block.payloadLength);
        }
        if (decodedSources < decoded_.size())
            decoded_[decodedSources++] = &source;
    }

    // One source that decoded is enough for a result; a datagram without a single block fails.
    bool contributed = false;
    for (size_t k = 0; k < decodedSources; ++k)
        contributed = contributed || decoded_[k]->decodedCount() >= 0;
    if (!contributed)
        return false;
    for (int i = 0; i < count; ++i) {
        // Summed as int and limited once at the end: 30000 + 10000 makes 40000 and is written as
        // 32767, where a short would wrap.
        int sum = 0;
        for (size_t k = 0; k < decodedSources; ++k) {
            if (decoded_[k]->decodedCount() >= 0)
                sum += decoded_[k]->samples()[i];
        }
        out[i] = short(std::clamp(sum, -32768, 32767));
    }
    return true;
}

void AudioPlayerOpusGroup::start()
{
    QMutexLocker locker(&sourcesLock_);
    stopped_.store(false);
    for (const auto &source : sources_) {
        if (source)
            source->start();
    }
}

void AudioPlayerOpusGroup::stop()
{
    QMutexLocker locker(&sourcesLock_);
    // A repeated stop has nothing to walk: sources made since the first one were stopped by
    // sourceFor.
    if (stopped_.exchange(true))
        return;
    for (const auto &source : sources_) {
        if (source)
            source->stop();
    }
}

int AudioPlayerOpusGroup::sourceCount() const
{
    // The playback thread may fill a slot during the count.
    QMutexLocker locker(&sourcesLock_);
    return int(std::count_if(sources_.begin(), sources_.end(), [](const auto &source) { return source != nullptr; }));
}

#include "moc_audio_player_opus_group.cpp"
