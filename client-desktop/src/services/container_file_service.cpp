/*
 * Runs the container's exports as tasks in queues, one job at a time per queue, on the thread
 * pool. A request is checked, wrapped in a task and posted; addTask puts it in its queue, and
 * processQueue starts the head when nothing runs there. The job's watcher reports back to
 * onReport, which finds the task by its ids, turns the report into signals and starts the next
 * one. An end, an error or a cancel takes the task off its queue before it is announced. Queues
 * and flags are touched on the GUI thread only, and start must come first, since a stopped service
 * refuses tasks.
 */
#include "services/container_file_service.h"

#include "base/gui_affinity.h"
#include "links/app_link_service.h"
#include "services/container_file_export.h"
#include "services/container_file_log.h"
#include "utils/app_utils.h"
#include "utils/openable_files.h"

#include "core/utils/async_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

// Warnings are printed by default; the qCDebug lines need a logging rule.
Q_LOGGING_CATEGORY(lcContainerFileExport, "app.containerFileExport", QtWarningMsg)

namespace {

// How long stop waits for the running jobs to see their cancel.
constexpr int kStopWaitMs = 5000;

// One counter for the whole process, so two services never give out the same id. It is a plain
// integer: the calls have to come from one thread.
qint64 taskIdCounter = 0;

// The names of a queue's steps in the debug log.
struct QueueNames
{
    // These strings go to the debug log only; no slot is looked up or called through them.
    const char *add;
    const char *process;
    const char *result;
    const char *cancel;
    // The label printed before the id: message exports are known by a message id, the other queues
    // by a generated task id.
    const char *idKey;
    const char *started;
    const char *progressRange;
    const char *progressValue;
    const char *canceled;
};

// The values are matched to the fields by position, so a field added to or moved in QueueNames
// needs the same change in all three tables.
constexpr QueueNames kMessageExportNames {
    "addExportTask",   "processExportTask", "handleExportResult",           "cancelExportFileFromContainerRequest",
    "msgId=",          "onExportStarted",   "onExportProgressRangeChanged", "onExportProgressValueChanged",
    "onExportCanceled"};
constexpr QueueNames kByPathNames {"addExportFileByPathTask",
                                   "processExportByPathTask",
                                   "handleExportFileByPathResult",
                                   "cancelExportFileFromContainerByPathRequest",
                                   "taskId=",
                                   "onExportFileByPathStarted",
                                   "onExportFileByPathProgressRangeChanged",
                                   "onExportFileByPathProgressValueChanged",
                                   "onExportFileByPathCanceled"};

constexpr QueueNames kImportNames {
    "addImportTask",   "processImportTask", "handleImportResult",           "cancelImportFileToContainerRequest",
    "taskId=",         "onImportStarted",   "onImportProgressRangeChanged", "onImportProgressValueChanged",
    "onImportCanceled"};

// By the queue: message exports, exports by path, imports.
const QueueNames &namesOf(int queue)
{
    // The number is a QueueKind cast to int, as that enum is private to the class: 0 is
    // MessageExports, 1 ExportsByPath, anything else Imports. Reordering the enum would silently
    // swap the names here and the category in logOf.
    return queue == 0 ? kMessageExportNames : queue == 1 ? kByPathNames : kImportNames;
}

using Category = const QLoggingCategory &(*)();

// The log of the queue.
Category logOf(int queue)
{
    return queue == 2 ? &lcContainerFileImport : &lcContainerFileExport;
}

} // namespace

// The id stays invalid until the caller sets it, as requestExportFileFromContainerByPath does
// before it posts the task.
ContainerFileService::TransferContainerTask::TransferContainerTask() : id(AppUtils::invalidId())
{ }

// The part stays -1 and the destination empty; a request that needs others sets them on the task
// before posting it.
ContainerFileService::TransferContainerTask::TransferContainerTask(qint64 taskId, qint64 taskChatId, QString source,
                                                                   bool open)
    : id(taskId), chatId(taskChatId), sourcePath(std::move(source)), openAfterExport(open)
{ }

