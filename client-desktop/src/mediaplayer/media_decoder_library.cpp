/*
 * Finds the media library in a list of folders, opens it, checks its two entry points and its
 * interface version, and makes decoders through its create entry. loadDecoder uses the entry
 * remembered in openedCreate when there is one; otherwise loadDecoderFrom tries the folders
 * through openIn, remembers the first accepted entry under openedMutex and calls it. A failed load
 * comes back without a decoder, after failure has logged its reason.
 */
#include "mediaplayer/media_decoder_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>

#include <mutex>

Q_LOGGING_CATEGORY(lcMediaDecoderLibrary, "app.MediaDecoderLibrary")

namespace media {

namespace {

std::mutex openedMutex;
// Never unloaded: decoders made by it may outlive any one caller, and their code is the library's.
MediaDecoderCreateEntry openedCreate = nullptr;

DecoderLoad failure(DecoderLoadResult result, const QString &detail)
{
    qCWarning(lcMediaDecoderLibrary).noquote() << "loadDecoder" << describe(result) << detail;
    return DecoderLoad {result, nullptr, detail};
}

DecoderLoad create(MediaDecoderCreateEntry entry)
{
    // The raw pointer is owned from the moment it arrives, so neither return path can leak a
    // decoder.
    std::unique_ptr<IMediaDecoder> decoder(entry());
    if (!decoder)
        return failure(DecoderLoadResult::CreateFailed, QString());
    return DecoderLoad {DecoderLoadResult::Loaded, std::move(decoder), QString()};
}

// The library of one folder, opened and checked; null entry with the reason otherwise.
DecoderLoadResult openIn(const QString &folder, MediaDecoderCreateEntry *entry, QString *detail)
{
    // Destroying a QLibrary object does not unload the library. The code therefore stays mapped
    // after a return with Loaded, which keeps the entry pointer handed out below valid.
    QLibrary library(QDir(folder).filePath(mediaLibraryName()));
    if (!library.load()) {
        *detail = library.errorString();
        return DecoderLoadResult::LibraryMissing;
    }
    const auto version = reinterpret_cast<MediaDecoderVersionEntry>(library.resolve(kMediaDecoderVersionSymbol));
    const auto createEntry = reinterpret_cast<MediaDecoderCreateEntry>(library.resolve(kMediaDecoderCreateSymbol));
    *detail = library.fileName();
    if (!version || !createEntry) {
        library.unload();
        return DecoderLoadResult::EntryMissing;
    }
    // version() is called a second time for the message, so the text must be built before unload
    // takes the function's code away. A library answering 2 gives a detail ending in ": version 2,
    // wanted 1".
    if (version() != kMediaDecoderInterfaceVersion) {
        *detail += QStringLiteral(": version %1, wanted %2").arg(version()).arg(kMediaDecoderInterfaceVersion);
        library.unload();
        return DecoderLoadResult::VersionMismatch;
    }
    *entry = createEntry;
    return DecoderLoadResult::Loaded;
}

} // namespace

QString mediaLibraryName()
{
    return QStringLiteral("zorbel_media");
}

QStringList mediaLibraryFolders()
{
    const QString own = QCoreApplication::applicationDirPath();
    QStringList folders {own, QDir(own).filePath(QStringLiteral("../lib"))};
#ifdef ZORBEL_MEDIA_LIBRARY_BUILD_DIR
    folders.append(QStringLiteral(ZORBEL_MEDIA_LIBRARY_BUILD_DIR));
#endif
    return folders;
}

DecoderLoad loadDecoder()
{
    {
        // This scope must close before the search starts: loadDecoderFrom locks openedMutex
        // itself, and a std::mutex cannot be locked twice by one thread.
        std::unique_lock<std::mutex> lock(openedMutex);
        if (openedCreate)
            return create(openedCreate);
    }
    return loadDecoderFrom(mediaLibraryFolders());
}

DecoderLoad loadDecoderFrom(const QStringList &folders)
{
    // The most telling failure is reported: a library that opened but was refused says more than
    // the folders where none was.
    DecoderLoadResult worst = DecoderLoadResult::LibraryMissing;
    QStringList details;
    for (const QString &folder : folders) {
        MediaDecoderCreateEntry entry = nullptr;
        QString detail;
        const DecoderLoadResult result = openIn(folder, &entry, &detail);
        // The first accepted library ends the search, even if its create entry then gives no
        // decoder. The lock covers only the assignment and is released before the library's code
        // runs.
        if (result == DecoderLoadResult::Loaded) {
            std::unique_lock<std::mutex> lock(openedMutex);
            openedCreate = entry;
            lock.unlock();
            return create(entry);
        }
        // Among several refusals the last one is reported: EntryMissing, LibraryMissing,
        // VersionMismatch in that order report VersionMismatch, while details keeps all three
        // texts in search order. An empty folder list reports LibraryMissing.
        if (result != DecoderLoadResult::LibraryMissing)
            worst = result;
        details.append(detail);
    }
    return failure(worst, details.join(QStringLiteral("; ")));
}

QString describe(DecoderLoadResult result)
{
    switch (result) {
    case DecoderLoadResult::Loaded:
        return QStringLiteral("the media library is loaded");
    case DecoderLoadResult::LibraryMissing:
        return QStringLiteral("the media library is missing or does not open");
    case DecoderLoadResult::EntryMissing:
        return QStringLiteral("the media library lacks its entry points");
    case DecoderLoadResult::VersionMismatch:
        return QStringLiteral("the media library was built for another version of the program");
    case DecoderLoadResult::CreateFailed:
        return QStringLiteral("the media library could not make a decoder");
    }
    return QString();
}

} // namespace media
