/*
 * Moves files and images between the host, the core's container and chats, on JSON commands from
 * the tests. Bytes are written into the container through files_, sent through chats_, and read
 * back to be hashed or exported, so that two sides can compare SHA-256 digests. A send is answered
 * in two steps: awaitSent queues the command per chat in contentSends_, and answerSent completes
 * it when the outgoing message is announced. The queueing must come before the send, because the
 * announcement can arrive while the send is still being waited for. Later changes of transfer
 * state are announced by the handlers of connectTransfers and worded by describeTransfer.
 */
#include "headless_client.h"
#include "wait_for_core.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>

// The commands that move files and images: what the desktop does before it hands a file to the
// chats area (writing it into the container through the files area, rendering an image's reduced
// copies) and what a person looks at afterwards (states, resizes, the bytes that arrived).

namespace {

// Keep in step with the branches of runFileCommand: a name without a branch there would be run as
// file_hash.
const QStringList kFileCommands {
    QStringLiteral("put_file"), QStringLiteral("send_file"), QStringLiteral("send_image"),  QStringLiteral("describe"),
    QStringLiteral("download"), QStringLiteral("file_hash"), QStringLiteral("export_file"), QStringLiteral("list_dir")};
const QString kDefaultFileType = QStringLiteral("application/octet-stream");
// The most asked of one read, 1 MiB (1048576 bytes).
constexpr int kReadPiece = 1 << 20;

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// A missing key or a value that is not a number gives 0, so "seed" may be left out while "chat"
// and "message" then name id 0. Values are exact up to 2^53.
qint64 int64Of(const QJsonObject &command, const char *key)
{
    return qint64(command.value(QLatin1String(key)).toDouble());
}

// Used for the bytes written as well as for those read back, so the digests of put_file,
// send_image and file_hash compare directly.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Random bytes of a seed, so a rerun writes the same file.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator generator(seed);
    // The contents start undefined, so the two steps below must cover all of the array. The cast
    // to int holds because putFile caps the size at 64 MiB.
    QByteArray bytes(int(size), Qt::Uninitialized);
    const int words = int(size / 4);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), words);
    // Fills the tail that makes no whole word: for size 10, words is 2, fillRange writes bytes 0
    // to 7 and this loop writes 8 and 9.
    for (int i = words * 4; i < bytes.size(); ++i)
        bytes[i] = char(generator.generate());
    return bytes;
}

