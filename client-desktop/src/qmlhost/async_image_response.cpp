#include "qmlhost/async_image_response.h"

#include "qmlhost/async_image_log.h"
#include "utils/image_utils.h"

#include "core/utils/async_utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QQuickTextureFactory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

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

namespace {

// The requests waiting for the GUI thread, oldest first. A list of avatars asks for all its
// pictures at once; made in slices of at most kSliceNs, its requests let the GUI thread's timers
// and input in between. GUI thread.
class GuiRequestQueue
{
public:
    static constexpr qint64 kSliceNs = 2'000'000;

    static void add(std::function<void()> request)
    {
        pending().push_back(std::move(request));
        if (pending().size() == 1)
            QTimer::singleShot(0, QCoreApplication::instance(), &GuiRequestQueue::drain);
    }

private:
    static std::deque<std::function<void()>> &pending()
    {
        static std::deque<std::function<void()>> requests;
        return requests;
    }

    static void drain()
    {
        QElapsedTimer slice;
        slice.start();
        while (!pending().empty() && slice.nsecsElapsed() < kSliceNs) {
            const std::function<void()> request = std::move(pending().front());
            pending().pop_front();
            request();
        }
        if (!pending().empty())
            QTimer::singleShot(0, QCoreApplication::instance(), &GuiRequestQueue::drain);
    }
};

// Where the pictures are decoded: a few threads side by side, leaving the other cores to the GUI
// thread and the rest of the program.
QThreadPool &decodingPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("imageDecoding"));
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 6));
        return made;
    }();
    return *pool;
}

} // namespace

void AsyncImageResponse::start()
{
    // The services and repositories keep unlocked caches on the GUI thread, so the request is made
    // there; the link tells whether the response still exists when it runs.
    std::weak_ptr<Link> weak = link_;
    zorbel::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            GuiRequestQueue::add([weak] {
                const std::shared_ptr<Link> link = weak.lock();
                if (!link)
                    return;
                QMutexLocker locker(&link->mutex);
                if (link->response)
                    link->response->makeRequest();
            });
        },
        Qt::QueuedConnection);
}

void AsyncImageResponse::postResult(const QByteArray &data)
{
    zorbel::invokeMethod(
        this, [this, data] { handleResult(id_, data); }, Qt::QueuedConnection);
}

void AsyncImageResponse::postError(const QString &what)
{
    zorbel::invokeMethod(
        this, [this, text = errorText(what)] { setFinishedWithError(text); }, Qt::QueuedConnection);
}

AsyncImageResponse::Decoded AsyncImageResponse::decode(const QByteArray &data, const QSize &size, double radius)
{
    Decoded decoded;
    if (data.isEmpty())
        return decoded;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ImageUtils::pinFormat(reader);
    // The header first: its claimed size decides whether the rest is decoded at all.
    const QSize declared = reader.size();
    if (qint64(declared.width()) * declared.height() > kMaxPixels
        || qint64(size.width()) * size.height() > kMaxPixels) {
        decoded.tooLarge = true;
        return decoded;
    }
    if (!reader.read(&decoded.image))
        return {};
    if (size.width() > 0 && size.height() > 0)
        decoded.image = ImageUtils::scaleKeepAspectRatioByExpandingCropCenter(decoded.image, size);
    if (radius > 0)
        decoded.image = ImageUtils::makeRoundedImage(decoded.image, radius);
    return decoded;
}

void AsyncImageResponse::handleResult(qint64, const QByteArray &data)
{
    if (finished_.load())
        return;
    if (isCanceled()) {
        setFinishedWithError(errorText(QStringLiteral("request has been canceled")));
        return;
    }
    // The engine has one loader thread; a list of avatars decodes side by side on the pool, and the
    // picture comes back to this response's thread while it lives.
    // Qt's pool hands the call over under its own lock; the seen call orders it for the thread sanitizer.
    decodingPool().start(
        zorbel::SanitizerSeenCall([weak = std::weak_ptr<Link>(link_), data, size = requestedSize_, radius = radius_] {
            Decoded decoded = decode(data, size, radius);
            const std::shared_ptr<Link> link = weak.lock();
            if (!link)
                return;
            QMutexLocker locker(&link->mutex);
            if (AsyncImageResponse *response = link->response) {
                zorbel::invokeMethod(
                    response, [response, decoded = std::move(decoded)] { response->completeDecoding(decoded); },
                    Qt::QueuedConnection);
            }
        }));
}

void AsyncImageResponse::completeDecoding(const Decoded &decoded)
{
    if (decoded.tooLarge) {
        setFinishedWithError(errorText(QStringLiteral("image is too large")));
        return;
    }
    if (decoded.image.isNull()) {
        setFinishedWithError(errorText(QStringLiteral("failed to load image from data")));
        return;
    }
    if (finished_.load())
        return;
    delete textureFactory_;
    textureFactory_ = QQuickTextureFactory::textureFactoryForImage(decoded.image);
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

#include "moc_async_image_response.cpp"