ContainerFileService::TransferContainerTask::~TransferContainerTask()
{
    // Destroying a QFutureWatcher does not cancel its future, so without this the job of a dropped
    // task would go on to its end.
    futureWatcher.cancel();
}

ContainerFileService::ContainerFileService(FilesApiSource files, AppLinkService *links, QObject *parent)
    : ContainerFileService(std::move(files), links, PrivateExportFolder::defaultPath(), parent)
{ }

ContainerFileService::ContainerFileService(FilesApiSource files, AppLinkService *links, const QString &openFolder,
                                           QObject *parent)
    : IContainerFileService(parent)
    , files_(std::move(files))
    , links_(links)
    , openFolder_(openFolder)
    , runningJobs_(std::make_shared<RunningJobs>())
{ }

ContainerFileService::~ContainerFileService()
{
    // Within a destructor the call reaches this class's own stop. The canceled signals it sends go
    // out while the queues still exist.
    if (!stopped_)
        stop();
}

qint64 ContainerFileService::generateTaskId()
{
    return ++taskIdCounter;
}

void ContainerFileService::start()
{
    GUI_THREAD_ONLY();
    // From here on addTask accepts tasks. If the folder could not be made, tempDirectory_ is
    // empty, and exports to open without a destination of their own end in error in processQueue.
    stopped_ = false;
    // What an earlier run left there, had it no stop, goes now.
    tempDirectory_ = openFolder_.prepare();
}

void ContainerFileService::stop()
{
    GUI_THREAD_ONLY();
    // Set before the cancels: a task posted earlier, or asked for by a slot that hears a canceled
    // signal, then meets a stopped service in addTask and ends in its error signal.
    stopped_ = true;
    cancelAllPendingRequests();
    // Blocks the GUI thread until the jobs are gone or the time is up. It follows the cancels,
    // which let the jobs end early, and precedes the removal of the folder they may be writing
    // into.
    if (!runningJobs_->waitForNone(kStopWaitMs))
        qCWarning(lcContainerFileExport) << "stop"
                                         << "export jobs still running after" << kStopWaitMs << "ms";
    // The plaintext copies go, and the folder with them: the next start makes it again.
    openFolder_.remove();
}

QQueue<ContainerFileService::Task> &ContainerFileService::queueOf(QueueKind kind)
{
    switch (kind) {
    case QueueKind::MessageExports:
        return exportQueue_;
    case QueueKind::ExportsByPath:
        return exportByPathQueue_;
    case QueueKind::Imports:
        break;
    }
    return importQueue_;
}

void ContainerFileService::setChatsSource(ChatsApiSource chats)
{
    GUI_THREAD_ONLY();
    chats_ = std::move(chats);
}

void ContainerFileService::setSourceOpener(ImportSourceOpener opener)
{
    GUI_THREAD_ONLY();
    openSource_ = std::move(opener);
}

// Both ids have to match: for message 7 the whole file (part -1) and its part 2 are two tasks that
// can wait side by side. Returns null when the queue holds no such task.
ContainerFileService::Task ContainerFileService::findTask(QueueKind kind, qint64 id, int partId)
{
    for (const Task &task : qAsConst(queueOf(kind))) {
        if (task->id == id && task->partId == partId)
            return task;
    }
    return nullptr;
}

bool ContainerFileService::isExportInProgress(qint64 messageId, int partId)
{
    GUI_THREAD_ONLY();
    // A waiting task counts as well as a running one. A request joins the queue only on a later
    // turn of the event loop, so it does not count straight after the call.
    return findTask(QueueKind::MessageExports, messageId, partId) != nullptr;
}

