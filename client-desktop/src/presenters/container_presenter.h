#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class IContainerService;

// The object behind the screens that set, change and remove the container password and that back
// the account's keys up into a password-protected file and back. "A password" here is one other
// than the default password a container is made with; removing it changes the container back to
// the default. The presenter is ready once it knows whether a password is set, and busy while a
// change of its own runs; requests made while not ready or busy are refused with a warning. A key
// result reaches only the presenter whose request is pending. The container and core services come
// from the application root at each use; answers to a presenter that is gone are dropped.
// Passwords are never logged. GUI thread.
class ContainerPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY hasPasswordChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The largest key backup file read: a backup holds a few keys, far below it.
    static constexpr qint64 kMaxBackupBytes = 1 << 20;

    explicit ContainerPresenter(QObject *parent = nullptr);

    bool hasPassword() const { return hasPassword_; }
    bool ready() const { return ready_; }
    bool busy() const { return busy_; }

    // The whole content of a regular file of at most maxBytes; none for anything else (a missing
    // or unreadable file, a directory, a FIFO, which is never waited on, or a larger file).
    static std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

    // Whether a keysImportError text says the backup's password was wrong, so another may be tried.
    Q_INVOKABLE bool isImportPasswordMismatch(const QString &error) const;

public slots:
    void setPassword(const QString &newPassword);
    void unsetPassword(const QString &currentPassword);
    void changePassword(const QString &currentPassword, const QString &newPassword);
    void deleteContainer();
    void exportKeys(const QUrl &path, const QString &password);
    void importKeys(const QUrl &path, const QString &password);

signals:
    void currentPasswordInvalid();
    void newPasswordInvalid();
    void passwordUnset();
    void passwordSet();
    // The current password was right, yet the container refused the change.
    void passwordChangeFailed();
    void hasPasswordChanged();
    void readyChanged();
    void busyChanged();
    void keysExportError();
    void keysExportSuccess();
    void keysImportError(const QString &error);
    void keysImportSuccess();

private:
    void makeConnections(IContainerService *service);
    void setReady();
    void setBusy(bool busy);
    void setHasPassword(bool hasPassword);
    // After a refused change: a wrong current password, or a change the container failed.
    void explainRefusal(const QString &currentPassword);

    bool ready_ = false;
    bool busy_ = false;
    bool hasPassword_ = false;
    bool exportPending_ = false;
    bool importPending_ = false;
};
