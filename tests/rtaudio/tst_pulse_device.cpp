/*
 * Runs the PulseAudio device against a private daemon, checking playback and capture, a refused
 * sink and the loss of the server. What is played into the sink returns through the sink's
 * monitor, so no sound hardware is needed. init starts a new server for each test and cleanup
 * removes it, after the test's own device is gone.
 */
#include "audio_fakes.h"
#include "core/rtaudio/audio_input_output_pulse.h"
#include "private_sound_server.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QtTest>

using CoreApi::AudioInputOutputPulse;
using zorbel::test::GeneratedPlayer;
using zorbel::test::PrivateSoundServer;
using zorbel::test::RecordingProcessor;

namespace {

constexpr const char *kSink = PrivateSoundServer::kSink;

// Captured audio from the sink's monitor, and how strongly 1 kHz stands out in its last half second.
double pulseDeviceToneOverNeighbourDb(const std::vector<float> &captured)
{
    // Half a second at 16000 Hz. The caller must have captured at least this many samples; taking
    // the tail leaves out the start-up of the streams.
    const size_t count = 8000;
    const float *tail = captured.data() + captured.size() - count;
    // A ratio of powers in dB, so 20 means 100 times. The floor keeps the division defined when
    // there is nothing at 1500 Hz.
    return 10
        * std::log10(zorbel::test::goertzelPower(tail, count, 1000, 16000)
                     / std::max(zorbel::test::goertzelPower(tail, count, 1500, 16000), 1e-15));
}

} // namespace

// Runs against a private PulseAudio daemon; skipped, saying why, where none can start.
class TstPulseDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<PrivateSoundServer> server_;

    // Capture stays on the monitor of kSink whatever sink is given, so a wrong name affects
    // playback alone. Needs the server that init made.
    std::unique_ptr<AudioInputOutputPulse> makeDevice(const QString &sink = QLatin1String(kSink))
    {
        return std::make_unique<AudioInputOutputPulse>(QLatin1String(kSink) + QStringLiteral(".monitor"), sink,
                                                       server_->server());
    }

private slots:
    void init()
    {
        server_ = std::make_unique<PrivateSoundServer>(dir_.path());
        // start returns the reason for a failure, or an empty string on success.
        const QString why = server_->start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanup() { server_.reset(); }

    void noServerAnswersAtAMissingSocket()
    {
        // The positive check comes first, so that the refusal below cannot pass merely because no
        // server ever answers.
        QVERIFY(AudioInputOutputPulse::serverAnswers(server_->server(), 2000));
        QVERIFY(!AudioInputOutputPulse::serverAnswers(QStringLiteral("unix:") + dir_.filePath(QStringLiteral("none")),
                                                      2000));
    }

    // A tone played into the null sink comes back through its monitor to the processor.
    void toneReachesTheProcessorThroughTheMonitor()
    {
        auto device = makeDevice();
        const auto processor = std::make_shared<RecordingProcessor>();
        // Processor and player are both in place before activation, so the streams have their
        // source and target from the first frame.
        device->setInputProcessor(processor, nullptr);
        device->setPlayer(
            std::make_shared<GeneratedPlayer>(false, [](qint64 i) { return zorbel::test::toneSample(i, 1000, 16000); }),
            nullptr);
        device->setActive(true, false);
        QVERIFY(device->isActive());
        QVERIFY(processor->waitForFrames(100, 15000));
        device->setActive(false, false);
        QVERIFY(!device->isActive());
        QVERIFY(pulseDeviceToneOverNeighbourDb(processor->captured()) > 20);
    }

    void refusedStreamLeavesItInactive()
    {
        auto device = makeDevice(QStringLiteral("no_such_sink"));
        // Has to be registered before the call that warns; the test also fails if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^AudioInputOutputPulse: no such devices: sink")));
        device->setActive(true, false);
        QVERIFY(!device->isActive());
    }

    // The server goes away under running streams: the audio I/O turns inactive by itself, and the
    // next activation, with a server back, connects anew.
    void droppedServerIsReopenedByTheNextActivation()
    {
        auto device = makeDevice();
        const auto processor = std::make_shared<RecordingProcessor>();
        device->setInputProcessor(processor, nullptr);
        device->setActive(true, false);
        QVERIFY(processor->waitForFrames(5, 15000));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^AudioInputOutputPulse: the server dropped")));
        server_->stop();
        // The loss is noticed some time after the stop, so this keeps processing events until the
        // device changes state.
        QTRY_VERIFY_WITH_TIMEOUT(!device->isActive(), 15000);
        // The same server object is started again, because the device keeps the address it was
        // given when it was made.
        QCOMPARE(server_->start(), QString());
        // The processor still counts the frames of the first connection; waiting for 5 beyond them
        // proves that the new one delivers.
        const int before = processor->frames();
        device->setActive(true, false);
        QVERIFY(device->isActive());
        QVERIFY(processor->waitForFrames(before + 5, 15000));
    }
};

ZORBEL_TEST(TstPulseDevice)
#include "tst_pulse_device.moc"
