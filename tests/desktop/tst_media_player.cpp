#include "media_clips.h"
#include "media_playback_fakes.h"
#include "mediaplayer/multimedia_player.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

namespace media_player_test {

constexpr int kDeadlineMs = 60000;

const media_test::Arguments kAudioClip {"-f",  "lavfi", "-i",   "sine=frequency=440:sample_rate=48000:duration=1",
                                        "-ac", "2",     "-c:a", "flac"};
const media_test::Arguments kVideoClip {
    "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", "-g", "25", "-bf", "0"};
// Six seconds of the test pattern (its counter shows the second) with a tone; a key frame each second.
const media_test::Arguments kAvClip {"-f",   "lavfi", "-i",       "testsrc=size=320x240:rate=25:duration=6",
                                     "-f",   "lavfi", "-i",       "sine=frequency=660:sample_rate=48000:duration=6",
                                     "-ac",  "2",     "-c:v",     "mpeg4",
                                     "-q:v", "3",     "-g",       "25",
                                     "-c:a", "flac",  "-shortest"};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A player over the fake clock, a recording sink and a recording surface. Media time moves only as
// the rig moves the clock, a step per turn of the event loop, so no test waits for a frame's length.
class PlayerRig
{
public:
    // Over the recording sink, or over the factory given (a sound device of the test's own).
    explicit PlayerRig(AudioSinkFactory sinkFactory = {})
    {
        auto clock = std::make_unique<media_test::FakePlaybackClock>();
        clock_ = clock.get();
        sink->clock = clock_;
        player = std::make_unique<MultimediaPlayer>(
            std::move(clock), sinkFactory ? std::move(sinkFactory) : media_test::recordingSinkFactory(sink));
        player->setVideoSurface(&surface);
    }

    media_test::FakePlaybackClock &clock() { return *clock_; }
    media_test::FakePlaybackTimer *audioTimer() { return clock_->timers().value(0); }
    media_test::FakePlaybackTimer *videoTimer() { return clock_->timers().value(1); }

    // Loads the bytes; whether the player then became Ready.
    bool load(const QByteArray &bytes)
    {
        player->setMultimedia(bytes);
        return QTest::qWaitFor(
                   [&] {
                       return player->state() == MultimediaPlayer::Ready || player->state() == MultimediaPlayer::Error;
                   },
                   kDeadlineMs)
            && player->state() == MultimediaPlayer::Ready;
    }
    // Turns the event loop and moves the clock by the step until the condition holds.
    bool runUntil(const std::function<bool()> &condition, int stepMs = 20)
    {
        // Not QTest::qWaitFor: it sleeps 10 ms a turn, which over a few hundred steps of an item's
        // length would be the seconds of real time the fake clock is there to save.
        const QDeadlineTimer deadline(kDeadlineMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (condition())
                return true;
            if (onStep)
                onStep();
            clock_->advance(stepMs);
            if (condition())
                return true;
            QThread::yieldCurrentThread();
        }
        return condition();
    }
    bool playToState(MultimediaPlayer::State state)
    {
        return runUntil([&] { return player->state() == state; });
    }

    std::shared_ptr<media_test::SinkRecord> sink = std::make_shared<media_test::SinkRecord>();
    media_test::RecordingSurface surface;
    std::unique_ptr<MultimediaPlayer> player;
    std::function<void()> onStep;

private:
    media_test::FakePlaybackClock *clock_ = nullptr;
};

enum class Reach { Idle, Ready, Playing, Paused, Stopped, Error };
enum class Call { Play, Pause, Stop };

} // namespace media_player_test

Q_DECLARE_METATYPE(media_player_test::Reach)
Q_DECLARE_METATYPE(media_player_test::Call)

namespace mpt = media_player_test;

// The player over a clock the test moves, a sink and a surface that record what they get: its
// states, volume, timing of frames, seeking, back-pressure and the end of an item.
class TstMediaPlayer : public QObject
{
    Q_OBJECT

    media_test::ClipFolder clips_;
    QByteArray audio_;
    QByteArray video_;
    QByteArray av_;
    QString audioPath_;

private slots:
    void initTestCase()
    {
        audioPath_ = clips_.clip("audio.mkv", mpt::kAudioClip);
        audio_ = mpt::readFile(audioPath_);
        video_ = mpt::readFile(clips_.clip("video.mp4", mpt::kVideoClip));
        av_ = mpt::readFile(clips_.clip("av.mkv", mpt::kAvClip));
        QVERIFY(!audio_.isEmpty() && !video_.isEmpty() && !av_.isEmpty());
    }

