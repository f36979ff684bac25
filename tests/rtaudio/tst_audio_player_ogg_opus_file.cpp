/*
 * Plays Ogg Opus messages through AudioPlayerOggOpusFile and checks progress, pausing, seeking,
 * the end of a message and the refusal of bad files. Most tests write a message into a container,
 * hand its file to start() and then pull 320 samples at a time. needSamples() returns only what is
 * already decoded and queues a fetch, so events have to be processed between pulls before sound
 * arrives. In the finished signal {true, false} is a message played to its end, {false, false} a
 * decoding failure and {true, true} an interrupted stop.
 */
#include "container_files.h"
#include "core/rtaudio/audio_player_ogg_opus_file.h"
#include "core/rtaudio/wav_file.h"
#include "memory_file.h"
#include "test_registry.h"
#include "tst_ogg_opus_pages.h"
#include "tst_ogg_opus_tools.h"
#include "tst_voice_player_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace zorbel::test;

namespace {

const QString kPath = QStringLiteral("/voice/message.ogg");

// A file object whose end the test sees after the player has taken it over.
class WatchedFile : public MemoryFile
{
public:
    // Shared with the test, because the file itself is gone by the time the result is read.
    struct Watch
    {
        bool destroyed = false;
        bool openWhenDestroyed = false;
    };
    WatchedFile(const QByteArray &bytes, std::shared_ptr<Watch> watch)
        : MemoryFile(QStringLiteral("watched.ogg"), bytes), watch_(std::move(watch))
    { }
    ~WatchedFile() override
    {
        watch_->destroyed = true;
        // Read before the base class destructor runs, so it shows whether the owner had closed the
        // file itself.
        watch_->openWhenDestroyed = isOpen();
    }

private:
    std::shared_ptr<Watch> watch_;
};

// Counts the queued calls that reach the player: its fetches and its end.
class QueuedCallCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counts a call when it is delivered, not when it is posted, so events have to be
        // processed before count is read.
        if (event->type() == QEvent::MetaCall)
            ++count;
        // Returning false passes the event on. Otherwise the fetch would be counted but never
        // carried out.
        return false;
    }
    int count = 0;
};

bool allZero(const short *samples, int count)
{
    return std::all_of(samples, samples + count, [](short s) { return s == 0; });
}

// Pads to ten digits, so 820 becomes "DURATION=0000000820".
QByteArray durationComment(int ms)
{
    return "DURATION=" + QByteArray::number(ms).rightJustified(10, '0');
}

} // namespace

class TstAudioPlayerOggOpusFile : public QObject
{
    Q_OBJECT

private slots:
    // "DURATION" 0000002000 at 16000 Hz is 32000 samples: 50 answered pulls of 320 are half.
    void progressIsTheFractionOfTheDuration()
    {
        // Declared before the player, as in the other tests, so it is destroyed after it and a
        // file the player still holds does not outlive its container.
        RecorderContainer store;
        QVERIFY(recordTone(store, kPath, 100));
        AudioPlayerOggOpusFile player;
        QVERIFY(player.start(store.file(kPath)));
        QCOMPARE(player.getDuration(), 2000);
        QCOMPARE(player.getCurrentPlayingFile(), kPath);
        QCOMPARE(player.getMeterResult().size(), 60);
        const PlayedAudio played = pullUntil(player, 200, 50);
        QCOMPARE(played.answered, 50);
        QCOMPARE(played.progress.last(), 0.5f);
        QCOMPARE(player.getProgress(), 0.5f);
    }

    // Every decoded sample reaches the output, the last ones too, before the message ends; with
    // a duration the progress then reaches 1, without one it stays 0.
    void playsTheWholeMessage_data()
    {
        QTest::addColumn<bool>("withDuration");
        QTest::addColumn<float>("lastProgress");
        QTest::newRow("recorded, 2000 ms") << true << 1.0f;
        QTest::newRow("no DURATION comment") << false << 0.0f;
    }
    void playsTheWholeMessage()
    {
        QFETCH(bool, withDuration);
        QFETCH(float, lastProgress);
        RecorderContainer store;
        // Both branches write 100 frames, and only the comment differs. Whatever changes between
        // the rows therefore comes from the duration.
        if (withDuration)
            QVERIFY(recordTone(store, kPath, 100));
        else
            QVERIFY(writeVoiceFile(store, kPath, encodedFrames(100), {}));
        AudioPlayerOggOpusFile player;
        QVERIFY(player.start(store.file(kPath)));
        const PlayedAudio played = pullUntil(player, 400);
        QCOMPARE(played.finished, (QVariantList {true, false}));
        // 100 frames of 320 samples. The count is the same without a duration, so the end is found
        // from the audio and not from the comment.
        QCOMPARE(int(played.samples.size()), 32000);
        QCOMPARE(played.progress.last(), lastProgress);
        // The last value alone would not show a progress that rose in between and fell back.
        if (!withDuration)
            QVERIFY(std::all_of(played.progress.begin(), played.progress.end(), [](float p) { return p == 0.0f; }));
        // The tone is there from the first answered pull on: nothing of the start was skipped.
        QVERIFY(!allZero(played.samples.data(), 320));
        QVERIFY(player.getCurrentPlayingFile().isEmpty());
        // Ended: a pull is silence and says so.
        bool done = false;
        QVERIFY(allZero(player.needSamples(320, &done), 320));
        QVERIFY(done);
    }

