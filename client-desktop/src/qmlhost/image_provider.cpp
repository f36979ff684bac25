#include "qmlhost/image_provider.h"

#include "entries/message_entry.h"
#include "interfaces/i_message_repository.h"
#include "qmlhost/async_image_response.h"
#include "registry/registry.h"
#include "utils/image_utils.h"

#include "core/utils/async_utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// GUI thread: the bytes the cached entry holds.
QByteArray cachedThumbnail(qint64 id)
{
    auto *messages = Registry::object<IMessageRepository>();
    const QSharedPointer<MessageEntry> entry = messages ? messages->findMessage(id) : nullptr;
    return entry ? entry->thumbnail() : QByteArray();
}

// The cached bytes, read on the GUI thread; empty when it has not answered in time.
QByteArray thumbnailFromGuiThread(qint64 id)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return cachedThumbnail(id);
    struct Answer
    {
        std::mutex mutex;
        std::condition_variable ready;
        bool given = false;
        QByteArray bytes;
    };
    const auto answer = std::make_shared<Answer>();
    zorbel::invokeMethod(
        QCoreApplication::instance(),
        [answer, id] {
            QByteArray bytes = cachedThumbnail(id);
            const std::lock_guard<std::mutex> lock(answer->mutex);
            answer->bytes = std::move(bytes);
            answer->given = true;
            answer->ready.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(answer->mutex);
    answer->ready.wait_for(lock, std::chrono::milliseconds(ImageProvider::kGuiWaitMs), [&] { return answer->given; });
    return answer->given ? answer->bytes : QByteArray();
}

} // namespace

ImageProvider::ImageProvider() : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage ImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QUrl url(id);
    const QUrlQuery query(url);
    bool ok = false;
    const qint64 messageId = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).toLongLong(&ok);
    if (!ok || messageId == 0)
        return {};
    QImage image;
    if (url.path(QUrl::FullyDecoded) == QLatin1String("thumbnail"))
        image = requestMessageThumbnail(messageId, size);
    // A side of 0 would scale the picture away to nothing.
    if (!image.isNull() && requestedSize.width() > 0 && requestedSize.height() > 0)
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (size)
        *size = image.size();
    return image;
}

QImage ImageProvider::requestMessageThumbnail(qint64 id, QSize *)
{
    const QByteArray bytes = thumbnailFromGuiThread(id);
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ImageUtils::pinFormat(reader);
    const QSize declared = reader.size();
    if (qint64(declared.width()) * declared.height() > AsyncImageResponse::kMaxPixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}