    void newPlayerIsIdle()
    {
        mpt::PlayerRig rig;
        QCOMPARE(rig.player->state(), MultimediaPlayer::Idle);
        QCOMPARE(rig.player->volume(), 100);
        QCOMPARE(rig.player->duration(), qint64(0));
        QCOMPARE(rig.player->position(), qint64(0));
        QVERIFY(rig.player->multimediaData().isEmpty());
    }

    void volume_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("signalled");
        // From 50.
        QTest::newRow("within the range") << 70 << 70 << true;
        QTest::newRow("above it") << 150 << 100 << true;
        QTest::newRow("below it") << -5 << 0 << true;
        QTest::newRow("the same") << 50 << 50 << false;
    }
    void volume()
    {
        QFETCH(int, value);
        QFETCH(int, stored);
        QFETCH(bool, signalled);
        mpt::PlayerRig rig;
        rig.player->setVolume(50);
        QSignalSpy changes(rig.player.get(), &MultimediaPlayer::volumeChanged);
        rig.player->setVolume(value);
        QCOMPARE(rig.player->volume(), stored);
        QCOMPARE(changes.count(), signalled ? 1 : 0);
    }

    // The volume set before any output exists is the new output's; later changes reach it.
    void volumeReachesTheOutput()
    {
        mpt::PlayerRig rig;
        rig.player->setVolume(40);
        QVERIFY(rig.load(audio_));
        rig.player->play();
        QVERIFY(rig.runUntil([&] { return !rig.sink->written.isEmpty(); }));
        QCOMPARE(rig.sink->volume, 0.4);
        rig.player->setVolume(80);
        QCOMPARE(rig.sink->volume, 0.8);
    }

    void calls_data()
    {
        QTest::addColumn<mpt::Reach>("reach");
        QTest::addColumn<mpt::Call>("call");
        QTest::addColumn<MultimediaPlayer::State>("after");
        QTest::addColumn<QString>("warning");
        const QString play = QStringLiteral("play Play called in insufficient state!");
        const QString pause = QStringLiteral("pause Pause called in insufficient state!");
        const QString stop = QStringLiteral("stop Stop called in insufficient state!");
        using R = mpt::Reach;
        using C = mpt::Call;
        QTest::newRow("play when idle") << R::Idle << C::Play << MultimediaPlayer::Idle << play;
        QTest::newRow("pause when idle") << R::Idle << C::Pause << MultimediaPlayer::Idle << pause;
        QTest::newRow("stop when idle") << R::Idle << C::Stop << MultimediaPlayer::Idle << stop;
        QTest::newRow("play when ready") << R::Ready << C::Play << MultimediaPlayer::Playing << QString();
        QTest::newRow("pause when ready") << R::Ready << C::Pause << MultimediaPlayer::Ready << pause;
        QTest::newRow("stop when ready") << R::Ready << C::Stop << MultimediaPlayer::Ready << stop;
        QTest::newRow("pause when playing") << R::Playing << C::Pause << MultimediaPlayer::Paused << QString();
        QTest::newRow("stop when playing") << R::Playing << C::Stop << MultimediaPlayer::Stopped << QString();
        QTest::newRow("play when playing") << R::Playing << C::Play << MultimediaPlayer::Playing << play;
        QTest::newRow("play when paused") << R::Paused << C::Play << MultimediaPlayer::Playing << QString();
        QTest::newRow("stop when paused") << R::Paused << C::Stop << MultimediaPlayer::Paused << stop;
        QTest::newRow("play when stopped") << R::Stopped << C::Play << MultimediaPlayer::Stopped << play;
        QTest::newRow("play when failed") << R::Error << C::Play << MultimediaPlayer::Error << play;
        QTest::newRow("stop when failed") << R::Error << C::Stop << MultimediaPlayer::Error << stop;
    }
    // Each call is taken in the states it belongs to and refused, with its warning, in the others.
    void calls()
    {
        QFETCH(mpt::Reach, reach);
        QFETCH(mpt::Call, call);
        QFETCH(MultimediaPlayer::State, after);
        QFETCH(QString, warning);
        mpt::PlayerRig rig;
        if (reach == mpt::Reach::Error) {
            QVERIFY(!rig.load(QByteArray(2048, 'j')));
            QCOMPARE(rig.player->state(), MultimediaPlayer::Error);
        } else if (reach != mpt::Reach::Idle) {
            QVERIFY(rig.load(video_));
        }
        if (reach == mpt::Reach::Playing || reach == mpt::Reach::Paused || reach == mpt::Reach::Stopped) {
            rig.player->play();
            QVERIFY(rig.runUntil([&] { return !rig.surface.shown.isEmpty(); }));
        }
        if (reach == mpt::Reach::Paused)
            rig.player->pause();
        if (reach == mpt::Reach::Stopped)
            QVERIFY(rig.playToState(MultimediaPlayer::Stopped));

        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        switch (call) {
        case mpt::Call::Play:
            rig.player->play();
            break;
        case mpt::Call::Pause:
            rig.player->pause();
            break;
        case mpt::Call::Stop:
            rig.player->stop();
            break;
        }
        QCOMPARE(rig.player->state(), after);
    }

    void frameTiming_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("presented");
        QTest::addColumn<int>("wait");
        QTest::newRow("25 ms early") << 25 << false << 10;
        QTest::newRow("10 ms early") << 10 << false << 9;
        QTest::newRow("2 ms early") << 2 << false << 1;
        QTest::newRow("1 ms early") << 1 << true << 10;
        QTest::newRow("due") << 0 << true << 10;
        QTest::newRow("5 ms late") << -5 << true << 10;
        QTest::newRow("45 ms late") << -45 << true << 0;
    }
    // A frame due in 1 ms or less is shown at once; an earlier one is looked at again in its delay
    // less 1 ms, at most 10 ms. After a frame the next look is its length plus the delay, 0..10 ms.
    void frameTiming()
    {
        QFETCH(int, delay);
        QFETCH(bool, presented);
        QFETCH(int, wait);
        mpt::PlayerRig rig;
        QVERIFY(rig.load(video_));
        rig.player->play();
        QVERIFY(QTest::qWaitFor([&] { return rig.videoTimer() && rig.videoTimer()->isActive(); }, mpt::kDeadlineMs));
        // The first frame, at media time 0, is due at once; the clock stands still meanwhile.
        const qint64 start = rig.clock().nowMs();
        rig.clock().advance(0);
        QCOMPARE(rig.surface.shown.size(), 1);
        // The second frame is due at 40 ms.
        rig.clock().jumpTo(start + 40 - delay);
        rig.videoTimer()->fire();
        QCOMPARE(rig.surface.shown.size(), presented ? 2 : 1);
        QVERIFY(rig.videoTimer()->isActive());
        QCOMPARE(rig.videoTimer()->interval(), wait);
    }

    void seekTargets_data()
    {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<qint64>("target");
        QTest::newRow("before the start") << qint64(-1) << qint64(0);
        QTest::newRow("inside") << qint64(2000) << qint64(2000);
        QTest::newRow("past the end") << qint64(99000) << qint64(6000);
    }
    // A seek is clamped to the item, always goes through Seeking, and plays on from there.
    void seekTargets()
    {
        QFETCH(qint64, asked);
        QFETCH(qint64, target);
        mpt::PlayerRig rig;
        QVERIFY(rig.load(av_));
        QCOMPARE(rig.player->duration(), qint64(6000));
        rig.player->play();
        QVERIFY(rig.runUntil([&] { return rig.player->position() >= 200; }));
        QSignalSpy states(rig.player.get(), &MultimediaPlayer::stateChanged);
        rig.player->setPosition(asked);
        QCOMPARE(rig.player->state(), MultimediaPlayer::Seeking);
        QCOMPARE(rig.player->position(), target);
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));
        QVERIFY(states.count() >= 3);
    }

    // Pausing and seeking leave the pause for Playing once frames of the new place are cached.
    void seekWhilePausedPlaysOn()
    {
        mpt::PlayerRig rig;
        QVERIFY(rig.load(av_));
        rig.player->play();
        QVERIFY(rig.runUntil([&] { return !rig.surface.shown.isEmpty(); }));
        rig.player->pause();
        rig.player->setPosition(4000);
        QVERIFY(rig.playToState(MultimediaPlayer::Playing));
        QVERIFY(rig.runUntil([&] { return rig.surface.shown.last().startUs >= 4000000; }));
        QCOMPARE(rig.surface.shown.last().startUs, qint64(4000000));
    }

    // Seeks that come faster than frames (50 a second, to places inside, before and past the item)
    // end with the item played to its end.
    void seekStormEndsStopped()
    {
        mpt::PlayerRig rig;
        QVERIFY(rig.load(av_));
        rig.player->play();
        int seeks = 0;
        rig.onStep = [&] {
            if (seeks < 50)
                rig.player->setPosition(QList<qint64>({-1, 1000, 5000, 99000, 3000}).at(seeks++ % 5));
        };
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));
        QCOMPARE(seeks, 50);
    }

    void streamKinds_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::newRow("audio only") << true;
        QTest::newRow("video only") << false;
    }
    // An item with one kind of stream never starts the other's timer or output.
    void streamKinds()
    {
        QFETCH(bool, audio);
        mpt::PlayerRig rig;
        QVERIFY(rig.load(audio ? audio_ : video_));
        QCOMPARE(rig.player->hasAudio(), audio);
        QCOMPARE(rig.player->hasVideo(), !audio);
        rig.player->play();
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));
        QCOMPARE(rig.audioTimer()->everStarted(), audio);
        QCOMPARE(rig.videoTimer()->everStarted(), !audio);
        QCOMPARE(rig.sink->formats.size(), audio ? 1 : 0);
        QCOMPARE(rig.surface.shown.isEmpty(), audio);
        QCOMPARE(rig.surface.starts > 0, !audio);
    }

    // No sound device takes the item's audio: the picture still plays to its end, in time, and the
    // device is asked once, not with every frame.
    void withoutASoundDeviceTheItemStillEnds()
    {
        QList<QAudioFormat> asked;
        mpt::PlayerRig rig([&asked](const QAudioFormat &format) -> std::unique_ptr<IAudioSink> {
            asked.append(format);
            return nullptr;
        });
        QVERIFY(rig.load(av_));
        rig.player->play();
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(rig.surface.shown.size(), 150);
        QVERIFY(rig.player->position() >= 5900);
    }

    // Fewer frames than the caches wait for: presentation starts at the end of the stream and
    // shows every one of them.
    void shortItemPlaysWhatItHas()
    {
        const QByteArray shortClip = mpt::readFile(clips_.clip(
            "short.mp4",
            {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-frames:v", "5", "-c:v", "mpeg4", "-bf", "0"}));
        QVERIFY(!shortClip.isEmpty());
        mpt::PlayerRig rig;
        QVERIFY(rig.load(shortClip));
        rig.player->play();
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));
        QCOMPARE(rig.surface.shown.size(), 5);
        QCOMPARE(rig.surface.shown.first().startUs, qint64(0));
        QCOMPARE(rig.surface.shown.last().startUs, qint64(160000));
    }

    void backPressure_data()
    {
        QTest::addColumn<qint64>("roomPerStep");
        QTest::addColumn<int>("bufferSize");
        QTest::newRow("room to spare") << qint64(-1) << 0x8000;
        // A frame holds 4608 stereo float samples, 36864 bytes: more than the buffer takes at once.
        QTest::newRow("small buffer") << qint64(-1) << 4096;
        QTest::newRow("slow output") << qint64(3000) << 0x8000;
    }
    // However little the output takes at a time, it is given every decoded byte once, in order:
    // exactly what the ffmpeg tool decodes from the same file.
    void backPressure()
    {
        QFETCH(qint64, roomPerStep);
        QFETCH(int, bufferSize);
        const QString raw = clips_.path("audio.f32");
        QCOMPARE(media_test::generate({"-i", audioPath_.toUtf8(), "-f", "f32le", "-ac", "2"}, raw), QString());
        const QByteArray expected = mpt::readFile(raw);
        QCOMPARE(expected.size(), 48000 * 2 * 4);

        mpt::PlayerRig rig;
        rig.sink->bufferSize = bufferSize;
        if (roomPerStep >= 0) {
            rig.sink->room = 0;
            rig.onStep = [&] { rig.sink->room += roomPerStep; };
        }
        QVERIFY(rig.load(audio_));
        rig.player->play();
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));
        QCOMPARE(rig.sink->written.size(), expected.size());
        QVERIFY(rig.sink->written == expected);
        QCOMPARE(rig.sink->restarts, 0);
        QCOMPARE(rig.sink->formats.size(), 1);
    }

    // Two chained Ogg streams, mono at 44.1 kHz then stereo at 48 kHz: the second part gets an
    // output of its own format, and both parts are written whole.
    void formatChangeRebuildsTheOutput()
    {
        const QString first = clips_.clip(
            "mono.ogg",
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "1", "-c:a", "libvorbis"});
        const QString second = clips_.clip(
            "stereo.ogg",
            {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=1", "-ac", "2", "-c:a", "libvorbis"});
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        mpt::PlayerRig rig;
        QVERIFY(rig.load(mpt::readFile(first) + mpt::readFile(second)));
        rig.player->play();
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));
        QCOMPARE(rig.sink->formats.size(), 2);
        QCOMPARE(rig.sink->formats.at(0).channelCount(), 1);
        QCOMPARE(rig.sink->formats.at(0).sampleRate(), 44100);
        QCOMPARE(rig.sink->formats.at(1).channelCount(), 2);
        QCOMPARE(rig.sink->formats.at(1).sampleRate(), 48000);
        // What the ffmpeg tool decodes of each part alone; the chain may trim the first part's last
        // block differently, by less than one block of 2048 samples.
        qint64 expected = 0;
        for (const QString &part : {first, second}) {
            const QString raw = part + QStringLiteral(".f32");
            QCOMPARE(media_test::generate({"-i", part.toUtf8(), "-f", "f32le"}, raw), QString());
            expected += QFileInfo(raw).size();
        }
        QVERIFY2(
            qAbs(rig.sink->written.size() - expected) <= 2048 * 2 * 4,
            qPrintable(QStringLiteral("%1 bytes written, %2 decoded").arg(rig.sink->written.size()).arg(expected)));
    }

    // The clip from its start, then from 3 s, to its end: the right pictures at the right times.
    // With ZORBEL_MEDIA_FRAMES_DIR set, the frames shown at 0 s, after the seek and at the end are
    // saved there as PNGs.
    void clipPlaysThroughASeekToItsEnd()
    {
        mpt::PlayerRig rig;
        rig.surface.keepImages = true;
        QVERIFY(rig.load(av_));
        rig.player->play();
        QVERIFY(rig.runUntil([&] { return rig.player->position() >= 1000; }));
        const int beforeSeek = rig.surface.shown.size();
        rig.player->setPosition(3000);
        QCOMPARE(rig.player->state(), MultimediaPlayer::Seeking);
        QVERIFY(rig.playToState(MultimediaPlayer::Playing));
        QVERIFY(rig.playToState(MultimediaPlayer::Stopped));

        const QList<media_test::RecordingSurface::Shown> &shown = rig.surface.shown;
        QVERIFY(shown.size() > beforeSeek);
        QCOMPARE(shown.first().startUs, qint64(0));
        const media_test::RecordingSurface::Shown &afterSeek = shown.at(beforeSeek);
        QCOMPARE(afterSeek.startUs, qint64(3000000));
        QCOMPARE(shown.last().startUs, qint64(5960000));
        // From the seek on, every frame once and in order.
        QCOMPARE(shown.size() - beforeSeek, 75);
        for (int i = beforeSeek + 1; i < shown.size(); ++i)
            QCOMPARE(shown.at(i).startUs - shown.at(i - 1).startUs, qint64(40000));
        for (const media_test::RecordingSurface::Shown &frame : shown)
            QCOMPARE(frame.size, QSize(320, 240));
        QVERIFY(rig.surface.stops > 0);
        QCOMPARE(rig.player->position(), qint64(5960));
        // Three seconds of stereo float audio at least, from the seek to the end.
        QVERIFY(rig.sink->written.size() >= 3 * 48000 * 2 * 4);

        const QString folder = qEnvironmentVariable("ZORBEL_MEDIA_FRAMES_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(shown.first().image.save(folder + QStringLiteral("/frame-0s.png")));
            QVERIFY(afterSeek.image.save(folder + QStringLiteral("/frame-after-seek-3s.png")));
            QVERIFY(shown.last().image.save(folder + QStringLiteral("/frame-end.png")));
        }
    }
};

ZORBEL_TEST(TstMediaPlayer)
#include "tst_media_player.moc"