// A refusal is silent apart from the debug log: no error signal follows, and only
// requestImageResizeFromContainer tells its caller, by returning 0.
bool ContainerFileService::isAcceptableExportTask(qint64 messageId, qint64 chatId, const QString &containerFilePath,
                                                  int partId)
{
    // The chat plays no part: a message id names one message.
    Q_UNUSED(chatId)
    if (isExportInProgress(messageId, partId)) {
        qCDebug(lcContainerFileExport) << "isAcceptableExportTask"
                                       << "already pending"
                                       << "msgId=" << messageId << "url=" << containerFilePath;
        return false;
    }
    if (messageId == 0) {
        qCDebug(lcContainerFileExport) << "isAcceptableExportTask"
                                       << "failed to export invalid"
                                       << "msgId=" << messageId << "url=" << containerFilePath;
        return false;
    }
    if (containerFilePath.isEmpty()) {
        qCDebug(lcContainerFileExport) << "isAcceptableExportTask"
                                       << "failed to export empty container file path";
        return false;
    }
    qCDebug(lcContainerFileExport) << "isAcceptableExportTask"
                                   << "msgId=" << messageId << "url=" << containerFilePath;
    return true;
}

void ContainerFileService::requestExportAndOpenFileFromContainer(qint64 messageId, qint64 chatId,
                                                                 const QString &containerFilePath)
{
    GUI_THREAD_ONLY();
    // No destination is set, so the open flag sends the copy to the private folder.
    if (isAcceptableExportTask(messageId, chatId, containerFilePath, -1))
        postAdd(QueueKind::MessageExports, Task::create(messageId, chatId, containerFilePath, true));
}

void ContainerFileService::requestExportFileFromContainer(qint64 messageId, qint64 chatId,
                                                          const QString &containerFilePath,
                                                          const QString &destinationPath, const QString &fileName)
{
    GUI_THREAD_ONLY();
    if (!isAcceptableExportTask(messageId, chatId, containerFilePath, -1))
        return;
    const Task task = Task::create(messageId, chatId, containerFilePath, false);
    // An empty destination is allowed: the export then goes into memory and its bytes come with
    // exportBinaryResult.
    task->destinationPath = destinationPath;
    task->fileName = fileName;
    postAdd(QueueKind::MessageExports, task);
}

qint64 ContainerFileService::requestMessageAttachmentData(qint64 messageId, qint64 chatId,
                                                          const QString &containerFilePath)
{
    // Part -1 asks for the whole file. With neither a destination nor the open flag, the
    // attachment arrives as bytes.
    return requestImageResizeFromContainer(messageId, chatId, containerFilePath, -1);
}

// Returns the message id, under which exportBinaryResult later delivers the bytes, or 0 when the
// request was refused.
qint64 ContainerFileService::requestImageResizeFromContainer(qint64 messageId, qint64 chatId,
                                                             const QString &containerFilePath, int partId)
{
    GUI_THREAD_ONLY();
    if (!isAcceptableExportTask(messageId, chatId, containerFilePath, partId))
        return 0;
    const Task task = Task::create(messageId, chatId, containerFilePath, false);
    task->partId = partId;
    postAdd(QueueKind::MessageExports, task);
    return messageId;
}

qint64 ContainerFileService::requestExportAndOpenFileFromContainerByPath(const QString &containerFilePath)
{
    return requestExportFileFromContainerByPath(containerFilePath, QString(), QString(), true);
}

// Nothing is checked here, so the caller always gets an id, and a bad request shows up later as
// exportFileByPathError. With no destination and openAfterExport false, for instance, processQueue
// finds nowhere to write and ends the task.
qint64 ContainerFileService::requestExportFileFromContainerByPath(const QString &containerFilePath,
                                                                  const QString &destinationPath,
                                                                  const QString &fileName, bool openAfterExport,
                                                                  bool overwrite)
{
    GUI_THREAD_ONLY();
    const Task task = Task::create();
    // The default constructor leaves no usable id, and both the caller and the watcher's reports
    // find the task by this one.
    task->id = generateTaskId();
    task->sourcePath = containerFilePath;
    task->destinationPath = destinationPath;
    task->fileName = fileName;
    task->openAfterExport = openAfterExport;
    task->overwrite = overwrite;
    postAdd(QueueKind::ExportsByPath, task);
    return task->id;
}

