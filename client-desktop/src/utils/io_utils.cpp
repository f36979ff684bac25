/*
 * Answers questions about files and copies or deletes them by URL text, most of it by way of
 * localPath(), and works on bare file names as plain text. Failures show only in the returned
 * value.
 */
#include "utils/io_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

QString localPath(const QString &url)
{
    return QUrl(url).toLocalFile();
}

constexpr QChar kReplacement(QLatin1Char('_'));

} // namespace

bool IoUtils::isFile(const QString &url)
{
    return QFileInfo(localPath(url)).isFile();
}

bool IoUtils::isFileReadable(const QString &url)
{
    return QFileInfo(localPath(url)).isReadable();
}

bool IoUtils::isResourceExist(const QString &url)
{
    if (url.startsWith(QLatin1String("qrc:")))
        return QFile::exists(url.mid(3));
    return QFile::exists(url);
}

bool IoUtils::copyFile(const QString &fileUrl, const QString &destinationUrl)
{
    // QFile::copy does not overwrite: an existing destination makes this false.
    return QFile::copy(localPath(fileUrl), localPath(destinationUrl));
}

bool IoUtils::deleteFile(const QString &url)
{
    // A text that names no local file has nothing to remove.
    const QString path = localPath(url);
    return !path.isEmpty() && QFile::remove(path);
}

QString IoUtils::getFileName(const QString &url)
{
    return QFileInfo(localPath(url)).fileName();
}

Int64 IoUtils::getFileSize(const QString &url)
{
    // A missing file also gives 0, so 0 alone does not show that an empty file exists.
    return QFileInfo(localPath(url)).size();
}

QString IoUtils::getFileExtension(const QString &fileName)
{
    // "a.tar.gz" gives "gz", and "a." gives empty text just as "a" does.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return fileName.mid(dot + 1);
}

QString IoUtils::escapeFileName(const QString &fileName)
{
    // These names hold no character the loop would replace, so they are handled whole. Inside a
    // longer name dots may stay: "../a" becomes ".._a", a single name.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QString(kReplacement);
    QString name = fileName;
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = kReplacement;
    }
    return name;
}

#include "moc_io_utils.cpp"
