#pragma once

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/cryptocontainer/file_generated_interface.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSqlQuery>

#include <atomic>
#include <functional>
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
    // The nextChain of the last block of a file.
    static constexpr qint64 CHAIN_EOF = 0x7fffffffffffffff;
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
    bool isContainerExists() override;
    bool isContainerPasswordValid(const QString &fileName, const QString &password) override;
    bool changeContainerPassword(const QString &fileName, const QString &oldPassword,
                                 const QString &newPassword) override;
    QString getContainerFileName() const { return containerPath_; }
    std::shared_ptr<CryptoContainer> getCryptoContainer() { return shared_from_this(); }

    // The container's form of a path from outside: absolute, "/" separated, no "." segment, no empty
    // segment, no trailing "/". Empty when the path cannot name an entry of the tree: relative, with a
    // ".." segment, a NUL or a backslash, so that a received name never reaches another directory.
    static QString cleanPath(const QString &path);
    // The parent of a cleaned path; "/" for "/".
    static QString parentPath(const QString &cleanedPath);
    static bool isHiddenName(const QString &name);

    struct _InternalDirInfo
    {
        QString path;
        QString name;
        qint64 id = 0;
        qint64 parentDirId = 0;
        QDateTime dateTimeCreate;
    };

    struct _InternalFileInfo
    {
        QString path;
        QString name;
        QString dirPath;
        QString type;
        qint64 size = 0;
        QDateTime dateTimeCreate;
        qint64 id = 0;
        qint64 dirsId = 0;
        qint64 iNode = 0;
        int refCount = 0;
        bool hasThumbnail = false;
        QString initiator;
        qint64 messageId = 0;
    };

    bool pathExistInternal(const QString &path, _InternalDirInfo &dir);
    bool fileExistInternal(const QString &path, _InternalFileInfo &file);
    static bool parseDirInfoInternal(const QSqlQuery &query, _InternalDirInfo &dir);
    static bool parseFileInfoInternal(const QSqlQuery &query, _InternalFileInfo &file);
    bool insertDirInternal(const _InternalDirInfo &dir);
    bool deleteDirectoryInternal(qint64 dirId);
    bool removeFileInternal(const QString &path);
    bool deleteFileInternal(qint64 fileId);
    bool inodeRefsCountDecInternal(qint64 iNode);
    bool inodeRefsCountIncInternal(qint64 iNode);
    bool insertFileInternal(const _InternalFileInfo &file);
    // Links without signalling: the caller reports the new file once its transaction has committed.
    bool makeHardLinkInternal(const QString &sourcePath, const QString &targetPath);
    QString getExtAttributeInternal(qint64 iNode, const QString &attribute);
    bool setExtAttributeInternal(qint64 iNode, const QString &attribute, const QString &value);
    bool insertInodeInternal(qint64 &id);
    bool updateFileSizeInternal(qint64 iNode, qint64 size);

    // The block chain of a file's content; the caller's transaction applies.
    qint64 getStartBlockInternal(qint64 iNode);
    bool updateStartBlockInternal(qint64 iNode, qint64 blockId);
    bool insertFileChainInternal(qint64 iNode, const QByteArray &data, qint64 &id);
    // The same with the row's nextChain given: a block stored already linked to the row that
    // follows it is written once, where a later update of nextChain would write all of it again.
    bool insertLinkedFileChainInternal(qint64 iNode, const QByteArray &data, qint64 nextBlockId, qint64 &id);
    // The id the next inserted block row gets (the table counts its ids up and never reuses one);
    // 0 when it cannot be read.
    qint64 nextFileChainIdInternal();
    bool updatePrevBlockInternal(qint64 nextBlockId, qint64 blockId);
    bool updateFileChainInternal(const QByteArray &data, qint64 &blockId);
    // Reads a block and moves `blockId` on to the block after it (CHAIN_EOF after the last).
    CoreApi::FileByteArrayResult readFileChainInternal(qint64 &blockId);
    // Walks from `block` to the block that holds byte `offset`: `current` is that block, `data` its
    // content and `block` the block after it (0 after the last). False when the chain ends before.
    bool seekFileInternal(qint64 offset, qint64 &block, qint64 &current, QByteArray &data);
    bool removeFileChainInternal(qint64 iNode);
    // The bytes the inode's blocks hold together; -1 when they cannot be read.
    qint64 chainLengthInternal(qint64 iNode);

    bool moveFileInternal(const _InternalFileInfo &source, qint64 dirId, const QString &name);
    bool moveDirectoryInternal(_InternalDirInfo &source, _InternalDirInfo &target);

    // The container's transactions, begun and ended under the lock like every statement, so that
    // a close on the container's thread never meets one half way. Any thread.
    bool beginLocked();
    bool commitLocked();
    void rollbackLocked();

    QByteArray getThumbnailInternal(qint64 iNode);
    qint64 getThumbnailIdInternal(qint64 iNode);
    qint64 createNewThumbnailAndReturnIdInternal(const QByteArray &thumbnail);
    bool setExistingThumbnailInternal(qint64 iNode, qint64 thumbnailId);
    bool setNewThumbnailInternal(qint64 iNode, const QByteArray &thumbnail);
    bool updateRefCountOfThumbnail(qint64 thumbnailId, int count);

    std::unique_ptr<CoreApi::FileGeneratedInterface> getFileDescriptor(const QString &path) override;
    bool isOpen() const override;
    bool incrementRefCountOfThumbnail(qint64 thumbnailId) override;
    bool decrementRefCountOfThumbnailAndDeleteIfNeed(qint64 thumbnailId) override;
    CoreApi::FileInt64Result getFileSize(const QString &filePath) override;
    CoreApi::FileStringResult getFileType(const QString &filePath) override;

