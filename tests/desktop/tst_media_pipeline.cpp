/*
 * Checks the media decoding workers against ffprobe's frame timestamps for a clip generated on the
 * spot. The test thread reads packets and hands each to the audio or the video decoder by stream
 * index. Video frames then pass from decoder to scaler to adapter, each hop made on the test
 * thread when a worker signals ready, while audio frames are collected straight from their
 * decoder. Workers are connected and configured first, then initialised, and fed only when all
 * four are Ready.
 */
#include "media_clips.h"
#include "mediaplayer/decoding/audio_decoder.h"
#include "mediaplayer/decoding/ffmpeg_qt_video_adapter.h"
#include "mediaplayer/decoding/media_pointers.h"
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "mediaplayer/decoding/video_decoder.h"
#include "mediaplayer/decoding/video_scaler.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Limit for each wait on its own, not for the whole test; a wait ends as soon as its condition
// holds.
constexpr int kDeadlineMs = 60000;

} // namespace

// A generated clip through the four workers on their threads, relayed on the test thread as the
// demuxer relays them: float audio and packed video frames, as many and at the times ffprobe reads.
class TstMediaPipeline : public QObject
{
    Q_OBJECT

private slots:
    // The expected counts and times are probed from the generated file, not worked out from the
    // arguments, so a timestamp shift made while muxing reaches both sides.
    void clipDecodesAsFfprobeReadsIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.mkv"));
        // B-frames (-bf 2) make the packet order differ from the display order, which the video
        // side has to cope with.
        const QString error = media_test::generate({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                                                    "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2", "-ac",
                                                    "2", "-c:v", "mpeg4", "-bf", "2", "-c:a", "flac", "-shortest"},
                                                   path);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QString probeError;
        QList<qint64> videoPts = media_test::probeFrameTimestamps(path, "v:0", &probeError);
        QVERIFY2(probeError.isEmpty(), qPrintable(probeError));
        const QList<qint64> audioPts = media_test::probeFrameTimestamps(path, "a:0", &probeError);
        QVERIFY2(probeError.isEmpty(), qPrintable(probeError));

        media_test::Media media;
        QVERIFY(media.open(path));
        AVStream *video = media.stream(AVMEDIA_TYPE_VIDEO);
        AVStream *audio = media.stream(AVMEDIA_TYPE_AUDIO);
        QVERIFY(video && audio);

        // The relay's queued calls die with it, after the threads have stopped.
        QObject relay;
        media_test::WorkerThread audioThread(QStringLiteral("AudioDecoderThread"));
        media_test::WorkerThread videoThread(QStringLiteral("VideoDecoderThread"));
        auto *audioDecoder = new AudioDecoder;
        auto *videoDecoder = new VideoDecoder;
        auto *scaler = new VideoScaler;
        auto *adapter = new FFmpegQtVideoAdapter;
        audioThread.adopt(audioDecoder);
        // The list type is spelled out because the three pointers have different classes and no
        // common type would be deduced.
        for (QObject *worker : std::initializer_list<QObject *> {videoDecoder, scaler, adapter})
            videoThread.adopt(worker);

        QList<AudioDecoder::Frame> audioFrames;
        QList<QVideoFrame> videoFrames;
        // With relay as context these lambdas run on the test thread, when a wait below turns its
        // event loop, so the two lists need no lock.
        connect(videoDecoder, &VideoDecoder::ready, &relay, [&] { scaler->addFrames(videoDecoder->getReadyFrames()); });
        connect(scaler, &VideoScaler::ready, &relay, [&] { adapter->addFrames(scaler->getReadyFrames()); });
        connect(adapter, &FFmpegQtVideoAdapter::ready, &relay, [&] { videoFrames.append(adapter->getReadyFrames()); });
        connect(audioDecoder, &AudioDecoder::ready, &relay,
                [&] { audioFrames.append(audioDecoder->getReadyFrames()); });

        // The limit is larger than the clip, so frames must keep their 320x240.
        scaler->setMaxSize(QSize(1440, 900));
        scaler->setAcceptableFormats(FFmpegQtVideoAdapter::convertQtFormatsToFFmpeg({QVideoFrame::Format_RGB32}));
        audioDecoder->initFor(audio);
        videoDecoder->initFor(video);
        scaler->initFor(video);
        adapter->initFor(video);
        const QList<MultimediaThreadWorker *> workers {audioDecoder, videoDecoder, scaler, adapter};
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(workers.begin(), workers.end(), [](MultimediaThreadWorker *w) {
                    return w->state() == MultimediaThreadWorker::Ready;
                });
            },
            kDeadlineMs));

        for (;;) {
            // A new packet each time, since the decoder is given a shared pointer to it and may
            // still hold the last one.
            QSharedPointer<AVPacket> packet = media::makePacket();
            if (av_read_frame(media.context(), packet.data()) < 0)
                break;
            if (packet->stream_index == video->index)
                videoDecoder->addPacket(packet);
            else if (packet->stream_index == audio->index)
                audioDecoder->addPacket(packet);
        }
        // A decoder can hold back frames for reordering until the stream ends; without this marker
        // the last ones might never arrive and the count would time out.
        videoDecoder->addPacket(media::makeEndOfStreamPacket());
        audioDecoder->addPacket(media::makeEndOfStreamPacket());

        QTRY_COMPARE_WITH_TIMEOUT(videoFrames.size(), videoPts.size(), kDeadlineMs);
        QTRY_COMPARE_WITH_TIMEOUT(audioFrames.size(), audioPts.size(), kDeadlineMs);
        for (MultimediaThreadWorker *worker : workers)
            QCOMPARE(worker->state(), MultimediaThreadWorker::Ready);

        std::sort(videoPts.begin(), videoPts.end());
        QList<qint64> expectedVideo;
        // QVideoFrame start times are in microseconds: a pts of 120 in a 1/1000 time base gives
        // 120 ms, then 120000.
        for (qint64 pts : qAsConst(videoPts))
            expectedVideo.append(MultimediaDecoder::streamTimeBaseToMilliseconds(video, pts) * 1000);
        QList<qint64> videoStarts;
        for (const QVideoFrame &frame : qAsConst(videoFrames)) {
            videoStarts.append(frame.startTime());
            QCOMPARE(frame.pixelFormat(), QVideoFrame::Format_RGB32);
            QCOMPARE(frame.size(), QSize(320, 240));
        }
        // Both sides are sorted, so times are compared whatever order the frames came in; a lost
        // or doubled time still differs.
        std::sort(videoStarts.begin(), videoStarts.end());
        QCOMPARE(videoStarts, expectedVideo);

        QList<qint64> expectedAudio;
        // Audio stays in milliseconds and unsorted, so the order of arrival is checked too.
        for (qint64 pts : audioPts)
            expectedAudio.append(MultimediaDecoder::streamTimeBaseToMilliseconds(audio, pts));
        QList<qint64> audioStarts;
        for (const AudioDecoder::Frame &frame : qAsConst(audioFrames)) {
            audioStarts.append(frame.startMs);
            QCOMPARE(frame.channelCount, 2);
            QCOMPARE(frame.sampleRate, 48000);
        }
        QCOMPARE(audioStarts, expectedAudio);
    }
};

ZORBEL_TEST(TstMediaPipeline)
#include "tst_media_pipeline.moc"
