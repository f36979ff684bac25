#include "platform/audio_device.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

using Device = CoreApi::PlatformAudioPlug::Device;

Q_DECLARE_METATYPE(CoreApi::PlatformAudioPlug::Device)

// The sound device the program makes its core with, from ZORBEL_AUDIO_IN and ZORBEL_AUDIO_OUT.
class TstAudioDevice : public QObject
{
    Q_OBJECT

private slots:
    void fromTheEnvironment_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QString>("playback");
        QTest::addColumn<Device>("device");
        // A variable that is unset and one set to nothing are the same.
        QTest::newRow("neither") << QString() << QString() << Device::Default;
        QTest::newRow("both empty") << ""_s
                                    << ""_s << Device::Default;
        QTest::newRow("capture only") << "/tmp/in.wav"_s << QString() << Device::File;
        QTest::newRow("playback only") << QString() << "/tmp/out.wav"_s << Device::File;
        QTest::newRow("both") << "/tmp/in.wav"_s
                              << "/tmp/out.wav"_s << Device::File;
    }

    void fromTheEnvironment()
    {
        QFETCH(QString, capture);
        QFETCH(QString, playback);
        QFETCH(Device, device);
        QProcessEnvironment environment;
        if (!capture.isNull())
            environment.insert("ZORBEL_AUDIO_IN"_s, capture);
        if (!playback.isNull())
            environment.insert("ZORBEL_AUDIO_OUT"_s, playback);
        const auto plug = desktop::audioPlugFromEnvironment(environment);
        QVERIFY(plug);
        QCOMPARE(plug->device, device);
        QCOMPARE(plug->captureFile, device == Device::File ? capture : QString());
        QCOMPARE(plug->playbackFile, device == Device::File ? playback : QString());
        // The file device runs in real time at the rate the WAV files are written with.
        QVERIFY(plug->paced);
        QCOMPARE(plug->sampleRate, 48000);
    }
};

ZORBEL_TEST(TstAudioDevice)
#include "tst_audio_device.moc"