public slots:
    CoreApi::FileInfo getFileInfo(const QString &filePath) override;
    QList<CoreApi::FileInfo> getFileInfos(const QString &dirPath, bool showHidden = false) override;
    QList<CoreApi::FileInfo> getFileInfosV2(const QString &dirPath) override;
    bool createDirectory(const QString &dirPath) override;
    bool pathExist(const QString &dirPath) override;
    bool removeDirectory(const QString &dirPath, bool force = false) override;
    bool removeFile(const QString &filePath) override;
    bool fileExist(const QString &filePath) override;
    bool makeHardLink(const QString &sourceFileName, const QString &targetFileName) override;
    bool moveFile(const QString &sourceFile, const QString &targetFile) override;
    bool moveDirectory(const QString &sourcePath, const QString &targetPath) override;
    bool setThumbnail(const QString &filePath, const QByteArray &thumbnail) override;
    QByteArray getThumbnail(const QString &filePath) override;
    qint64 getThumbnailId(const QString &filePath) override;
    bool setThumbnailForFileWithExistingThumbnailId(const QString &filePath, qint64 thumbnailId) override;
    qint64 createNewThumbnailAndReturnId(const QByteArray &thumbnail) override;
    CoreApi::FileStringResult getExtAttributes(const QString &filePath, const QString &attribute) override;
    bool setExtAttributes(const QString &filePath, const QString &attribute, const QString &value) override;

public:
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
    // Where a container is made before it takes its name; a file there is never a container.
    static QString creationPath(const QString &containerPath);

protected:
    void doDeinitialize() override;

private:
    // A writer replaces a file inside its own transaction and reports the removal after it.
    friend class ContainerFile;

    QSqlDatabase makeDatabase(bool forPasswordChange);
    CoreApi::ContainerCreationResult create(const QString &fileName, const QString &password, qulonglong initialSize);
    std::function<bool(const QString &)> directoryMaker();
    bool openConnection(QSqlDatabase &database, const QString &connectionString, const QString &options);
    static QString lockKey(const QString &path);

    // A statement of the container connection, prepared on first use and kept for reuse.
    struct Statement
    {
        std::unique_ptr<QSqlQuery> query;
        bool prepared = false;
    };
    QSqlQuery &prepared(Statement &statement, const char *sql);
    // Runs a bound insert of a block row; `id` gets the new row's id.
    bool execChainInsert(QSqlQuery &query, qint64 &id);
    bool containerOpened() const;

    // A change that removeDirectory reports once its transaction has committed.
    struct PendingSignal
    {
        QString dir;
        QString fileName;
        bool fileRemoved = false;
    };
    bool recursiveDeleteInternal(const _InternalDirInfo &dir, bool force, QList<PendingSignal> &pending);
    bool removeFileInternal(const QString &path, QList<PendingSignal> &pending);
    void emitPending(const QList<PendingSignal> &pending);

    QString containerPath_;
    QString password_;
    QSqlDatabase database_;
    QString connectionName_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;

    QMutex lockMutex_;
    QHash<QString, int> readLocks_;
    QSet<QString> writeLocks_;

    Statement selectDirByPath_;
    Statement selectDirsByParent_;
    Statement insertDir_;
    Statement deleteDir_;
    Statement selectFileInfo_;
    Statement selectFileInfos_;
    Statement selectFileInfosV2_;
    Statement selectRefCount_;
    Statement deleteChains_;
    Statement deleteINode_;
    Statement decRefCount_;
    Statement deleteFile_;
    Statement incRefCount_;
    Statement insertFile_;
    Statement selectXAttr_;
    Statement replaceXAttr_;
    Statement insertINode_;
    Statement updateFileSize_;

    Statement selectStartBlock_;
    Statement updateStartBlock_;
    Statement insertChain_;
    Statement insertLinkedChain_;
    Statement nextChainId_;
    Statement updatePrevBlock_;
    Statement updateChain_;
    Statement readChain_;
    Statement seekChain_;
    Statement chainLength_;

    // Moves prepare their statements on each call, thumbnails keep theirs here.
    Statement selectThumbnail_;
    Statement selectThumbnailId_;
    Statement insertThumbnail_;
    Statement attachThumbnail_;
    Statement detachThumbnail_;
    Statement incThumbnailRefCount_;
    Statement selectThumbnailRefCount_;
    Statement updateThumbnailRefCount_;
    Statement deleteThumbnail_;
};

} // namespace CoreApi
