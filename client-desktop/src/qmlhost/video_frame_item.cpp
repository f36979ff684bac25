/*
 * Takes a player's in-memory RGB frames and paints the newest one through a scene graph node.
 * start() admits a format, present() checks each frame against it and passes a copy to
 * showFrame(), which stores it and schedules a repaint. updatePaintNode() later turns the stored
 * image into a texture, so of several frames arriving between two repaints only the last is drawn.
 */
#include "qmlhost/video_frame_item.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QVideoSurfaceFormat>

VideoFrameSurface::VideoFrameSurface(VideoFrameItem *item) : item_(item)
{ }

QList<QVideoFrame::PixelFormat>
VideoFrameSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType handleType) const
{
    if (handleType != QAbstractVideoBuffer::NoHandle)
        return {};
    return {QVideoFrame::Format_RGB32, QVideoFrame::Format_ARGB32, QVideoFrame::Format_ARGB32_Premultiplied};
}

bool VideoFrameSurface::start(const QVideoSurfaceFormat &format)
{
    if (format.handleType() != QAbstractVideoBuffer::NoHandle
        || !supportedPixelFormats(QAbstractVideoBuffer::NoHandle).contains(format.pixelFormat())
        || format.frameSize().isEmpty()) {
        setError(UnsupportedFormatError);
        return false;
    }
    return QAbstractVideoSurface::start(format);
}

void VideoFrameSurface::stop()
{
    item_->showFrame(QImage());
    QAbstractVideoSurface::stop();
}

bool VideoFrameSurface::present(const QVideoFrame &frame)
{
    // The frame size is not compared: a frame of another size passes, and showFrame() announces
    // the change.
    if (!isActive() || frame.pixelFormat() != surfaceFormat().pixelFormat()) {
        setError(IncorrectFormatError);
        return false;
    }
    QVideoFrame mapped(frame);
    if (!mapped.map(QAbstractVideoBuffer::ReadOnly)) {
        setError(ResourceError);
        return false;
    }
    // The frame's memory is the player's: the item keeps a copy of its own.
    const QImage image(mapped.bits(), mapped.width(), mapped.height(), mapped.bytesPerLine(),
                       QVideoFrame::imageFormatFromPixelFormat(mapped.pixelFormat()));
    // QImage only wraps the mapped bits, so the deep copy must come before unmap().
    const QImage copy = image.copy();
    mapped.unmap();
    item_->showFrame(copy);
    return true;
}

VideoFrameItem::VideoFrameItem(QQuickItem *parent) : QQuickItem(parent), surface_(this)
{
    setFlag(ItemHasContents);
}

void VideoFrameItem::showFrame(const QImage &frame)
{
    const QSize before = frame_.size();
    frame_ = frame;
    frameChanged_ = true;
    update();
    // frame_ is already replaced here, so a handler reads the new size.
    if (frame_.size() != before)
        emit frameSizeChanged();
}

QSGNode *VideoFrameItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (frame_.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture, so the stored frame is uploaded even if it was drawn before,
        // as when the item shrinks to zero width and grows back.
        frameChanged_ = true;
    }
    if (frameChanged_) {
        // The node owns its texture: setting a new one deletes the old.
        node->setTexture(window()->createTextureFromImage(frame_));
        frameChanged_ = false;
    }
    // The frame kept whole, as large as fits, in the middle.
    const QSizeF fitted = QSizeF(frame_.size()).scaled(size(), Qt::KeepAspectRatio);
    // A 1920x1080 frame in an 800x600 item becomes 800x450, placed at (0, 75).
    node->setRect(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted));
    return node;
}

#include "moc_video_frame_item.cpp"
