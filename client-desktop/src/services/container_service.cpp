#include "services/container_service.h"

#include "base/core_post.h"

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/types/chat_activity.h"
#include "core/types/contact_types.h"
#include "core/utils/async_utils.h"

#include <QFileDevice>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMetaType>
#include <QSaveFile>

namespace {

Q_LOGGING_CATEGORY(lcContainerService, "app.containerService")

using Container = CoreApi::ContainerGeneratedInterface;

} // namespace

ContainerService::ContainerService(ContainerApiSource containers, AccountsApiSource accounts, QObject *parent)
    : IContainerService(parent), containerApi_(std::move(containers)), accountsApi_(std::move(accounts))
{
    qRegisterMetaType<CreationResultDelegate>("ContainerCreationResultDelegate");
    qRegisterMetaType<CreationProgressDelegate>("ContainerCreationProgressDelegate");
    qRegisterMetaType<OpenResultDelegate>("OpenContainerResultDelegate");
    qRegisterMetaType<CoreApi::ContactChangedField>("CoreApi::ContactChangedField");
    qRegisterMetaType<CoreApi::ChatActivity>("CoreApi::ChatActivity");
    qRegisterMetaType<CoreApi::SearchContactResult>("CoreApi::SearchContactResult");
}

QString ContainerService::defaultPassword()
{
    return QStringLiteral(ZORBEL_DEFAULT_CONTAINER_PASSWORD);
}

std::shared_ptr<CoreApi::ContainerGeneratedInterface> ContainerService::containerApi() const
{
    return containerApi_ ? containerApi_() : nullptr;
}

std::shared_ptr<CoreApi::AccountsGeneratedInterface> ContainerService::accountsApi() const
{
    return accountsApi_ ? accountsApi_() : nullptr;
}

template<typename T>
T ContainerService::ask(T fallback, const std::function<T(CoreApi::ContainerGeneratedInterface &)> &question) const
{
    const auto api = containerApi();
    if (!api)
        return fallback;
    T answer = fallback;
    postSyncCall(api.get(), [&answer, &question, api] { answer = question(*api); });
    return answer;
}

ContainerService::ContainerState ContainerService::getContainerState() const
{
    return ask<ContainerState>(NoContainerApi, [](CoreApi::ContainerGeneratedInterface &api) -> ContainerState {
        if (api.needRecreateContainer())
            return NeedRecreate;
        if (!api.isContainerExists())
            return NoContainer;
        return api.isContainerOpened() ? Exists | Opened : ContainerState(Exists);
    });
}

bool ContainerService::isContainerExists() const
{
    return ask<bool>(false, [](CoreApi::ContainerGeneratedInterface &api) { return api.isContainerExists(); });
}

bool ContainerService::isContainerOpened() const
{
    return ask<bool>(false, [](CoreApi::ContainerGeneratedInterface &api) { return api.isContainerOpened(); });
}

bool ContainerService::canBeOpenedByPinCode() const
{
    return ask<bool>(false, [](CoreApi::ContainerGeneratedInterface &api) { return api.canBeOpenedByPinCode(); });
}

bool ContainerService::needRecreateContainer() const
{
    return ask<bool>(false, [](CoreApi::ContainerGeneratedInterface &api) { return api.needRecreateContainer(); });
}

qint64 ContainerService::getContainerSize() const
{
    return ask<qint64>(-1, [](CoreApi::ContainerGeneratedInterface &api) { return api.getContainerSize(); });
}

bool ContainerService::isContainerPasswordValid(const QString &password) const
{
    return ask<bool>(false, [&password](CoreApi::ContainerGeneratedInterface &api) {
        return api.isContainerPasswordValid(password);
    });
}

bool ContainerService::changePassword(const QString &oldPassword, const QString &newPassword)
{
    return ask<bool>(false, [&oldPassword, &newPassword](CoreApi::ContainerGeneratedInterface &api) {
        return api.changePassword(oldPassword, newPassword);
    });
}

void ContainerService::checkPassword(const QString &password, PasswordCheckDelegate result)
{
    CorePost::toArea(
        containerApi(),
        [password](Container &api, const auto &checked) { checked(password, api.isContainerPasswordValid(password)); },
        OnceAnswer(result, password, false));
}

void ContainerService::changePassword(const QString &oldPassword, const QString &newPassword,
                                      PasswordChangeDelegate result)
{
    CorePost::toArea(
        containerApi(),
        [oldPassword, newPassword](Container &api, const auto &changed) {
            changed(api.changePassword(oldPassword, newPassword));
        },
        OnceAnswer(result, false));
}

