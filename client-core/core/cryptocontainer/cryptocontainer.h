#pragma once

#include "core/cryptocontainer/cryptocontainer_interface.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <memory>

class CoreThread;

namespace CoreApi {
class StateDispatcherInterface;
}

Q_DECLARE_LOGGING_CATEGORY(lcCryptoContainer)

namespace CoreApi {

// Owns the container file and the SQLite database inside it: creates, opens, closes it, checks and
// changes its password, and hands its connection to the storages. The password is kept in memory
// only, and never reaches a log line, an error text or a connection's visible database name.
// Container's thread (the core execution thread), unless said otherwise.
class CryptoContainer : public CryptoContainerInterface, public std::enable_shared_from_this<CryptoContainer>
{
    Q_OBJECT
public:
    static const QString ROOT_DIR;
    static constexpr qint64 SQLITE_BLOCK_SIZE = 129440;
    static constexpr qulonglong kStepSize = 52428800;

    CryptoContainer(const std::shared_ptr<CoreThread> &thread,
                    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher, const QString &containerPath);
    ~CryptoContainer() override;

    // Any thread: the work runs on the container's thread.
    QSqlDatabase getNewDatabase(bool forPasswordChange);

    QSqlDatabase getSqlDatabase() override;
    void createContainer(const QString &fileName, const QString &password, qulonglong initialSize) override;
    void openContainer(const QString &fileName, const QString &password) override;
    void reuseOpenedContainer() override;
    void closeDB() override;
    bool isOpen() const;
    bool isContainerExists() override;
    bool isContainerPasswordValid(const QString &fileName, const QString &password) override;
    bool changeContainerPassword(const QString &fileName, const QString &oldPassword,
                                 const QString &newPassword) override;
    QString getContainerFileName() const { return containerPath_; }
    std::shared_ptr<CryptoContainer> getCryptoContainer() { return shared_from_this(); }

    // Advisory locks of open streams. Paths compare as the database compares names: ignoring the
    // case of ASCII letters, so one file cannot be locked under two spellings.
    void fileLockRead(const QString &path);
    void fileLockWrite(const QString &path);
    void fileUnlock(const QString &path);
    bool fileIsLockedForWrite(const QString &path);
    bool fileIsLockedForRead(const QString &path);

    // The URIs the file-system layer opens: the path and passwords percent-encoded, so that no
    // character of a password can end its parameter.
    static QString makeConnectionString(const QString &path, const QString &password, qulonglong size);
    static QString makeChangePasswordString(const QString &path, const QString &oldPassword,
                                            const QString &newPassword);
    // The same URI without any password: what a connection shows once it is open.
    static QString makeVisibleName(const QString &path);

protected:
    void doDeinitialize() override;

private:
    QSqlDatabase makeDatabase(bool forPasswordChange);
    bool openConnection(QSqlDatabase &database, const QString &connectionString, const QString &options);
    static QString lockKey(const QString &path);

    QString containerPath_;
    QString password_;
    QSqlDatabase database_;
    QString connectionName_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;

    QMutex lockMutex_;
    QHash<QString, int> readLocks_;
    QSet<QString> writeLocks_;
};

} // namespace CoreApi
