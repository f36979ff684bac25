/*
 * Answers questions about a recorded voice message from its Ogg container. The level and duration
 * functions need just a comment and go through commentOf; getPCM walks the packets with a decoder
 * of its own and appends their samples to a growing buffer.
 */
#include "core/rtaudio/audio_utils.h"

#include "core/rtaudio/ogg_opus_file.h"

#include <opus.h>

#include <vector>

namespace CoreApi {

namespace {

constexpr qint64 kMaxPcmSeconds = 3600;

QByteArray commentOf(std::shared_ptr<FileGeneratedInterface> file, const QByteArray &key)
{
    OggOpusFile ogg(std::move(file));
    // A file that does not open has no comments: the answer is then the null value.
    ogg.open(FileOpenRead);
    return ogg.getComment(key);
}

} // namespace

QByteArray AudioUtils::getAudioLevels(std::shared_ptr<FileGeneratedInterface> file)
{
    return commentOf(std::move(file), QByteArrayLiteral("METER"));
}

qint64 AudioUtils::getDuration(std::shared_ptr<FileGeneratedInterface> file)
{
    bool number = false;
    const qint64 duration = commentOf(std::move(file), QByteArrayLiteral("DURATION")).toLongLong(&number, 10);
    return number ? duration : 0;
}

QList<qint16> AudioUtils::getPCM(std::shared_ptr<FileGeneratedInterface> file)
{
    OggOpusFile ogg(std::move(file));
    if (ogg.open(FileOpenRead) != FileSuccess)
        return {};
    // A header rate such as 44100 is refused by Opus and ends in an empty list.
    const int rate = int(ogg.head().inputSampleRate);
    int error = OPUS_OK;
    OpusDecoder *decoder = opus_decoder_create(rate, 1, &error);
    if (!decoder || error != OPUS_OK || opus_decoder_ctl(decoder, OPUS_SET_GAIN(ogg.head().outputGain)) != OPUS_OK) {
        if (decoder)
            opus_decoder_destroy(decoder);
        return {};
    }
    const qint64 limit = kMaxPcmSeconds * rate;
    std::vector<qint16> samples;
    QByteArray packet;
    while (!ogg.atEnd() && ogg.readPacket(packet)) {
        const auto *data = reinterpret_cast<const unsigned char *>(packet.constData());
        // The count is read from the packet's leading bytes before any decoding; an empty or
        // malformed packet is skipped.
        const int count = packet.isEmpty() ? 0 : opus_decoder_get_nb_samples(decoder, data, packet.size());
        if (count <= 0)
            continue;
        // Tested before the buffer grows, so the limit also bounds memory; the packet that would
        // cross it is left out whole.
        if (qint64(samples.size()) + count > limit)
            break;
        // Zeros go in first and Opus writes over them: after 1920 samples a 960-sample packet
        // fills 1920 to 2879. If it fails, its length still counts and later sound keeps its
        // place.
        samples.resize(samples.size() + size_t(count), 0);
        const int decoded
            = opus_decode(decoder, data, packet.size(), samples.data() + samples.size() - count, count, 0);
        if (decoded == 0)
            break;
    }
    opus_decoder_destroy(decoder);
    QList<qint16> list;
    list.reserve(int(samples.size()));
    for (qint16 sample : samples)
        list.append(sample);
    return list;
}

} // namespace CoreApi