// A copy of the plan's size: the source image scaled, or without one a smooth picture of its own,
// so that every copy of one image looks alike, as a real photo's do.
QByteArray renderedImage(const CoreApi::ResizeInfoForSend &resize, const QImage &source)
{
    QImage image(resize.width, resize.height, QImage::Format_RGB32);
    if (!source.isNull()) {
        // The aspect ratio is ignored so that the copy has exactly the planned width and height,
        // which sendImage also reports.
        image = source.scaled(resize.width, resize.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    } else {
        for (int y = 0; y < resize.height; ++y) {
            // A line can be written as QRgb values because Format_RGB32 stores 32 bits for a
            // pixel.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < resize.width; ++x)
                line[x] = qRgb(255 * x / resize.width, 255 * y / resize.height, 128);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The plan's format: 1 JPEG, 0 PNG.
    const char *format = resize.format == 1 ? "JPG" : "PNG";
    // Only JPEG takes the plan's quality; -1 leaves the choice to Qt. An empty result tells
    // sendImage that the copy was not rendered.
    if (!image.save(&buffer, format, resize.format == 1 ? int(resize.quality) : -1))
        return QByteArray();
    return bytes;
}

// Writes the file anew, its directory made when missing.
bool writeFile(CoreApi::FilesGeneratedInterface &files, const QString &path, const QByteArray &bytes)
{
    files.createDirectory(QFileInfo(path).path());
    const auto file = files.getFile(path);
    if (!file)
        return false;
    file->setFileType(kDefaultFileType);
    if (file->open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess)
        return false;
    const bool written = file->write(bytes) == CoreApi::FileSuccess;
    // close() stands first so that it runs even after a failed write; with the operands swapped, a
    // failed write would leave the file open. Success needs both.
    return file->close() == CoreApi::FileSuccess && written;
}

// The file's bytes; empty when it does not open.
QByteArray readFile(CoreApi::FilesGeneratedInterface &files, const QString &path)
{
    const auto file = files.getFile(path);
    if (!file || file->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess)
        return QByteArray();
    // Starts as empty but not null, which sets a file that opened apart from the null array
    // returned above.
    QByteArray bytes("");
    // Reads until a call returns something other than FileSuccess, and keeps the pieces gathered
    // up to then.
    for (CoreApi::FileByteArrayResult piece = file->read(kReadPiece); piece.result == CoreApi::FileSuccess;
         piece = file->read(kReadPiece))
        bytes += piece.data;
    file->close();
    return bytes;
}

} // namespace

bool HeadlessClient::isFileCommand(const QString &op)
{
    return kFileCommands.contains(op);
}

// Expects an op that isFileCommand accepted; the last return takes whatever matched no branch.
// Only the two sends take the id, as they are answered later, when their message is announced.
QJsonObject HeadlessClient::runFileCommand(const QString &op, const QJsonObject &command, qint64 id)
{
    if (op == QLatin1String("put_file"))
        return putFile(command);
    if (op == QLatin1String("send_file"))
        return sendFile(command, id);
    if (op == QLatin1String("send_image"))
        return sendImage(command, id);
    if (op == QLatin1String("describe"))
        return describeContent(command);
    if (op == QLatin1String("download"))
        return download(command);
    if (op == QLatin1String("export_file"))
        return exportFile(command);
    if (op == QLatin1String("list_dir"))
        return listDirectory(command);
    return fileHash(command);
}

// Turns the core's transfer signals into announcements. They carry ids but no state, which
// describeTransfer looks up. Both connections are queued, so the handlers run from this object's
// event loop and not inside the core's emitting call.
void HeadlessClient::connectTransfers()
{
    using Chats = CoreApi::ChatsGeneratedInterface;
    connect(
        chats_.get(), &Chats::callbackMessageContentStateChanged2, this,
        [this](qlonglong chatId, qlonglong messageId) {
            // Resize number -1 marks a change of the whole content; describeTransfer branches on
            // it.
            announce({false, chatId, messageId, QStringLiteral("content"), -1, false, {}});
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackMessageResizeStateChanged, this,
        [this](qlonglong chatId, qlonglong messageId, qint8 resizeNumber) {
            announce({false, chatId, messageId, QStringLiteral("resize"), resizeNumber, false, {}});
        },
        Qt::QueuedConnection);
}

// Reads the state when the line is made, not when the signal came, so two quick changes can both
// show the later state.
QJsonObject HeadlessClient::describeTransfer(const Announcement &announcement)
{
    QJsonObject line {{QStringLiteral("event"), announcement.transfer},
                      {QStringLiteral("chat"), announcement.chatId},
                      {QStringLiteral("id"), announcement.messageId}};
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        if (announcement.resizeNumber < 0) {
            const CoreApi::MessageContentStateResult state = chats_->getMessageContentState(announcement.messageId);
            line.insert(QStringLiteral("state"), int(state.value));
            return;
        }
        const QList<CoreApi::ResizeInfo> resizes = chats_->getImageMessageResizes(announcement.messageId).value;
        line.insert(QStringLiteral("resize"), announcement.resizeNumber);
        // A number beyond the list gives -1 instead of reading past its end: with two resizes,
        // numbers 0 and 1 have a state and number 2 gives -1.
        line.insert(QStringLiteral("state"),
                    announcement.resizeNumber < resizes.size() ? resizes.at(announcement.resizeNumber).state : -1);
    });
    return line;
}

// The bytes come from a host file when "from" is given, otherwise from a generator with "size" and
// "seed". The digest returned is of the bytes handed to the core, so a later file_hash shows
// whether the container kept them.
QJsonObject HeadlessClient::putFile(const QJsonObject &command)
{
    const QString path = command.value(QStringLiteral("path")).toString();
    const QString from = command.value(QStringLiteral("from")).toString();
    QByteArray bytes;
    if (!from.isEmpty()) {
        QFile source(from);
        // The size is checked before readAll(), so an oversized file is never loaded. The limit
        // itself, 64 << 20 or 67108864 bytes, is still accepted.
        if (path.isEmpty() || !source.open(QIODevice::ReadOnly) || source.size() > (64 << 20))
            return failure(QStringLiteral("put_file needs a path and a readable file up to 64 MiB: ") + from);
        bytes = source.readAll();
    } else {
        const qint64 size = int64Of(command, "size");
        if (path.isEmpty() || size < 0 || size > (64 << 20))
            return failure(QStringLiteral("put_file needs a path and a size up to 64 MiB"));
        bytes = randomBytes(size, quint32(int64Of(command, "seed")));
    }
    bool written = false;
    zorbel::e2e::waitForCore(files_.get(), [&] { written = writeFile(*files_, path, bytes); });
    if (!written)
        return failure(QStringLiteral("not written: ") + path);
    return {{QStringLiteral("sha256"), sha256Of(bytes)}, {QStringLiteral("size"), qint64(bytes.size())}};
}

// Queues a send behind earlier ones of the same chat. The answer given here is what the reply will
// hold besides the message's id.
void HeadlessClient::awaitSent(qint64 chatId, qint64 id, const QJsonObject &answer)
{
    contentSends_[chatId].append({id, answer});
}

// Pairs an announced message with the oldest waiting send of its chat, since the announcement does
// not say which command caused it. Incoming messages and chats with no waiting send are passed
// over.
void HeadlessClient::answerSent(const QJsonObject &message)
{
    const qint64 chatId = qint64(message.value(QStringLiteral("chat")).toDouble());
    const auto waiting = contentSends_.find(chatId);
    if (waiting == contentSends_.end() || message.value(QStringLiteral("incoming")).toBool())
        return;
    CoreApi::MessageMimeTypeResult kind;
    const qint64 messageId = qint64(message.value(QStringLiteral("id")).toDouble());
    zorbel::e2e::waitForCore(chats_.get(), [&] { kind = chats_->getMessageMimeTypeEnum(messageId); });
    // Other outgoing messages in the chat, such as plain text, must not use up a waiting send, so
    // only file, image and voice messages go on.
    if (kind.mimeType != CoreApi::MessageMimeType::FileMessage
        && kind.mimeType != CoreApi::MessageMimeType::ImageMessage
        && kind.mimeType != CoreApi::MessageMimeType::VoiceMessage)
        return;
    const SentContent sent = waiting->takeFirst();
    if (waiting->isEmpty())
        contentSends_.erase(waiting);
    QJsonObject line = sent.answer;
    line.insert(QStringLiteral("message"), messageId);
    answer(sent.id, line);
}

QJsonObject HeadlessClient::sendFile(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    const QString path = command.value(QStringLiteral("path")).toString();
    // The send answers nothing: the message's id comes with its announcement, which may come
    // while the call below is waited for.
    awaitSent(chatId, id, {});
    zorbel::e2e::waitForCore(chats_.get(), [&] { chats_->sendChatMessageWithFile(chatId, path, QString()); });
    return {};
}

// Has the core plan the copies an image needs, renders and writes each of them, then sends the
// image with that same plan. The picture comes from the host file in "from", or is drawn at the
// "width" and "height" given.
QJsonObject HeadlessClient::sendImage(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    const QString fileName = command.value(QStringLiteral("name")).toString();
    const QString from = command.value(QStringLiteral("from")).toString();
    const QImage source = from.isEmpty() ? QImage() : QImage(from);
    // A null image means two things: no "from", which is fine and leads to a drawn picture, or a
    // file Qt could not load, which is refused here.
    if (!from.isEmpty() && source.isNull())
        return failure(QStringLiteral("not an image: ") + from);
    const int width = source.isNull() ? int(int64Of(command, "width")) : source.width();
    const int height = source.isNull() ? int(int64Of(command, "height")) : source.height();
    QList<CoreApi::ResizeInfoForSend> resizes;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        resizes = chats_->getNeededImageResizes(chatId, fileName, CoreApi::SendImageFormat::WithoutAlpha, false, width,
                                                height, qint64(width) * height * 4, 32);
    });
    if (resizes.isEmpty())
        return failure(QStringLiteral("no resizes planned"));

    QJsonArray rendered;
    for (const CoreApi::ResizeInfoForSend &resize : qAsConst(resizes)) {
        const QByteArray bytes = renderedImage(resize, source);
        bool written = false;
        // The copies must be in the container at the planned paths before the send, which gets
        // just the plan. The first one that fails ends the command while nothing is queued in
        // contentSends_ yet.
        if (!bytes.isEmpty())
            zorbel::e2e::waitForCore(files_.get(), [&] { written = writeFile(*files_, resize.path, bytes); });
        if (!written)
            return failure(QStringLiteral("resize not rendered: ") + resize.path);
        rendered.append(QJsonObject {{QStringLiteral("width"), resize.width},
                                     {QStringLiteral("height"), resize.height},
                                     {QStringLiteral("format"), resize.format},
                                     {QStringLiteral("path"), resize.path},
                                     {QStringLiteral("sha256"), sha256Of(bytes)}});
    }

    // The digests of the copies travel with the queued command, so the final reply holds them
    // beside the message's id.
    awaitSent(chatId, id, {{QStringLiteral("resizes"), rendered}});
    CoreApi::ChatImageMessageV3Result result = CoreApi::ChatImageMessageV3Result::UnknownError;
    zorbel::e2e::waitForCore(chats_.get(),
                             [&] { result = chats_->sendChatImageMessageV3(chatId, fileName, QString(), 0, resizes); });
    // Accepted: the reply is left to answerSent, so nothing is returned now.
    if (result == CoreApi::ChatImageMessageV3Result::Ok)
        return {};
    contentSends_[chatId].removeLast();
    return failure(QStringLiteral("image not sent: %1").arg(int(result)));
}

