/*
 * Turns the engine's image id into a response of the right kind and fetches that kind's bytes.
 * createResponse reads the kind from the path and the numbers from the query, then sets size and
 * radius before the response is started. Later, on the GUI thread, makeRequest checks the id, the
 * source and the cancel flag, and then asks for the bytes or posts an error. Most kinds get their
 * answer through a delegate; image messages instead listen to the file service's signals and pick
 * out their own task. Both ways lead to handleResult on the response's thread.
 */
#include "qmlhost/async_image_responses.h"

#include "entries/image_message_parts.h"
#include "entries/message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_contact_service.h"
#include "interfaces/i_container_file_service.h"
#include "interfaces/i_file_repository.h"
#include "interfaces/i_message_repository.h"
#include "registry/client_root.h"
#include "registry/registry.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace {

const QString kInvalidId = QStringLiteral("failed to make request for invalid id");
const QString kCanceled = QStringLiteral("request has been canceled");
const QString kNoMessageRepository = QStringLiteral("message repository is not available");

// A decimal 64-bit value; 0 when absent or not a number (overflow included).
qint64 queryId(const QUrlQuery &query, const QString &key)
{
    // 0 doubles as "no id": makeRequest refuses it, so "12x" ends in the invalid id error instead
    // of loading item 12.
    bool ok = false;
    const qint64 value = query.queryItemValue(key, QUrl::FullyDecoded).toLongLong(&ok);
    return ok ? value : 0;
}

// A finite decimal number, else nothing.
bool queryNumber(const QUrlQuery &query, const QString &key, double &value)
{
    if (!query.hasQueryItem(key))
        return false;
    bool ok = false;
    // The value can be overwritten even when the answer is false, as "nan" parses as a number, so
    // callers put their default back.
    value = query.queryItemValue(key, QUrl::FullyDecoded).toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

AsyncImageResponse *AsyncImageResponse::createResponse(const QString &id, const QSize &requestedSize)
{
    // For "chat?id=7&radius=10&width=40" the path is "chat" and the rest is the query.
    const QUrl url(id);
    const QString kind = url.path(QUrl::FullyDecoded);
    const QUrlQuery query(url);
    const qint64 itemId = queryId(query, QStringLiteral("id"));
    const qint64 chatId = queryId(query, QStringLiteral("chatId"));
    const qint64 messageId = queryId(query, QStringLiteral("messageId"));

    // The radius is in the item's logical pixels; the requested width is what the texture has.
    double factor = 1;
    if (query.hasQueryItem(QStringLiteral("width"))) {
        double width = 1;
        // A width that is not a positive number counts as 1, as one that is not a number does.
        if (!queryNumber(query, QStringLiteral("width"), width) || width <= 0)
            width = 1;
        // With width=40 and a requested width of 80 the factor is 2, so a radius of 10 becomes 20
        // texture pixels. A requested width of -1 makes the factor negative, and setRadius then
        // leaves no rounding.
        factor = requestedSize.width() / width;
    }
    double radius = 0;
    if (!queryNumber(query, QStringLiteral("radius"), radius))
        radius = 0;
    radius *= factor;

    AsyncImageResponse *response = nullptr;
    if (kind == QLatin1String("contact")) {
        response = new ContactAsyncImageResponse(itemId, requestedSize);
        response->setRadius(radius);
    } else if (kind == QLatin1String("chat")) {
        // A message id wins over the chat id: the picture is then that message's thumbnail, still
        // cut and rounded like an avatar.
        if (messageId != 0)
            response = new AttachmentThumbnailResponse(messageId);
        else
            response = new ChatAsyncImageResponse(itemId);
        // Size before radius: setRadius caps at half the width held at that moment, and the
        // default width of -1 would give -0.5, so no rounding.
        response->setRequestedSize(requestedSize);
        response->setRadius(radius);
    } else if (kind == QLatin1String("imageMessage")) {
        response = new ImageMessageResponse(messageId, chatId, requestedSize);
    } else if (kind == QLatin1String("thumbnail")) {
        // Shown whole at its own size: neither cut nor rounded.
        response = new AttachmentThumbnailResponse(itemId);
    } else if (kind == QLatin1String("file")) {
        response = new FileAsyncImageResponse(itemId, requestedSize);
        response->setRadius(radius);
    } else {
        // The result is never null, as the provider starts it unchecked; an unknown kind fails
        // through the same path as other errors.
        response = new UnknownKindImageResponse(kind);
    }
    return response;
}

ContactAsyncImageResponse::ContactAsyncImageResponse(qint64 contactId, const QSize &requestedSize)
    : AsyncImageResponse(QStringLiteral("contact"), contactId, requestedSize)
{ }

ContactAsyncImageResponse::~ContactAsyncImageResponse()
{
    // Called here and not left to the base destructor: by then this class's makeRequest would be
    // gone while the GUI thread could still call it. The link's lock also makes this wait for a
    // makeRequest in progress.
    retire();
}

void ContactAsyncImageResponse::makeRequest()
{
    if (id() == 0)
        return postError(kInvalidId);
    IContactService *contacts = ClientRoot::contactService();
    if (!contacts)
        return postError(QStringLiteral("contact service is unavailable now"));
    // A response canceled while it waited in the GUI queue costs no service call; a later cancel
    // is noticed by handleResult before decoding.
    if (isCanceled())
        return postError(kCanceled);
    contacts->requestContactAvatar(id(), requestedSize(), resultDelegate<qint64, const QByteArray &>());
}

ChatAsyncImageResponse::ChatAsyncImageResponse(qint64 chatId) : AsyncImageResponse(QStringLiteral("chat"), chatId)
{ }

ChatAsyncImageResponse::~ChatAsyncImageResponse()
{
    retire();
}

void ChatAsyncImageResponse::makeRequest()
{
    if (id() == 0)
        return postError(kInvalidId);
    IChatService *chats = ClientRoot::chatService();
    if (!chats)
        return postError(QStringLiteral("chat service is not available"));
    if (isCanceled())
        return postError(kCanceled);
    chats->requestChatAvatar(id(), requestedSize(), resultDelegate<long long, const QByteArray &>());
}

// The name says "thumbnail" even when a "chat" id led here, so error texts carry that kind and the
// message id.
AttachmentThumbnailResponse::AttachmentThumbnailResponse(qint64 messageId)
    : AsyncImageResponse(QStringLiteral("thumbnail"), messageId)
{ }

AttachmentThumbnailResponse::~AttachmentThumbnailResponse()
{
    retire();
}

void AttachmentThumbnailResponse::makeRequest()
{
    if (id() == 0)
        return postError(kInvalidId);
    if (isCanceled())
        return postError(kCanceled);
    auto *messages = Registry::object<IMessageRepository>();
    if (!messages)
        return postError(kNoMessageRepository);
    // A message that is not cached is read by the repository, as is one without cached bytes.
    const QSharedPointer<MessageEntry> entry = messages->findMessage(id());
    const QByteArray cached = entry ? entry->thumbnail() : QByteArray();
    // Cached bytes are queued as well: this runs on the GUI thread, while handling the result
    // belongs to the response's own.
    if (!cached.isEmpty())
        return postResult(cached);
    messages->requestMessageThumbnailData(id(), resultDelegate<long long, QByteArray const &>());
}

ImageMessageResponse::ImageMessageResponse(qint64 messageId, qint64 chatId, const QSize &requestedSize)
    : AsyncImageResponse(QStringLiteral("imageMessage"), messageId, requestedSize)
    , messageId_(messageId)
    , chatId_(chatId)
{ }

ImageMessageResponse::~ImageMessageResponse()
{
    retire();
}

void ImageMessageResponse::makeRequest()
{
    if (messageId_ == 0 || chatId_ == 0)
        return postError(kInvalidId);
    IContainerFileService *files = ClientRoot::containerFileService();
    if (!files)
        return postError(QStringLiteral("container file service is not available"));
    if (isCanceled())
        return postError(kCanceled);
    // Queued to this response's thread; the connections end with the response.
    connect(files, &IContainerFileService::exportError, this, &ImageMessageResponse::onExportError);
    // Connected before the request is made, so that an answer sent at once is not missed.
    connect(files, &IContainerFileService::exportBinaryResult, this, &ImageMessageResponse::onExportBinaryResult);
    auto *messages = Registry::object<IMessageRepository>();
    if (!messages)
        return postError(kNoMessageRepository);
    // Unlike for a thumbnail, an entry that is not found is an error, because the paths to request
    // come from the entry itself.
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId_);
    if (!entry)
        return postError(QStringLiteral("message with id %1 is not found").arg(messageId_));
    // Points into the entry, which the shared pointer keeps alive to the end of this method.
    auto *parts = dynamic_cast<ImageMessageParts *>(entry.data());
    if (entry->type() != MessageEntry::Image || !parts)
        return postError(QStringLiteral("message with id %1 is not an image").arg(messageId_));
    // The resize part is preferred; without a path for it the attachment's own file is requested.
    const QString resizePath = parts->resizePartPath();
    const qint64 requestId = !resizePath.isEmpty()
        ? files->requestImageResizeFromContainer(messageId_, chatId_, resizePath, parts->resizePart())
        : files->requestMessageAttachmentData(messageId_, chatId_, parts->getFilePath());
    // Atomic because it is written here on the GUI thread and read by the slots on the response's
    // thread.
    exportRequestId_.store(requestId);
    // No signal can match a task id of 0, so without this error the response would never finish.
    if (requestId == 0)
        return postError(QStringLiteral("Unable to get attachment data (invalid request)"));
}

