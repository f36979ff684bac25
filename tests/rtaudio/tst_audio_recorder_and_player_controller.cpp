/*
 * Runs the recorder and player controller through recording, playing, pausing, seeking and
 * conflicts with a call, without real audio threads. Each request carries a tag, and its delegates
 * append tag, event and result to log_, so comparing the log checks both the answers and their
 * order. Time passes when a test steps the device, which also delivers the queued calls. The
 * recording and playing states are read from the dispatcher, and the device is asked what is still
 * installed and active. The fixture is built anew around each test.
 */
#include "audio_fakes.h"
#include "core/controllers/audio_recorder_and_player_controller.h"
#include "core/rtaudio/audio_input_output_file_device.h"
#include "core/rtaudio/audio_utils.h"
#include "core/state_dispatcher.h"
#include "test_registry.h"
#include "tst_voice_player_fixture.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace zorbel::test;
using CoreApi::AudioRecorderAndPlayerResult;
using Controller = CoreApi::AudioRecorderAndPlayerController;

namespace {

const QString kMessage = QStringLiteral("/voice/message.ogg");
const QString kRecording = QStringLiteral("/voice/recording.ogg");
const QString kSecondRecording = QStringLiteral("/voice/second.ogg");

} // namespace

// The controller over a stepped file device, a real container and the real state dispatcher, all
// on the test thread: the test plays the audio threads by stepping the device.
class TstAudioRecorderAndPlayerController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and cleanup after it even when the test
    // failed.
    void init()
    {
        QVERIFY(dir_.isValid());
        store_ = std::make_unique<RecorderContainer>();
        // 100 frames of 20 ms make a message of 2000 ms, or 32000 samples at 16000 Hz. The
        // progress and seek figures below rest on this length.
        QVERIFY(recordTone(*store_, kMessage, 100));
        dispatcher_ = std::make_shared<CoreApi::StateDispatcher>(nullptr);
        QVERIFY(dispatcher_->initialize());
        CoreApi::AudioInputOutputFileDevice::Config config;
        config.playbackFile = dir_.filePath(QStringLiteral("played.wav"));
        config.sampleRate = 16000;
        config.paced = false;
        device_ = std::make_shared<CoreApi::AudioInputOutputFileDevice>(config);
        controller_ = std::make_shared<Controller>(nullptr, device_, store_->shared(), dispatcher_);
        QVERIFY(controller_->initialize());
        log_.clear();
    }
    void cleanup()
    {
        // A test may have deinitialized the controller itself, and a failed init may have left
        // none, hence both checks.
        if (controller_ && controller_->isInitialized())
            controller_->deinitialize();
        // The controller was built from the other three objects, so it is let go first.
        controller_.reset();
        device_.reset();
        dispatcher_.reset();
        store_.reset();
    }

    // The running recording is completed and kept, and answered, before the next one starts.
    void secondStartRecordCompletesTheFirst()
    {
        startRecord(kRecording, "1");
        steps(250);
        startRecord(kSecondRecording, "2");
        // The first recording's stop is answered before the second one's start, both from within
        // the second startRecord: no step runs in between.
        QCOMPARE(log_, (QByteArrayList {"1 started Ok", "1 stoped Ok", "2 started Ok"}));
        QVERIFY(recording());
        QVERIFY(device_->isActive());
        // 250 steps of 128 samples are 100 frames, less what the resampler holds back.
        QVERIFY2(durationOf(kRecording) > 1900 && durationOf(kRecording) <= 2000,
                 qPrintable(QString::number(durationOf(kRecording))));
        controller_->stopRecord();
        QCOMPARE(log_.last(), QByteArray("2 stoped Ok"));
        QVERIFY(!recording());
        QVERIFY(store_->container().fileExist(kSecondRecording));
        // Nothing plays or records: the capture is off.
        QVERIFY(!device_->isActive());
        QVERIFY(!device_->hasInputProcessor());
    }

    void cancelRemovesTheFile()
    {
        startRecord(kRecording, "1");
        steps(100);
        // The file is there while recording, so its absence below is the work of the cancel.
        QVERIFY(store_->container().fileExist(kRecording));
        controller_->cancelRecord();
        QCOMPARE(log_, (QByteArrayList {"1 started Ok", "1 canceled Ok"}));
        QVERIFY(!store_->container().fileExist(kRecording));
        QVERIFY(!recording());
        QVERIFY(!device_->isActive());
        QVERIFY(!device_->hasInputProcessor());
        // Nothing records any more.
        controller_->cancelRecord();
        controller_->stopRecord();
        // With no recording running, cancel and stop give no answer at all, not even an error.
        QCOMPARE(log_.size(), 2);
    }

    // A recorder that fails to start after the audio I/O took it is taken out again.
    void failedRecordingLeavesNothingInstalled()
    {
        startRecord(QString(), "1");
        // The failure arrives through the started delegate, and neither the stop nor the cancel
        // delegate is called for it.
        QCOMPARE(log_, (QByteArrayList {"1 started GeneralError"}));
        QVERIFY(!recording());
        QVERIFY(!device_->hasInputProcessor());
        QVERIFY(!device_->isActive());
    }

    void startPlayWhilePlayingInterrupts()
    {
        startPlay(kMessage, "1");
        steps(50);
        startPlay(kMessage, "2");
        // The replaced playback ends with Interrupted, where a replaced recording ends with Ok.
        // Its answer comes before the new one's start.
        QCOMPARE(log_, (QByteArrayList {"1 started Ok", "1 stoped Interrupted", "2 started Ok"}));
        QVERIFY(playing());
        QVERIFY(controller_->getCurrentPlayingInfo().isPlaying);
    }

    // The end of the message answers Ok and switches the audio off.
    void endOfMessage()
    {
        QList<float> progress;
        startPlay(kMessage, "1", &progress);
        QVERIFY(playing());
        const auto info = controller_->getCurrentPlayingInfo();
        QCOMPARE(info.fileName, kMessage);
        QVERIFY(info.isPlaying && !info.isPaused);
        // Two entries mean started and stoped. The message runs out by itself here, as nothing
        // calls stopPlay.
        QVERIFY(stepUntil([&] { return log_.size() == 2; }));
        QCOMPARE(log_.last(), QByteArray("1 stoped Ok"));
        // One progress value per 20 ms frame, as a fraction of the message: 0.01 after the first
        // and 1.0 after the hundredth.
        QCOMPARE(progress.size(), 100);
        QCOMPARE(progress.last(), 1.0f);
        QVERIFY(!playing());
        QVERIFY(!controller_->getCurrentPlayingInfo().isPlaying);
        QVERIFY(controller_->getCurrentPlayingInfo().fileName.isEmpty());
        QVERIFY(!device_->hasPlayer());
        QVERIFY(!device_->isActive());
    }

    void pauseAndResume()
    {
        // With no playback, both requests answer NotStarted and the state does not change.
        controller_->resumePlay(answer("0 resumed"));
        controller_->pausePlay(answer("0 paused"));
        QCOMPARE(log_, (QByteArrayList {"0 resumed NotStarted", "0 paused NotStarted"}));
        QVERIFY(!playing());
        startPlay(kMessage, "1");
        // Resuming a message that is playing and not paused is answered with NotPaused and does
        // not disturb it.
        controller_->resumePlay(answer("1 resumed"));
        controller_->pausePlay(answer("1 paused"));
        // A paused message no longer counts as playing in the dispatcher's state, while the
        // playing info still reports it as paused.
        QVERIFY(!playing());
        QVERIFY(controller_->getCurrentPlayingInfo().isPaused);
        controller_->resumePlay(answer("1 resumed"));
        QCOMPARE(log_,
                 (QByteArrayList {"0 resumed NotStarted", "0 paused NotStarted", "1 started Ok", "1 resumed NotPaused",
                                  "1 paused Ok", "1 resumed Ok"}));
        QVERIFY(playing());
        QVERIFY(!controller_->getCurrentPlayingInfo().isPaused);
    }

    // 50 % of 2000 ms is 1000 ms: the progress goes on from half the message.
    void seekToHalf()
    {
        QList<float> progress;
        startPlay(kMessage, "1", &progress);
        QVERIFY(stepUntil([&] { return progress.size() == 5; }));
        // The seek takes a percentage, while progress is a fraction from 0 to 1.
        controller_->seekPlay(50.0f);
        QVERIFY(stepUntil([&] { return progress.size() == 6; }));
        // The first value after the seek already includes the frame just played: 16320 / 32000 is
        // 0.51. Without the seek, the sixth value would be 0.06.
        QCOMPARE(progress.last(), (16000.0f + 320.0f) / 32000.0f);
    }

    // A call's encoder and player have priority: both requests are busy, no file is left, the
    // recorder records again afterwards, and stopping leaves the call's objects and audio alone.
    void callHoldsTheAudio()
    {
        auto encoder = std::make_shared<RecordingProcessor>(true);
        auto callPlayer = std::make_shared<GeneratedPlayer>(true);
        // The call's objects go in before either request, so the controller finds the device
        // taken.
        QVERIFY(device_->setInputProcessorAndPlayer(encoder, nullptr, callPlayer, nullptr));
        device_->setActive(true, false);
        startRecord(kRecording, "1");
        startPlay(kMessage, "2");
        QCOMPARE(log_, (QByteArrayList {"1 started Busy", "2 started Busy"}));
        QVERIFY(!store_->container().fileExist(kRecording));
        QVERIFY(!recording());
        // The controller has nothing running at this point, so these three calls must not touch
        // what the call installed.
        controller_->stopRecord();
        controller_->cancelRecord();
        controller_->stopPlay();
        QCOMPARE(device_->installedInputProcessor(), AudioInputProcessorPtr(encoder));
        QCOMPARE(device_->installedPlayer(), AudioPlayerPtr(callPlayer));
        QVERIFY(device_->isActive());

        device_->setInputProcessor(nullptr, nullptr);
        device_->setPlayer(nullptr, nullptr);
        // The earlier Busy answer must not leave the recorder half started, or this start would
        // fail as well.
        startRecord(kRecording, "3");
        QCOMPARE(log_.last(), QByteArray("3 started Ok"));
    }

    // Recording and playback overlap when the playback came first; neither stop cuts the other.
    void stopOfOneLeavesTheOther()
    {
        startPlay(kMessage, "1");
        startRecord(kRecording, "2");
        startPlay(kMessage, "3");
        // The second playback is refused because a recording is running, and the first is not
        // interrupted by the attempt: no stop is logged for it.
        QCOMPARE(log_, (QByteArrayList {"1 started Ok", "2 started Ok", "3 started Busy"}));
        controller_->stopRecord();
        // The playback still needs the device, so stopping the recording must not switch it off.
        QVERIFY(device_->isActive());
        QVERIFY(device_->hasPlayer());
        QVERIFY(playing());
        // 20 steps of 128 samples are 160 ms, far from the end of the message, so the Ok below is
        // the answer to stopPlay.
        steps(20);
        controller_->stopPlay();
        QCOMPARE(log_.last(), QByteArray("1 stoped Ok"));
        QVERIFY(!device_->isActive());
        QVERIFY(!playing());
    }

    void deinitializationEndsBoth()
    {
        startPlay(kMessage, "1");
        startRecord(kRecording, "2");
        // 100 steps are 800 ms, so both the message and the recording are still running when the
        // controller is shut down.
        steps(100);
        controller_->deinitialize();
        // Shutting down answers neither request. The unfinished recording is removed, as after a
        // cancel, and not kept as after a stop.
        QCOMPARE(log_, (QByteArrayList {"1 started Ok", "2 started Ok"}));
        QVERIFY(!store_->container().fileExist(kRecording));
        QVERIFY(!recording());
        QVERIFY(!playing());
        QVERIFY(!device_->hasPlayer());
        QVERIFY(!device_->hasInputProcessor());
        QVERIFY(!device_->isActive());
    }

    void loudSpeakerAnswersTrue()
    {
        bool answered = false;
        // The delegate writes to a local variable that is checked right after the call, so the
        // answer has to come before setPlayLoudSpeaker returns.
        controller_->setPlayLoudSpeaker(true,
                                        CoreApi::AudioRecorderAndPlayerGeneratedInterface::SpeakerSet::direct(
                                            [&](bool value) { answered = value; }));
        QVERIFY(answered);
    }

