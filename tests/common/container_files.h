#pragma once

// Whole files of an open container, for tests. The container's thread.

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

// The file's bytes; empty when it does not open.
inline QByteArray readContainerFile(CoreApi::CryptoContainer &container, const QString &path)
{
    auto file = container.getFileDescriptor(path);
    if (file->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess)
        return QByteArray();
    QByteArray bytes("");
    for (CoreApi::FileByteArrayResult piece = file->read(1 << 20); piece.result == CoreApi::FileSuccess;
         piece = file->read(1 << 20))
        bytes += piece.data;
    file->close();
    return bytes;
}

// Writes the file anew, its directory made when missing.
inline bool writeContainerFile(CoreApi::CryptoContainer &container, const QString &path, const QByteArray &bytes)
{
    container.createDirectory(QFileInfo(path).path());
    auto file = container.getFileDescriptor(path);
    if (file->open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess)
        return false;
    const bool written = file->write(bytes) == CoreApi::FileSuccess;
    return file->close() == CoreApi::FileSuccess && written;
}
