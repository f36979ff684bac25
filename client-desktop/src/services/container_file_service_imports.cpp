// The container-file service's imports: their requests, their queue and their ends. The jobs are
// in container_file_import.cpp.
#include "base/gui_affinity.h"
#include "interfaces/i_file_repository.h"
#include "registry/registry.h"
#include "services/container_file_log.h"
#include "services/container_file_service.h"
#include "utils/app_utils.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Where an import goes without a chat or a path of its own.
const QString kDefaultImportDirectory = QStringLiteral("/");
// The format value of a JPEG copy in the chats area's plan (0 is PNG).
constexpr qint32 kJpegVariant = 1;

// The name a picture is sent under names the bytes its largest copy holds, which are what a peer
// opens and saves: a picture the chats area has made a JPEG of is a ".jpg" whatever it came as.
QString sentImageName(const QString &fileName, const QList<CoreApi::ResizeInfoForSend> &variants)
{
    const auto largest = std::max_element(variants.cbegin(), variants.cend(), [](const auto &a, const auto &b) {
        return qint64(a.width) * a.height < qint64(b.width) * b.height;
    });
    if (largest == variants.cend() || largest->format != kJpegVariant)
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return fileName;
    const QString base = info.completeBaseName();
    return (base.isEmpty() ? fileName : base) + QStringLiteral(".jpg");
}

} // namespace

bool ContainerFileService::isAcceptableImportTask(const QString &filePath)
{
    if (filePath.isEmpty()) {
        qCDebug(lcContainerFileImport) << "isAcceptableImportTask"
                                       << "failed to import empty system file path";
        return false;
    }
    const QFileInfo info(filePath);
    if (info.isDir()) {
        qCDebug(lcContainerFileImport) << "isAcceptableImportTask"
                                       << "failed to import a directory " << filePath;
        return false;
    }
    // A pipe would hold a pool thread until someone writes into it; a device or a socket is no
    // file to copy either. A path that is not there is left to the job, which reports it.
    if (info.exists() && !info.isFile()) {
        qCDebug(lcContainerFileImport) << "isAcceptableImportTask"
                                       << "failed to import what is not a file " << filePath;
        return false;
    }
    qCDebug(lcContainerFileImport) << "isAcceptableImportTask" << filePath;
    return true;
}

qint64 ContainerFileService::requestImportFile(const ImportSource &source, const ImportDestination &destination,
                                               qint64 fileOwnerId, bool importAsImage)
{
    GUI_THREAD_ONLY();
    const bool fromFile = !source.filePath.isEmpty();
    if (fromFile && !isAcceptableImportTask(source.filePath))
        return 0;
    if (!fromFile && (source.data.isEmpty() || source.fileName.isEmpty()))
        return 0;
    const QString sourcePath = fromFile ? source.filePath : source.fileName;
    // Only the last component names the new file: a name of the bytes cannot lead it elsewhere.
    const QString fileName = QFileInfo(sourcePath).fileName();
    if (fileName.isEmpty()) {
        qCDebug(lcContainerFileImport) << "requestImportFile"
                                       << "no file name in" << sourcePath;
        return 0;
    }
    const Task task = Task::create();
    task->id = generateTaskId();
    task->chatId = destination.chatId;
    task->fileOwnerId = fileOwnerId;
    task->importAsImage = importAsImage;
    task->sourcePath = sourcePath;
    if (!fromFile)
        task->data = source.data;
    task->fileName = fileName;
    if (destination.chatId != 0)
        task->destinationPath = AppUtils::getContainerChatDirectory(destination.chatId).path(QUrl::FullyDecoded);
    else if (!destination.path.isEmpty())
        task->destinationPath = destination.path;
    postAdd(QueueKind::Imports, task);
    return task->id;
}

bool ContainerFileService::isImportInProgress(qint64 taskId)
{
    GUI_THREAD_ONLY();
    return findTask(QueueKind::Imports, taskId, -1) != nullptr;
}

