#include "container_files.h"
#include "core/rtaudio/audio_utils.h"
#include "test_registry.h"
#include "tst_voice_player_fixture.h"

#include <QtTest>

using namespace zorbel::test;

namespace {

const QString kAudioUtilsPath = QStringLiteral("/voice/message.ogg");

} // namespace

class TstAudioUtils : public QObject
{
    Q_OBJECT

private slots:
    // 100 frames make 50 chunks of 2: the last ten level bytes stay 0.
    void recordedMessage()
    {
        RecorderContainer store;
        QVERIFY(recordTone(store, kAudioUtilsPath, 100));
        QCOMPARE(CoreApi::AudioUtils::getDuration(store.file(kAudioUtilsPath)), qint64(2000));
        const QByteArray levels = CoreApi::AudioUtils::getAudioLevels(store.file(kAudioUtilsPath));
        QCOMPARE(levels.size(), 60);
        for (int i = 0; i < 60; ++i)
            QVERIFY2((levels[i] != 0) == (i < 50), qPrintable(QString::number(i)));
        // The empty end-of-stream packet adds nothing.
        const QList<qint16> pcm = CoreApi::AudioUtils::getPCM(store.file(kAudioUtilsPath));
        QCOMPARE(pcm.size(), 32000);
        QVERIFY(std::any_of(pcm.begin(), pcm.end(), [](qint16 s) { return std::abs(int(s)) > 1000; }));
        // Each call closed the file again.
        QCOMPARE(CoreApi::AudioUtils::getDuration(store.file(kAudioUtilsPath)), qint64(2000));
    }

    // Under 60 frames the recorder leaves the levels unset.
    void shortMessageHasZeroLevels()
    {
        RecorderContainer store;
        QVERIFY(recordTone(store, kAudioUtilsPath, 59));
        QCOMPARE(CoreApi::AudioUtils::getAudioLevels(store.file(kAudioUtilsPath)), QByteArray(60, '\0'));
        QCOMPARE(CoreApi::AudioUtils::getDuration(store.file(kAudioUtilsPath)), qint64(1180));
    }

    void notAVoiceFile()
    {
        RecorderContainer store;
        QVERIFY(writeContainerFile(store.container(), kAudioUtilsPath, QByteArray(5000, 'x')));
        const QByteArray levels = CoreApi::AudioUtils::getAudioLevels(store.file(kAudioUtilsPath));
        QVERIFY(levels.isNull());
        QCOMPARE(CoreApi::AudioUtils::getDuration(store.file(kAudioUtilsPath)), qint64(0));
        QVERIFY(CoreApi::AudioUtils::getPCM(store.file(kAudioUtilsPath)).isEmpty());
        QVERIFY(CoreApi::AudioUtils::getPCM(store.file(QStringLiteral("/voice/missing.ogg"))).isEmpty());
    }

    // The comment is read as a 64-bit number, and only as a number.
    void durationComments_data()
    {
        QTest::addColumn<QList<QByteArray>>("comments");
        QTest::addColumn<qint64>("duration");
        QTest::newRow("recorded layout") << QList<QByteArray> {"DURATION=0000002000"} << qint64(2000);
        QTest::newRow("10^18") << QList<QByteArray> {"DURATION=1000000000000000000"} << qint64(1000000000000000000);
        QTest::newRow("text") << QList<QByteArray> {"DURATION=2 s"} << qint64(0);
        QTest::newRow("missing") << QList<QByteArray> {"METER=x"} << qint64(0);
    }
    void durationComments()
    {
        QFETCH(QList<QByteArray>, comments);
        QFETCH(qint64, duration);
        RecorderContainer store;
        QVERIFY(writeVoiceFile(store, kAudioUtilsPath, encodedFrames(3), comments));
        QCOMPARE(CoreApi::AudioUtils::getDuration(store.file(kAudioUtilsPath)), duration);
    }

    // A rate Opus refuses gives no samples; a packet that claims more than 120 ms has no length
    // and adds none.
    void undecodableInput()
    {
        RecorderContainer store;
        QVERIFY(writeVoiceFile(store, kAudioUtilsPath, encodedFrames(3), {}, 44100));
        QVERIFY(CoreApi::AudioUtils::getPCM(store.file(kAudioUtilsPath)).isEmpty());

        const QString damaged = QStringLiteral("/voice/damaged.ogg");
        QVERIFY(writeVoiceFile(store, damaged, encodedFrames(2) + QList<QByteArray> {QByteArray("\x4b\x3f", 2)}, {}));
        QCOMPARE(CoreApi::AudioUtils::getPCM(store.file(damaged)).size(), 640);
    }
};

ZORBEL_TEST(TstAudioUtils)
#include "tst_audio_utils.moc"
