/*
 * Runs the jobs that bring content into the container: a system file or a block of bytes copied
 * whole under a free name, or a picture stored as the scaled copies the core plans for a chat. A
 * copy job opens the new file, writes it in steps, closes it, tries for a thumbnail and reports
 * the path the file got. The picture job decodes first, asks the chats area which sizes it wants,
 * writes them in turn, and leaves their list in ImportedVariants before it reports. A job that
 * fails reports no result and removes what it had written. Calls on the files and chats areas
 * cross to those areas' threads while the job waits.
 */
#include "services/container_file_import.h"

#include "services/container_file_export.h"
#include "utils/app_utils.h"
#include "utils/image_utils.h"

#include "core/utils/async_utils.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>

// The default level is warning, so the qCDebug lines below, which tell why a job ended early, stay
// silent until debug output is switched on for this category.
Q_LOGGING_CATEGORY(lcContainerFileImport, "app.containerFileImport", QtWarningMsg)

namespace {

using Files = CoreApi::FilesGeneratedInterface;
using Chats = CoreApi::ChatsGeneratedInterface;
using ContainerFile = CoreApi::FileGeneratedInterface;

// The container file for the path, unopened; null when the files area gives none.
std::shared_ptr<ContainerFile> fileFor(Files &files, const QString &path)
{
    std::shared_ptr<ContainerFile> file;
    // The files area's own calls run on its thread; the wait holds only this pool thread.
    postSyncCall(&files, [&files, &path, &file] { file = files.getFile(path); });
    return file;
}

// A failed removal is only logged, since the callers are already giving up. The path must be the
// one the file was opened under, which may differ from the one suggested.
void removeFromContainer(Files &files, const QString &path)
{
    bool removed = false;
    postSyncCall(&files, [&files, &path, &removed] { removed = files.removeFile(path); });
    if (!removed)
        qCWarning(lcContainerFileImport) << "failed to remove" << path;
}

// Closes the half-written file and takes it out of the container again.
void discard(Files &files, ContainerFile &file, const QString &path)
{
    // The result of the close does not matter here, as the file is removed next.
    file.close();
    removeFromContainer(files, path);
}

// Writes bytes in container blocks; false at the first failed block. After each block progress
// gets the bytes still to write.
template<typename Progress> bool writeInBlocks(ContainerFile &file, const QByteArray &bytes, Progress progress)
{
    // Steps are kCopyStepSize, 1035520 bytes, with a shorter last one: 2500000 bytes go out as
    // 1035520, 1035520 and 428960, and progress gets 1464480, 428960 and 0. Empty input writes
    // nothing, never calls progress and counts as success.
    for (int done = 0; done < bytes.size();) {
        const int size = qMin(kCopyStepSize, bytes.size() - done);
        // fromRawData wraps the bytes without copying them, so they have to stay alive and
        // unchanged while the write uses them.
        if (file.write(QByteArray::fromRawData(bytes.constData() + done, size)) != CoreApi::FileSuccess) {
            qCWarning(lcContainerFileImport) << "Failed to write " << size << "bytes to container";
            return false;
        }
        done += size;
        progress(bytes.size() - done);
    }
    return true;
}

// The picture of the reader's first frame; null when it is not a picture, or declares more pixels
// than are ever decoded (its header is read before anything else).
QImage decodeGuarded(QImageReader &reader)
{
    ImageUtils::pinFormat(reader);
    const QSize declared = reader.size();
    // One side is widened before the multiplication, so the product of two large int sides cannot
    // overflow and slip under the limit.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxDecodedPixels) {
        qCDebug(lcContainerFileImport) << "picture too large to decode" << declared;
        return QImage();
    }
    return reader.read();
}

QImage decodeBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeGuarded(reader);
}

QImage decodeSource(const ImportOrder &order)
{
    // Bytes in the order win over its path: the source is opened only when data is empty.
    if (!order.data.isEmpty())
        return decodeBytes(order.data);
    const std::unique_ptr<QIODevice> source = order.openSource(order.sourcePath);
    if (!source)
        return QImage();
    QImageReader reader(source.get());
    return decodeGuarded(reader);
}

// An empty array means that the picture could not be encoded; callers test for that instead of a
// separate flag.
QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return QByteArray();
    return bytes;
}

// Goes by the name's last suffix alone, in any letter case: "Photo.JPG" is looked up as "jpg". The
// content is first tested when the picture is decoded.
bool isSupportedPicture(const QString &fileName)
{
    return AppUtils::supportedImageFormats().contains(QFileInfo(fileName).suffix().toLower());
}

