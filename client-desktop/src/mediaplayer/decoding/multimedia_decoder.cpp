#include "mediaplayer/decoding/multimedia_decoder.h"

#include "core/utils/thread_sanitizer.h"
#include "mediaplayer/decoding/brief_wait.h"
#include "mediaplayer/decoding/media_pointers.h"
#include "mediaplayer/decoding/moved_object_hand_over.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <mutex>

Q_LOGGING_CATEGORY(lcMultimediaDecoder, "app.MultimediaDecoder")

namespace {

constexpr qint64 kSeekWindowMs = 3000;

// A call as Qt copies it onto a worker's queue. Qt's semaphore orders the call after what the
// caller wrote and the caller's return after the call, which the thread sanitizer does not see:
// each copy releases itself once made and is acquired where it runs, and the run releases the
// caller's function for the caller to acquire once the wait is over.
struct HandedOverCall
{
    explicit HandedOverCall(const std::function<void()> *call) : function(call) { zorbel::tsanRelease(this); }
    HandedOverCall(const HandedOverCall &other) : function(other.function) { zorbel::tsanRelease(this); }
    HandedOverCall &operator=(const HandedOverCall &) = delete;
    // Qt's copy may go on the caller's thread once the wait is over.
    ~HandedOverCall() { zorbel::tsanAcquire(this); }
    void operator()() const
    {
        zorbel::tsanAcquire(this);
        const std::function<void()> *const call = function;
        zorbel::tsanRelease(this);
        (*call)();
        zorbel::tsanRelease(call);
    }

