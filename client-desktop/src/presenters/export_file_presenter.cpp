#include "presenters/export_file_presenter.h"

#include "base/gui_affinity.h"
#include "interfaces/i_container_file_service.h"
#include "registry/client_root.h"
#include "utils/io_utils.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcExportFilePresenter, "app.exportFilePresenter", QtWarningMsg)

namespace {

QString lastSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The container URL's decoded path; empty for anything that is not a URL with a path.
QString containerPathOf(const QVariant &value)
{
    if (!value.canConvert<QUrl>())
        return {};
    const QUrl url = value.toUrl();
    return url.isValid() ? url.path(QUrl::FullyDecoded) : QString();
}

bool isSavableName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

ExportFilePresenter::ExportFilePresenter(QObject *parent) : QObject(parent)
{
    IContainerFileService *service = ClientRoot::containerFileService();
    if (service == nullptr)
        return;
    using S = IContainerFileService;
    using P = ExportFilePresenter;
    connect(service, &S::exportFileByPathStarted, this, &P::onExportFileByPathStarted);
    connect(service, &S::exportFileByPathProgressValueChanged, this, &P::onExportFileByPathProgressValueChanged);
    connect(service, &S::exportFileByPathCanceled, this, &P::onExportFileByPathCanceled);
    connect(service, &S::exportFileByPathFinished, this, &P::onExportFileByPathFinished);
    connect(service, &S::exportFileByPathError, this, &P::onExportFileByPathError);
}

ExportFilePresenter::~ExportFilePresenter() = default;

bool ExportFilePresenter::beginPack()
{
    if (exportInProgress_) {
        emit exportError(tr("Busy"));
        qCWarning(lcExportFilePresenter) << "startExport"
                                         << "ignore due to export in progress";
        return false;
    }
    // A new pack counts from 0.
    const bool hadTasks = !pack_.empty();
    pack_.clear();
    names_.clear();
    ended_.clear();
    failed_ = false;
    canceled_ = false;
    if (hadTasks)
        emit totalFileCountChanged(0);
    setCurrentFileNumber(0);
    setCurrentFileProgress(0);
    setCurrentFileName(QString());
    return true;
}

void ExportFilePresenter::startExport(const QVariantList &containerFilePaths, const QUrl &destinationFolder,
                                      bool overwrite)
{
    GUI_THREAD_ONLY();
    if (!beginPack())
        return;
    const QString folder = destinationFolder.toLocalFile();
    QList<Target> targets;
    for (const QVariant &entry : containerFilePaths) {
        const QString containerPath = containerPathOf(entry);
        const QString name = lastSegment(containerPath);
        // A peer chose the name: it never leaves the chosen folder.
        if (!isSavableName(name) || folder.isEmpty())
            continue;
        targets.append({containerPath, folder, IoUtils::escapeFileName(name)});
    }
    queue(targets, overwrite);
}

void ExportFilePresenter::startExport(const QVariant &containerFilePath, const QUrl &destinationFile)
{
    GUI_THREAD_ONLY();
    if (!beginPack())
        return;
    const QString containerPath = containerPathOf(containerFilePath);
    const QFileInfo target(destinationFile.toLocalFile());
    QList<Target> targets;
    if (isSavableName(lastSegment(containerPath)) && !destinationFile.toLocalFile().isEmpty()
        && isSavableName(target.fileName()))
        targets.append({containerPath, target.absolutePath(), target.fileName()});
    // The save dialog asked whether to replace a file that is there.
    queue(targets, true);
}

void ExportFilePresenter::queue(const QList<Target> &targets, bool overwrite)
{
    IContainerFileService *service = ClientRoot::containerFileService();
    if (service == nullptr)
        qCWarning(lcExportFilePresenter) << "startExport"
                                         << "Container file service is not available!";
    if (service == nullptr || targets.isEmpty()) {
        emit exportError(tr("Nothing to export"));
        qCWarning(lcExportFilePresenter) << "startExport"
                                         << "ignore signal empty pack";
        return;
    }
    setExportInProgress(true);
    for (const Target &target : targets) {
        const qint64 taskId = service->requestExportFileFromContainerByPath(target.containerPath, target.directory,
                                                                            target.fileName, false, overwrite);
        pack_.push_back(taskId);
        names_.append(target.fileName);
        emit totalFileCountChanged(totalFileCount());
    }
}

void ExportFilePresenter::cancelExport()
{
    GUI_THREAD_ONLY();
    IContainerFileService *service = ClientRoot::containerFileService();
    if (service == nullptr)
        return;
    for (const qint64 taskId : pack_) {
        if (!ended_.contains(taskId))
            service->cancelExportFileFromContainerByPathRequest(taskId, -1);
    }
}

int ExportFilePresenter::positionOf(qlonglong taskId) const
{
    const auto found = std::find(pack_.cbegin(), pack_.cend(), qint64(taskId));
    return found == pack_.cend() ? -1 : int(found - pack_.cbegin());
}

void ExportFilePresenter::onExportFileByPathStarted(qlonglong taskId, const QString &containerFilePath)
{
    GUI_THREAD_ONLY();
    const int position = positionOf(taskId);
    if (position < 0) {
        qCWarning(lcExportFilePresenter) << "onExportFileByPathStarted"
                                         << "taskId#" << taskId
                                         << "ignore signal not corresponding to export task pack";
        return;
    }
    setCurrentFileName(lastSegment(containerFilePath));
    setCurrentFileNumber(position);
}

void ExportFilePresenter::onExportFileByPathProgressValueChanged(qlonglong taskId, double progress)
{
    GUI_THREAD_ONLY();
    if (pack_.empty()) {
        qCWarning(lcExportFilePresenter) << "onExportFileByPathProgressValueChanged"
                                         << "taskId#" << taskId
                                         << "ignore signal not corresponding to export task pack";
        return;
    }
    if (currentFileNumber_ < 0 || currentFileNumber_ >= totalFileCount() || pack_[currentFileNumber_] != taskId)
        return;
    setCurrentFileProgress(progress);
}

void ExportFilePresenter::onExportFileByPathCanceled(qlonglong taskId)
{
    GUI_THREAD_ONLY();
    qCDebug(lcExportFilePresenter) << "onExportFileByPathCanceled";
    if (!endTask(taskId))
        return;
    canceled_ = true;
    finishPackWhenDone();
}

void ExportFilePresenter::onExportFileByPathFinished(qlonglong taskId, const QString &systemFilePath)
{
    GUI_THREAD_ONLY();
    Q_UNUSED(systemFilePath)
    const int position = positionOf(taskId);
    if (position < 0) {
        qCWarning(lcExportFilePresenter) << "onExportFileByPathFinished"
                                         << "taskId#" << taskId
                                         << "ignore signal not corresponding to export task pack";
        return;
    }
    if (!endTask(taskId))
        return;
    setCurrentFileNumber(std::max(currentFileNumber_, position + 1));
    finishPackWhenDone();
}

void ExportFilePresenter::onExportFileByPathError(qlonglong taskId)
{
    GUI_THREAD_ONLY();
    qCWarning(lcExportFilePresenter) << "onExportFileByPathError" << taskId;
    const int position = positionOf(taskId);
    if (!endTask(taskId))
        return;
    failed_ = true;
    emit exportError(tr("Unable to export %1").arg(names_.value(position)));
    finishPackWhenDone();
}

bool ExportFilePresenter::endTask(qlonglong taskId)
{
    if (positionOf(taskId) < 0 || ended_.contains(taskId))
        return false;
    ended_.insert(taskId);
    return true;
}

void ExportFilePresenter::finishPackWhenDone()
{
    if (!exportInProgress_ || ended_.size() != int(pack_.size()))
        return;
    setExportInProgress(false);
    if (!failed_ && !canceled_)
        emit exportFinished();
}

void ExportFilePresenter::setCurrentFileNumber(int number)
{
    if (number == currentFileNumber_)
        return;
    currentFileNumber_ = number;
    emit currentFileCountChanged(number);
}

void ExportFilePresenter::setCurrentFileProgress(double progress)
{
    if (qFuzzyCompare(1.0 + progress, 1.0 + currentFileProgress_))
        return;
    currentFileProgress_ = progress;
    emit currentFileProgressChanged(progress);
}

void ExportFilePresenter::setCurrentFileName(const QString &name)
{
    if (name == currentFileName_)
        return;
    currentFileName_ = name;
    emit currentFileNameChanged(name);
}

void ExportFilePresenter::setExportInProgress(bool inProgress)
{
    if (inProgress == exportInProgress_)
        return;
    exportInProgress_ = inProgress;
    emit exportInProgressChanged(inProgress);
}

#include "moc_export_file_presenter.cpp"
