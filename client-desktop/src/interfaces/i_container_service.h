#pragma once

#include "interfaces/i_client_service.h"

#include "core/cryptocontainer/container_results.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QUrl>

// What the screens' objects ask of the encrypted container: open it by password, check and change
// its password, and back the account's keys up into a password-protected file and back. Passwords
// and key bytes are never logged. GUI thread; answers and the key signals come back on it.
class IContainerService : public IClientService
{
    Q_OBJECT

public:
    using OpenResultDelegate = Delegate<CoreApi::OpenContainerResult>;
    using PasswordCheckDelegate = Delegate<QString, bool>;
    using PasswordChangeDelegate = Delegate<bool>;

    using IClientService::IClientService;

    // The password of a user who has set none: the container is then not protected at rest.
    virtual QString containerDefaultPassword() const = 0;

    // The password asked about and whether it opens the container.
    virtual void checkPassword(const QString &password, IContainerService::PasswordCheckDelegate result) = 0;
    // Whether the change was made; the container keeps its old password otherwise.
    virtual void changePassword(const QString &oldPassword, const QString &newPassword,
                                IContainerService::PasswordChangeDelegate result)
        = 0;
    virtual void openContainer(const QString &password, IContainerService::OpenResultDelegate result) = 0;
    // The container file's size in bytes; -1 when the core cannot tell. Asks the core and waits.
    virtual qint64 getContainerSize() const = 0;
    // -> keysExportSuccess or keysExportError.
    virtual void exportKeys(const QUrl &url, const QString &password) = 0;
    // A backup file's bytes -> keysImportSuccess or keysImportError with the text to show.
    virtual void importKeys(const QByteArray &data, const QString &password) = 0;

    // The text of an import refused for its password alone, which the import screen lets the
    // user type again.
    static QString importPasswordMismatchText()
    {
        return QCoreApplication::translate("ContainerService", "The password does not match");
    }

signals:
    void keysExportSuccess();
    void keysExportError();
    void keysImportSuccess();
    void keysImportError(const QString &error);
};
