/*
 * Stands in for the service that moves files in and out of the container, keeping what was asked
 * in public lists for the test to read back. Imports and exports by path draw their ids from one
 * counter, so an id belongs to one or the other, but only imports enter the pending set. An
 * accepted import leaves that set through finish, fail or a cancel, each of which takes the id out
 * before its signal is emitted, so a slot that asks isImportInProgress already sees it ended.
 */
#pragma once

#include "interfaces/i_container_file_service.h"

#include <QList>
#include <QPair>
#include <QSet>

// The container-file service as the presenters ask it: imports are recorded and get task ids from
// 1 (0 while refuseImports is set), and stay in progress until the test ends them with finish(),
// fail() or a cancel; exports and openings are recorded only. Test thread.
class RecordingContainerFileService : public IContainerFileService
{
    Q_OBJECT

public:
    struct Import
    {
        ImportSource source;
        ImportDestination destination;
        qint64 ownerId = 0;
        bool asImage = false;
    };

    // No export is ever reported as running, not even right after its request.
    bool isExportInProgress(qint64, int) override { return false; }
    void requestExportAndOpenFileFromContainer(qint64 messageId, qint64, const QString &path) override
    {
        exportsAndOpens << qMakePair(messageId, path);
    }
    void requestExportFileFromContainer(qint64 messageId, qint64, const QString &path, const QString &directory,
                                        const QString &fileName) override
    {
        fileExports << FileExport {messageId, path, directory, fileName};
    }
    qint64 requestImageResizeFromContainer(qint64, qint64, const QString &, int) override { return 0; }
    void cancelExportFileFromContainerRequest(qint64 messageId, int partId) override
    {
        exportCancels << qMakePair(messageId, partId);
    }
    qint64 requestExportAndOpenFileFromContainerByPath(const QString &) override { return 0; }
    // Each export by path gets the next task id.
    qint64 requestExportFileFromContainerByPath(const QString &path, const QString &directory, const QString &fileName,
                                                bool open, bool overwrite) override
    {
        // The id is counted up inside the braces and read again for the return: after an import
        // that got 1, the first export by path is recorded and answered with 2.
        pathExports << PathExport {++lastTaskId_, path, directory, fileName, open, overwrite};
        return lastTaskId_;
    }
    void cancelExportFileFromContainerByPathRequest(qint64 taskId, int partId) override
    {
        pathCancels << qMakePair(taskId, partId);
    }
    void cancelAllPendingRequests() override { }
    qint64 requestMessageAttachmentData(qint64, qint64, const QString &) override { return 0; }

    qint64 requestImportFile(const ImportSource &source, const ImportDestination &destination, qint64 ownerId,
                             bool asImage) override
    {
        // Recorded before the refusal is looked at, so a refused import still shows in the list. A
        // refusal uses up no id, and the next accepted import goes on with the count.
        imports << Import {source, destination, ownerId, asImage};
        if (refuseImports)
            return 0;
        const qint64 taskId = ++lastTaskId_;
        pending_.insert(taskId);
        return taskId;
    }
    bool isImportInProgress(qint64 taskId) override { return pending_.contains(taskId); }
    void cancelImportFileToContainerRequest(qint64 taskId, int partId) override
    {
        importCancels << qMakePair(taskId, partId);
        // Only an id that is still pending is announced: a second cancel, or one after finish, is
        // recorded but emits nothing.
        if (pending_.remove(taskId))
            emit importCanceled(taskId);
    }

    // The import's end as the service reports it.
    void finish(qint64 taskId, const QString &containerPath)
    {
        // An unknown or already ended id is accepted too: the removal then does nothing and the
        // signal still goes out, which lets a test send a late or repeated end.
        pending_.remove(taskId);
        emit importFinished(taskId, containerPath);
    }
    void fail(qint64 taskId)
    {
        pending_.remove(taskId);
        emit importError(taskId);
    }

    struct FileExport
    {
        qint64 messageId = 0;
        QString containerPath;
        QString directory;
        QString fileName;
    };
    struct PathExport
    {
        qint64 taskId = 0;
        QString containerPath;
        QString directory;
        QString fileName;
        bool open = false;
        bool overwrite = false;
    };
    QList<FileExport> fileExports;
    QList<PathExport> pathExports;
    QList<QPair<qint64, int>> pathCancels;

    bool refuseImports = false;
    QList<Import> imports;
    QList<QPair<qint64, int>> importCancels;
    QList<QPair<qint64, QString>> exportsAndOpens;
    QList<QPair<qint64, int>> exportCancels;

private:
    // The last id given out. It is raised before use, so an accepted import or an export by path
    // never gets 0.
    qint64 lastTaskId_ = 0;
    QSet<qint64> pending_;
};