void ContainerFileService::postAdd(QueueKind kind, Task task)
{
    // Queued even though the caller is on the same thread: a request returns its id before the
    // first signal about that id goes out. The lambda keeps its own reference to the task until
    // then.
    zorbel::invokeMethod(
        this, [this, kind, task = std::move(task)] { addTask(kind, task); }, Qt::QueuedConnection);
}

void ContainerFileService::addTask(QueueKind kind, const Task &task)
{
    const QueueNames &names = namesOf(int(kind));
    const Category log = logOf(int(kind));
    // Asked here and not in the request, because the service may have been stopped while the call
    // was waiting in the event loop.
    if (stopped_) {
        qCDebug(log) << names.add << "service stopped";
        announceError(kind, *task);
        return;
    }
    QQueue<Task> &queue = queueOf(kind);
    // In the queue before the first signal, so that a slot hearing it can already find the task or
    // cancel it. If it does cancel, the caller's reference keeps the task alive for the lines
    // below.
    queue.enqueue(task);
    qCDebug(log) << names.add << names.idKey << task->id << "totalCount=" << queue.size();
    // Sent on joining the queue, even when other tasks are ahead. The started signal comes a
    // second time when the job begins and its watcher reports.
    announceStarted(kind, *task);
    announceProgress(kind, *task, 0.0);
    processQueue(kind);
}

void ContainerFileService::processQueue(QueueKind kind)
{
    if (kind == QueueKind::Imports) {
        processImportTask();
        return;
    }
    const QueueNames &names = namesOf(int(kind));
    QQueue<Task> &queue = queueOf(kind);
    // A task that ends without a job lets the next one come on at once.
    while (true) {
        if (stopped_) {
            qCDebug(lcContainerFileExport) << names.process << "service stopped";
            return;
        }
        // cancelTask calls this after each removal; without the check, the next waiting task would
        // start a job only to be cancelled in turn.
        if (cancellingAll_)
            return;
        if (queue.isEmpty()) {
            qCDebug(lcContainerFileExport) << names.process << "idle";
            return;
        }
        // A copy of the shared pointer, since endInError takes the task off the queue while it is
        // still in use here.
        const Task head = queue.head();
        // The running task stays at the head until its end, which is what keeps a queue to one
        // job. The queues do not wait for each other.
        if (head->inProgress)
            return;
        qCDebug(lcContainerFileExport) << names.process << head->id << "chatId=" << head->chatId
                                       << "url=" << head->sourcePath;
        // A destination given with the request wins over the private folder, for files to open
        // too.
        QString destination = head->openAfterExport ? tempDirectory_ : QString();
        if (!head->destinationPath.isEmpty()) {
            destination = head->destinationPath;
            qCDebug(lcContainerFileExport) << names.process << "export path override: " << destination;
        }
        // Bytes of an export by path would have nobody to go to; a file to open, no private folder.
        const bool intoMemory = destination.isEmpty();
        // For example, a message export with neither a destination nor the open flag passes and
        // runs into memory, while the same request by path ends in error. An export to open gets
        // here with an empty destination when start could not make the private folder.
        if (intoMemory && (kind == QueueKind::ExportsByPath || head->openAfterExport)) {
            qCWarning(lcContainerFileExport) << names.process << "no folder to export into" << head->sourcePath;
            endInError(kind, head);
            // The failed task is off the queue, so the next round looks at a new head, or at an
            // empty queue and returns.
            continue;
        }
        startJob(kind, head, destination);
        return;
    }
}

