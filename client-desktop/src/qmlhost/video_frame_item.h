#pragma once

#include <QAbstractVideoSurface>
#include <QImage>
#include <QQuickItem>

class VideoFrameItem;

// The surface a player presents its frames to: it takes 32-bit RGB frames in memory and hands a
// copy of each to its item. GUI thread.
class VideoFrameSurface : public QAbstractVideoSurface
{
    Q_OBJECT

public:
    explicit VideoFrameSurface(VideoFrameItem *item);

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType handleType) const override;
    bool start(const QVideoSurfaceFormat &format) override;
    void stop() override;
    bool present(const QVideoFrame &frame) override;

private:
    VideoFrameItem *item_;
};

// Draws the frames a player presents to its videoSurface, scaled to fit and centred. Unlike Qt
// Multimedia's VideoOutput, whose materials need OpenGL, it draws with whatever the scene graph
// runs on, the software renderer included. GUI thread.
class VideoFrameItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface *videoSurface READ videoSurface CONSTANT)
    // The size of the frame shown; empty while none is.
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)

public:
    explicit VideoFrameItem(QQuickItem *parent = nullptr);

    QAbstractVideoSurface *videoSurface() { return &surface_; }
    QSize frameSize() const { return frame_.size(); }
    const QImage &frame() const { return frame_; }

    // The surface's hand-over: a null image clears the item.
    void showFrame(const QImage &frame);

signals:
    void frameSizeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    VideoFrameSurface surface_;
    QImage frame_;
    bool frameChanged_ = false;
};