// Stores a thumbnail of the picture with the new file; its outcome does not change the import's.
void storeThumbnail(Files &files, const QString &containerPath, const QString &sourceName, QImage picture)
{
    // A failed decode arrives here as a null picture and simply means no thumbnail.
    if (picture.isNull())
        return;
    // Only shrinks; without the test, scaled would also blow small pictures up to the full side.
    // The proportions stay, so a large picture twice as wide as high ends up kThumbnailSide wide
    // and half that high.
    if (picture.width() > kThumbnailSide || picture.height() > kThumbnailSide)
        picture = picture.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const AppUtils::ThumbnailFormat format
        = AppUtils::getThumbnailFormatForFileFormat(QFileInfo(sourceName).suffix().toUtf8());
    const QByteArray bytes = encode(picture, format.format.constData(), format.quality);
    if (bytes.isEmpty())
        return;
    postSyncCall(&files, [&files, &containerPath, &bytes] { files.setThumbnail(containerPath, bytes); });
}

// Opens a new container file under a free name near suggested; null, said in the log, when none
// opens.
std::shared_ptr<ContainerFile> openUnique(Files &files, const QString &suggested, const char *job)
{
    qCDebug(lcContainerFileImport) << job << "suggested container file path" << suggested;
    const std::shared_ptr<ContainerFile> file = fileFor(files, suggested);
    if (!file) {
        qCDebug(lcContainerFileImport) << job << suggested << "is nullptr";
        return nullptr;
    }
    // The file may open under another name than the suggested one, so callers must ask it for
    // fileName() afterwards and use that from then on.
    if (file->openForWriteWithUniqueName() != CoreApi::FileSuccess) {
        qCDebug(lcContainerFileImport) << job << suggested << "failed to open";
        return nullptr;
    }
    return file;
}

// Finishes the new file; on a failure, or a cancel seen now, it is taken out again.
bool finish(QFutureInterface<QByteArray> &promise, Files &files, ContainerFile &file, const QString &path,
            qint64 fileOwnerId, const char *job)
{
    file.setFileInitiator(fileOwnerId);
    // The copy counts as stored only once the close succeeds, even when the writes before it all
    // did.
    if (file.close() != CoreApi::FileSuccess) {
        qCDebug(lcContainerFileImport) << job << "failed to close" << path;
        removeFromContainer(files, path);
        return false;
    }
    // Catches a cancel that came after the copy loop's last check, or during importBytesWorker's
    // writing, which does not look for one.
    if (promise.isCanceled()) {
        removeFromContainer(files, path);
        return false;
    }
    return true;
}

// The caller treats Canceled and Failed alike: both discard the new file.
enum class CopyOutcome { Copied, Canceled, Failed };

// Copies from the device's current position to its end, checking for a cancel before each chunk.
// An empty source is Copied at once, without a look at the promise; finish makes that check.
CopyOutcome copySource(QFutureInterface<QByteArray> &promise, QIODevice &source, ContainerFile &target)
{
    const qint64 total = source.size();
    qint64 done = 0;
    // One buffer serves all the reads. Its content is uninitialized, so only the first read bytes
    // may be passed on, as the write below does.
    QByteArray chunk(kCopyStepSize, Qt::Uninitialized);
    while (!source.atEnd()) {
        if (promise.isCanceled())
            return CopyOutcome::Canceled;
        const qint64 read = source.read(chunk.data(), chunk.size());
        // A read that fails, or brings nothing before the end, would never get there.
        if (read <= 0) {
            qCDebug(lcContainerFileImport) << "importFileWorker"
                                           << "failed to read";
            return CopyOutcome::Failed;
        }
        if (target.write(QByteArray::fromRawData(chunk.constData(), int(read))) != CoreApi::FileSuccess) {
            qCDebug(lcContainerFileImport) << "importFileWorker"
                                           << "failed to write";
            return CopyOutcome::Failed;
        }
        done += read;
        // A source that gives no size is still copied, just without progress, and the division by
        // zero is avoided. With a total of 4142080 bytes, four full chunks report 25, 50, 75 and
        // 100.
        if (total > 0)
            promise.setProgressValue(int(double(done) * 100.0 / double(total)));
    }
    return CopyOutcome::Copied;
}

// A readable regular picture file's thumbnail.
void thumbnailOfFile(const ImportOrder &order, Files &files, const QString &containerPath)
{
    const QFileInfo info(order.sourcePath);
    if (!info.isFile() || !info.isReadable() || !isSupportedPicture(order.sourcePath))
        return;
    // The copy has read its device to the end and closed it, so the picture is decoded from a
    // freshly opened one.
    const std::unique_ptr<QIODevice> source = order.openSource(order.sourcePath);
    if (!source)
        return;
    QImageReader reader(source.get());
    storeThumbnail(files, containerPath, order.sourcePath, decodeGuarded(reader));
}

} // namespace

