#include "headless_client.h"

#include "container_files.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/utils/async_utils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>

// The commands that move files and images: what the desktop does before it hands a file to the
// messages model (writing it into the container, rendering an image's reduced copies) and what a
// person looks at afterwards (states, resizes, the bytes that arrived).

namespace {

const QByteArray kDefaultFileType = QByteArrayLiteral("application/octet-stream");

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

qint64 int64Of(const QJsonObject &command, const char *key)
{
    return qint64(command.value(QLatin1String(key)).toDouble());
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Random bytes of a seed, so a rerun writes the same file.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(int(size), Qt::Uninitialized);
    const int words = int(size / 4);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), words);
    for (int i = words * 4; i < bytes.size(); ++i)
        bytes[i] = char(generator.generate());
    return bytes;
}

// A smooth picture of its own size: every copy of one image looks alike, as a real photo's do.
QByteArray renderedImage(const CoreApi::ResizeInfoForSend &resize)
{
    QImage image(resize.width, resize.height, QImage::Format_RGB32);
    for (int y = 0; y < resize.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < resize.width; ++x)
            line[x] = qRgb(255 * x / resize.width, 255 * y / resize.height, 128);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The plan's format: 1 JPEG, 0 PNG.
    const char *format = resize.format == 1 ? "JPG" : "PNG";
    if (!image.save(&buffer, format, resize.format == 1 ? int(resize.quality) : -1))
        return QByteArray();
    return bytes;
}

} // namespace

QJsonObject HeadlessClient::runFileCommand(const QString &op, const QJsonObject &command)
{
    if (op == QLatin1String("put_file"))
        return putFile(command);
    if (op == QLatin1String("send_file"))
        return sendFile(command);
    if (op == QLatin1String("send_image"))
        return sendImage(command);
    if (op == QLatin1String("describe"))
        return describeContent(command);
    if (op == QLatin1String("download"))
        return download(command);
    if (op == QLatin1String("file_hash"))
        return fileHash(command);
    return failure(QStringLiteral("unknown op: ") + op);
}

void HeadlessClient::connectTransfers()
{
    connect(messages_.get(), &UserMessagesModel::callbackMessageContentStateChanged, this,
            [this](qlonglong chatId, qlonglong messageId) {
                announce({false, chatId, messageId, QStringLiteral("content"), -1});
            });
    connect(messages_.get(), &UserMessagesModel::callbackMessageResizeStateChanged, this,
            [this](qlonglong chatId, qlonglong messageId, qint8 resizeNumber) {
                announce({false, chatId, messageId, QStringLiteral("resize"), resizeNumber});
            });
}

QJsonObject HeadlessClient::describeTransfer(const Announcement &announcement)
{
    QJsonObject line {{QStringLiteral("event"), announcement.transfer},
                      {QStringLiteral("chat"), announcement.chatId},
                      {QStringLiteral("id"), announcement.messageId}};
    postSyncCall(messages_.get(), [&] {
        if (announcement.resizeNumber < 0) {
            CoreApi::MessageContentState state = CoreApi::MessageContentState::Absent;
            messages_->getMessageContentState(announcement.messageId, state);
            line.insert(QStringLiteral("state"), int(state));
            return;
        }
        QList<CoreApi::ResizeInfo> resizes;
        messages_->getImageMessageResizes(announcement.messageId, resizes);
        line.insert(QStringLiteral("resize"), announcement.resizeNumber);
        line.insert(QStringLiteral("state"),
                    announcement.resizeNumber < resizes.size() ? resizes.at(announcement.resizeNumber).state : -1);
    });
    return line;
}

QJsonObject HeadlessClient::putFile(const QJsonObject &command)
{
    const QString path = command.value(QStringLiteral("path")).toString();
    const qint64 size = int64Of(command, "size");
    if (path.isEmpty() || size < 0 || size > (64 << 20))
        return failure(QStringLiteral("put_file needs a path and a size up to 64 MiB"));
    const QByteArray bytes = randomBytes(size, quint32(int64Of(command, "seed")));
    bool written = false;
    postSyncCall(container_.get(), [&] { written = writeContainerFile(*container_, path, bytes); });
    if (!written)
        return failure(QStringLiteral("not written: ") + path);
    return {{QStringLiteral("sha256"), sha256Of(bytes)}, {QStringLiteral("size"), size}};
}

qint64 HeadlessClient::sentMessageId(int &result, const std::function<int()> &send)
{
    qint64 messageId = 0;
    postSyncCall(messages_.get(), [&] {
        // The new message is announced inside the call: that is where its id is learned.
        const QMetaObject::Connection added
            = connect(messages_.get(), &UserMessagesModel::callbackMessageAdded, messages_.get(),
                      [&messageId](qlonglong, qlonglong id) { messageId = id; }, Qt::DirectConnection);
        result = send();
        disconnect(added);
    });
    return messageId;
}

QJsonObject HeadlessClient::sendFile(const QJsonObject &command)
{
    const qint64 chatId = int64Of(command, "chat");
    ContentFileInfo content;
    content.contentFileName = command.value(QStringLiteral("path")).toString();
    postSyncCall(container_.get(), [&] {
        const CoreApi::FileInfo info = container_->getFileInfo(content.contentFileName);
        content.contentFileSize = info.size;
        content.fileMimeType = info.type.isEmpty() ? kDefaultFileType : info.type.toUtf8();
    });
    int result = -1;
    const qint64 messageId
        = sentMessageId(result, [&] { return messages_->sendChatMessageWithContent(chatId, QString(), content, 0, 0); });
    if (result != 0 || messageId == 0)
        return failure(QStringLiteral("file not sent: %1").arg(result));
    return {{QStringLiteral("message"), messageId}};
}

