#include "profile_lock.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const char *operation, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(operation), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

ProfileLock::ProfileLock(const QString &path) : path_(path)
{ }

ProfileLock::~ProfileLock()
{
    release();
}

ProfileLock::Result ProfileLock::acquire()
{
    if (isHeld())
        return Result::Acquired;
    error_.clear();
    const QByteArray nativePath = QFile::encodeName(path_);
    // A symbolic link put in place of the file must not lead the open elsewhere.
    const int descriptor = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        error_ = systemError("open", errno);
        return Result::Failed;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        error_ = systemError("flock", error);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    // A file left by an older version may be readable by others; it tells them nothing, but the
    // profile's files are the owner's alone.
    ::fchmod(descriptor, S_IRUSR | S_IWUSR);
    // The holder's process id, for whoever finds the profile in use; the lock holds without it.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(descriptor, 0) == 0) {
        const ssize_t written = ::write(descriptor, pid.constData(), size_t(pid.size()));
        Q_UNUSED(written)
    }
    descriptor_ = descriptor;
    return Result::Acquired;
}

void ProfileLock::release()
{
    if (!isHeld())
        return;
    // Closing the descriptor drops the lock.
    ::close(descriptor_);
    descriptor_ = -1;
}
