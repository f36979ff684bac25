// The media player's figures, on files made at run time with the ffmpeg command line (10 s of
// 1280 x 720 MPEG-4 video, 10 s of 48 kHz stereo Opus):
// - decode time per video and per audio frame through the demuxer and its four workers, median of
//   20 runs, from setMultimedia and from Ready, beside `ffmpeg -benchmark -i FILE -f null -` on the
//   same file (its real time over the frame count, which leaves its open out); the video twice, once kept in the
//   decoder's YUV (as ffmpeg's null output keeps it) and once converted to the surface's RGB32;
// - audio start latency through the application's audio output into a private sound server's
//   null sink: from setMultimedia to the first byte the output takes, and to the first sample the
//   sink's monitor gives back (parec at 10 ms latency, so that much of it is the monitor's);
// - the duration the demuxer reports beside ffprobe's.
// By hand: build/bench/media_bench [runs] [audio]   ("audio": the audio decode beside ffmpeg's, nothing else)
#include "bench_timing.h"
#include "bench_waits.h"
#include "media_clips.h"
#include "media_playback_fakes.h"
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "mediaplayer/multimedia_player.h"
#include "mediaplayer/qt_audio_sink.h"
#include "private_sound_server.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct DecodeRun
{
    double ms = 0; // from setMultimedia
    double readingMs = 0; // from Ready: without the open, as ffmpeg's figure is
    int audioFrames = 0;
    int videoFrames = 0;
    qint64 durationMs = 0;
};

// The demuxer on its thread, asked for packets as fast as it reads them, until every frame is out.
std::optional<DecodeRun> decodeThrough(const QByteArray &bytes, QVideoFrame::PixelFormat surfaceFormat)
{
    QThread thread;
    MultimediaDecoder decoder;
    decoder.moveToThread(&thread);
    thread.start();
    decoder.setSurfaceFormats({surfaceFormat});
    decoder.setMaxFrameSize(QSize(1920, 1080));
    DecodeRun run;
    QObject context;
    QObject::connect(&decoder, &MultimediaDecoder::audioFramesReady, &context,
                     [&] { run.audioFrames += decoder.audioDecoder()->getReadyFrames().size(); });
    QObject::connect(&decoder, &MultimediaDecoder::videoFramesReady, &context,
                     [&] { run.videoFrames += decoder.videoAdapter()->getReadyFrames().size(); });
    // Every packet asks for the next one, so the pipeline never waits on the asking side.
    QObject::connect(&decoder, &MultimediaDecoder::audioFramesReady, &decoder, &MultimediaDecoder::requestNextFrame);
    QObject::connect(&decoder, &MultimediaDecoder::videoFramesReady, &decoder, &MultimediaDecoder::requestNextFrame);
    // The conditions are checked after every event that reaches this thread (a wait that slept
    // between its checks, as QTest::qWaitFor does for 10 ms, would add its sleep to a clip that
    // decodes in a few tens of milliseconds). After the last packet a drained decoder may send
    // nothing, so from then on a tick checks every millisecond.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&decoder, &MultimediaDecoder::stateChanged, &context, [&] {
        if (decoder.state() == MultimediaDecoder::Finished)
            tick.start(1);
    });
    const auto start = Clock::now();
    emit decoder.setMultimedia(bytes);
    const bool ready = runUntil([&] { return decoder.state() != MultimediaDecoder::Idle; }, 30000)
        && decoder.state() == MultimediaDecoder::Ready;
    const auto readyAt = Clock::now();
    bool done = false;
    if (ready) {
        for (int i = 0; i < 4; ++i)
            emit decoder.requestNextFrame();
        done = runUntil(
            [&] {
                return decoder.state() == MultimediaDecoder::Error
                    || (decoder.state() == MultimediaDecoder::Finished && !decoder.hasFramesInFlight());
            },
            120000);
        QCoreApplication::processEvents();
    }
    run.ms = millisecondsSince(start);
    run.readingMs = millisecondsSince(readyAt);
    run.durationMs = decoder.duration();
    thread.quit();
    thread.wait();
    if (!done || decoder.state() != MultimediaDecoder::Finished)
        return std::nullopt;
    return run;
}

