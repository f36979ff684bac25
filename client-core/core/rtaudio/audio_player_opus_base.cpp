/*
 * Drives playback one frame at a time and leaves storage and decoding to the derived player.
 * Arriving packets get their extended number and go to addDataToBuffer. Each pull asks
 * getFromBuffer for a frame and hands it, or a null pointer for a gap, to doDecode, which fills
 * the one shared output buffer.
 */
#include "core/rtaudio/audio_player_opus_base.h"

#include "core/utils/zorbel_log.h"

#include <QDebug>

#include <algorithm>

namespace {

// 50 packets a second of 8-bit bytes: a 60-byte packet counts as 60 * 400 = 24000 bit/s.
constexpr int kPlayerBitsPerSecondPerByte = 8 * 50;
constexpr unsigned kQualityCheckSpacing = 500;
constexpr int kDecreaseLostCount = 26;

} // namespace

AudioPlayerOpusBase::AudioPlayerOpusBase(bool priority) : AudioPlayerInterface(priority)
{ }

void AudioPlayerOpusBase::addFrameToBuffer(const char *data, int length, unsigned short frameNumber)
{
    const unsigned n = watcher_.computeFrameNumber32(frameNumber);
    addDataToBuffer(data, length, n, n);
}

short *AudioPlayerOpusBase::needSamples(int, bool *finished)
{
    if (finished)
        *finished = false;
    if (const std::optional<QByteArray> frame = getFromBuffer()) {
        missCount_ = 0;
        if (!doDecode(frame->constData(), frame->size(), output_, kOutputSamples))
            zorbel::log::platformLog(zorbel::log::Warning, "Opus could not decode data");
        bitrate_.store(frame->size() * kPlayerBitsPerSecondPerByte);
    } else {
        ++missCount_;
        // Concealment asks for one frame's worth: a longer request would run the decoder's
        // state ahead of the stream.
        if (missCount_ <= kConcealedFrames)
            doDecode(nullptr, 0, output_, CoreApi::kEngineFrameSamples);
        else
            std::fill_n(output_, CoreApi::kEngineFrameSamples, short(0));
    }
    // Muting comes after decoding, so the buffer keeps draining and the decoder follows the stream
    // while nothing is heard.
    if (tmpMute_.load())
        std::fill_n(output_, CoreApi::kEngineFrameSamples, short(0));
    return output_;
}

void AudioPlayerOpusBase::reset()
{
    watcher_.reset();
    bitrate_.store(0);
    missCount_ = 0;
    // These marks must fall with the watcher's numbers: one left at 5000 would hold back answers
    // until frame 5501 of the new stream.
    lastIncreaseCheck_ = 0;
    lastDecreaseCheck_ = 0;
}

void AudioPlayerOpusBase::setTmpMuteMode(bool on)
{
    qDebug() << "virtual void AudioPlayerOpusBase::setTmpMuteMode(bool)" << on;
    tmpMute_.store(on);
}

int AudioPlayerOpusBase::isNeedDecreaseQuality()
{
    const int lost = getLostCount();
    const unsigned last = watcher_.lastFrameNumber();
    // Strictly more than 500 frames apart: after an answer at frame 1000 the next can come at
    // 1501.
    if (lost >= kDecreaseLostCount && last > lastDecreaseCheck_ + kQualityCheckSpacing) {
        lastDecreaseCheck_ = last;
        return lost;
    }
    return 0;
}

bool AudioPlayerOpusBase::isNeedIncreaseQuality()
{
    const unsigned last = watcher_.lastFrameNumber();
    if (getLostCount() == 0 && last > lastIncreaseCheck_ + kQualityCheckSpacing) {
        lastIncreaseCheck_ = last;
        return true;
    }
    return false;
}

#include "moc_audio_player_opus_base.cpp"