private:
    using ResultDelegate = Delegate<AudioRecorderAndPlayerResult>;

    // Makes a delegate that logs its name and the result: "1 started" with Busy becomes "1 started
    // Busy". The result's value is the index into names, so the texts must stay in the order of
    // the enum, and a new result needs an entry here.
    ResultDelegate answer(const QByteArray &name)
    {
        return ResultDelegate::direct([this, name](AudioRecorderAndPlayerResult result) {
            static const char *const names[] = {"Ok", "Busy", "Interrupted", "GeneralError", "NotStarted", "NotPaused"};
            log_.append(name + ' ' + names[int(result)]);
        });
    }
    void startRecord(const QString &path, const QByteArray &tag)
    {
        // The tag tells apart the answers of overlapping requests. The spelling "stoped" is part
        // of the logged text, and the expected lists must match it.
        controller_->startRecord(path, answer(tag + " started"), answer(tag + " stoped"), answer(tag + " canceled"));
    }
    void startPlay(const QString &path, const QByteArray &tag, QList<float> *progress = nullptr)
    {
        // The delegate keeps the bare pointer, so the list must outlive every step in which this
        // playback may report progress. With null, the values are dropped.
        controller_->startPlay(path, answer(tag + " started"), answer(tag + " stoped"),
                               Delegate<float>::direct([progress](float value) {
                                   if (progress)
                                       progress->append(value);
                               }));
    }
    // One device step plays as both audio threads; the player's queued fetches then run.
    void steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            device_->step();
            // No event loop runs while a test steps, so queued calls would wait forever without
            // this. The null receiver means all objects of this thread, and MetaCall limits the
            // delivery to queued calls.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
    }
    bool stepUntil(const std::function<bool()> &done)
    {
        // The condition is tested before each step, so nothing is stepped when it already holds.
        // The limit of 2000 steps, 16 s of audio, turns a condition that is never met into a
        // failed check and not a hang.
        for (int i = 0; i < 2000 && !done(); ++i)
            steps(1);
        return done();
    }
    bool recording() const { return dispatcher_->getCurrentState()->isRecordingAudioMsgState(); }
    bool playing() const { return dispatcher_->getCurrentState()->isPlayingAudioMsgState(); }
    // Measures the stored file and not the controller's own count; the result is in milliseconds.
    qint64 durationOf(const QString &path) { return CoreApi::AudioUtils::getDuration(store_->file(path)); }

    // Lives as long as the test object and is shared by all tests, unlike the members below, which
    // init sets up again.
    QTemporaryDir dir_;
    std::unique_ptr<RecorderContainer> store_;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher_;
    std::shared_ptr<CoreApi::AudioInputOutputFileDevice> device_;
    std::shared_ptr<Controller> controller_;
    QByteArrayList log_;
};

ZORBEL_TEST(TstAudioRecorderAndPlayerController)
#include "tst_audio_recorder_and_player_controller.moc"