// Gathers state, delivery status, file name, type and resizes in one visit to the core. Whether
// the message exists is judged by the content state's result alone; the line is filled either way
// and dropped when that lookup failed.
QJsonObject HeadlessClient::describeContent(const QJsonObject &command)
{
    const qint64 messageId = int64Of(command, "message");
    QJsonObject line;
    bool found = false;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        const CoreApi::MessageContentStateResult state = chats_->getMessageContentState(messageId);
        const CoreApi::MessageDeliveryStatusResult status = chats_->getMessageDeliveryStatus(messageId);
        found = state.result == CoreApi::APIResult::Ok;
        QJsonArray described;
        for (const CoreApi::ResizeInfo &resize : chats_->getImageMessageResizes(messageId).value)
            described.append(QJsonObject {{QStringLiteral("width"), resize.width},
                                          {QStringLiteral("height"), resize.height},
                                          {QStringLiteral("format"), resize.format},
                                          {QStringLiteral("path"), resize.path},
                                          {QStringLiteral("state"), resize.state},
                                          {QStringLiteral("file_size"), resize.fileSize},
                                          {QStringLiteral("download_size"), resize.downloadSize}});
        line = {{QStringLiteral("content_state"), int(state.value)},
                {QStringLiteral("status"), int(status.value)},
                {QStringLiteral("file"), chats_->getMessageContentFileName(messageId).value},
                {QStringLiteral("mime_type"), QString::fromUtf8(chats_->getMessageMimeType(messageId).value)},
                {QStringLiteral("resizes"), described}};
    });
    if (!found)
        return failure(QStringLiteral("no message %1").arg(messageId));
    return line;
}