void ContainerFileService::startJob(QueueKind kind, const Task &task, const QString &destination)
{
    // Connected before setFuture, as QFutureWatcher requires: a quick job could otherwise report
    // before anyone listens.
    connectWatcher(kind, task);
    // The order holds copies of the task's values, so the job never touches the task, which may be
    // cancelled and destroyed while the job still runs.
    ExportOrder order;
    order.containerFilePath = task->sourcePath;
    order.destinationPath = destination;
    order.fileName = task->fileName;
    if (task->overwrite)
        order.collision = ExportTarget::Collision::Replace;
    // A file to open is a plaintext copy: for this user's eyes only.
    if (destination == tempDirectory_)
        order.permissions = PrivateExportFolder::filePermissions();
    // Asked for at the start of each job, on the GUI thread; null when the core has no files area
    // at that moment.
    const std::shared_ptr<CoreApi::FilesGeneratedInterface> files = files_ ? files_() : nullptr;
    // Set before the future is watched, because onReport drops the reports of a task that is not
    // in progress.
    task->inProgress = true;
    task->futureWatcher.setFuture(startPoolJob(
        [files, order](QFutureInterface<QByteArray> &promise) { exportWorker(promise, files, order); }, runningJobs_));
}

void ContainerFileService::connectWatcher(QueueKind kind, const Task &task)
{
    // Each report names its task, so that one of a task no longer in its queue finds none.
    QFutureWatcher<QByteArray> *watcher = &task->futureWatcher;
    // The lambdas hold ids and not the task: a shared pointer kept in a connection of the task's
    // own watcher would keep the task alive for good.
    const qint64 id = task->id;
    const int partId = task->partId;
    connect(watcher, &QFutureWatcherBase::started, this,
            [this, kind, id, partId] { onReport(kind, Report::Started, id, partId); });
    connect(watcher, &QFutureWatcherBase::progressRangeChanged, this,
            [this, kind, id, partId](int minimum, int maximum) {
                onReport(kind, Report::ProgressRange, id, partId, minimum, maximum);
            });
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this,
            [this, kind, id, partId](int value) { onReport(kind, Report::ProgressValue, id, partId, value); });
    connect(watcher, &QFutureWatcherBase::canceled, this,
            [this, kind, id, partId] { onReport(kind, Report::Canceled, id, partId); });
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, kind, id, partId] { onReport(kind, Report::Finished, id, partId); });
}

// This slot and those that follow are named entries into onReport; the lambdas of connectWatcher
// call onReport directly.
void ContainerFileService::onExportStarted(qlonglong messageId, int partId)
{
    onReport(QueueKind::MessageExports, Report::Started, messageId, partId);
}

void ContainerFileService::onExportProgressRangeChanged(int minimum, int maximum, qlonglong messageId, int partId)
{
    onReport(QueueKind::MessageExports, Report::ProgressRange, messageId, partId, minimum, maximum);
}

void ContainerFileService::onExportProgressValueChanged(int progressValue, qlonglong messageId, int partId)
{
    onReport(QueueKind::MessageExports, Report::ProgressValue, messageId, partId, progressValue);
}

void ContainerFileService::onExportCanceled(qlonglong messageId, int partId)
{
    onReport(QueueKind::MessageExports, Report::Canceled, messageId, partId);
}

void ContainerFileService::handleExportResult(qlonglong messageId, int partId)
{
    onReport(QueueKind::MessageExports, Report::Finished, messageId, partId);
}

void ContainerFileService::onExportFileByPathStarted(qlonglong taskId)
{
    // Tasks by path keep the default part, so -1 is what findTask has to look for.
    onReport(QueueKind::ExportsByPath, Report::Started, taskId, -1);
}

void ContainerFileService::onExportFileByPathProgressRangeChanged(int minimum, int maximum, qlonglong taskId)
{
    onReport(QueueKind::ExportsByPath, Report::ProgressRange, taskId, -1, minimum, maximum);
}

