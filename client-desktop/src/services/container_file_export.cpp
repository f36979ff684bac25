#include "services/container_file_export.h"

#include "services/container_file_log.h"
#include "utils/io_utils.h"

#include "core/utils/async_utils.h"

#include <QDir>
#include <QFile>

namespace {

using Files = CoreApi::FilesGeneratedInterface;
using ContainerFile = CoreApi::FileGeneratedInterface;

enum class CopyOutcome { Copied, Canceled, Failed };

QString lastComponent(const QString &containerFilePath)
{
    return containerFilePath.mid(containerFilePath.lastIndexOf(QLatin1Char('/')) + 1);
}

// The container file, unopened; null, said in the log, when the container has none there.
std::shared_ptr<ContainerFile> containerFile(Files &files, const QString &path)
{
    bool exists = false;
    std::shared_ptr<ContainerFile> file;
    // The files area's own calls run on its thread; the wait holds only this pool thread.
    postSyncCall(&files, [&files, &path, &exists, &file] {
        exists = files.fileExist(path);
        if (exists)
            file = files.getFile(path);
    });
    if (!exists)
        qCDebug(lcContainerFileExport) << "exportWorker" << path << "not present in container";
    else if (!file)
        qCDebug(lcContainerFileExport) << "exportWorker" << path << "is nullptr";
    return file;
}

// Hands the open container file to sink chunk by chunk until its end or a cancel.
template<typename Sink> CopyOutcome copyChunks(QFutureInterface<QByteArray> &promise, ContainerFile &source, Sink sink)
{
    const double total = double(source.size().value);
    qint64 done = 0;
    while (!source.atEnd()) {
        if (promise.isCanceled())
            return CopyOutcome::Canceled;
        const CoreApi::FileByteArrayResult piece = source.read(kCopyStepSize);
        // A read that brings nothing before the end would never get there.
        if (piece.result != CoreApi::FileSuccess || piece.data.isEmpty()) {
            qCDebug(lcContainerFileExport) << "exportWorker"
                                           << "failed to read";
            return CopyOutcome::Failed;
        }
        if (!sink(piece.data)) {
            qCDebug(lcContainerFileExport) << "exportWorker"
                                           << "failed to write";
            return CopyOutcome::Failed;
        }
        done += piece.data.size();
        promise.setProgressValue(int(double(done) * 100.0 / total));
    }
    return promise.isCanceled() ? CopyOutcome::Canceled : CopyOutcome::Copied;
}

void copyToFolder(QFutureInterface<QByteArray> &promise, ContainerFile &source, const ExportOrder &order,
                  const QString &name)
{
    ExportTarget target;
    if (!target.open(order.destinationPath, IoUtils::escapeFileName(name), order.collision, order.permissions)) {
        qCDebug(lcContainerFileExport) << "exportWorker"
                                       << "failed to open system tmp file"
                                       << QDir(order.destinationPath).filePath(name);
        source.close();
        return;
    }
    const CopyOutcome outcome
        = copyChunks(promise, source, [&target](const QByteArray &chunk) { return target.write(chunk); });
    source.close();
    // The target removes what it wrote unless it is kept.
    if (outcome != CopyOutcome::Copied)
        return;
    const QString written = target.keep();
    if (written.isEmpty()) {
        qCDebug(lcContainerFileExport) << "exportWorker"
                                       << "failed to keep" << target.path();
        return;
    }
    promise.reportResult(written.toUtf8());
    // A cancel that came after the last chunk's check drops the result unseen: nobody will take
    // the file, so it goes. A result the future holds is the cancelling side's to remove.
    if (promise.resultCount() == 0) {
        qCDebug(lcContainerFileExport) << "exportWorker"
                                       << "canceled once written, removing" << written;
        QFile::remove(written);
    }
}

void copyToMemory(QFutureInterface<QByteArray> &promise, ContainerFile &source)
{
    QByteArray bytes;
    const CopyOutcome outcome = copyChunks(promise, source, [&bytes](const QByteArray &chunk) {
        bytes += chunk;
        return true;
    });
    source.close();
    if (outcome == CopyOutcome::Copied)
        promise.reportResult(bytes);
}

} // namespace

void exportWorker(QFutureInterface<QByteArray> &promise, const std::shared_ptr<Files> &files, const ExportOrder &order)
{
    promise.setProgressRange(0, 100);
    promise.setProgressValue(0);
    const bool toFolder = !order.destinationPath.isEmpty();
    if (toFolder && !QDir().mkpath(order.destinationPath)) {
        qCDebug(lcContainerFileExport) << "exportWorker"
                                       << "failed to make the folder" << order.destinationPath;
        return;
    }
    if (!files) {
        qCWarning(lcContainerFileExport) << "exportWorker"
                                         << "fileManager is nullptr";
        return;
    }
    const std::shared_ptr<ContainerFile> source = containerFile(*files, order.containerFilePath);
    if (!source || promise.isCanceled())
        return;
    if (source->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess) {
        qCDebug(lcContainerFileExport) << "exportWorker"
                                       << "failed to open container file" << order.containerFilePath;
        return;
    }
    if (toFolder) {
        const QString name = order.fileName.isEmpty() ? lastComponent(order.containerFilePath) : order.fileName;
        copyToFolder(promise, *source, order, name);
    } else {
        copyToMemory(promise, *source);
    }
}