// Starts a download and does not wait for its end, which shows in the announcements set up by
// connectTransfers. Without "resize", or with a negative one, the whole content is fetched.
QJsonObject HeadlessClient::download(const QJsonObject &command)
{
    const qint64 messageId = int64Of(command, "message");
    const int resizeNumber = command.contains(QStringLiteral("resize")) ? int(int64Of(command, "resize")) : -1;
    if (resizeNumber < 0) {
        postCall(chats_.get(), [chats = chats_, messageId] { chats->startContentDownloading(messageId); });
        // The call is only posted, so this 0 says that it was handed over, not that the download
        // succeeded.
        return {{QStringLiteral("result"), 0}};
    }
    CoreApi::StartResizeDownloadingResult result = CoreApi::StartResizeDownloadingResult::UnknownError;
    zorbel::e2e::waitForCore(chats_.get(),
                             [&] { result = chats_->startResizeDownloading(messageId, qint8(resizeNumber)); });
    return {{QStringLiteral("result"), int(result)}};
}

// A "message" takes precedence: its content's file name replaces any "path" in the command. This
// lets file_hash and export_file work on a received file whose path the test does not know.
QString HeadlessClient::containerPathOf(const QJsonObject &command)
{
    QString path = command.value(QStringLiteral("path")).toString();
    if (command.contains(QStringLiteral("message"))) {
        const qint64 messageId = int64Of(command, "message");
        zorbel::e2e::waitForCore(chats_.get(), [&] { path = chats_->getMessageContentFileName(messageId).value; });
    }
    return path;
}

