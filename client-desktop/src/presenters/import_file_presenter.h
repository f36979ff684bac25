#pragma once

#include "base/int64.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

// One copy of a file, a block of bytes or a text into a chat's directory of the container, as a file
// row of the send dialog shows it: the source's name and size, the copy's state (a
// MessageEntry::ContentState) and its progress from 0 to 1. The copy is a task of the container-file
// service, which the presenter follows by its task id; signals of other tasks are ignored. A copy
// that is not finished when the presenter goes is cancelled, so it never outlives its row. GUI thread.
class ImportFilePresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl sourceFileUrl READ sourceFileUrl WRITE setSourceFileUrl NOTIFY sourceFileUrlChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileNameChanged)
    Q_PROPERTY(Int64 fileSize READ fileSize NOTIFY fileSizeChanged)
    Q_PROPERTY(QVariant fileState READ fileState NOTIFY fileStateChanged)
    // The notify signal carries the progress cut to a whole number; bindings read the property.
    Q_PROPERTY(double fileProgress READ fileProgress NOTIFY fileProgressChanged)
    Q_PROPERTY(Int64 fileOwnerId READ fileOwnerId WRITE setFileOwnerId NOTIFY fileOwnerIdChanged)
    Q_PROPERTY(
        Int64 destinationChatId READ destinationChatId WRITE setDestinationChatId NOTIFY destinationChatIdChanged)
    Q_PROPERTY(bool importAsImage READ importAsImage WRITE setImportAsImage NOTIFY importAsImageChanged)

public:
    explicit ImportFilePresenter(QObject *parent = nullptr);
    ~ImportFilePresenter() override;

    QUrl sourceFileUrl() const { return sourceFileUrl_; }
    QString fileName() const { return fileName_; }
    Int64 fileSize() const { return Int64(fileSize_); }
    QVariant fileState() const { return fileState_; }
    double fileProgress() const { return fileProgress_; }
    Int64 fileOwnerId() const { return Int64(fileOwnerId_); }
    Int64 destinationChatId() const { return Int64(destinationChatId_); }
    bool importAsImage() const { return importAsImage_; }

    void setFileOwnerId(Int64 id);
    void setDestinationChatId(Int64 id);
    void setImportAsImage(bool asImage);

public slots:
    // A local file gives the name and the size on disk; any other URL an empty name and size 0.
    void setSourceFileUrl(const QUrl &url);
    // Only a local file, and only while no copy is pending.
    void startImportFileToDirectory();
    // The name is made a bare file name first, so it never points outside the chat's directory.
    void startImportBytesAsFile(const QByteArray &data, const QString &fileName);
    void startImportTextAsFile(const QString &largeText, const QString &fileName);
    // A pending copy is cancelled through the service, which answers with its canceled signal;
    // otherwise canceled() comes at once.
    void cancelImportFile();
    // Back to idle without change signals; an unfinished copy is cancelled first. The owner, the
    // destination and the image flag stay.
    void clear();

    void onImportToContainerFileStarted(qlonglong taskId);
    void onImportToContainerFileProgressValueChanged(qlonglong taskId, double progress);
    void onImportToContainerFileCanceled(qlonglong taskId);
    void onImportToContainerFileFinished(qlonglong taskId, const QString &containerFilePath);
    void onImportToContainerFileError(qlonglong taskId);

signals:
    void sourceFileUrlChanged(QUrl url);
    void fileNameChanged(QString name);
    void fileSizeChanged(Int64 size);
    void fileStateChanged(QVariant state);
    void fileProgressChanged(Int64 progress);
    void fileOwnerIdChanged();
    void destinationChatIdChanged();
    void importAsImageChanged();
    void canceled();
    void finished(QString containerFilePath);

private:
    void setFileState(int state);
    // A task id of 0 is a refused source: the row reports an error at once, so a dialog waiting for
    // every row never waits for this one.
    void takeTaskId(qint64 taskId, const char *operation);
    void requestImport(const QByteArray &data, const QString &fileName, const QString &filePath, const char *operation);

    qint64 taskId_ = 0;
    QUrl sourceFileUrl_;
    QString fileName_;
    qint64 fileSize_ = 0;
    QVariant fileState_;
    double fileProgress_ = 0.0;
    qint64 fileOwnerId_ = 0;
    qint64 destinationChatId_ = 0;
    bool importAsImage_ = false;
};