void ContainerFileService::processImportTask()
{
    if (stopped_) {
        qCDebug(lcContainerFileImport) << "processImportTask"
                                       << "service stopped";
        return;
    }
    if (cancellingAll_)
        return;
    if (importQueue_.isEmpty()) {
        qCDebug(lcContainerFileImport) << "processImportTask"
                                       << "idle";
        return;
    }
    const Task head = importQueue_.head();
    if (head->inProgress)
        return;
    connectWatcher(QueueKind::Imports, head);
    qCDebug(lcContainerFileImport) << "processImportTask" << head->id << "url=" << head->sourcePath;
    startImportJob(head);
}

void ContainerFileService::startImportJob(const Task &task)
{
    ImportOrder order;
    order.sourcePath = task->sourcePath;
    order.data = task->data;
    order.fileName = task->fileName;
    order.destination = kDefaultImportDirectory;
    if (!task->destinationPath.isEmpty()) {
        order.destination = task->destinationPath;
        qCDebug(lcContainerFileImport) << "processImportTask"
                                       << "destination path override: " << order.destination;
    }
    order.fileOwnerId = task->fileOwnerId;
    order.chatId = task->chatId;
    // Taken here, on the GUI thread: the job never asks the application for them.
    order.files = files_ ? files_() : nullptr;
    order.openSource = openSource_;
    task->inProgress = true;
    PoolJob job;
    if (task->importAsImage) {
        order.chats = chats_ ? chats_() : nullptr;
        task->variants = std::make_shared<ImportedVariants>();
        job = [order, variants = task->variants](QFutureInterface<QByteArray> &promise) {
            importImage(promise, order, variants);
        };
    } else if (!order.data.isEmpty()) {
        job = [order](QFutureInterface<QByteArray> &promise) { importBytesWorker(promise, order); };
    } else {
        job = [order](QFutureInterface<QByteArray> &promise) { importFileWorker(promise, order); };
    }
    task->futureWatcher.setFuture(startPoolJob(std::move(job), runningJobs_));
}

void ContainerFileService::finishImport(const Task &task)
{
    const QFutureWatcher<QByteArray> &watcher = task->futureWatcher;
    QString path;
    if (watcher.future().resultCount() > 0)
        path = QString::fromUtf8(watcher.result().constData());
    if (!path.isEmpty() && task->importAsImage) {
        auto *files = Registry::object<IFileRepository>();
        if (files) {
            const QList<CoreApi::ResizeInfoForSend> variants
                = task->variants ? task->variants->get() : QList<CoreApi::ResizeInfoForSend>();
            path = files->registerImageDescriptor({sentImageName(task->fileName, variants), variants});
        } else {
            qCWarning(lcContainerFileImport) << "handleImportResult"
                                             << "no file repository for" << task->fileName;
            path.clear();
        }
    }
    if (path.isEmpty()) {
        qCDebug(lcContainerFileImport) << "handleImportResult"
                                       << "failed to import file " << task->sourcePath;
        emit importError(task->id);
        return;
    }
    qCDebug(lcContainerFileExport) << "handleImportResult" << path;
    emit importFinished(task->id, path);
}

void ContainerFileService::cancelImportFileToContainerRequest(qint64 taskId, int partId)
{
    GUI_THREAD_ONLY();
    if (const Task task = findTask(QueueKind::Imports, taskId, partId))
        cancelTask(QueueKind::Imports, task);
    else
        qCDebug(lcContainerFileImport) << "cancelImportFileToContainerRequest"
                                       << "Fatal logic error";
}

void ContainerFileService::onImportStarted(qlonglong taskId)
{
    onReport(QueueKind::Imports, Report::Started, taskId, -1);
}

void ContainerFileService::onImportProgressRangeChanged(int minimum, int maximum, qlonglong taskId)
{
    onReport(QueueKind::Imports, Report::ProgressRange, taskId, -1, minimum, maximum);
}

void ContainerFileService::onImportProgressValueChanged(int progressValue, qlonglong taskId)
{
    onReport(QueueKind::Imports, Report::ProgressValue, taskId, -1, progressValue);
}

void ContainerFileService::onImportCanceled(qlonglong taskId)
{
    onReport(QueueKind::Imports, Report::Canceled, taskId, -1);
}

void ContainerFileService::handleImportResult(qlonglong taskId)
{
    onReport(QueueKind::Imports, Report::Finished, taskId, -1);
}
