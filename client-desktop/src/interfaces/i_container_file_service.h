#pragma once

#include "interfaces/i_client_service.h"

#include <QByteArray>
#include <QString>

// What an import puts into the container: a file of the computer, or bytes under a name.
struct ImportSource
{
    // The bytes, used when filePath is empty.
    QByteArray data;
    // The name of the bytes.
    QString fileName;
    // A file of the computer; when set it wins over the bytes.
    QString filePath;
};

// Where an import goes: the chat's container directory, or without a chat the path.
struct ImportDestination
{
    qint64 chatId = 0;
    // A container directory; the container's root when empty.
    QString path;
};

// Copies files out of the encrypted container, and in (below), without holding up the GUI: into a folder of the
// computer, into memory, or into a private folder and then opened with the desktop's application
// for them (documents and media only). Exports of a message's file (or of one stored image part of it, partId; -1 is
// the whole file) wait in one queue, exports by container path in another; of each queue only the first runs, and the
// others follow in the order they came. A request returns at once, and the export joins its queue on a later turn of
// the event loop. Progress values go from 0.0 to 1.0. Every operation and signal: GUI thread.
class IContainerFileService : public IClientService
{
    Q_OBJECT

public:
    using IClientService::IClientService;

public slots:
    // Whether an export of the message's part waits or runs.
    virtual bool isExportInProgress(qint64 messageId, int partId) = 0;
    // The exports of a message's file below are refused, without a signal, for message id 0, an
    // empty path, or an export of the same message and part that is in its queue already.
    virtual void requestExportAndOpenFileFromContainer(qint64 messageId, qint64 chatId,
                                                       const QString &containerFilePath)
        = 0;
    // Into the folder under the name (the container file's own when empty), never over a file
    // there; with an empty folder, into memory: then exportFinished has an empty path and
    // exportBinaryResult follows with the bytes.
    virtual void requestExportFileFromContainer(qint64 messageId, qint64 chatId, const QString &containerFilePath,
                                                const QString &destinationPath, const QString &fileName)
        = 0;
    // The stored bytes of one image part, into memory -> the message id, 0 when refused.
    virtual qint64 requestImageResizeFromContainer(qint64 messageId, qint64 chatId, const QString &containerFilePath,
                                                   int partId)
        = 0;
    virtual void cancelExportFileFromContainerRequest(qint64 messageId, int partId) = 0;
    // -> the export's task id; its signals carry it.
    virtual qint64 requestExportAndOpenFileFromContainerByPath(const QString &containerFilePath) = 0;
    // Into the folder under the name (the container file's own when empty). A file of that name is
    // kept and the next free "name(n)" taken, unless overwrite: then it is replaced, at once and
    // whole, once the export has finished. Without a folder only openAfterExport has one to give.
    // -> the export's task id.
    virtual qint64 requestExportFileFromContainerByPath(const QString &containerFilePath,
                                                        const QString &destinationPath, const QString &fileName,
                                                        bool openAfterExport, bool overwrite = false)
        = 0;
    // Exports by path are of the whole file: partId -1.
    virtual void cancelExportFileFromContainerByPathRequest(qint64 taskId, int partId) = 0;
    // Every waiting and running export and import, first to last, each with its canceled signal.
    virtual void cancelAllPendingRequests() = 0;
    // The attachment's bytes, into memory -> the message id, 0 when refused.
    virtual qint64 requestMessageAttachmentData(qint64 messageId, qint64 chatId, const QString &containerFilePath) = 0;

    // Imports wait in a third queue, one running at a time, and join it on a later turn of the
    // event loop. A file lands under a free name of its directory (a second file of a name gets
    // another), a picture of a supported kind with a thumbnail; as an image, a picture is instead
    // stored as the scaled copies the chat needs to send it and registered in the file repository
    // under its file name, which importFinished then carries. Refused (0) without a source, for a
    // name without a last component, and for a path naming anything but a file (a directory, a
    // pipe, a device, a socket); a file that is not there ends in importError. -> the task id.
    virtual qint64 requestImportFile(const ImportSource &source, const ImportDestination &destination,
                                     qint64 fileOwnerId, bool importAsImage)
        = 0;
    // Whether the import waits or runs.
    virtual bool isImportInProgress(qint64 taskId) = 0;
    // Imports are of the whole file: partId -1. A cancelled import leaves nothing in the container.
    virtual void cancelImportFileToContainerRequest(qint64 taskId, int partId) = 0;

signals:
    // Exports of a message's file. A started comes when the export joins its queue and again when
    // it begins to copy.
    void exportStarted(qlonglong messageId, qlonglong chatId);
    void exportProgressValueChanged(qlonglong messageId, qlonglong chatId, double progressValue);
    void exportCanceled(qlonglong messageId, qlonglong chatId);
    // The written file's path; empty for an export into memory.
    void exportFinished(qlonglong messageId, qlonglong chatId, QString systemFilePath);
    void exportError(qlonglong messageId, qlonglong chatId);
    // An export into memory: taskId is the message id.
    void exportBinaryResult(qlonglong taskId, QByteArray data);

    // Exports by path; fileId is the task id.
    void exportFileByPathStarted(qlonglong taskId, QString containerFilePath);
    void exportFileByPathProgressValueChanged(qlonglong taskId, double progressValue);
    void exportFileByPathCanceled(qlonglong fileId);
    void exportFileByPathFinished(qlonglong fileId, QString systemFilePath);
    void exportFileByPathError(qlonglong fileId);
    // An export to open whose file the desktop's application is not given, as it is no document,
    // picture, sound or video by its name and content (utils/openable_files.h): the message id or
    // the task id of an export by path, the chat id (0 by path) and the container file's name. The export's
    // finished signal comes first; the copy stays in the private folder until the service stops.
    void exportNotOpened(qlonglong taskId, qlonglong chatId, QString fileName);

    // Imports. A started comes when the import joins its queue and again when it begins to copy.
    void importStarted(qlonglong taskId);
    void importProgressValueChanged(qlonglong taskId, double progressValue);
    void importCanceled(qlonglong taskId);
    // The new file's container path; the image's key for an import as an image.
    void importFinished(qlonglong taskId, QString containerFilePath);
    void importError(qlonglong taskId);
};
