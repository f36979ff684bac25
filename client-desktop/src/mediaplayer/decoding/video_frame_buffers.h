#pragma once

#include <QByteArray>
#include <QSharedPointer>
#include <QSize>
#include <QVideoFrame>

#include <vector>

#include <mutex>

// The packed images of the adapter's frames, reused: a frame's buffer comes back here when the
// last copy of the frame is released and is handed out again for a later frame of the same byte
// size. A megabyte-sized allocation made afresh for every frame comes from the kernel page by
// page, zeroed, which cost more than the copy into it. A few buffers are kept, so that a player's
// cache releasing frames while the decoder makes new ones finds one; clear() lets them go. The
// buffers are never zeroed: every byte is written before the frame leaves the adapter. Any thread.
class VideoFrameBuffers
{
public:
    // Idle buffers kept at most.
    static constexpr int kKept = 3;

    // A frame that owns a buffer of `bytes` bytes from `buffers`, taking it back when released;
    // invalid when bytes is not positive.
    static QVideoFrame makeFrame(const QSharedPointer<VideoFrameBuffers> &buffers, int bytes, const QSize &size,
                                 int bytesPerLine, QVideoFrame::PixelFormat format);

    int idleCount() const;
    void clear();

private:
    friend class PooledVideoBuffer;
    QByteArray take(int bytes);
    void giveBack(QByteArray buffer);

    mutable std::mutex mutex_;
    std::vector<QByteArray> idle_;
};
