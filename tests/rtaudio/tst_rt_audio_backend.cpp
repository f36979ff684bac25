/*
 * Checks how the audio backend is built from a plug: which device comes out, what the file device
 * reports back, and whether a core lets go of the plug at its end. Each test fills in a plug
 * before handing it to createRtAudioBackend or to a Core, then casts the result to
 * AudioInputOutputFileDevice and reads its config() or drives it. Start notices travel the other
 * way, from the device into the plug that the test still shares.
 */
#include "core/core.h"
#include "core/rtaudio/audio_input_output_file_device.h"
#include "core/rtaudio/platform_audio_plug.h"
#include "core/rtaudio/rt_audio_backend.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

using CoreApi::AudioInputOutputFileDevice;
using CoreApi::PlatformAudioPlug;

// Lets QVariant carry the enum, which the data column and QFETCH of plugChoosesTheDevice rely on.
Q_DECLARE_METATYPE(PlatformAudioPlug::Device)

namespace {

// Gives the bounds for the device's start time. steady_clock counts from an arbitrary origin, so
// the comparison holds only between readings of that same clock.
qint64 steadyMs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Keeps every start notice of the file device.
class StartNoticePlug : public PlatformAudioPlug
{
public:
    void fileDeviceStarted(qint64 monotonicMs, qint64 playbackFramesBefore) override
    {
        starts.append({monotonicMs, playbackFramesBefore});
    }
    QList<QPair<qint64, qint64>> starts;
};

} // namespace

class TstRtAudioBackend : public QObject
{
    Q_OBJECT

private slots:
    void plugChoosesTheDevice_data()
    {
        QTest::addColumn<PlatformAudioPlug::Device>("device");
        QTest::addColumn<QString>("captureFile");
        QTest::addColumn<QString>("expectedCaptureFile");
        QTest::newRow("null device") << PlatformAudioPlug::Device::Null << QStringLiteral("in.wav") << QString();
        QTest::newRow("file device") << PlatformAudioPlug::Device::File << QStringLiteral("in.wav")
                                     << QStringLiteral("in.wav");
        // Nothing listens at the server named: the default falls back to the null device.
        QTest::newRow("default without a server")
            << PlatformAudioPlug::Device::Default << QStringLiteral("in.wav") << QString();
    }
    void plugChoosesTheDevice()
    {
        QFETCH(PlatformAudioPlug::Device, device);
        QFETCH(QString, captureFile);
        QFETCH(QString, expectedCaptureFile);
        QTemporaryDir dir;
        auto plug = std::make_shared<PlatformAudioPlug>();
        plug->device = device;
        plug->captureFile = captureFile;
        plug->sampleRate = 16000;
        // The socket path lies in a fresh temporary directory where nothing is created, so the
        // Default row cannot reach a running server by chance.
        plug->server = QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-server"));
        plug->serverTimeoutMs = 200;
        // The expectation has to be registered before the backend is created; QtTest fails the
        // test if the warning does not then appear.
        if (device == PlatformAudioPlug::Device::Default)
            QTest::ignoreMessage(QtWarningMsg, "No sound server answered: voice runs on the null device");
        // The cast must succeed in the null rows too, so there the null device shows by its empty
        // captureFile, not by its type.
        const auto audio = std::dynamic_pointer_cast<AudioInputOutputFileDevice>(CoreApi::createRtAudioBackend(plug));
        QVERIFY(audio);
        QCOMPARE(audio->config().captureFile, expectedCaptureFile);
        QCOMPARE(audio->config().sampleRate, 16000);
        QVERIFY(!audio->isActive());
    }

    // Each start is told with its time and where the played audio of this start begins in the
    // playback file, which a restart continues.
    void fileDeviceTellsThePlugOfEachStart()
    {
        QTemporaryDir dir;
        auto plug = std::make_shared<StartNoticePlug>();
        plug->device = PlatformAudioPlug::Device::File;
        plug->playbackFile = dir.filePath(QStringLiteral("out.wav"));
        plug->paced = false;
        const auto audio = std::dynamic_pointer_cast<AudioInputOutputFileDevice>(CoreApi::createRtAudioBackend(plug));
        QVERIFY(audio);
        QVERIFY(plug->starts.isEmpty());
        // The two readings bracket setActive, so the reported start time must fall between them,
        // both ends included.
        const qint64 before = steadyMs();
        audio->setActive(true, false);
        const qint64 after = steadyMs();
        QCOMPARE(plug->starts.size(), 1);
        QVERIFY(plug->starts.at(0).first >= before && plug->starts.at(0).first <= after);
        QCOMPARE(plug->starts.at(0).second, 0);
        // Five blocks are stepped by hand, so the second start must report 5 * kBlockFrames frames
        // before it.
        for (int i = 0; i < 5; ++i)
            audio->step();
        audio->setActive(false, false);
        QCOMPARE(plug->starts.size(), 1);
        audio->setActive(true, false);
        QCOMPARE(plug->starts.size(), 2);
        QCOMPARE(plug->starts.at(1).second, 5 * CoreApi::AudioDeviceCallbacks::kBlockFrames);
        audio->setActive(false, false);
    }

    void coreKeepsTheAudioInputOutputItsPlugChose()
    {
        QTemporaryDir dir;
        auto plug = std::make_shared<PlatformAudioPlug>();
        plug->device = PlatformAudioPlug::Device::File;
        plug->playbackFile = dir.filePath(QStringLiteral("out.wav"));
        {
            // The inner scope destroys the core and the local audio pointer before the plug's use
            // count is read, as either could still hold a reference.
            CoreApi::Core core(std::make_shared<FakePlatform>(dir.path()), QString(), 5000, plug);
            const auto audio = std::dynamic_pointer_cast<AudioInputOutputFileDevice>(core.audioInputOutput());
            QVERIFY(audio);
            QCOMPARE(audio->config().playbackFile, plug->playbackFile);
            QCOMPARE(core.audioInputOutput(), core.audioInputOutput());
        }
        // The core let go of its audio I/O; the plug is the test's again.
        QCOMPARE(plug.use_count(), 1L);
    }
};

ZORBEL_TEST(TstRtAudioBackend)
#include "tst_rt_audio_backend.moc"
