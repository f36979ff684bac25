// The voice-message file reader over bytes from another user: open, every packet to the end, seeks
// to times the input chooses (before, inside and past the duration) with reads after each, the
// comments and the duration. Nothing it hands out may exceed the file, and a seek never lands
// after its target. Then the same bytes are played as the audio output pulls them, with pauses,
// resumes and seeks the input chooses, and decoded whole: every pull hands out a whole block and
// a finite progress, and the decoded samples stay within 120 ms per byte of the file.
#include "core/rtaudio/audio_player_ogg_opus_file.h"
#include "core/rtaudio/audio_utils.h"
#include "core/rtaudio/ogg_opus_file.h"
#include "memory_file.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The player's fetches and its end are queued calls, run between pulls.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_ogg_opus_file";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    (void)application;
}

void play(const QByteArray &bytes, quint32 steer)
{
    AudioPlayerOggOpusFile player;
    bool ended = false;
    QObject::connect(&player, &AudioPlayerOggOpusFile::finished, [&ended](bool, bool) { ended = true; });
    if (!player.start(std::make_unique<MemoryFile>(QStringLiteral("fuzz.ogg"), bytes))) {
        if (!player.getCurrentPlayingFile().isEmpty())
            std::abort();
        return;
    }
    const int duration = player.getDuration();
    for (int pull = 0; pull < 3000 && !ended; ++pull) {
        bool finished = false;
        const short *samples = player.needSamples(320, &finished);
        int sum = 0;
        for (int i = 0; i < 320; ++i)
            sum += samples[i];
        (void)sum;
        if (!std::isfinite(player.getProgress()))
            std::abort();
        steer = steer * 1103515245u + 12345u;
        switch ((steer >> 16) % 97) {
        case 0:
            player.pause();
            break;
        case 1:
            player.resume();
            break;
        case 2:
            player.seek(duration > 0 ? int((steer >> 8) % (quint32(duration) + 1u)) : 0);
            break;
        default:
            break;
        }
        QCoreApplication::sendPostedEvents(&player, QEvent::MetaCall);
    }
    player.stop(true);
}

void decode(const QByteArray &bytes)
{
    const auto file = [&bytes] { return std::make_shared<MemoryFile>(QStringLiteral("fuzz.ogg"), bytes); };
    (void)CoreApi::AudioUtils::getAudioLevels(file());
    (void)CoreApi::AudioUtils::getDuration(file());
    const QList<qint16> samples = CoreApi::AudioUtils::getPCM(file());
    if (qint64(samples.size()) > qint64(bytes.size()) * 5760)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first four bytes steer the seeks; the rest is the file.
    quint32 steer = 0;
    if (size >= sizeof(steer)) {
        std::memcpy(&steer, data, sizeof(steer));
        data += sizeof(steer);
        size -= sizeof(steer);
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    OggOpusFile ogg(std::make_shared<MemoryFile>(QStringLiteral("fuzz.ogg"), bytes));
    if (ogg.open(CoreApi::FileOpenRead) != CoreApi::FileSuccess) {
        if (ogg.isOpen())
            std::abort();
        return 0;
    }
    qint64 commentBytes = ogg.tags().vendor.size();
    for (const QByteArray &comment : ogg.tags().comments)
        commentBytes += comment.size();
    if (commentBytes > bytes.size())
        std::abort();
    (void)ogg.getComment(QByteArrayLiteral("METER"));
    const int duration = ogg.getDuration();

    qint64 handedOut = 0;
    QByteArray packet;
    while (ogg.readPacket(packet)) {
        handedOut += packet.size();
        if (handedOut > bytes.size())
            std::abort();
    }

    for (int round = 0; round < 6; ++round) {
        int target = 0;
        if (duration > 0)
            target = int(steer % (quint32(duration) + 1u));
        if (round == 4)
            target = duration;
        steer = steer * 1103515245u + 12345u;
        const bool landed = ogg.seek(target);
        if (landed && ogg.pos() > target)
            std::abort();
        for (quint32 reads = steer % 7; reads > 0 && ogg.readPacket(packet); --reads) { }
    }
    if (duration >= 0 && duration < INT_MAX && ogg.seek(duration + 1))
        std::abort();
    (void)ogg.atEnd();
    ogg.close();

    ensureApplication();
    play(bytes, steer);
    decode(bytes);
    return 0;
}