    // The first pull finds nothing decoded: silence, not finished, and one fetch queued however
    // often it is asked meanwhile.
    void firstPullIsSilentAndQueuesOneFetch()
    {
        RecorderContainer store;
        QVERIFY(recordTone(store, kPath, 100));
        AudioPlayerOggOpusFile player;
        QueuedCallCounter counter;
        // Installed before start(), so no queued call can slip past the counter.
        player.installEventFilter(&counter);
        QSignalSpy progress(&player, &AudioPlayerOggOpusFile::progressChanged);
        QVERIFY(player.start(store.file(kPath)));
        // No events are processed between these pulls, so nothing can be decoded yet and a second
        // fetch would stay queued to be counted below.
        for (int i = 0; i < 3; ++i) {
            // Starts as true, so the check below proves that the player wrote false.
            bool done = true;
            QVERIFY(allZero(player.needSamples(320, &done), 320));
            QVERIFY(!done);
        }
        // Delivers the player's queued calls right here, without an event loop. Three pulls have
        // to result in a single one.
        QCoreApplication::sendPostedEvents(&player, QEvent::MetaCall);
        QCOMPARE(counter.count, 1);
        QCOMPARE(progress.size(), 0);
        QVERIFY(!allZero(player.needSamples(320, nullptr), 320));
        QCOMPARE(progress.size(), 1);
    }

    void pausedPlayerIsSilentAndSignalsOnce()
    {
        RecorderContainer store;
        QVERIFY(recordTone(store, kPath, 100));
        AudioPlayerOggOpusFile player;
        QSignalSpy paused(&player, &AudioPlayerOggOpusFile::paused);
        QSignalSpy progress(&player, &AudioPlayerOggOpusFile::progressChanged);
        QVERIFY(player.start(store.file(kPath)));
        // Resuming a player that is not paused changes nothing and so signals nothing.
        player.resume();
        QCOMPARE(paused.size(), 0);
        pullUntil(player, 20, 5);
        player.pause();
        player.pause();
        QCOMPARE(paused.size(), 1);
        QCOMPARE(paused.first().first().toBool(), true);
        QVERIFY(player.isPaused());
        const int before = progress.size();
        bool done = false;
        QVERIFY(allZero(player.needSamples(320, &done), 320));
        // A paused pull reports done, unlike a pull that merely finds nothing decoded yet, which
        // reports false.
        QVERIFY(done);
        QCOMPARE(progress.size(), before);
        player.resume();
        player.resume();
        QCOMPARE(paused.size(), 2);
        QCOMPARE(paused.last().first().toBool(), false);
        // No events are processed after the resume, so this sound comes from samples that were
        // kept through the pause.
        QVERIFY(!allZero(player.needSamples(320, nullptr), 320));
    }

    // The progress counts from the time asked for; the buffered samples are dropped.
    void seekSetsThePlayedSamples()
    {
        RecorderContainer store;
        QVERIFY(recordTone(store, kPath, 100));
        AudioPlayerOggOpusFile player;
        QVERIFY(player.start(store.file(kPath)));
        pullUntil(player, 20, 5);
        QVERIFY(player.seek(1000));
        // Samples were buffered before the seek, so silence here shows that they were dropped and
        // not played from the old position.
        QVERIFY(allZero(player.needSamples(320, nullptr), 320));
        const PlayedAudio played = pullUntil(player, 20, 1);
        // 1000 ms are 16000 samples. With the first pull of 320 that is 16320 of 32000, or 0.51.
        QCOMPARE(played.progress.first(), (16000.0f + 320.0f) / 32000.0f);
        // One millisecond past the duration of 2000 is refused.
        QVERIFY(!player.seek(2001));
    }

