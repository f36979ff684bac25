#pragma once

#include "interfaces/i_container_file_service.h"
#include "services/container_file_import.h"
#include "services/pool_job.h"
#include "services/private_export_folder.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QPointer>
#include <QQueue>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class AppLinkService;

// The container-file service over the core's files area. Each export is a task in its queue; the
// first task of a queue copies on Qt's global pool while the others wait, and its progress and end
// come back through the task's watcher. A task leaves its queue when its end has been handled or
// it is cancelled, and a cancelled task's job stops at its next chunk, removing what it wrote; a file the
// job had already put in place before the cancel is removed too.
// Exports to open go to a private folder, emptied when the service starts and stops, and are then
// opened through the link service when they are documents or media. Imports (container_file_import.h) go through a
// third queue the same way. Stopped until start; stopped, it refuses every export with its error signal. GUI thread;
// the jobs run on the pool.
class ContainerFileService : public IContainerFileService
{
    Q_OBJECT

public:
    // Gives the files area, or null while the core has none; asked on the GUI thread.
    using FilesApiSource = std::function<std::shared_ptr<CoreApi::FilesGeneratedInterface>()>;
    // Gives the chats area, which plans an image's copies, or null; asked on the GUI thread.
    using ChatsApiSource = std::function<std::shared_ptr<CoreApi::ChatsGeneratedInterface>()>;

    // One export: what it copies, where to, and the watcher of its job. GUI thread.
    struct TransferContainerTask
    {
        TransferContainerTask();
        TransferContainerTask(qint64 id, qint64 chatId, QString sourcePath, bool openAfterExport);
        // A job still running is told to stop; its watcher's signals end here.
        ~TransferContainerTask();

        TransferContainerTask(const TransferContainerTask &) = delete;
        TransferContainerTask &operator=(const TransferContainerTask &) = delete;

        bool inProgress = false;
        // A message export's message id; a generated task id otherwise.
        qint64 id;
        qint64 chatId = 0;
        // Imports only: the new container file's initiator.
        qint64 fileOwnerId = 0;
        // A message export's stored image part; -1 for the whole file and every other task.
        int partId = -1;
        QString sourcePath;
        QString destinationPath;
        // Imports from memory only: the bytes.
        QByteArray data;
        QString fileName;
        bool openAfterExport = false;
        // Imports only: the picture stored as the image variants sending needs.
        bool importAsImage = false;
        // Exports by path only: a file of the name is replaced rather than kept.
        bool overwrite = false;
        // Image imports only: the copies the job wrote, read once it has finished.
        std::shared_ptr<ImportedVariants> variants;
        QFutureWatcher<QByteArray> futureWatcher;
    };
    using Task = QSharedPointer<TransferContainerTask>;

    // Exports to open go to PrivateExportFolder::defaultPath() and are opened through links,
    // when it is there.
    ContainerFileService(FilesApiSource files, AppLinkService *links, QObject *parent = nullptr);
    // The same with another private folder.
    ContainerFileService(FilesApiSource files, AppLinkService *links, const QString &openFolder,
                         QObject *parent = nullptr);
    // Stops first when it runs.
    ~ContainerFileService() override;

    // The next of the process's task ids, from 1 on.
    static qint64 generateTaskId();

    // The chats area of image imports; without it they end in importError. GUI thread, before
    // the first import.
    void setChatsSource(ChatsApiSource chats);
    // How the imports open a file of the computer (plain files unless told). GUI thread.
    void setSourceOpener(ImportSourceOpener opener);

public slots:
    void start() override;
    // Cancels every task, waits up to 5 s for the running jobs to let go of the core's areas
    // and empties the private folder.
    void stop() override;

    bool isExportInProgress(qint64 messageId, int partId) override;
    void requestExportAndOpenFileFromContainer(qint64 messageId, qint64 chatId,
                                               const QString &containerFilePath) override;
    void requestExportFileFromContainer(qint64 messageId, qint64 chatId, const QString &containerFilePath,
                                        const QString &destinationPath, const QString &fileName) override;
    qint64 requestImageResizeFromContainer(qint64 messageId, qint64 chatId, const QString &containerFilePath,
                                           int partId) override;
    void cancelExportFileFromContainerRequest(qint64 messageId, int partId) override;
    qint64 requestExportAndOpenFileFromContainerByPath(const QString &containerFilePath) override;
    qint64 requestExportFileFromContainerByPath(const QString &containerFilePath, const QString &destinationPath,
                                                const QString &fileName, bool openAfterExport,
                                                bool overwrite = false) override;
    void cancelExportFileFromContainerByPathRequest(qint64 taskId, int partId) override;
    void cancelAllPendingRequests() override;
    qint64 requestMessageAttachmentData(qint64 messageId, qint64 chatId, const QString &containerFilePath) override;
    qint64 requestImportFile(const ImportSource &source, const ImportDestination &destination, qint64 fileOwnerId,
                             bool importAsImage) override;
    bool isImportInProgress(qint64 taskId) override;
    void cancelImportFileToContainerRequest(qint64 taskId, int partId) override;

