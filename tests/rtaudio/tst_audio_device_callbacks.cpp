/*
 * Runs the audio callbacks without sound hardware and checks what comes out at either end. Most
 * tests build a file device with pacing off, install a fake processor or player, activate the
 * device and then call step() themselves, each step being one callback of 128 frames. Block and
 * frame counts thus follow from the number of steps and the sample rate. The tone tests compare
 * power at two frequencies to show that resampling keeps the pitch, and the last test changes the
 * installed objects while another thread steps.
 */
#include "audio_fakes.h"
#include "core/rtaudio/audio_device_callbacks.h"
#include "core/rtaudio/audio_input_output_file_device.h"
#include "core/rtaudio/wav_file.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using CoreApi::AudioDeviceCallbacks;
using CoreApi::AudioInputOutputFileDevice;
using zorbel::test::GeneratedPlayer;
using zorbel::test::RecordingProcessor;

namespace {

std::unique_ptr<AudioInputOutputFileDevice> steppedDevice(int rate, const QString &capture = QString(),
                                                          const QString &playback = QString())
{
    AudioInputOutputFileDevice::Config config;
    config.sampleRate = rate;
    // With pacing off the steps needn't keep to real time, so seconds of audio pass as fast as the
    // loop runs.
    config.paced = false;
    config.captureFile = capture;
    config.playbackFile = playback;
    return std::make_unique<AudioInputOutputFileDevice>(config);
}

// Writes a mono tone of the given length as a 16-bit WAV file.
void writeTone(const QString &path, double frequency, int rate, int samples)
{
    CoreApi::WavAppender wav;
    QVERIFY(wav.open(path, rate, nullptr));
    std::vector<float> tone(static_cast<size_t>(samples));
    // Scales to the float range of -1 to 1: the default peak of 16000 becomes about 0.49.
    for (int i = 0; i < samples; ++i)
        tone[size_t(i)] = zorbel::test::toneSample(i, frequency, rate) / 32768.0f;
    wav.append(tone.data(), samples);
}

// How strongly a tone stands out over a frequency next to it, in dB.
double toneOverNeighbourDb(const std::vector<float> &samples, size_t from, double frequency, int rate)
{
    // Leaves out the first samples, where the resampler is still settling; from must be smaller
    // than the number of samples.
    const float *start = samples.data() + from;
    const size_t count = samples.size() - from;
    // The neighbour is at one and a half times the frequency, 1500 Hz for a 1000 Hz tone. The
    // floor of 1e-15 keeps the quotient finite when nothing at all is found there. A result of 30
    // means a thousandfold power.
    return 10
        * std::log10(zorbel::test::goertzelPower(start, count, frequency, rate)
                     / std::max(zorbel::test::goertzelPower(start, count, frequency * 1.5, rate), 1e-15));
}

} // namespace