QString runTool(const QString &tool, const QStringList &arguments, QByteArray *output, QByteArray *errors)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return tool + QStringLiteral(" failed");
    if (output)
        *output = process.readAllStandardOutput();
    if (errors)
        *errors = process.readAllStandardError();
    return {};
}

// ffmpeg's own real time for decoding the file, in ms.
std::optional<double> ffmpegDecodeMs(const QString &path)
{
    QByteArray errors;
    if (!runTool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-benchmark"),
                  QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                 nullptr, &errors)
             .isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("bench: utime=[0-9.]+s stime=[0-9.]+s rtime=([0-9.]+)s"))
              .match(QString::fromUtf8(errors));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble() * 1000.0;
}

qint64 ffprobeDurationMs(const QString &path)
{
    QByteArray output;
    runTool(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
            &output, nullptr);
    return qint64(std::llround(output.trimmed().toDouble() * 1000.0));
}

void printPerFrame(const char *what, const std::vector<double> &perFrame)
{
    const Figures figures = figuresOf(perFrame);
    std::printf("%-52s median %7.3f ms (fastest %7.3f, slowest %7.3f) per frame\n", what, figures.median,
                figures.fastest, figures.slowest);
}

// The output's sink, noting when it first takes a byte.
class TimedSink : public IAudioSink
{
public:
    TimedSink(std::unique_ptr<IAudioSink> sink, std::optional<Clock::time_point> *firstByte)
        : sink_(std::move(sink)), firstByte_(firstByte)
    { }
    QAudioFormat format() const override { return sink_->format(); }
    qint64 write(const char *data, qint64 size) override
    {
        const qint64 written = sink_->write(data, size);
        if (written > 0 && !*firstByte_)
            *firstByte_ = Clock::now();
        return written;
    }
    int bufferSize() const override { return sink_->bufferSize(); }
    void setVolume(qreal volume) override { sink_->setVolume(volume); }
    void stop() override { sink_->stop(); }
    void restart() override { sink_->restart(); }

private:
    std::unique_ptr<IAudioSink> sink_;
    std::optional<Clock::time_point> *firstByte_;
};

struct Latency
{
    double firstByteMs = 0;
    double firstSampleMs = 0;
};

