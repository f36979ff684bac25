#include "services/private_export_folder.h"

#include "services/container_file_log.h"
#include "utils/app_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

QString PrivateExportFolder::defaultPath()
{
    // One per user, so that two users of the computer never share theirs.
    return AppUtils::getTempDirectoryLocation() + QStringLiteral("/open-") + QString::number(::getuid());
}

QFileDevice::Permissions PrivateExportFolder::filePermissions()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString PrivateExportFolder::prepare()
{
    QDir().mkpath(QFileInfo(path_).path());
    // Made with its mode at once: there is no moment at which others could enter it.
    if (::mkdir(QFile::encodeName(path_).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        qCWarning(lcContainerFileExport) << "PrivateExportFolder"
                                         << "unable to make" << path_;
        return {};
    }
    if (!ownFolder()) {
        qCWarning(lcContainerFileExport) << "PrivateExportFolder"
                                         << "not a folder of this user's own:" << path_;
        return {};
    }
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    empty();
    return path_;
}

void PrivateExportFolder::empty() const
{
    if (!ownFolder())
        return;
    const QDir folder(path_);
    const QFileInfoList entries
        = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link is removed itself, never what it leads to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void PrivateExportFolder::remove() const
{
    if (!ownFolder())
        return;
    empty();
    const QFileInfo folder(path_);
    QDir parent = folder.dir();
    parent.rmdir(folder.fileName());
    // The application's temporary folder goes with it when nothing else is in it.
    const QString parentName = parent.dirName();
    if (parent.cdUp())
        parent.rmdir(parentName);
}

bool PrivateExportFolder::ownFolder() const
{
    const QFileInfo folder(path_);
    return folder.isDir() && !folder.isSymLink() && folder.ownerId() == ::getuid();
}