    // Five minutes at 16000 Hz are 4.8 million samples, past what 32 bits of duration × rate hold.
    void longMessageKeepsItsProgress()
    {
        RecorderContainer store;
        QList<QByteArray> packets;
        // Encoded once and repeated, which saves encoding 15000 frames. 15000 × 320 samples match
        // the duration written below.
        const QByteArray silent = encodedFrames(1, false).first();
        for (int i = 0; i < 15000; ++i)
            packets.append(silent);
        QVERIFY(writeVoiceFile(store, kPath, packets, {durationComment(300000)}));
        AudioPlayerOggOpusFile player;
        QVERIFY(player.start(store.file(kPath)));
        // 150000 × 16000 is 2.4 billion, already past a signed 32-bit integer, so the seek depends
        // on wide arithmetic as well as the progress does.
        QVERIFY(player.seek(150000));
        const PlayedAudio played = pullUntil(player, 20, 1);
        QCOMPARE(played.answered, 1);
        QCOMPARE(played.progress.first(), float((2400000.0 + 320.0) / 4800000.0));
    }

    void corruptPacketEndsWithFailure()
    {
        RecorderContainer store;
        // Code 3 with 63 frames of 20 ms: more than the 120 ms a packet may hold.
        const QList<QByteArray> packets
            = encodedFrames(20) + QList<QByteArray> {QByteArray("\x4b\x3f", 2)} + encodedFrames(20);
        // 820 ms cover 41 packets of 20 ms: twenty good ones, the corrupt one and twenty more.
        QVERIFY(writeVoiceFile(store, kPath, packets, {durationComment(820)}));
        AudioPlayerOggOpusFile player;
        QVERIFY(player.start(store.file(kPath)));
        const PlayedAudio played = pullUntil(player, 200);
        QCOMPARE(played.finished, (QVariantList {false, false}));
        // The failure ends the message before all twenty good frames ahead of the corrupt packet
        // have been pulled.
        QVERIFY(played.answered < 20);
        QVERIFY(player.getCurrentPlayingFile().isEmpty());
    }

