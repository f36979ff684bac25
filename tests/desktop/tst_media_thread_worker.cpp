#include "media_clips.h"
#include "mediaplayer/decoding/audio_decoder.h"
#include "mediaplayer/decoding/ffmpeg_qt_video_adapter.h"
#include "mediaplayer/decoding/handover_queue.h"
#include "mediaplayer/decoding/video_decoder.h"
#include "mediaplayer/decoding/video_scaler.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace media_worker_test {

using WorkerFactory = std::function<MultimediaThreadWorker *()>;

} // namespace media_worker_test

Q_DECLARE_METATYPE(media_worker_test::WorkerFactory)

using namespace media_worker_test;

// The state, its signals, the handover of results and the connection types every stream worker
// shares.
class TstMediaThreadWorker : public QObject
{
    Q_OBJECT

private slots:
    void errorIsSignalledOnceOnEntering()
    {
        MultimediaThreadWorker worker;
        QSignalSpy changes(&worker, &MultimediaThreadWorker::stateChanged);
        QSignalSpy errors(&worker, &MultimediaThreadWorker::error);
        worker.setState(MultimediaThreadWorker::Ready);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(errors.count(), 0);
        worker.setState(MultimediaThreadWorker::Error);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(errors.count(), 1);
        worker.setState(MultimediaThreadWorker::Error);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(worker.state(), MultimediaThreadWorker::Error);
    }

    void workers_data()
    {
        QTest::addColumn<WorkerFactory>("make");
        QTest::addColumn<bool>("passRunsAtOnce");

        QTest::newRow("audio decoder") << WorkerFactory([] { return new AudioDecoder; }) << true;
        QTest::newRow("video decoder") << WorkerFactory([] { return new VideoDecoder; }) << false;
        QTest::newRow("video scaler") << WorkerFactory([] { return new VideoScaler; }) << true;
        QTest::newRow("frame adapter") << WorkerFactory([] { return new FFmpegQtVideoAdapter; }) << true;
    }

    // Media loaded but init not yet run: a pass is a fault, logged and turned into Error.
    void processBeforeInitIsAnError_data() { workers_data(); }
    void processBeforeInitIsAnError()
    {
        QFETCH(WorkerFactory, make);
        media_test::WorkerThread thread(QStringLiteral("WorkerThread"));
        MultimediaThreadWorker *worker = make();
        // Counted on this thread: the worker signals on its own, where a spy would be written
        // while this thread reads it.
        QObject here;
        int errors = 0;
        QObject::connect(
            worker, &MultimediaThreadWorker::error, &here, [&errors] { ++errors; }, Qt::QueuedConnection);
        thread.adopt(worker);
        QTest::ignoreMessage(QtCriticalMsg, "onProcess Calling in insufficient state.");
        emit worker->process();
        // The worker's thread may have signalled before a wait would begin, which then waits for
        // another signal that never comes.
        QTRY_VERIFY_WITH_TIMEOUT(errors > 0, 5000);
        QCOMPARE(worker->state(), MultimediaThreadWorker::Error);
    }

    // The video decoder's own process is queued even from its own thread, each pass a separate
    // event; the others run the next pass at once.
    void connectionTypes_data() { workers_data(); }
    void connectionTypes()
    {
        QFETCH(WorkerFactory, make);
        QFETCH(bool, passRunsAtOnce);
        std::unique_ptr<MultimediaThreadWorker> worker(make());
        QTest::ignoreMessage(QtCriticalMsg, "onProcess Calling in insufficient state.");
        emit worker->process();
        QCOMPARE(worker->state() == MultimediaThreadWorker::Error, passRunsAtOnce);
        QTRY_COMPARE_WITH_TIMEOUT(worker->state(), MultimediaThreadWorker::Error, 5000);
    }

    // A seek that empties the queue while a pass works drops that pass's result.
    void resultOfARemovedItemIsDropped()
    {
        HandoverQueue<QSharedPointer<int>, int> queue;
        const auto first = QSharedPointer<int>::create(1);
        queue.append(first);
        const QSharedPointer<int> worked = queue.head();
        queue.clear();
        queue.append(QSharedPointer<int>::create(1));
        QVERIFY(!queue.handOver(worked, {10}, true));
        QVERIFY(queue.takeReady().isEmpty());
        QCOMPARE(queue.inCount(), 1);
    }

    void handOverRemovesTheHeadAndTakesResultsOnce()
    {
        HandoverQueue<QSharedPointer<int>, int> queue;
        const auto first = QSharedPointer<int>::create(1);
        queue.append(first);
        queue.append(QSharedPointer<int>::create(2));
        bool leftEmpty = true;
        QVERIFY(queue.handOver(first, {10, 11}, true, &leftEmpty));
        QVERIFY(!leftEmpty);
        QCOMPARE(queue.inCount(), 1);
        QCOMPARE(queue.takeReady(), QList<int>({10, 11}));
        QVERIFY(queue.takeReady().isEmpty());
    }
};

ZORBEL_TEST(TstMediaThreadWorker)
#include "tst_media_thread_worker.moc"
