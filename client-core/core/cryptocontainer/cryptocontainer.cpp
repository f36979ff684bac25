#include "cryptocontainer.h"

#include "core/cryptocontainer/container_schema.h"
#include "core/cryptocontainer/qsqlite_driver.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/dcheck.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"
#include "core/utils/text/stringutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCryptoContainer, "c.files.cr")

namespace CoreApi {
namespace {

constexpr int kWrongPasswordCode = 11; // the layer's answer when the key does not unwrap
constexpr int kFullCode = 13; // and when the file cannot hold the database

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text, "/");
}

const QString kCreateOptions = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READWRITE;QSQLITE_OPEN_CREATE");
const QString kOpenOptions = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READWRITE");

int nativeCode(const QSqlDatabase &database)
{
    return database.lastError().nativeErrorCode().toInt();
}

bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Moves a finished file to its name without ever replacing a file there, and makes the move
// survive a crash: the file's own bytes reach the disk before the name does, and the directory
// entry after it. Without the first sync a crash could leave the name on a file whose last
// commit is lost.
bool durableRename(const QString &from, const QString &to)
{
    if (!syncPath(from, O_RDONLY))
        return false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        // File systems without the no-replace rename still refuse to link over an existing name.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;
        if (::link(source.constData(), target.constData()) != 0)
            return false;
        ::unlink(source.constData());
    }
    if (!syncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY))
        qCWarning(lcCryptoContainer) << "the container's directory could not be synced after its creation";
    return true;
}

} // namespace

const QString CryptoContainer::ROOT_DIR = QStringLiteral("/");

CryptoContainer::CryptoContainer(const std::shared_ptr<CoreThread> &thread,
                                 std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
                                 const QString &containerPath)
    : CryptoContainerInterface(true)
    , containerPath_(containerPath)
    , connectionName_(stringutils::randString(32))
    , stateDispatcher_(std::move(stateDispatcher))
{
    if (thread)
        moveToThread(thread.get());
    database_ = getNewDatabase(false);
    qCDebug(lcCryptoContainer) << objectName() << "CryptoContainer";
    qRegisterMetaType<CoreApi::ContainerCreationResult>("CoreApi::ContainerCreationResult");
    qRegisterMetaType<CoreApi::OpenContainerResult>("CoreApi::OpenContainerResult");
    qRegisterMetaType<CoreApi::FileInfo>("CoreApi::FileInfo");
    qRegisterMetaType<QList<CoreApi::FileInfo>>("QList<CoreApi::FileInfo>");
    qRegisterMetaType<CoreApi::FileResult>("CoreApi::FileResult");
}

CryptoContainer::~CryptoContainer()
{
    qCDebug(lcCryptoContainer) << objectName() << "~CryptoContainer";
    database_.close();
    database_ = QSqlDatabase();
}

// Built by concatenation: QString::arg would read the "%3D" of an encoded "=" as a marker.
QString CryptoContainer::makeConnectionString(const QString &path, const QString &password, qulonglong size)
{
    return QLatin1String("file:") + QLatin1String(encoded(path)) + QLatin1String("?sfs_pass=")
        + QLatin1String(encoded(password)) + QLatin1String("&sfs_size=") + QString::number(size)
        + QLatin1String("&sfs_checksums=1&sfs_stepsize=") + QString::number(kStepSize);
}

QString CryptoContainer::makeChangePasswordString(const QString &path, const QString &oldPassword,
                                                  const QString &newPassword)
{
    return QLatin1String("file:") + QLatin1String(encoded(path)) + QLatin1String("?sfs_pass=")
        + QLatin1String(encoded(oldPassword)) + QLatin1String("&sfs_newpass=") + QLatin1String(encoded(newPassword))
        + QLatin1String("&sfs_checksums=1");
}

QString CryptoContainer::makeVisibleName(const QString &path)
{
    return QLatin1String("file:") + QLatin1String(encoded(path));
}

