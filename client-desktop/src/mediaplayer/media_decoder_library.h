#pragma once

#include "mediaplayer/media_decoder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Finding and opening the media library, which holds the decoder and links the decoding
// libraries. Any thread: the opened library is kept for the process's life under a lock.
namespace media {

enum class DecoderLoadResult {
    Loaded,
    LibraryMissing, // no folder searched holds a library that opens
    EntryMissing, // the library opened but lacks an entry point
    VersionMismatch, // the library was built against another decoder interface
    CreateFailed, // its entry point gave no decoder
};

struct DecoderLoad
{
    DecoderLoadResult result = DecoderLoadResult::LibraryMissing;
    std::unique_ptr<IMediaDecoder> decoder; // set when Loaded
    QString detail; // the loader's own words: a file name, the dynamic linker's message
};

using MediaDecoderFactory = std::function<DecoderLoad()>;

// The library's file base name, without prefix or suffix (QLibrary adds both).
QString mediaLibraryName();

// The folders searched in order: the executable's own, the lib folder beside the executable's
// (an installed program's bin/../lib), and the build's lib folder, where the tests find it.
QStringList mediaLibraryFolders();

// A new decoder from the first folder whose library opens. The library that gave one is kept
// open, and later calls take their decoders from it without a search; a failure is searched for
// again on the next call, so a library installed meanwhile is found.
DecoderLoad loadDecoder();
DecoderLoad loadDecoderFrom(const QStringList &folders);

// The text the player's error signal carries, in English, for the log and the viewer.
QString describe(DecoderLoadResult result);

} // namespace media
