#include "qmlhost/async_image_response.h"

#include "qmlhost/async_image_log.h"
#include "utils/image_utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QQuickTextureFactory>

#include <cmath>

Q_LOGGING_CATEGORY(lcAsyncImageProvider, "app.asyncImageProvider")

AsyncImageResponse::AsyncImageResponse(const QString &kind, qint64 id, const QSize &requestedSize)
    : id_(id)
    , name_(QStringLiteral("AsyncImageResponse_%1_%2").arg(kind).arg(id))
    , requestedSize_(requestedSize)
    , link_(std::make_shared<Link>())
{
    setObjectName(name_);
    link_->response = this;
}

AsyncImageResponse::~AsyncImageResponse()
{
    retire();
    delete textureFactory_;
}

void AsyncImageResponse::retire()
{
    QMutexLocker locker(&link_->mutex);
    link_->response = nullptr;
}

QQuickTextureFactory *AsyncImageResponse::textureFactory() const
{
    // Handed over once: the engine owns it from here.
    QQuickTextureFactory *factory = textureFactory_;
    textureFactory_ = nullptr;
    return factory;
}

QString AsyncImageResponse::errorString() const
{
    return errorString_;
}

void AsyncImageResponse::cancel()
{
    canceled_.exchange(true);
}

void AsyncImageResponse::setRadius(double radius)
{
    const double r = std::isfinite(radius) ? radius : 0.0;
    radius_ = std::min(std::max(r, 0.0), requestedSize_.width() * 0.5);
}

QString AsyncImageResponse::errorText(const QString &what) const
{
    return name_ + QStringLiteral(": ") + what;
}

void AsyncImageResponse::start()
{
    // The services and repositories keep unlocked caches on the GUI thread, so the request is made
    // there; the link tells whether the response still exists when it runs.
    std::weak_ptr<Link> weak = link_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            const std::shared_ptr<Link> link = weak.lock();
            if (!link)
                return;
            QMutexLocker locker(&link->mutex);
            if (link->response)
                link->response->makeRequest();
        },
        Qt::QueuedConnection);
}

void AsyncImageResponse::postResult(const QByteArray &data)
{
    QMetaObject::invokeMethod(
        this, [this, data] { handleResult(id_, data); }, Qt::QueuedConnection);
}

void AsyncImageResponse::postError(const QString &what)
{
    QMetaObject::invokeMethod(
        this, [this, text = errorText(what)] { setFinishedWithError(text); }, Qt::QueuedConnection);
}

void AsyncImageResponse::handleResult(qint64, const QByteArray &data)
{
    if (finished_.load())
        return;
    if (isCanceled()) {
        setFinishedWithError(errorText(QStringLiteral("request has been canceled")));
        return;
    }
    const qint64 requestedPixels = qint64(requestedSize_.width()) * requestedSize_.height();
    QImage image;
    if (!data.isEmpty()) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The header first: its claimed size decides whether the rest is decoded at all.
        const QSize declared = reader.size();
        if (qint64(declared.width()) * declared.height() > kMaxPixels || requestedPixels > kMaxPixels) {
            setFinishedWithError(errorText(QStringLiteral("image is too large")));
            return;
        }
        if (!reader.read(&image))
            image = QImage();
    }
    if (image.isNull()) {
        setFinishedWithError(errorText(QStringLiteral("failed to load image from data")));
        return;
    }
    if (requestedSize_.width() > 0 && requestedSize_.height() > 0)
        image = ImageUtils::scaleKeepAspectRatioByExpandingCropCenter(image, requestedSize_);
    if (radius_ > 0)
        image = ImageUtils::makeRoundedImage(image, radius_);
    delete textureFactory_;
    textureFactory_ = QQuickTextureFactory::textureFactoryForImage(image);
    finish();
}

void AsyncImageResponse::setFinishedWithError(const QString &text)
{
    if (finished_.load())
        return;
    errorString_ = text;
    qCDebug(lcAsyncImageProvider) << Q_FUNC_INFO << "error:" << text;
    finish();
}

void AsyncImageResponse::finish()
{
    if (!finished_.exchange(true))
        emit finished();
}
