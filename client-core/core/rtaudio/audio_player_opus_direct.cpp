/*
 * Takes one speaker's packets through decryption, jitter buffer and decoder. Packets are decrypted
 * on arrival, so a pull only has to read and decode. Each pull also replaces the oldest entry in a
 * ring of played flags, and lostCount_ follows the number of cleared flags without a recount.
 */
#include "core/rtaudio/audio_player_opus_direct.h"

#include <QDebug>

#include <opus.h>

AudioPlayerOpusDirect::AudioPlayerOpusDirect(std::shared_ptr<const MsecClock> clock)
    : AudioPlayerOpusBase(true), jitter_(kSlotBytes, std::move(clock))
{
    int error = OPUS_OK;
    decoder_ = opus_decoder_create(CoreApi::kEngineSampleRate, 1, &error);
    if (!decoder_ || error != OPUS_OK) {
        qWarning() << "AudioPlayerOpusDirect: the Opus decoder could not be created:" << error;
        decoder_ = nullptr;
    }
    // All flags start as played, matching a lost count of 0; reset restores the same pair.
    played_.set();
}

AudioPlayerOpusDirect::~AudioPlayerOpusDirect()
{
    if (decoder_)
        opus_decoder_destroy(decoder_);
}

void AudioPlayerOpusDirect::addDataToBuffer(const char *data, int length, unsigned frameNumber, unsigned position)
{
    if (length <= 0 || length > kSlotBytes) {
        // Nothing to decrypt, or more than any packet of the encoder: stored empty or dropped.
        jitter_.insert(data, length > 0 ? length : 0, position);
        return;
    }
    // fromRawData wraps the caller's bytes without a copy, so the view must not outlive this call.
    const QByteArray plain = decryptor_.decryptPacket(QByteArray::fromRawData(data, length), frameNumber);
    jitter_.insert(plain.constData(), plain.size(), position);
}

std::optional<QByteArray> AudioPlayerOpusDirect::getFromBuffer()
{
    QByteArray frame;
    const int status = jitter_.read(&frame);
    const bool lost = status == JitterBuffer::FrameMissing || status == JitterBuffer::NotStarted;
    // The count moves only when the flag flips: a lost pull over a played entry adds 1, a played
    // one over a lost entry takes 1 away.
    if (played_.test(size_t(lossIndex_)) == lost)
        lostCount_ += lost ? 1 : -1;
    played_.set(size_t(lossIndex_), !lost);
    lossIndex_ = (lossIndex_ + 1) % kLossWindow;
    if (status == JitterBuffer::FrameReady)
        return frame;
    return std::nullopt;
}

bool AudioPlayerOpusDirect::doDecode(const char *data, int length, short *out, int maxSamples)
{
    if (!decoder_)
        return false;
    // Opus conceals a gap when the data is null, and maxSamples then sets how much sound it makes
    // up.
    const int samples
        = opus_decode(decoder_, reinterpret_cast<const unsigned char *>(data), data ? length : 0, out, maxSamples, 0);
    return samples >= 0;
}

void AudioPlayerOpusDirect::reset()
{
    AudioPlayerOpusBase::reset();
    jitter_.reset();
    played_.set();
    lossIndex_ = 0;
    lostCount_.store(0);
}

#include "moc_audio_player_opus_direct.cpp"
