#include "presenters/container_presenter.h"

#include "interfaces/i_container_service.h"
#include "interfaces/i_core_service.h"
#include "registry/client_root.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcContainerPresenter, "app.containerPresenter")

constexpr const char *kNoContainerService = "Container service is not available!";
constexpr const char *kNoCoreService = "Core service is not available!";

} // namespace

ContainerPresenter::ContainerPresenter(QObject *parent) : QObject(parent)
{
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr) {
        qCWarning(lcContainerPresenter) << "ContainerPresenter" << kNoContainerService;
        return;
    }
    makeConnections(service);
    service->checkPassword(service->containerDefaultPassword(),
                           IContainerService::PasswordCheckDelegate(this, [this](const QString &, bool valid) {
                               setHasPassword(!valid);
                               setReady();
                           }));
}

void ContainerPresenter::makeConnections(IContainerService *service)
{
    connect(service, &IContainerService::keysExportSuccess, this, [this] {
        if (std::exchange(exportPending_, false))
            emit keysExportSuccess();
    });
    connect(service, &IContainerService::keysExportError, this, [this] {
        if (std::exchange(exportPending_, false))
            emit keysExportError();
    });
    connect(service, &IContainerService::keysImportSuccess, this, [this] {
        if (std::exchange(importPending_, false))
            emit keysImportSuccess();
    });
    connect(service, &IContainerService::keysImportError, this, [this](const QString &error) {
        if (std::exchange(importPending_, false))
            emit keysImportError(error);
    });
}

void ContainerPresenter::setReady()
{
    if (ready_) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << "already ready";
        return;
    }
    ready_ = true;
    emit readyChanged();
}

void ContainerPresenter::setBusy(bool busy)
{
    if (busy_ == busy) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << "unchanged:" << busy;
        return;
    }
    busy_ = busy;
    emit busyChanged();
}

void ContainerPresenter::setHasPassword(bool hasPassword)
{
    if (hasPassword_ == hasPassword)
        return;
    hasPassword_ = hasPassword;
    emit hasPasswordChanged();
}

void ContainerPresenter::setPassword(const QString &newPassword)
{
    if (!ready_) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << "not ready!";
        return;
    }
    if (hasPassword_) {
        emit currentPasswordInvalid();
        return;
    }
    if (newPassword.isEmpty()) {
        emit newPasswordInvalid();
        return;
    }
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << kNoContainerService;
        return;
    }
    changePassword(service->containerDefaultPassword(), newPassword);
}

void ContainerPresenter::unsetPassword(const QString &currentPassword)
{
    if (!hasPassword_) {
        emit passwordUnset();
        return;
    }
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << kNoContainerService;
        return;
    }
    changePassword(currentPassword, service->containerDefaultPassword());
}

void ContainerPresenter::changePassword(const QString &currentPassword, const QString &newPassword)
{
    if (!ready_) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << "not ready!";
        return;
    }
    if (busy_) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << "unable to operate: busy";
        return;
    }
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << kNoContainerService;
        return;
    }
    setBusy(true);
    const bool toDefault = newPassword == service->containerDefaultPassword();
    service->changePassword(
        currentPassword, newPassword,
        IContainerService::PasswordChangeDelegate(this, [this, currentPassword, toDefault](bool done) {
            if (!done) {
                explainRefusal(currentPassword);
                return;
            }
            setHasPassword(!toDefault);
            if (hasPassword_)
                emit passwordSet();
            else
                emit passwordUnset();
            setBusy(false);
        }));
}

void ContainerPresenter::explainRefusal(const QString &currentPassword)
{
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr) {
        emit currentPasswordInvalid();
        setBusy(false);
        return;
    }
    // The container says no more than "refused": a wrong current password is told apart from a
    // change that failed under the right one, which the user must not be sent to retype.
    service->checkPassword(currentPassword,
                           IContainerService::PasswordCheckDelegate(this, [this](const QString &, bool valid) {
                               if (valid)
                                   emit passwordChangeFailed();
                               else
                                   emit currentPasswordInvalid();
                               setBusy(false);
                           }));
}

void ContainerPresenter::deleteContainer()
{
    ICoreService *core = ClientRoot::coreService();
    if (core == nullptr) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << kNoCoreService;
        return;
    }
    core->deleteContainer();
}

void ContainerPresenter::exportKeys(const QUrl &path, const QString &password)
{
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << kNoContainerService;
        emit keysExportError();
        return;
    }
    // Before the call: the service may answer inside it.
    exportPending_ = true;
    service->exportKeys(path, password);
}

bool ContainerPresenter::isImportPasswordMismatch(const QString &error) const
{
    return error == IContainerService::importPasswordMismatchText();
}

void ContainerPresenter::importKeys(const QUrl &path, const QString &password)
{
    const std::optional<QByteArray> content
        = path.isLocalFile() ? readRegularFile(path.toLocalFile(), kMaxBackupBytes) : std::nullopt;
    if (!content) {
        emit keysImportError(tr("File error."));
        return;
    }
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr) {
        qCWarning(lcContainerPresenter) << Q_FUNC_INFO << kNoContainerService;
        emit keysImportError(tr("Internal error."));
        return;
    }
    importPending_ = true;
    service->importKeys(*content, password);
}

std::optional<QByteArray> ContainerPresenter::readRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return std::nullopt;
    // Not blocking: opening a FIFO would otherwise wait for a writer that never comes.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> content;
    struct stat status
    { };
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxBytes) {
        QByteArray bytes;
        bytes.resize(int(maxBytes) + 1);
        qint64 filled = 0;
        bool failed = false;
        for (;;) {
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            failed = got < 0;
            if (got <= 0 || (filled += got) >= bytes.size())
                break;
        }
        // A file that grew past the bound while it was read is refused as well.
        if (!failed && filled <= maxBytes) {
            bytes.truncate(int(filled));
            content = std::move(bytes);
        }
    }
    ::close(fd);
    return content;
}

#include "moc_container_presenter.cpp"
