#include "services/export_target.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// "name", "name(1)" to "name(98)".
constexpr int kLastCandidate = 98;
// A file name may have 255 bytes; this leaves room for "(98)" and the hidden replacement's marks.
constexpr int kLongestName = 240;
// A longer suffix is no file type: the name is shortened as a whole.
constexpr int kLongestSuffix = 32;

const QFileDevice::Permissions kUsualPermissions
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

bool taken(const QString &path)
{
    const QFileInfo entry(path);
    // A dangling link does not exist, yet its name is taken.
    return entry.exists() || entry.isSymLink();
}

} // namespace

ExportTarget::~ExportTarget()
{
    if (!kept_)
        discard();
}

QString ExportTarget::candidateName(const QString &name, int n)
{
    if (n == 0)
        return name;
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot);
    return QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(suffix);
}

QString ExportTarget::fittedName(const QString &name)
{
    if (QFile::encodeName(name).size() <= kLongestName)
        return name;
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 && name.size() - dot <= kLongestSuffix ? name.mid(dot) : QString();
    QString base = name.left(name.size() - suffix.size());
    while (!base.isEmpty() && QFile::encodeName(base + suffix).size() > kLongestName) {
        base.chop(1);
        // Never half of a character outside the basic plane.
        if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate())
            base.chop(1);
    }
    return base + suffix;
}

bool ExportTarget::open(const QString &folder, const QString &name, Collision collision,
                        QFileDevice::Permissions permissions)
{
    const QString fitted = fittedName(name);
    return collision == Collision::Replace ? openReplacing(folder, fitted, permissions)
                                           : openNew(folder, fitted, permissions);
}

bool ExportTarget::openNew(const QString &folder, const QString &name, QFileDevice::Permissions permissions)
{
    const QDir directory(folder);
    for (int n = 0; n <= kLastCandidate; ++n) {
        const QString path = directory.absoluteFilePath(candidateName(name, n));
        auto file = std::make_unique<QFile>(path);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (permissions != QFileDevice::Permissions())
                file->setPermissions(permissions);
            path_ = path;
            newFile_ = std::move(file);
            return true;
        }
        // Any other reason (no right to write there, a name too long) holds for every candidate.
        if (!taken(path))
            return false;
    }
    return false;
}

bool ExportTarget::openReplacing(const QString &folder, const QString &name, QFileDevice::Permissions permissions)
{
    const QString path = QDir(folder).absoluteFilePath(name);
    // Made with the owner's rights only, under a hidden name of the same folder, so that the rename
    // that puts it in place never crosses a file system.
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).absoluteFilePath(QStringLiteral(".%1.XXXXXX").arg(name)));
    if (QFileInfo(path).isDir() || !file->open())
        return false;
    const QFileInfo existing(path);
    if (permissions == QFileDevice::Permissions())
        permissions = existing.isFile() && !existing.isSymLink() ? existing.permissions() : kUsualPermissions;
    file->setPermissions(permissions);
    path_ = path;
    replacement_ = std::move(file);
    return true;
}

QFileDevice *ExportTarget::device() const
{
    if (newFile_)
        return newFile_.get();
    return replacement_.get();
}

bool ExportTarget::write(const QByteArray &bytes)
{
    QFileDevice *file = device();
    return file != nullptr && file->write(bytes) == bytes.size();
}

QString ExportTarget::keep()
{
    QFileDevice *file = device();
    if (file == nullptr || !file->flush())
        return {};
    file->close();
    if (replacement_) {
        // rename(2) replaces the old file at once, or a link of that name without following it.
        if (std::rename(QFile::encodeName(replacement_->fileName()).constData(), QFile::encodeName(path_).constData())
            != 0)
            return {};
        replacement_->setAutoRemove(false);
    }
    kept_ = true;
    return path_;
}

void ExportTarget::discard()
{
    if (newFile_) {
        newFile_->remove();
        newFile_.reset();
    }
    // A temporary file removes itself.
    replacement_.reset();
}
