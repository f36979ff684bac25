#pragma once

#include "interfaces/i_image_cache.h"

#include <QCache>
#include <QImage>
#include <QQuickImageProvider>

#include <mutex>

// Serves "image://ImageViewerProvider/<key>": the pictures the media viewer exported from the
// container, decoded once at insertion and held for at most kMaxImages, each of cost 1. The engine
// owns it. The engine's image loads and the GUI thread meet at the mutex.
class ImageViewerProvider : public QQuickImageProvider, public IImageCache
{
public:
    static constexpr int kMaxImages = 100;

    ImageViewerProvider();
    ~ImageViewerProvider() override;

    // The cached image, now the most recently used; null for none. A requested size with a negative
    // side gives it unscaled, else fitted into that size (fast). The size out-parameter is unused.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    bool contains(const QString &key) const override;
    AddResult addImage(const QString &key, const QByteArray &bytes) override;
    QImage getImage(const QString &key) override;

private:
    mutable std::mutex mutex_;
    QCache<QString, QImage> images_;
};
