#include "utils/openable_files.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

namespace {

// Whole families of media.
const QStringList kMediaPrefixes {QStringLiteral("image/"), QStringLiteral("audio/"), QStringLiteral("video/")};

// Office and e-book formats come in families sharing a prefix.
const QStringList kDocumentPrefixes {QStringLiteral("application/vnd.oasis.opendocument."),
                                     QStringLiteral("application/vnd.openxmlformats-officedocument.")};

// Documents by their exact type. Under "text/" only these: most other text types are program
// sources or scripts that an application for them may run.
const QStringList kDocumentTypes {QStringLiteral("application/pdf"),
                                  QStringLiteral("application/postscript"),
                                  QStringLiteral("application/rtf"),
                                  QStringLiteral("application/epub+zip"),
                                  QStringLiteral("application/msword"),
                                  QStringLiteral("application/vnd.ms-excel"),
                                  QStringLiteral("application/vnd.ms-powerpoint"),
                                  QStringLiteral("application/vnd.comicbook+zip"),
                                  QStringLiteral("text/plain"),
                                  QStringLiteral("text/csv"),
                                  QStringLiteral("text/markdown"),
                                  QStringLiteral("text/x-log")};

// What is never opened, whatever else a type claims to be: programs, libraries, scripts, desktop
// entries, and pages a browser would run scripts of.
const QStringList kNeverOpened {QStringLiteral("application/x-executable"),
                                QStringLiteral("application/x-pie-executable"),
                                QStringLiteral("application/x-sharedlib"),
                                QStringLiteral("application/x-shellscript"),
                                QStringLiteral("application/x-desktop"),
                                QStringLiteral("application/x-msdownload"),
                                QStringLiteral("application/x-ms-dos-executable"),
                                QStringLiteral("application/x-ms-shortcut"),
                                QStringLiteral("application/javascript"),
                                QStringLiteral("application/x-java-archive"),
                                QStringLiteral("application/vnd.microsoft.portable-executable"),
                                QStringLiteral("text/html"),
                                QStringLiteral("application/xhtml+xml"),
                                QStringLiteral("image/svg+xml")};

// An empty file is no program.
const QString kEmptyContent = QStringLiteral("application/x-zerosize");

bool isNeverOpened(const QMimeType &type)
{
    if (kNeverOpened.contains(type.name()))
        return true;
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors) {
        if (kNeverOpened.contains(ancestor))
            return true;
    }
    return false;
}

bool isOpenableKind(const QMimeType &type)
{
    if (!type.isValid() || type.isDefault() || isNeverOpened(type))
        return false;
    const QString name = type.name();
    for (const QString &prefix : kMediaPrefixes + kDocumentPrefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return kDocumentTypes.contains(name);
}

} // namespace

bool OpenableFiles::mayOpen(const QString &systemFilePath)
{
    const QMimeDatabase types;
    const QMimeType byName = types.mimeTypeForFile(systemFilePath, QMimeDatabase::MatchExtension);
    if (!isOpenableKind(byName))
        return false;
    const QMimeType byContent = types.mimeTypeForFile(systemFilePath, QMimeDatabase::MatchContent);
    if (isNeverOpened(byContent))
        return false;
    // Every type is made of plain bytes: content of no known type is no sign of the name's.
    if (byContent.isDefault())
        return false;
    return byContent.name() == kEmptyContent || isOpenableKind(byContent) || byName.inherits(byContent.name());
}