QString ContainerService::importErrorMessage(CoreApi::KeysImportResult result)
{
    switch (result) {
    case CoreApi::KeysImportResult::PasswordMismatch:
        return importPasswordMismatchText();
    case CoreApi::KeysImportResult::VersionNotSupported:
        return tr("Version isn't supported.");
    case CoreApi::KeysImportResult::AccountMismatch:
        return tr("Account isn't match.");
    case CoreApi::KeysImportResult::DataCorrupted:
        return tr("Data is corrupted.");
    case CoreApi::KeysImportResult::InternalError:
        return tr("Internal error.");
    default:
        return QString();
    }
}

void ContainerService::stop()
{
    disconnect(this, nullptr, nullptr, nullptr);
}

void ContainerService::createContainer(const QString &password, CreationResultDelegate result,
                                       CreationProgressDelegate progress)
{
    CorePost::toArea(
        containerApi(),
        [password, progress](Container &api, const auto &created) {
            api.createContainer(password, kInitialSize, created.handOver(), progress);
        },
        OnceAnswer(result, CoreApi::UnknownCreationError));
}

void ContainerService::openContainer(const QString &password, OpenResultDelegate result)
{
    const auto api = containerApi();
    if (!api) {
        result(CoreApi::UnknownError);
        return;
    }
    const OpenResultDelegate opened(this, [this, result](CoreApi::OpenContainerResult answer) {
        result(answer);
        if (answer == CoreApi::Ok)
            emit containerOpened();
    });
    CorePost::toArea(
        api,
        [password](Container &container, const auto &answer) { container.openContainer(password, answer.handOver()); },
        OnceAnswer(opened, CoreApi::UnknownError));
}

void ContainerService::openContainerByPinCode(const QString &pin, OpenResultDelegate result)
{
    CorePost::toArea(
        containerApi(),
        [pin](Container &api, const auto &opened) { api.openContainerByPinCode(pin, opened.handOver()); },
        OnceAnswer(result, CoreApi::UnknownError));
}

bool ContainerService::writeBackup(const QString &path, QByteArray bytes)
{
    bool written = false;
    if (!bytes.isEmpty()) {
        QSaveFile file(path);
        // The backup opens the account's keys to whoever guesses its password: the user's alone.
        written = file.open(QIODevice::WriteOnly)
            && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && file.write(bytes) == bytes.size() && file.commit();
    }
    bytes.fill('\0');
    return written;
}

void ContainerService::exportKeys(const QUrl &url, const QString &password)
{
    const QString path = url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
    const auto accounts = path.isEmpty() || password.isEmpty() ? nullptr : accountsApi();
    if (!accounts) {
        qCWarning(lcContainerService) << "the keys were not exported: no local file, password or core";
        emit keysExportError();
        return;
    }
    const Delegate<bool> done(this, [this](bool written) {
        if (written) {
            emit keysExportSuccess();
        } else {
            qCWarning(lcContainerService) << "the keys' backup was not written";
            emit keysExportError();
        }
    });
    CorePost::toArea(
        accounts,
        [path, password](CoreApi::AccountsGeneratedInterface &area, const auto &written) {
            written(writeBackup(path, area.exportKeysAndChatsHorizonsIntoEncryptedData(password)));
        },
        OnceAnswer(done, false));
}

void ContainerService::importKeys(const QByteArray &data, const QString &password)
{
    const auto accounts = data.isEmpty() || password.isEmpty() ? nullptr : accountsApi();
    if (!accounts) {
        qCWarning(lcContainerService) << "the keys were not imported: no data, password or core";
        emit keysImportError(importErrorMessage(CoreApi::KeysImportResult::InternalError));
        return;
    }
    const Delegate<CoreApi::KeysImportResult> done(this, [this](CoreApi::KeysImportResult result) {
        if (result == CoreApi::KeysImportResult::Ok) {
            emit keysImportSuccess();
        } else {
            qCWarning(lcContainerService) << "the keys' import was refused:" << int(result);
            emit keysImportError(importErrorMessage(result));
        }
    });
    CorePost::toArea(
        accounts,
        [data, password](CoreApi::AccountsGeneratedInterface &area, const auto &imported) {
            imported(area.importKeyPairsAndChatsHorizons(data, password));
        },
        OnceAnswer(done, CoreApi::KeysImportResult::InternalError));
}

#include "moc_container_service.cpp"
