#include "qmlhost/icon_image_provider.h"

#include "utils/image_utils.h"

#include "core/utils/thread_sanitizer.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlNetworkAccessManagerFactory>

#include <cmath>
#include <memory>

namespace {

const QString kIconScheme = QStringLiteral("icon");

QSize scaledSize(const QSize &natural, const QSize &requested)
{
    if (requested.width() > 0 && requested.height() > 0)
        return requested;
    if (natural.width() <= 0 || natural.height() <= 0)
        return natural;
    if (requested.width() > 0)
        return {requested.width(),
                std::max(1, int(std::lround(double(natural.height()) * requested.width() / natural.width())))};
    if (requested.height() > 0)
        return {std::max(1, int(std::lround(double(natural.width()) * requested.height() / natural.height()))),
                requested.height()};
    return natural;
}

// The reader's picture in requestedSize; size gets the size it has.
QImage readScaled(QImageReader &reader, QSize *size, const QSize &requestedSize)
{
    const QSize natural = reader.size();
    const QSize scaled = scaledSize(natural, requestedSize);
    if (scaled.isValid() && scaled != natural)
        reader.setScaledSize(scaled);
    const QImage image = reader.read();
    if (size != nullptr)
        *size = image.size();
    return image;
}

} // namespace

IconImageProvider::IconImageProvider(QQmlNetworkAccessManagerFactory *managers)
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
    , managers_(managers)
{ }

QUrl IconImageProvider::imageUrl(const QUrl &url)
{
    if (url.scheme() != kIconScheme)
        return url;
    QUrl image;
    image.setScheme(QStringLiteral("image"));
    image.setHost(name());
    image.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    image.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return image;
}

QImage IconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QUrl url(QStringLiteral("icon:///") + id);
    // The scheme answers at once from the resources; nothing goes over a network.
    const std::unique_ptr<QNetworkAccessManager> manager(managers_->create(nullptr));
    const std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(url)));
    QByteArray svg = reply->readAll();
    QBuffer buffer(&svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    reader.setAutoDetectImageFormat(false);
    QImage image = readScaled(reader, size, requestedSize);
    // Read on the engine's thread, deleted on the engine's owner's once that thread ended.
    zorbel::tsanRelease(this);
    return image;
}

IconImageProvider::~IconImageProvider()
{
    zorbel::tsanAcquire(this);
}

ResourceImageProvider::ResourceImageProvider() : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage ResourceImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QFile file(QStringLiteral(":/") + id);
    if (!file.open(QIODevice::ReadOnly)) {
        if (size != nullptr)
            *size = QSize();
        return {};
    }
    QImageReader reader(&file);
    ImageUtils::pinFormat(reader);
    return readScaled(reader, size, requestedSize);
}

QUrl IconUrlInterceptor::intercept(const QUrl &url, DataType type)
{
    return type == UrlString ? IconImageProvider::imageUrl(url) : url;
}