// Copies a container file to the host path in "to", replacing what was there. The source is read
// first, so a failed read leaves the target untouched.
QJsonObject HeadlessClient::exportFile(const QJsonObject &command)
{
    const QString path = containerPathOf(command);
    const QString target = command.value(QStringLiteral("to")).toString();
    QByteArray bytes;
    zorbel::e2e::waitForCore(files_.get(), [&] { bytes = readFile(*files_, path); });
    if (bytes.isEmpty())
        return failure(QStringLiteral("no file: ") + path);
    QFile out(target);
    // The tests run from left to right, so an empty target is refused before an open is tried, and
    // a short write counts as a failure.
    if (target.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return failure(QStringLiteral("not written out: ") + target);
    return {{QStringLiteral("path"), path}, {QStringLiteral("size"), bytes.size()}};
}

// The names of the files in a container directory, sorted; none for a directory that is not there.
QJsonObject HeadlessClient::listDirectory(const QJsonObject &command)
{
    const QString path = command.value(QStringLiteral("path")).toString();
    QStringList names;
    zorbel::e2e::waitForCore(files_.get(), [&] {
        const CoreApi::Int64ListResult ids = files_->getFilesIdsList(path, QString(), CoreApi::FileListSelectType::All,
                                                                     CoreApi::FileListSortType::Name);
        // Leaves names empty, so the reply is an empty list and not an error.
        if (ids.result != CoreApi::APIResult::Ok)
            return;
        for (const qint64 id : ids.value)
            names << files_->getFileInfoById(id).name;
    });
    // Sorted again here by character code, so the order does not depend on the core's own sorting:
    // "B" comes before "a".
    names.sort();
    return {{QStringLiteral("names"), QJsonArray::fromStringList(names)}};
}

// Hashes what the container holds now, found by path or by message. The path is returned too,
// since with "message" the caller has not named it.
QJsonObject HeadlessClient::fileHash(const QJsonObject &command)
{
    const QString path = containerPathOf(command);
    QByteArray bytes;
    zorbel::e2e::waitForCore(files_.get(), [&] { bytes = readFile(*files_, path); });
    if (bytes.isEmpty())
        return failure(QStringLiteral("no file: ") + path);
    return {{QStringLiteral("path"), path},
            {QStringLiteral("sha256"), sha256Of(bytes)},
            {QStringLiteral("size"), bytes.size()}};
}
