#pragma once

// Voice-message files made by hand in a real container (packets chosen by the test, comments
// of any text), and a pull loop that plays one through the player as the audio output would.

#include "core/rtaudio/audio_player_ogg_opus_file.h"
#include "core/rtaudio/ogg_opus_file.h"
#include "tst_opus_recorder_fixture.h"

#include <QCoreApplication>
#include <QList>
#include <QSignalSpy>

#include <opus.h>

#include <algorithm>
#include <vector>

namespace zorbel::test {

// 20 ms packets of a 440 Hz tone (or of silence) from a 16000 Hz mono encoder.
inline QList<QByteArray> encodedFrames(int count, bool tone = true)
{
    QList<QByteArray> packets;
    int error = OPUS_OK;
    OpusEncoder *encoder = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
    if (!encoder)
        return packets;
    unsigned char out[4000];
    for (int n = 0; n < count; ++n) {
        std::vector<short> frame(kRecorderFrame, 0);
        if (tone) {
            const std::vector<float> floats = floatToneFrame(n, 440.0, 0.5);
            for (int i = 0; i < kRecorderFrame; ++i)
                frame[size_t(i)] = short(floats[size_t(i)] * 32767.0f);
        }
        const int bytes = opus_encode(encoder, frame.data(), kRecorderFrame, out, int(sizeof(out)));
        packets.append(QByteArray(reinterpret_cast<const char *>(out), std::max(bytes, 0)));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

// A voice-message file of these packets (320 samples each) at the rate and channel count given,
// with comments "KEY=value".
inline bool writeVoiceFile(RecorderContainer &store, const QString &path, const QList<QByteArray> &packets,
                           const QList<QByteArray> &comments, int rate = 16000, int channels = 1)
{
    OggOpusFile ogg(std::shared_ptr<CoreApi::FileGeneratedInterface>(store.file(path)));
    ogg.initOpusLogicalStream(rate, channels);
    ogg.setVendor("test");
    for (const QByteArray &comment : comments) {
        const int separator = comment.indexOf('=');
        ogg.addComment(comment.left(separator), comment.mid(separator + 1));
    }
    if (ogg.open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess)
        return false;
    for (const QByteArray &packet : packets)
        ogg.writePacket(packet, kRecorderFrame);
    return true;
}

// Pulls as the audio output does, 320 samples at a time, running the player's queued fetches and
// stop between pulls, until the message ends; keeps what was answered (pulls that moved the
// progress) and the end's report (succeed, interrupted).
struct PlayedAudio
{
    std::vector<short> samples;
    int answered = 0;
    int pulls = 0;
    QList<float> progress;
    QVariantList finished;
};

inline PlayedAudio pullUntil(AudioPlayerOggOpusFile &player, int maxPulls, int answeredWanted = -1)
{
    PlayedAudio played;
    QSignalSpy finished(&player, &AudioPlayerOggOpusFile::finished);
    QSignalSpy progress(&player, &AudioPlayerOggOpusFile::progressChanged);
    while (played.pulls < maxPulls && finished.isEmpty() && played.answered != answeredWanted) {
        const int before = progress.size();
        const short *samples = player.needSamples(kRecorderFrame, nullptr);
        ++played.pulls;
        if (progress.size() > before) {
            ++played.answered;
            played.samples.insert(played.samples.end(), samples, samples + kRecorderFrame);
            played.progress.append(progress.last().first().toFloat());
        }
        QCoreApplication::sendPostedEvents(&player, QEvent::MetaCall);
    }
    if (!finished.isEmpty())
        played.finished = finished.first();
    return played;
}

} // namespace zorbel::test