// Has the form in which ImportOrder's openSource is called: the caller owns the opened device, and
// null stands for a file that could not be opened.
std::unique_ptr<QIODevice> openSystemFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

void ImportedVariants::set(const QList<CoreApi::ResizeInfoForSend> &variants)
{
    const QMutexLocker locker(&lock_);
    variants_ = variants;
}

// Returns a copy made under the lock, so the caller can go through it while a job sets a new list.
QList<CoreApi::ResizeInfoForSend> ImportedVariants::get() const
{
    const QMutexLocker locker(&lock_);
    return variants_;
}

namespace {

// A copy job's first steps: the progress range and the files area, null (said in the log) when
// the job is to end now.
Files *beginCopy(QFutureInterface<QByteArray> &promise, const ImportOrder &order, const char *job)
{
    promise.setProgressRange(0, 100);
    promise.setProgressValue(0);
    if (!order.files) {
        qCWarning(lcContainerFileImport) << job << "fileManager is nullptr";
        return nullptr;
    }
    // The plain pointer is good only as long as the order, whose shared pointer keeps the files
    // area alive.
    return promise.isCanceled() ? nullptr : order.files.get();
}

// A copy job's last step: the new file's path, unless a cancel came meanwhile, which takes it out.
void endCopy(QFutureInterface<QByteArray> &promise, Files &files, const QString &written)
{
    // Making the thumbnail can take a while after finish has looked for a cancel, hence another
    // look before the path is reported.
    if (promise.isCanceled()) {
        removeFromContainer(files, written);
        return;
    }
    promise.reportResult(written.toUtf8());
}

} // namespace

void importFileWorker(QFutureInterface<QByteArray> &promise, const ImportOrder &order)
{
    Files *const area = beginCopy(promise, order, "importFileWorker");
    if (area == nullptr)
        return;
    Files &files = *area;
    const QString suggested = order.destination + QLatin1Char('/') + order.fileName;
    const QFileInfo info(order.sourcePath);
    if (!info.exists()) {
        qCDebug(lcContainerFileImport) << "importFileWorker" << order.sourcePath << "not found";
        return;
    }
    // Checked again here: a pipe put in the file's place meanwhile would hold this thread for good.
    if (!info.isFile()) {
        qCDebug(lcContainerFileImport) << "importFileWorker" << order.sourcePath << "is not a file";
        return;
    }
    // The source is opened before the container file, so one that cannot be read leaves nothing to
    // remove.
    const std::unique_ptr<QIODevice> source = order.openSource(order.sourcePath);
    if (!source) {
        qCDebug(lcContainerFileImport) << "importFileWorker"
                                       << "failed to open system file" << order.sourcePath;
        return;
    }
    const std::shared_ptr<ContainerFile> target = openUnique(files, suggested, "importFileWorker");
    if (!target)
        return;
    // Read after the opening, when the free name is settled; removal, thumbnail and result all go
    // by it.
    const QString written = target->fileName();
    const CopyOutcome outcome = copySource(promise, *source, *target);
    source->close();
    if (outcome != CopyOutcome::Copied) {
        discard(files, *target, written);
        return;
    }
    if (!finish(promise, files, *target, written, order.fileOwnerId, "importFileWorker"))
        return;
    // Runs only on a finished file, and a missing thumbnail does not fail the import.
    thumbnailOfFile(order, files, written);
    endCopy(promise, files, written);
}

void importBytesWorker(QFutureInterface<QByteArray> &promise, const ImportOrder &order)
{
    Files *const area = beginCopy(promise, order, "importBytesWorker");
    if (area == nullptr)
        return;
    Files &files = *area;
    const std::shared_ptr<ContainerFile> target
        = openUnique(files, order.destination + QLatin1Char('/') + order.fileName, "importBytesWorker");
    if (!target)
        return;
    const QString written = target->fileName();
    // Zero for empty data, but then the progress callback is never called and nothing is divided
    // by it; the import stores an empty file and reports its path.
    const double total = double(order.data.size());
    const bool wrote = writeInBlocks(*target, order.data, [&promise, total](int remaining) {
        promise.setProgressValue(100 - int(double(remaining) * 100.0 / total));
    });
    if (!wrote) {
        discard(files, *target, written);
        return;
    }
    if (!finish(promise, files, *target, written, order.fileOwnerId, "importBytesWorker"))
        return;
    // Larger data is stored all the same, only without being decoded for a thumbnail.
    if (order.data.size() <= kMaxThumbnailSourceBytes && isSupportedPicture(order.fileName))
        storeThumbnail(files, written, order.fileName, decodeBytes(order.data));
    endCopy(promise, files, written);
}

