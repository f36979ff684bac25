#include "core/core.h"
#include "core/rtaudio/audio_input_output_file_device.h"
#include "core/rtaudio/platform_audio_plug.h"
#include "core/rtaudio/rt_audio_backend.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QtTest>

using CoreApi::AudioInputOutputFileDevice;
using CoreApi::PlatformAudioPlug;

Q_DECLARE_METATYPE(PlatformAudioPlug::Device)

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
        QTest::newRow("default without a server") << PlatformAudioPlug::Device::Default << QStringLiteral("in.wav")
                                                  << QString();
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
        plug->server = QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-server"));
        plug->serverTimeoutMs = 200;
        if (device == PlatformAudioPlug::Device::Default)
            QTest::ignoreMessage(QtWarningMsg, "No sound server answered: voice runs on the null device");
        const auto audio = std::dynamic_pointer_cast<AudioInputOutputFileDevice>(CoreApi::createRtAudioBackend(plug));
        QVERIFY(audio);
        QCOMPARE(audio->config().captureFile, expectedCaptureFile);
        QCOMPARE(audio->config().sampleRate, 16000);
        QVERIFY(!audio->isActive());
    }

    void coreKeepsTheAudioInputOutputItsPlugChose()
    {
        QTemporaryDir dir;
        auto plug = std::make_shared<PlatformAudioPlug>();
        plug->device = PlatformAudioPlug::Device::File;
        plug->playbackFile = dir.filePath(QStringLiteral("out.wav"));
        {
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