QSqlDatabase CryptoContainer::makeDatabase(bool forPasswordChange)
{
    const QString name = forPasswordChange ? connectionName_ + QStringLiteral("changepass") : connectionName_;
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    auto *driver = new zorbel::sql::QSQLiteDriver;
    connect(driver, &zorbel::sql::QSQLiteDriver::callbackContainerCreationProgressChanged, this,
            &CryptoContainer::callbackContainerCreationProgressChanged);
    return QSqlDatabase::addDatabase(driver, name);
}

QSqlDatabase CryptoContainer::getNewDatabase(bool forPasswordChange)
{
    if (QThread::currentThread() == thread())
        return makeDatabase(forPasswordChange);
    QSqlDatabase database;
    if (!invokeBlockedQueuedConnectionWithoutDeadlock(
            this, [this, forPasswordChange] { return makeDatabase(forPasswordChange); }, &database))
        return QSqlDatabase();
    return database;
}

QSqlDatabase CryptoContainer::getSqlDatabase()
{
    return database_;
}

bool CryptoContainer::openConnection(QSqlDatabase &database, const QString &connectionString, const QString &options)
{
    database.setDatabaseName(connectionString);
    database.setConnectOptions(options);
    const bool opened = database.open();
    // Once open, the connection shows its file only: the password stays out of what anyone can
    // print or log about it.
    database.setDatabaseName(makeVisibleName(containerPath_));
    return opened;
}

std::function<bool(const QString &)> CryptoContainer::directoryMaker()
{
    return [this](const QString &path) { return createDirectory(path); };
}

QString CryptoContainer::creationPath(const QString &containerPath)
{
    return containerPath + QStringLiteral(".partial");
}

void CryptoContainer::createContainer(const QString &fileName, const QString &password, qulonglong initialSize)
{
    containerPath_ = fileName;
    password_ = password;
    database_ = getNewDatabase(false);
    emit callbackCreateContainerResult(create(fileName, password, initialSize));
}

// The container is made under a name of its own and takes its real name only once its schema is
// committed, so a file at the container path is always a whole container and nothing ever has to
// be deleted on a guess. The layer keeps the journal inside the file and forgets the file when its
// last connection closes, so after the close the file is complete and free to be renamed.
ContainerCreationResult CryptoContainer::create(const QString &fileName, const QString &password,
                                                qulonglong initialSize)
{
    if (QFileInfo::exists(fileName))
        return AlreadyExist;
    const QString partial = creationPath(fileName);
    // What an interrupted creation left was never a container.
    if (QFileInfo::exists(partial) && !QFile::remove(partial)) {
        qCDebug(lcCryptoContainer) << objectName() << "the remains of an earlier creation cannot be removed";
        return UnknownCreationError;
    }
    if (!openConnection(database_, makeConnectionString(partial, password, initialSize), kCreateOptions)) {
        qCDebug(lcCryptoContainer) << objectName() << database_.lastError().nativeErrorCode()
                                   << database_.lastError().text();
        QFile::remove(partial);
        return nativeCode(database_) == kFullCode ? NotEnoughtSpace : UnknownCreationError;
    }
    DCHECK(database_.isOpen()) << "Must be opened";
    const bool structured = containerschema::initDatabaseStructure(database_, true, objectName(), directoryMaker());
    database_.close();
    if (!structured || database_.isOpen()) {
        database_.close();
        QFile::remove(partial);
        return UnknownCreationError;
    }
    if (!durableRename(partial, fileName)) {
        const int error = errno;
        qCDebug(lcCryptoContainer) << objectName() << "the new container cannot take its name:" << error;
        QFile::remove(partial);
        return UnknownCreationError;
    }
    // A new container is handed over open, as its creator expects.
    if (!openConnection(database_, makeConnectionString(fileName, password, 0), kOpenOptions)) {
        qCDebug(lcCryptoContainer) << objectName()
                                   << "the new container does not open:" << database_.lastError().nativeErrorCode();
        return UnknownCreationError;
    }
    return Created;
}

void CryptoContainer::openContainer(const QString &fileName, const QString &password)
{
    if (fileName.isEmpty() || password.isEmpty()) {
        emit callbackOpenContainerResult(UnknownError);
        return;
    }
    containerPath_ = fileName;
    password_ = password;
    reuseOpenedContainer();
}