void ContainerFileService::onExportFileByPathProgressValueChanged(int progressValue, qlonglong taskId)
{
    onReport(QueueKind::ExportsByPath, Report::ProgressValue, taskId, -1, progressValue);
}

void ContainerFileService::onExportFileByPathCanceled(qlonglong taskId)
{
    onReport(QueueKind::ExportsByPath, Report::Canceled, taskId, -1);
}

void ContainerFileService::handleExportFileByPathResult(qlonglong taskId)
{
    onReport(QueueKind::ExportsByPath, Report::Finished, taskId, -1);
}

// What first and second carry depends on the report: minimum and maximum for a range, the value in
// first for progress, and nothing for the others.
void ContainerFileService::onReport(QueueKind kind, Report report, qint64 id, int partId, int first, int second)
{
    GUI_THREAD_ONLY();
    const QueueNames &names = namesOf(int(kind));
    const char *const slot = report == Report::Started ? names.started
        : report == Report::ProgressRange              ? names.progressRange
        : report == Report::ProgressValue              ? names.progressValue
        : report == Report::Canceled                   ? names.canceled
                                                       : names.result;
    const Category log = logOf(int(kind));
    if (report == Report::Finished)
        qCDebug(log) << slot;
    // Holds a reference of its own, so the task survives its removal from the queue in the
    // branches below.
    const Task task = findTask(kind, id, partId);
    // Only the running task has a job: a report of another one is a fault.
    if (!task || !task->inProgress) {
        qCDebug(log) << slot << "Fatal logic error";
        return;
    }
    switch (report) {
    case Report::Started:
        announceStarted(kind, *task);
        break;
    case Report::ProgressRange:
        qCDebug(log) << slot << id << partId << first << second;
        break;
    case Report::ProgressValue:
        // The job counts in percent and the signals carry a fraction: 37 becomes 0.37. The
        // division assumes a range of 0 to 100, as range reports are only logged.
        announceProgress(kind, *task, first / 100.0);
        break;
    case Report::Canceled:
        qCDebug(log) << slot;
        // A cancel made through cancelTask has already emptied the task's place when this report
        // arrives, and the lookup above drops it. This branch is for a future cancelled in another
        // way.
        queueOf(kind).removeOne(task);
        announceCanceled(kind, *task);
        processQueue(kind);
        break;
    case Report::Finished:
        handleResult(kind, task);
        break;
    }
}

void ContainerFileService::handleResult(QueueKind kind, const Task &task)
{
    const QueueNames &names = namesOf(int(kind));
    // Removed before any signal, so a slot hearing of the end sees the export as no longer in
    // progress and can ask for it again. Each way out below calls processQueue, or the waiting
    // tasks would stand still.
    queueOf(kind).removeOne(task);
    const QFutureWatcher<QByteArray> &watcher = task->futureWatcher;
    // The end of a cancelled job is not announced here and its result is not read.
    if (watcher.isCanceled()) {
        processQueue(kind);
        return;
    }
    if (kind == QueueKind::Imports) {
        finishImport(task);
        processQueue(kind);
        return;
    }
    // A job that failed reported nothing; an empty file into memory reports its empty bytes.
    if (watcher.future().resultCount() == 0) {
        qCDebug(lcContainerFileExport) << names.result << "failed to export file " << task->sourcePath;
        announceError(kind, *task);
        processQueue(kind);
        return;
    }
    const QByteArray result = watcher.result();
    qCDebug(lcContainerFileExport) << names.result << "Result size:" << result.size();
    // The result has two meanings, the written file's path in UTF-8 or the file's bytes, and this
    // tells them apart by the same rule processQueue used. Bytes taken for a path would put file
    // content into the signals.
    const bool written = task->openAfterExport || !task->destinationPath.isEmpty();
    const QString systemFilePath = written ? QString::fromUtf8(result.constData()) : QString();
    // Comes before the opening and before the bytes: an export into memory gives exportFinished
    // with an empty path, then exportBinaryResult.
    announceFinished(kind, *task, systemFilePath);
    if (task->openAfterExport)
        openExported(*task, systemFilePath);
    if (kind == QueueKind::MessageExports && !written)
        emit exportBinaryResult(task->id, result);
    processQueue(kind);
}