namespace {

// Turns the plan's format code into the name that encode passes to QImage::save; codes other than
// 0 and 1 have none.
const char *variantFormat(qint32 format)
{
    switch (format) {
    case 0:
        return "png";
    case 1:
        return "jpg";
    default:
        return nullptr;
    }
}

// Writes one scaled copy at its path; false, with the half-written file taken out again, on a
// failure.
bool writeVariant(Files &files, const QImage &picture, const CoreApi::ResizeInfoForSend &variant, qint64 fileOwnerId)
{
    qWarning() << "importImage" << variant.path << variant.width << variant.height;
    if (variant.width <= 0 || variant.height <= 0) {
        qCWarning(lcContainerFileImport) << "saveData" << variant.path << "has no pixels";
        return false;
    }
    // The plan gives both sides, so they are taken exactly, whatever the proportions: a 400 by 200
    // picture planned as 100 by 100 comes out squeezed.
    const QImage scaled
        = picture.scaled(variant.width, variant.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray bytes = encode(scaled, variantFormat(variant.format), variant.quality);
    // Encoding comes before the container file is touched, so a failure up to here has nothing to
    // take out.
    if (bytes.isEmpty()) {
        qCWarning(lcContainerFileImport) << "saveData" << variant.path << "not encoded";
        return false;
    }
    qCDebug(lcContainerFileImport) << "saveData"
                                   << "save file" << variant.path;
    const std::shared_ptr<ContainerFile> file = fileFor(files, variant.path);
    if (!file) {
        qCWarning(lcContainerFileImport) << "saveData" << variant.path << "Unable to get a file descriptor for path";
        return false;
    }
    // Opened under the planned path itself, not a free name near it, because the list handed out
    // in ImportedVariants refers to the copies by these paths.
    if (file->open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess) {
        qCDebug(lcContainerFileImport) << "saveData" << variant.path << "failed to open";
        return false;
    }
    if (!writeInBlocks(*file, bytes, [](int) {})) {
        discard(files, *file, variant.path);
        return false;
    }
    file->setFileInitiator(fileOwnerId);
    if (file->close() != CoreApi::FileSuccess) {
        removeFromContainer(files, variant.path);
        return false;
    }
    return true;
}

} // namespace

// Stores the planned copies together or not at all: one failed copy ends the import. The result is
// the order's file name, not a container path; the paths are in variants.
void importImage(QFutureInterface<QByteArray> &promise, const ImportOrder &order,
                 const std::shared_ptr<ImportedVariants> &variants)
{
    promise.setProgressRange(0, 100);
    promise.setProgressValue(0);
    if (!order.chats) {
        qCWarning(lcContainerFileImport) << "importImage"
                                         << "chatsManager is a nullptr";
        return;
    }
    if (!order.files) {
        qCWarning(lcContainerFileImport) << "importImage"
                                         << "fileManager is a nullptr";
        return;
    }
    QImage picture = decodeSource(order);
    if (picture.isNull()) {
        qCDebug(lcContainerFileImport) << "importImage"
                                       << "not a picture" << order.fileName;
        return;
    }
    picture.setColorSpace(QColorSpace::SRgb);
    const bool alpha = picture.hasAlphaChannel();
    QList<CoreApi::ResizeInfoForSend> planned;
    Chats &chats = *order.chats;
    // The lambda captures locals by reference, which holds only because the call waits until it
    // has run.
    postSyncCall(&chats, [&] {
        planned = chats.getNeededImageResizes(
            order.chatId, order.fileName,
            alpha ? CoreApi::SendImageFormat::WithAlpha : CoreApi::SendImageFormat::WithoutAlpha, alpha,
            picture.width(), picture.height(), qlonglong(picture.sizeInBytes()), qint8(picture.depth()));
    });
    // Holds finished copies only, as writeVariant removes its own failed one. If the third of four
    // fails, takeBack removes the first two.
    QStringList written;
    const auto takeBack = [&order, &written] {
        for (const QString &path : qAsConst(written))
            removeFromContainer(*order.files, path);
    };
    // An empty plan skips the loop, and the import still succeeds, with an empty list.
    for (int i = 0; i < planned.size(); ++i) {
        // A cancelled import leaves nothing behind and writes nothing more.
        if (promise.isCanceled()) {
            takeBack();
            return;
        }
        if (!writeVariant(*order.files, picture, planned.at(i), order.fileOwnerId)) {
            takeBack();
            return;
        }
        written.append(planned.at(i).path);
        // The extra one in the divisor keeps 100 for the end: three copies report 25, 50 and 75.
        promise.setProgressValue(int((i + 1) * 100.0 / (planned.size() + 1)));
    }
    if (promise.isCanceled()) {
        takeBack();
        return;
    }
    // Set before the result is reported, so that whoever reacts to the result finds the list in
    // place.
    variants->set(planned);
    promise.setProgressValue(100);
    promise.reportResult(order.fileName.toUtf8());
}
