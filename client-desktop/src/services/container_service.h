#pragma once

#include "interfaces/i_container_service.h"

#include "core/container_generated_interface.h"
#include "core/types/account_results.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace CoreApi {
class AccountsGeneratedInterface;
}

// The encrypted container as the application sees it: its state and size, its creation, its
// opening by password or PIN, its password, and the backup of the account's keys into a
// password-protected file and back. The container and accounts APIs are fetched anew for each
// request (they are there only while the core is started); without them a query answers its
// default and a request its failure at once, and a request that never reaches them (a stop
// cancelled it) its failure later. Passwords, PINs and key bytes are never logged and
// are held only by the request that carries them. GUI thread; the answers of the core and the key
// signals come back on it.
class ContainerService : public IContainerService
{
    Q_OBJECT

public:
    using CreationResultDelegate = Delegate<CoreApi::ContainerCreationResult>;
    using CreationProgressDelegate = Delegate<int>;
    using ContainerApiSource = std::function<std::shared_ptr<CoreApi::ContainerGeneratedInterface>()>;
    using AccountsApiSource = std::function<std::shared_ptr<CoreApi::AccountsGeneratedInterface>()>;

    // Flags of getContainerState.
    enum StateFlag {
        NoContainer = 0x0,
        Exists = 0x1,
        Opened = 0x2,
        NoContainerApi = 0x4,
        NeedRecreate = 0x8,
    };
    Q_DECLARE_FLAGS(ContainerState, StateFlag)

    // The size a container is created with.
    static constexpr qint64 kInitialSize = 52428800;

    // The sources give the container and accounts APIs, empty while the core is not started.
    explicit ContainerService(ContainerApiSource containers, AccountsApiSource accounts = {},
                              QObject *parent = nullptr);

    // Blocking: the container's thread answers while this one goes on with its own events.
    // NoContainer, Exists, Exists | Opened, NeedRecreate alone (an old container that must be made
    // anew) or NoContainerApi alone.
    ContainerState getContainerState() const;
    bool isContainerExists() const;
    bool isContainerOpened() const;
    // Whether the PIN can open the container: a copy of its password is kept sealed under it.
    bool canBeOpenedByPinCode() const;
    // Whether a container left at an earlier path must be made anew.
    bool needRecreateContainer() const;
    // Bytes of the container file; -1 without the container API.
    qint64 getContainerSize() const override;
    bool isContainerPasswordValid(const QString &password) const;
    // Also brings the copy kept for the PIN up to date; false when refused.
    bool changePassword(const QString &oldPassword, const QString &newPassword);

    // Answered on this thread: the password asked about and whether it opens the container; the
    // password and false without the container API.
    void checkPassword(const QString &password, IContainerService::PasswordCheckDelegate result) override;
    // Answered on this thread: whether the change was made; false without the container API.
    void changePassword(const QString &oldPassword, const QString &newPassword,
                        IContainerService::PasswordChangeDelegate result) override;

    // The text shown for a refused import; empty for a result without one. Any thread.
    static QString importErrorMessage(CoreApi::KeysImportResult result);

    // The password of a user who has set none: a build setting, the same on every run, since a
    // container made under it is opened with it later. Such a container is not protected at rest.
    static QString defaultPassword();
    QString containerDefaultPassword() const override { return defaultPassword(); }

public slots:
    void start() override { }
    // Cuts every connection of this service's signals, whoever receives them.
    void stop() override;

    // The delegates get the core's answers; without the container API the result is
    // UnknownCreationError at once.
    void createContainer(const QString &password, ContainerService::CreationResultDelegate result,
                         ContainerService::CreationProgressDelegate progress);
    // The delegate gets the core's answer, then containerOpened follows an Ok; without the
    // container API the answer is UnknownError at once.
    void openContainer(const QString &password, IContainerService::OpenResultDelegate result) override;
    // The core's answer, with no containerOpened; UnknownError at once without the container API.
    // A wrong PIN, or none set, is the container's refusal of a wrong password.
    void openContainerByPinCode(const QString &pin, ContainerService::OpenResultDelegate result);

    // Writes the keys, encrypted under the password, to the URL's local file, readable by the user
    // alone -> keysExportSuccess, or keysExportError when the URL is not a local file, the password
    // is empty, the core gave nothing or the file could not be written (then no file is left).
    void exportKeys(const QUrl &url, const QString &password) override;
    // Gives the core a backup file's bytes -> keysImportSuccess, or keysImportError with the text
    // of importErrorMessage ("Internal error." for empty bytes or password, or without the core).
    void importKeys(const QByteArray &data, const QString &password) override;

signals:
    void containerOpened();

private:
    template<typename T>
    T ask(T fallback, const std::function<T(CoreApi::ContainerGeneratedInterface &)> &question) const;

    std::shared_ptr<CoreApi::ContainerGeneratedInterface> containerApi() const;
    std::shared_ptr<CoreApi::AccountsGeneratedInterface> accountsApi() const;
    // On the accounts API's thread: writes the bytes to the file and forgets them -> whether the
    // file is complete.
    static bool writeBackup(const QString &path, QByteArray bytes);

    const ContainerApiSource containerApi_;
    const AccountsApiSource accountsApi_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ContainerService::ContainerState)