    const std::function<void()> *function;
};

// Runs the call on the worker's thread and waits for it, or runs it here when that thread has
// stopped. The worker threads never wait for the demuxer's, so the wait cannot deadlock.
void runOnWorkerThread(QObject *worker, const std::function<void()> &call)
{
    QThread *thread = worker->thread();
    if (thread == QThread::currentThread() || !thread->isRunning()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(worker, HandedOverCall(&call), Qt::BlockingQueuedConnection);
    zorbel::tsanAcquire(&call);
}

} // namespace

MultimediaDecoder::MultimediaDecoder(QObject *parent) : QObject(parent)
{
    makeConnections();
    startSubthreads();
}

MultimediaDecoder::~MultimediaDecoder()
{
    stopAndWait(&audioThread_);
    stopAndWait(&videoThread_);
    reset();
}

bool MultimediaDecoder::event(QEvent *event)
{
    zorbel::seeMovedObjectHandOver(this, event);
    return QObject::event(event);
}

QByteArray MultimediaDecoder::bytes() const
{
    const std::lock_guard<std::mutex> lock(bytesMutex_);
    return bytes_;
}

bool MultimediaDecoder::hasFramesInFlight() const
{
    const std::lock_guard<std::mutex> lock(relayMutex_);
    return audioDecoder_.heldCount() > 0 || videoDecoder_.heldCount() > 0 || videoScaler_.heldCount() > 0
        || videoAdapter_.heldCount() > 0;
}

void MultimediaDecoder::setSurfaceFormats(const QList<QVideoFrame::PixelFormat> &formats)
{
    const std::lock_guard<std::mutex> lock(settingsMutex_);
    surfaceFormats_ = formats;
}

void MultimediaDecoder::setMaxFrameSize(const QSize &size)
{
    const std::lock_guard<std::mutex> lock(settingsMutex_);
    maxFrameSize_ = size;
}

void MultimediaDecoder::setState(State state)
{
    if (state_.fetchAndStoreOrdered(state) == state)
        return;
    emit stateChanged();
}

void MultimediaDecoder::onStateChanged()
{ }

void MultimediaDecoder::makeConnections()
{
    connect(this, &MultimediaDecoder::stateChanged, this, &MultimediaDecoder::onStateChanged);
    connect(this, &MultimediaDecoder::setMultimedia, this, &MultimediaDecoder::onSetMultimedia);
    connect(this, &MultimediaDecoder::requestNextFrame, this, &MultimediaDecoder::decodeNextFrame);
    connect(this, &MultimediaDecoder::seekPosition, this, &MultimediaDecoder::onSeekPosition);

    connect(&audioDecoder_, &AudioDecoder::stateChanged, this, &MultimediaDecoder::onSubthreadStateChanged);
    connect(&audioDecoder_, &AudioDecoder::needMoreData, this, &MultimediaDecoder::decodeNextFrame);
    connect(&audioDecoder_, &AudioDecoder::ready, this, &MultimediaDecoder::audioFramesReady);
    connect(&audioDecoder_, &AudioDecoder::inQueueEmpty, this, &MultimediaDecoder::processPendingDecodeRequests);

    connect(&videoDecoder_, &VideoDecoder::stateChanged, this, &MultimediaDecoder::onSubthreadStateChanged);
    connect(&videoDecoder_, &VideoDecoder::needMoreData, this, &MultimediaDecoder::decodeNextFrame);
    connect(&videoDecoder_, &VideoDecoder::ready, this, &MultimediaDecoder::onVideoFramesDecoded);
    connect(&videoDecoder_, &VideoDecoder::inQueueEmpty, this, &MultimediaDecoder::processPendingDecodeRequests);

    connect(&videoScaler_, &VideoScaler::stateChanged, this, &MultimediaDecoder::onSubthreadStateChanged);
    connect(&videoScaler_, &VideoScaler::ready, this, &MultimediaDecoder::onVideoFramesScaled);

    connect(&videoAdapter_, &FFmpegQtVideoAdapter::ready, this, &MultimediaDecoder::videoFramesReady);
    connect(&videoAdapter_, &FFmpegQtVideoAdapter::stateChanged, this, &MultimediaDecoder::onSubthreadStateChanged);
}

void MultimediaDecoder::startSubthreads()
{
    audioThread_.setObjectName(QStringLiteral("AudioDecoderThread"));
    audioDecoder_.moveToThread(&audioThread_);
    releaseAtItsEnd(&audioThread_);
    audioThread_.start(QThread::InheritPriority);

    videoThread_.setObjectName(QStringLiteral("VideoDecoderThread"));
    videoDecoder_.moveToThread(&videoThread_);
    videoScaler_.moveToThread(&videoThread_);
    videoAdapter_.moveToThread(&videoThread_);
    releaseAtItsEnd(&videoThread_);
    videoThread_.start(QThread::InheritPriority);
}

void MultimediaDecoder::resetWorkers()
{
    // Twice: a pass that ran just before the first reset may have queued one more pass of its own,
    // which the second reset leaves with nothing to act on.
    for (int round = 0; round < 2; ++round) {
        runOnWorkerThread(&audioDecoder_, [this] { audioDecoder_.reset(); });
        runOnWorkerThread(&videoDecoder_, [this] {
            videoDecoder_.reset();
            videoScaler_.reset();
            videoAdapter_.reset();
            videoAdapter_.setState(MultimediaThreadWorker::Uninitialized);
        });
    }
}

void MultimediaDecoder::reset()
{
    state_.storeRelease(Idle);
    pendingDecodeRequests_ = 0;
    hasAudio_.storeRelease(0);
    hasVideo_.storeRelease(0);
    duration_.store(0);
    audioStream_ = nullptr;
    videoStream_ = nullptr;
    if (formatContext_ || ioContext_)
        resetWorkers();
    formatContext_.reset();
    ioContext_.reset();
}

void MultimediaDecoder::onSetMultimedia(const QByteArray &bytes)
{
    reset();
    QList<QVideoFrame::PixelFormat> surfaceFormats;
    QSize maxFrameSize;
    {
        const std::lock_guard<std::mutex> lock(settingsMutex_);
        surfaceFormats = surfaceFormats_;
        maxFrameSize = maxFrameSize_;
    }
    if (surfaceFormats.isEmpty()) {
        qCCritical(lcMultimediaDecoder) << "onSetMultimedia"
                                        << "Acceptable video formats are not set.";
        setState(Error);
        return;
    }
    if (buffer_.isOpen())
        buffer_.close();
    {
        const std::lock_guard<std::mutex> lock(bytesMutex_);
        bytes_ = bytes;
    }
    buffer_.setBuffer(&bytes_);
    if (!buffer_.open(QIODevice::ReadOnly)) {
        qCCritical(lcMultimediaDecoder) << "onSetMultimedia"
                                        << "Multimedia buffer failed to open.";
        setState(Error);
        return;
    }
    initIOContext();
    if (state() == Error)
        return;
    initFormatContext();
    if (state() == Error)
        return;
    findStreams();
    if (state() == Error)
        return;

    const QList<AVPixelFormat> formats = FFmpegQtVideoAdapter::convertQtFormatsToFFmpeg(surfaceFormats);
    if (formats.isEmpty()) {
        qCCritical(lcMultimediaDecoder) << "onSetMultimedia"
                                        << "No acceptable formats for video presentation.";
        setState(Error);
        return;
    }
    if (audioStream_)
        audioDecoder_.initFor(audioStream_);
    if (videoStream_) {
        // Written before the queued init, which orders them before their use.
        videoScaler_.setMaxSize(maxFrameSize);
        videoScaler_.setAcceptableFormats(formats);
        videoDecoder_.initFor(videoStream_);
        videoScaler_.initFor(videoStream_);
        videoAdapter_.initFor(videoStream_);
    }
}

void MultimediaDecoder::onSubthreadStateChanged()
{
    // Only the workers of the item's own streams count: the others still hold what the previous item
    // left them.
    QList<const MultimediaThreadWorker *> needed;
    if (audioStream_)
        needed.append(&audioDecoder_);
    if (videoStream_)
        needed << &videoDecoder_ << &videoScaler_ << &videoAdapter_;
    if (needed.isEmpty())
        return;
    bool allReady = true;
    bool anyError = false;
    for (const MultimediaThreadWorker *worker : qAsConst(needed)) {
        allReady = allReady && worker->state() == MultimediaThreadWorker::Ready;
        anyError = anyError || worker->state() == MultimediaThreadWorker::Error;
    }
    if (state() == Idle && allReady)
        setState(Ready);
    if (anyError)
        setState(Error);
}

void MultimediaDecoder::decodeNextFrame()
{
    if (state() == Ready)
        setState(Decoding);
    if (decodersHoldPackets()) {
        ++pendingDecodeRequests_;
        if (!waitForAudioPacketTaken())
            return;
        --pendingDecodeRequests_;
    }
    for (;;) {
        const State current = state();
        if (current == Finished || current == Error)
            return;
        if (current == Idle) {
            qCWarning(lcMultimediaDecoder) << "decodeNextFrame"
                                           << "Decode called in wrong state.";
            return;
        }
        QSharedPointer<AVPacket> packet = media::makePacket();
        if (!packet) {
            qCCritical(lcMultimediaDecoder) << "decodeNextFrame"
                                            << "Packet allocation failed.";
            setState(Error);
            return;
        }
        const int read = av_read_frame(formatContext_.data(), packet.data());
        if (read == AVERROR_EOF) {
            drainDecoders();
            setState(Finished);
            return;
        }
        if (read < 0) {
            qCCritical(lcMultimediaDecoder).noquote() << "decodeNextFrame"
                                                      << "Read packet from stream failed:" << errorText(read);
            setState(Error);
            return;
        }
        if (audioStream_ && packet->stream_index == audioStream_->index) {
            // With another request waiting, the packet after this one is read as soon as the
            // decoder has taken this one, which it does within a few hundredths of a millisecond:
            // waited for here rather than through inQueueEmpty's wake-up of this thread. The video
            // decoder's queue was empty when this packet was read and only this thread fills it.
            const bool anotherAsked = pendingDecodeRequests_ > 0;
            audioDecoder_.addPacket(packet, anotherAsked);
            if (anotherAsked && media::waitBriefly([this] { return audioDecoder_.inQueueCountUnlocked() == 0; })) {
                --pendingDecodeRequests_;
                continue;
            }
            return;
        }
        if (videoStream_ && packet->stream_index == videoStream_->index) {
            videoDecoder_.addPacket(packet);
            return;
        }
    }
}

bool MultimediaDecoder::waitForAudioPacketTaken()
{
    // A video packet takes far longer than the wait; and only a packet of the audio decoder's own
    // is known to be in the works.
    if (state() != Decoding || videoDecoder_.inQueueCount() > 0 || audioDecoder_.inQueueCount() == 0)
        return false;
    audioDecoder_.noteAnotherAsked();
    return media::waitBriefly([this] { return audioDecoder_.inQueueCountUnlocked() == 0; });
}

bool MultimediaDecoder::decodersHoldPackets() const
{
    return audioDecoder_.inQueueCount() > 0 || videoDecoder_.inQueueCount() > 0;
}

void MultimediaDecoder::drainDecoders()
{
    if (audioStream_)
        audioDecoder_.addPacket(media::makeEndOfStreamPacket());
    if (videoStream_)
        videoDecoder_.addPacket(media::makeEndOfStreamPacket());
}

void MultimediaDecoder::processPendingDecodeRequests()
{
    if (pendingDecodeRequests_ > 0 && !decodersHoldPackets()) {
        --pendingDecodeRequests_;
        decodeNextFrame();
    }
}

void MultimediaDecoder::onVideoFramesDecoded()
{
    const std::lock_guard<std::mutex> lock(relayMutex_);
    const QQueue<QSharedPointer<AVFrame>> frames = videoDecoder_.getReadyFrames();
    // A late signal of a released item finds nothing; an empty hand-over would wake the scaler for
    // nothing.
    if (!frames.isEmpty())
        videoScaler_.addFrames(frames);
}

void MultimediaDecoder::onVideoFramesScaled()
{
    const std::lock_guard<std::mutex> lock(relayMutex_);
    const QQueue<QSharedPointer<AVFrame>> frames = videoScaler_.getReadyFrames();
    if (!frames.isEmpty())
        videoAdapter_.addFrames(frames);
}

void MultimediaDecoder::onSeekPosition(qlonglong milliseconds)
{
    if (!formatContext_) {
        qCCritical(lcMultimediaDecoder) << "onSeekPosition"
                                        << "Multimedia context isn't set.";
        setState(Error);
        return;
    }
    const AVStream *reference = videoStream_ ? videoStream_ : audioStream_;
    if (!reference) {
        qCCritical(lcMultimediaDecoder) << "onSeekPosition"
                                        << "Reference steam isn't found.";
        setState(Error);
        return;
    }
    const double timeBase = av_q2d(reference->time_base);
    const auto target = qint64(double(milliseconds) / 1000.0 / timeBase);
    const auto lowerBound = qint64(double(milliseconds - kSeekWindowMs) / 1000.0 / timeBase);
    if (avformat_seek_file(formatContext_.data(), reference->index, lowerBound, target, target, 0) < 0) {
        qCCritical(lcMultimediaDecoder) << "onSeekPosition"
                                        << "Multimedia seek failed.";
        setState(Error);
        return;
    }
    if (state() == Finished)
        setState(Decoding);
    {
        const std::lock_guard<std::mutex> lock(relayMutex_);
        audioDecoder_.clearPending();
        videoDecoder_.clearPending();
        videoScaler_.clearPending();
        videoAdapter_.clearPending();
    }
    av_format_inject_global_side_data(formatContext_.data());
    emit seekSuccess();
}

#include "moc_multimedia_decoder.cpp"