void ImageMessageResponse::onExportError(qlonglong taskId)
{
    // The service's signals reach every connected response, so each compares the task id with its
    // own; 0 means there is no request to match.
    const qint64 requestId = exportRequestId_.load();
    if (requestId != 0 && taskId == requestId)
        setFinishedWithError(errorText(QStringLiteral("Unable to get attachment data (export error)")));
}

void ImageMessageResponse::onExportBinaryResult(qlonglong taskId, QByteArray data)
{
    const qint64 requestId = exportRequestId_.load();
    if (requestId != 0 && taskId == requestId)
        handleResult(taskId, data);
}

FileAsyncImageResponse::FileAsyncImageResponse(qint64 fileId, const QSize &requestedSize)
    : AsyncImageResponse(QStringLiteral("file"), fileId, requestedSize)
{ }

FileAsyncImageResponse::~FileAsyncImageResponse()
{
    retire();
}

void FileAsyncImageResponse::makeRequest()
{
    if (id() == 0)
        return postError(kInvalidId);
    auto *files = Registry::object<IFileRepository>();
    if (!files)
        return postError(QStringLiteral("file repository is not available"));
    if (isCanceled())
        return postError(kCanceled);
    // The requested size is not passed on: the cut to size happens only when the bytes are
    // decoded.
    files->requestFileThumbnail(id(), resultDelegate<qint64, QByteArray>());
}

// The id is 0, so a kind "foo" reports "AsyncImageResponse_foo_0: unknown image kind".
UnknownKindImageResponse::UnknownKindImageResponse(const QString &kind) : AsyncImageResponse(kind, 0)
{ }

UnknownKindImageResponse::~UnknownKindImageResponse()
{
    retire();
}

void UnknownKindImageResponse::makeRequest()
{
    postError(QStringLiteral("unknown image kind"));
}

#include "moc_async_image_responses.cpp"