    void interruptedStopReleasesTheFile()
    {
        RecorderContainer store;
        QVERIFY(recordTone(store, kPath, 100));
        AudioPlayerOggOpusFile player;
        QSignalSpy finished(&player, &AudioPlayerOggOpusFile::finished);
        QVERIFY(player.start(store.file(kPath)));
        pullUntil(player, 20, 5);
        player.stop(true);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList {true, true}));
        QVERIFY(player.getCurrentPlayingFile().isEmpty());
        // After a stop there is no file to seek in, so even position 0 is refused.
        QVERIFY(!player.seek(0));
        // Stopping a player that has already stopped does not signal a second time.
        player.stop(false);
        QCOMPARE(finished.size(), 1);
        // The file was closed: it opens again.
        QVERIFY(player.start(store.file(kPath)));
    }

    // Files from other users: whatever their header and comments say, start fails and lets the
    // file go, or the message plays with a finite progress.
    void refusedFilesAreReleased_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray tags = ogg::opusTags("v", {durationComment(20)});
        // Puts the given head before tags and audio pages that are the same in each row, so the
        // rows differ only in what the head says. The 960 is 20 ms at 48000 Hz, the rate in which
        // Ogg Opus counts positions whatever the input rate was.
        const auto file = [&](const QByteArray &head) {
            return ogg::page(ogg::kBeginning, 0, 1, 0, {head}) + ogg::page(0, 0, 1, 1, {tags})
                + ogg::page(ogg::kEnd, 960, 1, 2, {encodedFrames(1).first()});
        };
        QTest::newRow("44100 Hz, which Opus refuses") << file(ogg::opusHead(1, 0, 44100, 0, 0));
        QTest::newRow("0 Hz") << file(ogg::opusHead(1, 0, 0, 0, 0));
        QTest::newRow("3 channels") << file(ogg::opusHead(3, 0, 16000, 0, 0));
        QTest::newRow("not an Ogg file") << QByteArray(400, 'x');
    }
    void refusedFilesAreReleased()
    {
        QFETCH(QByteArray, bytes);
        RecorderContainer store;
        QVERIFY(recordTone(store, kPath, 100));
        AudioPlayerOggOpusFile player;
        // A good message plays first, so that the refused start can be seen to leave it untouched.
        QVERIFY(player.start(store.file(kPath)));
        auto watch = std::make_shared<WatchedFile::Watch>();
        // The file is moved into start(), so the player has to dispose of it even when it refuses
        // it. The shared watch is the only view of it left.
        QVERIFY(!player.start(std::make_unique<WatchedFile>(bytes, watch)));
        QVERIFY(watch->destroyed);
        QVERIFY(!watch->openWhenDestroyed);
        // The message that was playing plays on.
        QCOMPARE(player.getCurrentPlayingFile(), kPath);
        QCOMPARE(pullUntil(player, 20, 3).answered, 3);
    }

    void hostileDurationsKeepProgressFinite_data()
    {
        QTest::addColumn<QByteArray>("duration");
        QTest::addColumn<float>("progress");
        QTest::newRow("10^18") << QByteArray("1000000000000000000") << 0.0f;
        QTest::newRow("text") << QByteArray("two seconds") << 0.0f;
        QTest::newRow("negative") << QByteArray("-2000") << 0.0f;
        // Ten pulls are 3200 samples, and the total is 2147483647 ms × 16 samples. The progress is
        // tiny but not zero, since this duration is still accepted.
        QTest::newRow("2^31 - 1") << QByteArray("2147483647") << float(3200.0 / (2147483647.0 * 16.0));
    }
    void hostileDurationsKeepProgressFinite()
    {
        QFETCH(QByteArray, duration);
        QFETCH(float, progress);
        RecorderContainer store;
        // Built by hand, because durationComment() takes an int and can hold neither text nor
        // 10^18.
        QVERIFY(writeVoiceFile(store, kPath, encodedFrames(20), {"DURATION=" + duration}));
        AudioPlayerOggOpusFile player;
        QVERIFY(player.start(store.file(kPath)));
        const PlayedAudio played = pullUntil(player, 100, 10);
        QCOMPARE(played.answered, 10);
        QVERIFY(std::isfinite(played.progress.last()));
        QCOMPARE(played.progress.last(), progress);
    }

    // A message from another encoder plays with its tone.
    void playsAFileOfAnotherEncoder()
    {
        ZORBEL_REQUIRE_TOOL("opusenc");
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        const QString opus = dir.filePath(QStringLiteral("tone.opus"));
        {
            // The inner block ends the appender's life before opusenc reads the WAV file.
            CoreApi::WavAppender appender;
            QString error;
            QVERIFY2(appender.open(wav, 16000, &error), qPrintable(error));
            std::vector<float> samples(32000);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = float(0.4 * std::sin(2.0 * M_PI * 440.0 * double(i) / 16000.0));
            appender.append(samples.data(), int(samples.size()));
        }
        const ToolRun encoded = runTool(QStringLiteral("opusenc"), {QStringLiteral("--quiet"), wav, opus});
        QVERIFY2(encoded.ran && encoded.exitCode == 0, qPrintable(encoded.output));
        QFile source(opus);
        QVERIFY(source.open(QIODevice::ReadOnly));
        RecorderContainer store;
        QVERIFY(writeContainerFile(store.container(), kPath, source.readAll()));

        AudioPlayerOggOpusFile player;
        QVERIFY(player.start(store.file(kPath)));
        const PlayedAudio played = pullUntil(player, 400);
        QCOMPARE(played.finished, (QVariantList {true, false}));
        // Another encoder need not end on the same sample, so 960 samples, or 60 ms, are allowed
        // either way. The cast to int keeps a shorter result from wrapping around in unsigned
        // arithmetic.
        QVERIFY2(std::abs(int(played.samples.size()) - 32000) <= 960,
                 qPrintable(QString::number(played.samples.size())));
        std::vector<float> middle;
        // Takes the second from 0.5 s to 1.5 s, away from the start and the end of the message.
        for (size_t i = 8000; i < 24000; ++i)
            middle.push_back(float(played.samples[i]) / 32768.0f);
        const double tone = goertzelPower(middle, 440.0, 16000);
        // A frequency the message does not contain. Both frequencies complete whole cycles in
        // 16000 samples, so the tone hardly leaks into this measurement.
        const double other = goertzelPower(middle, 1250.0, 16000);
        QVERIFY2(tone > 1000.0 * other, qPrintable(QStringLiteral("%1 %2").arg(tone).arg(other)));
    }
};

ZORBEL_TEST(TstAudioPlayerOggOpusFile)
#include "tst_audio_player_ogg_opus_file.moc"