void CryptoContainer::reuseOpenedContainer()
{
    // The layer would create an empty file for a missing one, which would then pass for a
    // container that exists.
    if (!QFile::exists(containerPath_)) {
        emit callbackOpenContainerResult(UnknownError);
        return;
    }
    database_ = getNewDatabase(false);
    OpenContainerResult result = UnknownError;
    if (openConnection(database_, makeConnectionString(containerPath_, password_, 0), kOpenOptions)) {
        if (containerschema::initDatabaseStructure(database_, false, objectName(), directoryMaker())) {
            result = Ok;
        } else {
            database_.close();
        }
    } else {
        result = nativeCode(database_) == kWrongPasswordCode ? WrongPass : UnknownError;
    }
    emit callbackOpenContainerResult(result);
}

void CryptoContainer::closeDB()
{
    // Other threads ask the container about its files under this lock (a received file is joined
    // into it on the crypto thread): the database closes between two of their statements, never
    // under one, and each asked later finds it closed.
    QMutexLocker locker(&lockMutex_);
    if (database_.isOpen())
        database_.close();
}

bool CryptoContainer::beginLocked()
{
    QMutexLocker locker(&lockMutex_);
    return database_.transaction();
}

bool CryptoContainer::commitLocked()
{
    QMutexLocker locker(&lockMutex_);
    return database_.commit();
}

void CryptoContainer::rollbackLocked()
{
    QMutexLocker locker(&lockMutex_);
    database_.rollback();
}

bool CryptoContainer::isContainerExists()
{
    return QFile::exists(containerPath_);
}

bool CryptoContainer::isContainerPasswordValid(const QString &fileName, const QString &password)
{
    if (isOpen())
        return password == password_;
    return changeContainerPassword(fileName, password, password);
}

bool CryptoContainer::changeContainerPassword(const QString &fileName, const QString &oldPassword,
                                              const QString &newPassword)
{
    if (!isOpen()) {
        if (!QFile::exists(fileName))
            return false;
        const bool opened
            = openConnection(database_, makeChangePasswordString(fileName, oldPassword, newPassword), kCreateOptions);
        database_.close();
        return opened;
    }
    QSqlDatabase second = getNewDatabase(true);
    const bool opened
        = openConnection(second, makeChangePasswordString(fileName, oldPassword, newPassword), kCreateOptions);
    if (opened) {
        containerPath_ = fileName;
        password_ = newPassword;
    }
    second.close();
    return opened;
}

void CryptoContainer::doDeinitialize()
{
    closeDB();
    CryptoContainerInterface::doDeinitialize();
}

QString CryptoContainer::lockKey(const QString &path)
{
    // SQLite's NOCASE folds ASCII letters only.
    QString key = path;
    for (QChar &c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return key;
}

void CryptoContainer::fileLockRead(const QString &path)
{
    DCHECK(isOpen()) << "Container not opened";
    QMutexLocker locker(&lockMutex_);
    ++readLocks_[lockKey(path)];
}

void CryptoContainer::fileLockWrite(const QString &path)
{
    DCHECK(isOpen()) << "Container not opened";
    QMutexLocker locker(&lockMutex_);
    writeLocks_.insert(lockKey(path));
}

void CryptoContainer::fileUnlock(const QString &path)
{
    DCHECK(isOpen()) << "Container not opened";
    QMutexLocker locker(&lockMutex_);
    const QString key = lockKey(path);
    auto found = readLocks_.find(key);
    if (found != readLocks_.end() && --found.value() <= 0)
        readLocks_.erase(found);
    writeLocks_.remove(key);
}

bool CryptoContainer::fileIsLockedForWrite(const QString &path)
{
    DCHECK(isOpen()) << "Container not opened";
    QMutexLocker locker(&lockMutex_);
    return writeLocks_.contains(lockKey(path));
}

bool CryptoContainer::fileIsLockedForRead(const QString &path)
{
    DCHECK(isOpen()) << "Container not opened";
    QMutexLocker locker(&lockMutex_);
    return readLocks_.contains(lockKey(path));
}

} // namespace CoreApi

#include "moc_cryptocontainer.cpp"