void ContainerFileService::openExported(const TransferContainerTask &task, const QString &systemFilePath)
{
    // The check reads the copy itself: the name a sender gave proves nothing about the bytes.
    if (!OpenableFiles::mayOpen(systemFilePath)) {
        // The export itself has succeeded and was announced as finished; only the opening is
        // refused, and the copy is left where it is.
        qCWarning(lcContainerFileExport) << "openExported"
                                         << "not opened, neither a document nor media:" << task.sourcePath;
        // The name the user knows, not the numbered one a second copy gets in the private folder.
        emit exportNotOpened(task.id, task.chatId, QFileInfo(task.sourcePath).fileName());
        return;
    }
    // The pointer turns null when the link service is destroyed; the file is then exported but not
    // opened. fromLocalFile is needed for names such as "a#1.pdf", where a plain URL would take
    // "#1.pdf" for a fragment.
    if (links_)
        links_->openExternalUrl(QUrl::fromLocalFile(systemFilePath));
}

void ContainerFileService::cancelExportFileFromContainerRequest(qint64 messageId, int partId)
{
    GUI_THREAD_ONLY();
    if (const Task task = findTask(QueueKind::MessageExports, messageId, partId))
        cancelTask(QueueKind::MessageExports, task);
    else
        qCDebug(lcContainerFileExport) << kMessageExportNames.cancel << "Fatal logic error";
}

void ContainerFileService::cancelExportFileFromContainerByPathRequest(qint64 taskId, int partId)
{
    GUI_THREAD_ONLY();
    // A part other than -1 finds nothing here, since tasks by path never have one.
    if (const Task task = findTask(QueueKind::ExportsByPath, taskId, partId))
        cancelTask(QueueKind::ExportsByPath, task);
    else
        qCDebug(lcContainerFileExport) << kByPathNames.cancel << "Fatal logic error";
}

// Works for a waiting task as well as a running one. The caller must hold its own reference, not
// one into the queue, because the removal below may drop the last other one.
void ContainerFileService::cancelTask(QueueKind kind, const Task &task)
{
    const QueueNames &names = namesOf(int(kind));
    const Category log = logOf(int(kind));
    qCDebug(log) << names.cancel << names.idKey << task->id;
    // Its job sees the cancel at its next chunk and removes what it wrote.
    task->futureWatcher.cancel();
    // Must follow the cancel: before it, the job could still add its result just after the check.
    removeKeptFile(kind, *task);
    queueOf(kind).removeOne(task);
    announceCanceled(kind, *task);
    processQueue(kind);
}

void ContainerFileService::removeKeptFile(QueueKind kind, const TransferContainerTask &task)
{
    // A job that had kept its file before the cancel leaves its path in the future, and its end
    // is dropped with the task: the file would stay in the folder although the user cancelled.
    // Once cancelled, no result can come any more, so the job never removes this one itself.
    const QFuture<QByteArray> future = task.futureWatcher.future();
    // Only an export to disk has a path as its result. An export into memory holds the file's
    // bytes, which must never be used as the name of a file to delete, and an import reports a
    // path inside the container.
    const bool written = kind != QueueKind::Imports && (task.openAfterExport || !task.destinationPath.isEmpty());
    // No result means that the task was still waiting, or that its job had not put the file in
    // place.
    if (!written || future.resultCount() == 0)
        return;
    const QString path = QString::fromUtf8(future.resultAt(0));
    qCDebug(lcContainerFileExport) << "cancelTask"
                                   << "removing the file kept before the cancel" << path;
    // Tries the removal first and asks about the file only when that fails: one that is already
    // gone is no reason for a warning.
    if (!path.isEmpty() && !QFile::remove(path) && QFileInfo::exists(path))
        qCWarning(lcContainerFileExport) << "cancelTask"
                                         << "could not remove" << path;
}