QJsonObject HeadlessClient::sendImage(const QJsonObject &command)
{
    const qint64 chatId = int64Of(command, "chat");
    ContentImageInfo image;
    image.fileName = command.value(QStringLiteral("name")).toString();
    image.format = CoreApi::SendImageFormat::WithoutAlpha;
    image.width = qint32(int64Of(command, "width"));
    image.height = qint32(int64Of(command, "height"));
    image.size = qint64(image.width) * image.height * 4;
    image.bits = 32;
    QList<CoreApi::ResizeInfoForSend> resizes;
    postSyncCall(messages_.get(), [&] { messages_->getNeededImageResizes(chatId, image, resizes); });
    if (resizes.isEmpty())
        return failure(QStringLiteral("no resizes planned"));

    QJsonArray rendered;
    for (const CoreApi::ResizeInfoForSend &resize : qAsConst(resizes)) {
        const QByteArray bytes = renderedImage(resize);
        bool written = false;
        if (!bytes.isEmpty())
            postSyncCall(container_.get(), [&] { written = writeContainerFile(*container_, resize.path, bytes); });
        if (!written)
            return failure(QStringLiteral("resize not rendered: ") + resize.path);
        rendered.append(QJsonObject {{QStringLiteral("width"), resize.width},
                                     {QStringLiteral("height"), resize.height},
                                     {QStringLiteral("format"), resize.format},
                                     {QStringLiteral("path"), resize.path},
                                     {QStringLiteral("sha256"), sha256Of(bytes)}});
    }

    int result = -1;
    const qint64 messageId = sentMessageId(
        result, [&] { return messages_->sendChatImageMessage(chatId, QString(), image.fileName, resizes, 0, 0); });
    if (result != 0 || messageId == 0)
        return failure(QStringLiteral("image not sent: %1").arg(result));
    return {{QStringLiteral("message"), messageId}, {QStringLiteral("resizes"), rendered}};
}

QJsonObject HeadlessClient::describeContent(const QJsonObject &command)
{
    const qint64 messageId = int64Of(command, "message");
    QJsonObject line;
    UserMessagesModelInterface::MessagesResult found = UserMessagesModelInterface::NoMessage;
    postSyncCall(messages_.get(), [&] {
        CoreApi::MessageContentState state = CoreApi::MessageContentState::Absent;
        CoreApi::MessageDeliveryStatus status = CoreApi::MessageDeliveryStatus::Error;
        QString file;
        QByteArray mimeType;
        QList<CoreApi::ResizeInfo> resizes;
        found = messages_->getMessageContentState(messageId, state);
        messages_->getMessageDeliveryStatus(messageId, status);
        messages_->getMessageContentFileName(messageId, file);
        messages_->getMessageMimeType(messageId, mimeType);
        messages_->getImageMessageResizes(messageId, resizes);
        QJsonArray described;
        for (const CoreApi::ResizeInfo &resize : qAsConst(resizes))
            described.append(QJsonObject {{QStringLiteral("width"), resize.width},
                                          {QStringLiteral("height"), resize.height},
                                          {QStringLiteral("format"), resize.format},
                                          {QStringLiteral("path"), resize.path},
                                          {QStringLiteral("state"), resize.state},
                                          {QStringLiteral("file_size"), resize.fileSize},
                                          {QStringLiteral("download_size"), resize.downloadSize}});
        line = {{QStringLiteral("content_state"), int(state)},
                {QStringLiteral("status"), int(status)},
                {QStringLiteral("file"), file},
                {QStringLiteral("mime_type"), QString::fromUtf8(mimeType)},
                {QStringLiteral("resizes"), described}};
    });
    if (found != UserMessagesModelInterface::Done)
        return failure(QStringLiteral("no message %1").arg(messageId));
    return line;
}

QJsonObject HeadlessClient::download(const QJsonObject &command)
{
    const qint64 messageId = int64Of(command, "message");
    const int resizeNumber = command.contains(QStringLiteral("resize")) ? int(int64Of(command, "resize")) : -1;
    int result = 0;
    postSyncCall(messages_.get(), [&] {
        if (resizeNumber < 0)
            messages_->startContentDownloading(messageId, -1);
        else
            result = messages_->startResizeDownloading(messageId, resizeNumber);
    });
    return {{QStringLiteral("result"), result}};
}

QJsonObject HeadlessClient::fileHash(const QJsonObject &command)
{
    QString path = command.value(QStringLiteral("path")).toString();
    if (command.contains(QStringLiteral("message"))) {
        const qint64 messageId = int64Of(command, "message");
        postSyncCall(messages_.get(), [&] { messages_->getMessageContentFileName(messageId, path); });
    }
    QByteArray bytes;
    postSyncCall(container_.get(), [&] { bytes = readContainerFile(*container_, path); });
    if (bytes.isEmpty())
        return failure(QStringLiteral("no file: ") + path);
    return {{QStringLiteral("path"), path},
            {QStringLiteral("sha256"), sha256Of(bytes)},
            {QStringLiteral("size"), bytes.size()}};
}