    // What the running task's watcher reports, each with the task it belongs to: a report of a
    // task that is no longer in its queue is dropped ("Fatal logic error" in the debug log).
    void onExportStarted(qlonglong messageId, int partId = -1);
    void onExportProgressRangeChanged(int minimum, int maximum, qlonglong messageId, int partId = -1);
    void onExportProgressValueChanged(int progressValue, qlonglong messageId, int partId = -1);
    void onExportCanceled(qlonglong messageId, int partId = -1);
    void handleExportResult(qlonglong messageId, int partId = -1);
    void onExportFileByPathStarted(qlonglong taskId);
    void onExportFileByPathProgressRangeChanged(int minimum, int maximum, qlonglong taskId);
    void onExportFileByPathProgressValueChanged(int progressValue, qlonglong taskId);
    void onExportFileByPathCanceled(qlonglong taskId);
    void handleExportFileByPathResult(qlonglong taskId);
    void onImportStarted(qlonglong taskId);
    void onImportProgressRangeChanged(int minimum, int maximum, qlonglong taskId);
    void onImportProgressValueChanged(int progressValue, qlonglong taskId);
    void onImportCanceled(qlonglong taskId);
    void handleImportResult(qlonglong taskId);

private:
    enum class QueueKind { MessageExports, ExportsByPath, Imports };
    // What a task's watcher reports.
    enum class Report { Started, ProgressRange, ProgressValue, Canceled, Finished };

    QQueue<Task> &queueOf(QueueKind kind);
    Task findTask(QueueKind kind, qint64 id, int partId);
    bool isAcceptableExportTask(qint64 messageId, qint64 chatId, const QString &containerFilePath, int partId);
    static bool isAcceptableImportTask(const QString &filePath);

    // Joins its queue on a later turn of the event loop.
    void postAdd(QueueKind kind, Task task);
    void addTask(QueueKind kind, const Task &task);
    // Starts the first task's job unless it runs already; a task that can have none ends here.
    void processQueue(QueueKind kind);
    void startJob(QueueKind kind, const Task &task, const QString &destination);
    void processImportTask();
    void connectWatcher(QueueKind kind, const Task &task);
    void startImportJob(const Task &task);
    // A report of the task's watcher, while the task is in its queue.
    void onReport(QueueKind kind, Report report, qint64 id, int partId, int first = 0, int second = 0);
    void handleResult(QueueKind kind, const Task &task);
    // A finished export to open goes to the desktop's application when it may (documents and
    // media), else exportNotOpened.
    void openExported(const TransferContainerTask &task, const QString &systemFilePath);
    // The import's end: an image's copies are registered in the file repository here, on the GUI
    // thread, before it is announced.
    void finishImport(const Task &task);
    void cancelTask(QueueKind kind, const Task &task);
    // A cancelled export's file that its job had already put in place goes.
    void removeKeptFile(QueueKind kind, const TransferContainerTask &task);
    void endInError(QueueKind kind, const Task &task);

    void announceStarted(QueueKind kind, const TransferContainerTask &task);
    void announceProgress(QueueKind kind, const TransferContainerTask &task, double progressValue);
    void announceCanceled(QueueKind kind, const TransferContainerTask &task);
    void announceFinished(QueueKind kind, const TransferContainerTask &task, const QString &systemFilePath);
    void announceError(QueueKind kind, const TransferContainerTask &task);

    bool stopped_ = true;
    // While set, a cancel starts no further job.
    bool cancellingAll_ = false;
    const FilesApiSource files_;
    ChatsApiSource chats_;
    ImportSourceOpener openSource_ = openSystemFile;
    const QPointer<AppLinkService> links_;
    PrivateExportFolder openFolder_;
    // The private folder as start made it ready; empty when it could not be.
    QString tempDirectory_;
    QQueue<Task> exportQueue_;
    QQueue<Task> exportByPathQueue_;
    QQueue<Task> importQueue_;
    const std::shared_ptr<RunningJobs> runningJobs_;
};