class TstAudioDeviceCallbacks : public QObject
{
    Q_OBJECT

private slots:
    // 128-frame callbacks: a 10 ms block goes on as soon as the device samples for it are there, and
    // the processor gets one 20 ms frame per two blocks.
    void captureHandsOnOneFramePerTwoBlocks_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("frames");
        // 4 * 128 = 512 device frames hold one 10 ms block of 480, which is only half a processor
        // frame.
        QTest::newRow("48000 Hz, one block after four callbacks") << 48000 << 4 << 0;
        // 1024 device frames cover the 960 of two blocks.
        QTest::newRow("48000 Hz, two blocks after eight") << 48000 << 8 << 1;
        QTest::newRow("48000 Hz, one second") << 48000 << 375 << 50;
        // Two blocks take 320 samples here; three callbacks bring 384, two only 256.
        QTest::newRow("16000 Hz, two blocks after three callbacks") << 16000 << 3 << 1;
        QTest::newRow("16000 Hz, one second") << 16000 << 125 << 50;
    }
    void captureHandsOnOneFramePerTwoBlocks()
    {
        QFETCH(int, rate);
        QFETCH(int, steps);
        QFETCH(int, frames);
        auto device = steppedDevice(rate);
        const auto processor = std::make_shared<RecordingProcessor>();
        device->setInputProcessor(processor, nullptr);
        device->setActive(true, false);
        for (int i = 0; i < steps; ++i)
            device->step();
        QCOMPARE(processor->frames(), frames);
    }

    // One 20 ms block of the player serves 2.5 callbacks of 128 frames at 16000 Hz, 7.5 at 48000.
    void playbackPullsOneBlockWhenShort_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("blocks");
        // A player block is 320 samples at this rate, and the first callback needs 128 of them.
        QTest::newRow("16000 Hz, first callback") << 16000 << 1 << 1;
        QTest::newRow("16000 Hz, second callback") << 16000 << 2 << 1;
        // 384 samples are wanted by now, more than the first block held.
        QTest::newRow("16000 Hz, third callback") << 16000 << 3 << 2;
        // 5 * 128 = 640 uses up two blocks exactly, so this row also catches a third one pulled
        // too early.
        QTest::newRow("16000 Hz, five callbacks") << 16000 << 5 << 2;
        QTest::newRow("16000 Hz, ten callbacks") << 16000 << 10 << 4;
        // 15 * 128 = 1920 device frames are 640 samples at the player's 16000 Hz, again exactly
        // two blocks.
        QTest::newRow("48000 Hz, fifteen callbacks") << 48000 << 15 << 2;
    }
    void playbackPullsOneBlockWhenShort()
    {
        QFETCH(int, rate);
        QFETCH(int, steps);
        QFETCH(int, blocks);
        auto device = steppedDevice(rate);
        const auto player = std::make_shared<GeneratedPlayer>();
        device->setPlayer(player, nullptr);
        device->setActive(true, false);
        for (int i = 0; i < steps; ++i)
            device->step();
        QCOMPARE(player->blocks(), blocks);
    }

    // What plays when there is nothing to play: silence, never what the buffer held before.
    void shortPlaybackIsSilence_data()
    {
        QTest::addColumn<bool>("withPlayer");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("status");
        QTest::newRow("no player") << false << 128 << -1;
        // The 1000 frames exceed a block of 320, and the whole output is then silent rather than
        // filled in part, though the status is 0.
        QTest::newRow("more than one player block can fill") << true << 1000 << 0;
    }
    void shortPlaybackIsSilence()
    {
        QFETCH(bool, withPlayer);
        QFETCH(int, frames);
        QFETCH(int, status);
        // Declared before the callbacks that refer to it, so it is destroyed after them.
        CoreApi::AudioInputOutputBase audio;
        AudioDeviceCallbacks callbacks(audio);
        QVERIFY(callbacks.setUp(16000, 16000));
        // A constant loud sample, so that anything the player contributed would show up in the
        // comparison with zero.
        if (withPlayer)
            audio.setPlayer(std::make_shared<GeneratedPlayer>(false, [](qint64) { return short(12000); }), nullptr);
        // Filled with a value other than silence, to prove that render() overwrites every frame.
        std::vector<float> out(size_t(frames), 0.7f);
        QCOMPARE(callbacks.render(out.data(), frames), status);
        QCOMPARE(out, std::vector<float>(size_t(frames), 0.0f));
    }

    // Activating an active device changes nothing; only after a deactivation does the next
    // activation set up again, which brings the count to 2.
    void doubleActivationSetsUpOnce()
    {
        auto device = steppedDevice(48000);
        device->setActive(true, false);
        device->setActive(true, false);
        QCOMPARE(device->setUpCount(), 1);
        QVERIFY(device->isActive());
        device->setActive(false, false);
        QVERIFY(!device->isActive());
        device->setActive(true, false);
        QCOMPARE(device->setUpCount(), 2);
    }

    // A 1 kHz tone captured at 48000 Hz reaches the processor at 16000 Hz as 1 kHz, and the file's
    // end is followed by silence.
    void captureKeepsAToneThroughTheResampler()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("capture.wav"));
        writeTone(path, 1000, 48000, 48000);
        auto device = steppedDevice(48000, path);
        const auto processor = std::make_shared<RecordingProcessor>();
        device->setInputProcessor(processor, nullptr);
        device->setActive(true, false);
        // Two seconds of callbacks for a file of one second, so the second half runs past its end.
        for (int i = 0; i < 2 * 375; ++i)
            device->step();
        std::vector<float> captured = processor->captured();
        QCOMPARE(int(captured.size()), 2 * 16000);
        // Copied before the resize below cuts it off. It starts 1000 samples, 62.5 ms, after the
        // tone's end, which leaves the resampler time to fade out.
        const std::vector<float> tail(captured.begin() + 17000, captured.end());
        captured.resize(16000);
        QVERIFY(toneOverNeighbourDb(captured, 1600, 1000, 16000) > 30);
        QVERIFY(zorbel::test::energy(tail.data(), tail.size()) < 1e-6);
    }

    // A 1 kHz tone played at 16000 Hz arrives in the 48000 Hz playback file as 1 kHz; a second
    // activation appends to the same file.
    void playbackKeepsAToneThroughTheResampler()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("playback.wav"));
        auto device = steppedDevice(48000, QString(), path);
        // The sample index runs on through both rounds, and 16000 samples are a whole number of
        // the tone's periods.
        device->setPlayer(
            std::make_shared<GeneratedPlayer>(false, [](qint64 i) { return zorbel::test::toneSample(i, 1000, 16000); }),
            nullptr);
        for (int round = 0; round < 2; ++round) {
            device->setActive(true, false);
            for (int i = 0; i < 375; ++i)
                device->step();
            device->setActive(false, false);
        }
        CoreApi::WavSound sound;
        QVERIFY(CoreApi::readWavFile(path, &sound, nullptr));
        QCOMPARE(sound.sampleRate, 48000);
        // Each round writes 375 * 128 = 48000 frames; a second activation that started the file
        // afresh would leave only half of the total.
        QCOMPARE(sound.frames(), 2 * 375 * 128);
        std::vector<float> left(size_t(sound.frames()));
        // Left and right alternate in the sound's samples, so the left channel is at the even
        // positions.
        for (int i = 0; i < sound.frames(); ++i)
            left[size_t(i)] = sound.stereo[size_t(2 * i)];
        QVERIFY(toneOverNeighbourDb(left, 4800, 1000, 48000) > 30);
    }

    // Installs and removals on this thread while another runs the callbacks: no callback waits on
    // an installation lock, and every object installed is used only while it lives.
    void installsWhileCallbacksRun()
    {
        auto device = steppedDevice(16000);
        device->setActive(true, false);
        std::atomic<bool> stop {false};
        std::atomic<int> steps {0};
        std::thread callbacks([&] {
            while (!stop.load()) {
                device->step();
                steps.fetch_add(1);
            }
        });
        // A weak pointer, so that the test itself doesn't keep the processor alive and can see
        // when the device lets go of it.
        std::weak_ptr<RecordingProcessor> lastProcessor;
        for (int i = 0; i < 2000; ++i) {
            auto processor = std::make_shared<RecordingProcessor>(i % 3 == 0);
            auto player = std::make_shared<GeneratedPlayer>(i % 3 == 0);
            lastProcessor = processor;
            // The divisors mix joint and separate installs, removals and both priorities. In the
            // last round, 1999, none of 5, 7 and 11 divides the number, so the last processor
            // really was installed.
            if (i % 5 == 0) {
                device->setInputProcessorAndPlayer(processor, nullptr, player, nullptr);
            } else {
                device->setInputProcessor(i % 7 == 0 ? nullptr : processor, nullptr);
                device->setPlayer(i % 11 == 0 ? nullptr : player, nullptr);
            }
        }
        device->setInputProcessor(nullptr, nullptr);
        device->setPlayer(nullptr, nullptr);
        // At most one of the next ten steps was already under way when the objects were removed;
        // the others began afterwards and can't have picked them up.
        const int before = steps.load();
        while (steps.load() < before + 10)
            std::this_thread::yield();
        stop.store(true);
        // Joined before the checks below, since a failing check returns from the test, and
        // destroying a thread that is still joinable ends the program.
        callbacks.join();
        QVERIFY(steps.load() > 10);
        // Once removed and past the running callback, nothing holds the last processor any more.
        QVERIFY(lastProcessor.expired());
        QVERIFY(!device->hasInputProcessor());
        QVERIFY(!device->hasPlayer());
    }
};

ZORBEL_TEST(TstAudioDeviceCallbacks)
#include "tst_audio_device_callbacks.moc"
