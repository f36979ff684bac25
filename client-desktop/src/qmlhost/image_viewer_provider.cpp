/*
 * Decodes picture bytes once into a bounded cache and hands the results to QML and C++ callers.
 * addImage stores under a key; requestImage fetches through getImage and scales. Decoding and
 * scaling run outside the lock, which covers just the cache access.
 */
#include "qmlhost/image_viewer_provider.h"

#include "utils/app_utils.h"
#include "utils/image_utils.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

ImageViewerProvider::ImageViewerProvider() : QQuickImageProvider(QQmlImageProviderBase::Image), images_(kMaxImages)
{ }

ImageViewerProvider::~ImageViewerProvider() = default;

QImage ImageViewerProvider::requestImage(const QString &id, QSize *, const QSize &requestedSize)
{
    const QImage image = getImage(id);
    if (image.isNull() || requestedSize.width() < 0 || requestedSize.height() < 0)
        return image;
    // The aspect ratio is kept: 4000 x 3000 asked for at 400 x 400 comes out 400 x 300.
    return image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::FastTransformation);
}

bool ImageViewerProvider::contains(const QString &key) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return images_.contains(key);
}

IImageCache::AddResult ImageViewerProvider::addImage(const QString &key, const QByteArray &bytes)
{
    // The header first: a picture that claims a huge size is refused before it is decoded.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ImageUtils::pinFormat(reader);
    const QSize size = reader.size();
    const QString format = QString::fromLatin1(reader.format());
    AddResult result = AddResult::Added;
    QImage image;
    if (format.isEmpty() || !AppUtils::isSupportedImage(QStringLiteral("x.") + format))
        result = AddResult::NotAnImage;
    else if (size.width() > kMaxSide || size.height() > kMaxSide || qint64(size.width()) * size.height() > kMaxPixels)
        result = AddResult::TooLarge;
    else if (!reader.read(&image))
        result = AddResult::NotAnImage;
    // A refused picture is stored as a null image, replacing any earlier one: contains then
    // answers true for the key while getImage gives null.
    if (result != AddResult::Added)
        image = QImage();
    const std::lock_guard<std::mutex> lock(mutex_);
    images_.insert(key, new QImage(image), 1);
    return result;
}

QImage ImageViewerProvider::getImage(const QString &key)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The lookup also marks the entry as recently used, so even a read changes the cache and needs
    // the lock.
    const QImage *image = images_.object(key);
    return image != nullptr ? *image : QImage();
}
