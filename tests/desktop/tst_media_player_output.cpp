#include "media_clips.h"
#include "media_playback_fakes.h"
#include "mediaplayer/multimedia_player.h"
#include "private_sound_server.h"
#include "test_registry.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <vector>

namespace media_output_test {

constexpr int kRate = 48000;

double tonePower(const float *samples, int count, double hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double previous = 0;
    double beforePrevious = 0;
    for (int i = 0; i < count; ++i) {
        const double current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

} // namespace media_output_test

namespace mot = media_output_test;

// One clip through the application's own audio output (Qt Multimedia in push mode) into the null
// sink of a private sound server, whose monitor must give back the clip's tone. Runs in real time;
// skipped, saying why, where no sound server can start.
class TstMediaPlayerOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<zorbel::test::PrivateSoundServer> server_;
    media_test::ClipFolder clips_;

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<zorbel::test::PrivateSoundServer>(dir_.path());
        const QString why = server_->start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("no parec program on this machine");
        // Read by the sound plugin when it first connects, which no earlier test of this process did.
        qputenv("PULSE_SERVER", server_->server().toUtf8());
    }

    void cleanupTestCase() { server_.reset(); }

    void toneReachesTheSoundServer()
    {
        const QString path = clips_.clip(
            "tone.mkv",
            {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=1.5", "-ac", "2", "-c:a", "flac"});
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));

        QProcess monitor;
        monitor.start(
            QStringLiteral("parec"),
            {QStringLiteral("--server=") + server_->server(),
             QStringLiteral("--device=%1.monitor").arg(QLatin1String(zorbel::test::PrivateSoundServer::kSink)),
             QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
             QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
        QVERIFY(monitor.waitForStarted(10000));
        // The monitor streams before the output starts, so the null sink already runs at the
        // monitor's short latency rather than its own long default.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.bytesAvailable() > 0, 10000);

        media_test::RecordingSurface surface;
        MultimediaPlayer player;
        player.setVideoSurface(&surface);
        player.setMultimedia(file.readAll());
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MultimediaPlayer::Ready, 30000);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MultimediaPlayer::Stopped, 30000);
        QCOMPARE(player.position(), qint64(1440));

        // Most of the clip's samples once it has played out of the output's buffer (the tone's
        // amplitude is 1/8, so a few near its zero crossings are quieter).
        QByteArray captured;
        const auto loudSamples = [&] {
            captured += monitor.readAllStandardOutput();
            const auto *samples = reinterpret_cast<const float *>(captured.constData());
            int loud = 0;
            for (int i = 0; i < captured.size() / 4; ++i)
                loud += std::fabs(samples[i]) > 0.01f ? 1 : 0;
            return loud;
        };
        QTRY_VERIFY_WITH_TIMEOUT(loudSamples() > mot::kRate, 30000);
        monitor.kill();
        monitor.waitForFinished();

        const auto *samples = reinterpret_cast<const float *>(captured.constData());
        const int count = captured.size() / 4;
        int first = 0;
        while (first < count && std::fabs(samples[first]) < 0.01f)
            ++first;
        const int window = mot::kRate / 2;
        QVERIFY(first + window + mot::kRate / 4 <= count);
        const float *middle = samples + first + mot::kRate / 4;
        const double tone = mot::tonePower(middle, window, 1000);
        const double neighbour = mot::tonePower(middle, window, 1500);
        QVERIFY2(10 * std::log10(tone / std::max(neighbour, 1e-12)) > 30,
                 qPrintable(QStringLiteral("tone %1, neighbour %2").arg(tone).arg(neighbour)));
    }
};

ZORBEL_TEST(TstMediaPlayerOutput)
#include "tst_media_player_output.moc"