void ContainerFileService::cancelAllPendingRequests()
{
    GUI_THREAD_ONLY();
    // A slot that hears a canceled signal may call this again. The inner call then finds true and
    // puts true back, so the outer one still starts no jobs; only the outermost returns the flag
    // to false.
    const bool nested = cancellingAll_;
    cancellingAll_ = true;
    // Reaches only tasks already in a queue. One that postAdd has still to deliver joins later as
    // usual, unless the service is stopped by then.
    for (const QueueKind kind : {QueueKind::MessageExports, QueueKind::ExportsByPath, QueueKind::Imports}) {
        QQueue<Task> &queue = queueOf(kind);
        qCDebug(lcContainerFileExport) << "cancelAllPendingRequests" << queue.size();
        // Reads the head afresh each round instead of iterating, since every cancel changes the
        // queue and its signal may run slots that change it too.
        while (!queue.isEmpty()) {
            // A copy: the task outlives its removal from the queue for its canceled signal.
            const Task head = queue.head();
            cancelTask(kind, head);
        }
    }
    cancellingAll_ = nested;
}

// Unlike cancelTask it does not start the next task: processQueue calls it from its loop and goes
// on by itself.
void ContainerFileService::endInError(QueueKind kind, const Task &task)
{
    queueOf(kind).removeOne(task);
    announceError(kind, *task);
}

// The first argument is the id the request was made under. An export by path has no chat, so its
// container path goes along instead.
void ContainerFileService::announceStarted(QueueKind kind, const TransferContainerTask &task)
{
    if (kind == QueueKind::Imports)
        emit importStarted(task.id);
    else if (kind == QueueKind::MessageExports)
        emit exportStarted(task.id, task.chatId);
    else
        emit exportFileByPathStarted(task.id, task.sourcePath);
}

// The value is a fraction from 0 to 1, with 0.0 sent when the task joins its queue.
void ContainerFileService::announceProgress(QueueKind kind, const TransferContainerTask &task, double progressValue)
{
    if (kind == QueueKind::Imports)
        emit importProgressValueChanged(task.id, progressValue);
    else if (kind == QueueKind::MessageExports)
        emit exportProgressValueChanged(task.id, task.chatId, progressValue);
    else
        emit exportFileByPathProgressValueChanged(task.id, progressValue);
}

void ContainerFileService::announceCanceled(QueueKind kind, const TransferContainerTask &task)
{
    if (kind == QueueKind::Imports)
        emit importCanceled(task.id);
    else if (kind == QueueKind::MessageExports)
        emit exportCanceled(task.id, task.chatId);
    else
        emit exportFileByPathCanceled(task.id);
}

void ContainerFileService::announceFinished(QueueKind kind, const TransferContainerTask &task,
                                            const QString &systemFilePath)
{
    if (kind == QueueKind::Imports)
        emit importFinished(task.id, systemFilePath);
    else if (kind == QueueKind::MessageExports)
        emit exportFinished(task.id, task.chatId, systemFilePath);
    else
        emit exportFileByPathFinished(task.id, systemFilePath);
}

// May be the first and only signal for an id: a task refused by a stopped service was never
// announced as started.
void ContainerFileService::announceError(QueueKind kind, const TransferContainerTask &task)
{
    if (kind == QueueKind::Imports)
        emit importError(task.id);
    else if (kind == QueueKind::MessageExports)
        emit exportError(task.id, task.chatId);
    else
        emit exportFileByPathError(task.id);
}

#include "moc_container_file_service.cpp"
