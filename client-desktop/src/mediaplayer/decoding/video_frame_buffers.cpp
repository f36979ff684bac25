#include "mediaplayer/decoding/video_frame_buffers.h"

#include "core/utils/thread_sanitizer.h"

#include <QAbstractVideoBuffer>

#include <utility>

#include <mutex>

// A memory buffer as Qt's own, whose bytes go back to the pool with the frame's last copy.
class PooledVideoBuffer : public QAbstractVideoBuffer
{
public:
    PooledVideoBuffer(QSharedPointer<VideoFrameBuffers> buffers, QByteArray data, int bytesPerLine)
        : QAbstractVideoBuffer(NoHandle)
        , buffers_(std::move(buffers))
        , data_(std::move(data))
        , bytesPerLine_(bytesPerLine)
    { }
    // The frame's copies live on the decoder's and the player's threads, counted by Qt's own
    // (unseen) atomics: each use releases the buffer as it ends, and the last copy's thread, which
    // runs this, acquires it.
    ~PooledVideoBuffer() override
    {
        zorbel::tsanAcquire(this);
        buffers_->giveBack(std::move(data_));
    }

    MapMode mapMode() const override { return mapMode_; }
    uchar *map(MapMode mode, int *numBytes, int *bytesPerLine) override
    {
        if (mapMode_ != NotMapped || mode == NotMapped || data_.isEmpty()) {
            zorbel::tsanRelease(this);
            return nullptr;
        }
        mapMode_ = mode;
        if (numBytes)
            *numBytes = data_.size();
        if (bytesPerLine)
            *bytesPerLine = bytesPerLine_;
        zorbel::tsanRelease(this);
        return reinterpret_cast<uchar *>(data_.data());
    }
    void unmap() override
    {
        mapMode_ = NotMapped;
        zorbel::tsanRelease(this);
    }

private:
    QSharedPointer<VideoFrameBuffers> buffers_;
    QByteArray data_;
    int bytesPerLine_;
    MapMode mapMode_ = NotMapped;
};

QVideoFrame VideoFrameBuffers::makeFrame(const QSharedPointer<VideoFrameBuffers> &buffers, int bytes, const QSize &size,
                                         int bytesPerLine, QVideoFrame::PixelFormat format)
{
    if (bytes <= 0 || !buffers)
        return {};
    return QVideoFrame(new PooledVideoBuffer(buffers, buffers->take(bytes), bytesPerLine), size, format);
}

int VideoFrameBuffers::idleCount() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return int(idle_.size());
}

void VideoFrameBuffers::clear()
{
    std::vector<QByteArray> released;
    const std::lock_guard<std::mutex> lock(mutex_);
    released.swap(idle_);
}

QByteArray VideoFrameBuffers::take(int bytes)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->size() == bytes) {
                QByteArray buffer = std::move(*it);
                idle_.erase(it);
                return buffer;
            }
        }
    }
    QByteArray buffer;
    buffer.resize(bytes);
    return buffer;
}

void VideoFrameBuffers::giveBack(QByteArray buffer)
{
    if (buffer.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    // The newest size first: a stream of another size leaves the older buffers to go.
    idle_.insert(idle_.begin(), std::move(buffer));
    if (int(idle_.size()) > kKept)
        idle_.pop_back();
}
