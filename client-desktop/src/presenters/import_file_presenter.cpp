#include "presenters/import_file_presenter.h"

#include "base/gui_affinity.h"
#include "entries/message_entry.h"
#include "interfaces/i_container_file_service.h"
#include "registry/client_root.h"
#include "utils/io_utils.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcImportFilePresenter, "app.importFilePresenter")

namespace {

int stateOf(const QVariant &state)
{
    return state.toInt();
}

} // namespace

ImportFilePresenter::ImportFilePresenter(QObject *parent)
    : QObject(parent), fileState_(int(MessageEntry::ContentAbsent))
{
    IContainerFileService *service = ClientRoot::containerFileService();
    if (service == nullptr)
        return;
    connect(service, &IContainerFileService::importStarted, this, &ImportFilePresenter::onImportToContainerFileStarted);
    connect(service, &IContainerFileService::importProgressValueChanged, this,
            &ImportFilePresenter::onImportToContainerFileProgressValueChanged);
    connect(service, &IContainerFileService::importCanceled, this,
            &ImportFilePresenter::onImportToContainerFileCanceled);
    connect(service, &IContainerFileService::importFinished, this,
            &ImportFilePresenter::onImportToContainerFileFinished);
    connect(service, &IContainerFileService::importError, this, &ImportFilePresenter::onImportToContainerFileError);
}

ImportFilePresenter::~ImportFilePresenter()
{
    IContainerFileService *service = ClientRoot::containerFileService();
    if (stateOf(fileState_) == MessageEntry::ContentAvailable || service == nullptr || taskId_ == 0)
        return;
    // Only the service is told: nobody listens for canceled() any more.
    if (service->isImportInProgress(taskId_))
        service->cancelImportFileToContainerRequest(taskId_, -1);
}

void ImportFilePresenter::setFileOwnerId(Int64 id)
{
    if (id.value() == fileOwnerId_)
        return;
    fileOwnerId_ = id.value();
    emit fileOwnerIdChanged();
}

void ImportFilePresenter::setDestinationChatId(Int64 id)
{
    if (id.value() == destinationChatId_)
        return;
    destinationChatId_ = id.value();
    emit destinationChatIdChanged();
}

void ImportFilePresenter::setImportAsImage(bool asImage)
{
    if (asImage == importAsImage_)
        return;
    importAsImage_ = asImage;
    emit importAsImageChanged();
}

void ImportFilePresenter::setSourceFileUrl(const QUrl &url)
{
    GUI_THREAD_ONLY();
    if (url == sourceFileUrl_)
        return;
    sourceFileUrl_ = url;
    emit sourceFileUrlChanged(url);
    QString name;
    qint64 size = 0;
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        name = info.fileName();
        size = info.isFile() ? info.size() : 0;
    }
    if (name != fileName_) {
        fileName_ = name;
        emit fileNameChanged(name);
    }
    if (size != fileSize_) {
        fileSize_ = size;
        emit fileSizeChanged(Int64(size));
    }
}

void ImportFilePresenter::startImportFileToDirectory()
{
    GUI_THREAD_ONLY();
    if (taskId_ != 0)
        return;
    if (!sourceFileUrl_.isLocalFile()) {
        qCWarning(lcImportFilePresenter) << "startImportFileToDirectory"
                                         << "ignore request import file to container: " << sourceFileUrl_
                                         << "is not local file";
        return;
    }
    requestImport({}, {}, sourceFileUrl_.toLocalFile(), "startImportFileToDirectory");
}

void ImportFilePresenter::startImportBytesAsFile(const QByteArray &data, const QString &fileName)
{
    GUI_THREAD_ONLY();
    requestImport(data, IoUtils::escapeFileName(fileName), {}, "startImportBytesAsFile");
}

void ImportFilePresenter::startImportTextAsFile(const QString &largeText, const QString &fileName)
{
    startImportBytesAsFile(largeText.toUtf8(), fileName);
}

void ImportFilePresenter::requestImport(const QByteArray &data, const QString &fileName, const QString &filePath,
                                        const char *operation)
{
    IContainerFileService *service = ClientRoot::containerFileService();
    if (service == nullptr) {
        qCWarning(lcImportFilePresenter) << operation << "Container file service is not available!";
        takeTaskId(0, operation);
        return;
    }
    ImportSource source;
    source.data = data;
    source.fileName = fileName;
    source.filePath = filePath;
    ImportDestination destination;
    destination.chatId = destinationChatId_;
    takeTaskId(service->requestImportFile(source, destination, fileOwnerId_, importAsImage_), operation);
}

void ImportFilePresenter::takeTaskId(qint64 taskId, const char *operation)
{
    taskId_ = taskId;
    if (taskId != 0)
        return;
    qCWarning(lcImportFilePresenter) << operation << "import refused for" << sourceFileUrl_ << fileName_;
    setFileState(MessageEntry::ContentError);
}

void ImportFilePresenter::cancelImportFile()
{
    GUI_THREAD_ONLY();
    IContainerFileService *service = ClientRoot::containerFileService();
    if (service == nullptr)
        return;
    if (taskId_ != 0 && service->isImportInProgress(taskId_)) {
        service->cancelImportFileToContainerRequest(taskId_, -1);
        return;
    }
    emit canceled();
}

void ImportFilePresenter::clear()
{
    GUI_THREAD_ONLY();
    if (stateOf(fileState_) != MessageEntry::ContentAvailable)
        cancelImportFile();
    taskId_ = 0;
    fileSize_ = 0;
    fileProgress_ = 0.0;
    fileState_ = int(MessageEntry::ContentAbsent);
    sourceFileUrl_.clear();
    fileName_.clear();
}

void ImportFilePresenter::setFileState(int state)
{
    if (stateOf(fileState_) == state)
        return;
    fileState_ = state;
    emit fileStateChanged(fileState_);
}

void ImportFilePresenter::onImportToContainerFileStarted(qlonglong taskId)
{
    if (taskId == 0 || taskId != taskId_)
        return;
    setFileState(MessageEntry::ContentImporting);
}

void ImportFilePresenter::onImportToContainerFileProgressValueChanged(qlonglong taskId, double progress)
{
    if (taskId == 0 || taskId != taskId_ || qFuzzyCompare(progress + 1.0, fileProgress_ + 1.0))
        return;
    fileProgress_ = progress;
    emit fileProgressChanged(Int64(static_cast<qint64>(progress)));
}

void ImportFilePresenter::onImportToContainerFileCanceled(qlonglong taskId)
{
    if (taskId == 0 || taskId != taskId_)
        return;
    setFileState(MessageEntry::ContentAbsent);
    taskId_ = 0;
    emit canceled();
}

void ImportFilePresenter::onImportToContainerFileFinished(qlonglong taskId, const QString &containerFilePath)
{
    if (taskId == 0 || taskId != taskId_)
        return;
    setFileState(MessageEntry::ContentAvailable);
    taskId_ = 0;
    emit finished(containerFilePath);
}

void ImportFilePresenter::onImportToContainerFileError(qlonglong taskId)
{
    // The task id stays, so the same presenter does not start the failed copy again.
    if (taskId == 0 || taskId != taskId_)
        return;
    setFileState(MessageEntry::ContentError);
}

#include "moc_import_file_presenter.cpp"
