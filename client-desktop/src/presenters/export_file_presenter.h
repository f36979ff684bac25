#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <vector>

// Copies files out of the encrypted container into the computer's file system, for the export
// dialog: one pack of exports at a time, each a task of the container-file service that the
// presenter follows by its id (reports of other tasks are ignored). It shows how many files the
// pack has, which one is being copied, how far and its name. The pack ends when every task has
// finished, failed or been cancelled: only then may another start, and it counts from 0 again.
// GUI thread.
class ExportFilePresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int totalFileCount READ totalFileCount NOTIFY totalFileCountChanged)
    Q_PROPERTY(int currentFileNumber READ currentFileNumber NOTIFY currentFileCountChanged)
    Q_PROPERTY(double currentFileProgress READ currentFileProgress NOTIFY currentFileProgressChanged)
    Q_PROPERTY(QString currentFileName READ currentFileName NOTIFY currentFileNameChanged)
    // Whether a pack has tasks that have not ended.
    Q_PROPERTY(bool exportInProgress READ exportInProgress NOTIFY exportInProgressChanged)

public:
    explicit ExportFilePresenter(QObject *parent = nullptr);
    ~ExportFilePresenter() override;

    int totalFileCount() const { return int(pack_.size()); }
    int currentFileNumber() const { return currentFileNumber_; }
    double currentFileProgress() const { return currentFileProgress_; }
    QString currentFileName() const { return currentFileName_; }
    bool exportInProgress() const { return exportInProgress_; }

public slots:
    // Container URLs into a folder, each under its own name made a bare file name (a name that is
    // empty, "." or ".." is not saved). With overwrite a file of that name in the folder is
    // replaced once its copy is whole; without, the copy takes the next free "name(n)".
    void startExport(const QVariantList &containerFilePaths, const QUrl &destinationFolder, bool overwrite);
    // One container URL onto the file the user chose, which is replaced once the copy is whole.
    void startExport(const QVariant &containerFilePath, const QUrl &destinationFile);
    // The pack's tasks that have not ended; each answers with its canceled report.
    void cancelExport();

    void onExportFileByPathStarted(qlonglong taskId, const QString &containerFilePath);
    void onExportFileByPathProgressValueChanged(qlonglong taskId, double progress);
    void onExportFileByPathCanceled(qlonglong taskId);
    void onExportFileByPathFinished(qlonglong taskId, const QString &systemFilePath);
    void onExportFileByPathError(qlonglong taskId);

signals:
    void totalFileCountChanged(int totalFileCount);
    void currentFileCountChanged(int currentFileNumber);
    void currentFileProgressChanged(double currentFileProgress);
    void currentFileNameChanged(QString currentFileName);
    void exportInProgressChanged(bool exportInProgress);
    void exportError(QString message);
    // Every file of the pack was written.
    void exportFinished();

private:
    struct Target
    {
        QString containerPath;
        QString directory;
        QString fileName;
    };

    // Refuses while a pack runs; otherwise starts an empty one.
    bool beginPack();
    void queue(const QList<Target> &targets, bool overwrite);
    // -1 when the id is not the pack's.
    int positionOf(qlonglong taskId) const;
    // Whether the report ended a task of the pack that had not ended yet.
    bool endTask(qlonglong taskId);
    void finishPackWhenDone();
    void setCurrentFileNumber(int number);
    void setCurrentFileProgress(double progress);
    void setCurrentFileName(const QString &name);
    void setExportInProgress(bool inProgress);

    std::vector<qint64> pack_;
    QStringList names_;
    QSet<qint64> ended_;
    bool failed_ = false;
    bool canceled_ = false;
    int currentFileNumber_ = 0;
    double currentFileProgress_ = 0;
    QString currentFileName_;
    bool exportInProgress_ = false;
};