std::optional<Latency> startLatency(const zorbel::test::PrivateSoundServer &server, const QByteArray &bytes)
{
    QProcess monitor;
    monitor.start(QStringLiteral("parec"),
                  {QStringLiteral("--server=") + server.server(),
                   QStringLiteral("--device=%1.monitor").arg(QLatin1String(zorbel::test::PrivateSoundServer::kSink)),
                   QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                   QStringLiteral("--raw"), QStringLiteral("--latency-msec=10")});
    if (!monitor.waitForStarted(10000))
        return std::nullopt;
    // The monitor's silence before the clip is read and dropped.
    (void)runUntil([&] { return monitor.bytesAvailable() > 4 * 480; }, 5000);
    monitor.readAllStandardOutput();

    std::optional<Clock::time_point> firstByte;
    std::optional<Clock::time_point> firstSample;
    media_test::RecordingSurface surface;
    MultimediaPlayer player(std::make_unique<SystemPlaybackClock>(), [&](const QAudioFormat &format) {
        std::unique_ptr<IAudioSink> sink = QtAudioSink::create(format);
        return sink ? std::make_unique<TimedSink>(std::move(sink), &firstByte) : nullptr;
    });
    player.setVideoSurface(&surface);
    QObject::connect(&player, &MultimediaPlayer::stateChanged, &player, [&] {
        if (player.state() == MultimediaPlayer::Ready)
            player.play();
    });
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput, &player, [&] {
        const QByteArray block = monitor.readAllStandardOutput();
        const auto *samples = reinterpret_cast<const float *>(block.constData());
        for (int i = 0; i < block.size() / 4 && !firstSample; ++i) {
            if (std::fabs(samples[i]) > 0.01f)
                firstSample = Clock::now();
        }
    });
    const auto start = Clock::now();
    player.setMultimedia(bytes);
    // The player works on this thread: a wait that slept here would hold its first write back.
    const bool heard = runUntil([&] { return firstByte && firstSample; }, 20000);
    monitor.kill();
    monitor.waitForFinished();
    if (!heard)
        return std::nullopt;
    return Latency {std::chrono::duration<double, std::milli>(*firstByte - start).count(),
                    std::chrono::duration<double, std::milli>(*firstSample - start).count()};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("app.*.debug=false"));
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const bool audioOnly = argc > 2 && qstrcmp(argv[2], "audio") == 0;
    av_log_set_level(AV_LOG_ERROR);

    media_test::ClipFolder clips;
    const QString video = clips.clip(
        "video.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10", "-c:v", "mpeg4", "-q:v", "4"});
    const QString audio = clips.clip("audio.ogg",
                                     {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=10", "-ac",
                                      "2", "-c:a", "libopus", "-b:a", "96k"});
    if (video.isEmpty() || audio.isEmpty())
        return 1;
    const QByteArray videoBytes = readFile(video);
    const QByteArray audioBytes = readFile(audio);

    struct Series
    {
        const char *what;
        const QByteArray *bytes;
        QVideoFrame::PixelFormat format;
        bool audio;
    };
    const Series series[] = {
        {"video, demuxer + decoder (YUV kept)", &videoBytes, QVideoFrame::Format_YUV420P, false},
        {"video, demuxer + decoder + RGB32 conversion", &videoBytes, QVideoFrame::Format_RGB32, false},
        {"audio (Opus), demuxer + decoder to float", &audioBytes, QVideoFrame::Format_RGB32, true},
    };
    qint64 videoDuration = 0;
    qint64 audioDuration = 0;
    for (const Series &one : series) {
        if (audioOnly && !one.audio)
            continue;
        std::vector<double> perFrame;
        std::vector<double> readingPerFrame;
        int frames = 0;
        for (int run = 0; run < runs; ++run) {
            const std::optional<DecodeRun> result = decodeThrough(*one.bytes, one.format);
            if (!result) {
                std::printf("%s: the run failed\n", one.what);
                return 1;
            }
            frames = one.audio ? result->audioFrames : result->videoFrames;
            perFrame.push_back(result->ms / frames);
            readingPerFrame.push_back(result->readingMs / frames);
            (one.audio ? audioDuration : videoDuration) = result->durationMs;
        }
        std::printf("%d frames; ", frames);
        printPerFrame(one.what, perFrame);
        std::printf("%d frames; ", frames);
        printPerFrame("  the same from Ready (without the open)", readingPerFrame);
    }
    for (const auto &[what, path, frames] :
         {std::tuple<const char *, QString, int> {"ffmpeg -benchmark, video", video, 250},
          std::tuple<const char *, QString, int> {"ffmpeg -benchmark, audio", audio, 500}}) {
        if (audioOnly && path == video)
            continue;
        std::vector<double> perFrame;
        for (int run = 0; run < runs; ++run) {
            const std::optional<double> ms = ffmpegDecodeMs(path);
            if (!ms) {
                std::printf("%s: ffmpeg failed\n", what);
                return 1;
            }
            perFrame.push_back(*ms / frames);
        }
        std::printf("%d frames; ", frames);
        printPerFrame(what, perFrame);
    }
    std::printf("duration: video %lld ms (ffprobe %lld), audio %lld ms (ffprobe %lld)\n",
                static_cast<long long>(videoDuration), static_cast<long long>(ffprobeDurationMs(video)),
                static_cast<long long>(audioDuration), static_cast<long long>(ffprobeDurationMs(audio)));

    if (audioOnly)
        return 0;
    QTemporaryDir serverDir;
    zorbel::test::PrivateSoundServer server(serverDir.path());
    const QString why = server.start();
    if (!why.isEmpty()) {
        std::printf("start latency: skipped, %s\n", qPrintable(why));
        return 0;
    }
    qputenv("PULSE_SERVER", server.server().toUtf8());
    std::vector<double> firstBytes;
    std::vector<double> firstSamples;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Latency> latency = startLatency(server, audioBytes);
        if (!latency) {
            std::printf("start latency: run %d heard nothing\n", run);
            return 1;
        }
        firstBytes.push_back(latency->firstByteMs);
        firstSamples.push_back(latency->firstSampleMs);
    }
    printFigures("start: setMultimedia to the output's first byte", figuresOf(firstBytes));
    printFigures("start: setMultimedia to the null sink's first sample", figuresOf(firstSamples));
    return 0;
}
