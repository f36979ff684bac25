#pragma once

#include "core/cryptocontainer/filesystem_interface.h"

#include <QByteArray>
#include <QString>

namespace CoreApi {

enum FileOpenMode : qint32 {
    FileOpenRead = 0,
    FileOpenWrite = 1,
};

struct FileByteArrayResult
{
    FileResult result = FileFailure;
    QByteArray data;
};

// A byte stream over one file of the container's file system, usable from any thread: every
// operation that touches the database runs on the container's thread and is waited for. One
// caller at a time.
class FileGeneratedInterface
{
public:
    virtual ~FileGeneratedInterface() = default;

    virtual FileResult open(FileOpenMode mode) = 0;
    // Opens for writing under the first free name the path leads to, so that no file is overwritten.
    virtual FileResult openForWriteWithUniqueName() = 0;
    virtual FileResult close() = 0;
    virtual FileResult seek(qint64 position) = 0;
    virtual FileInt64Result pos() const = 0;
    virtual bool atEnd() const = 0;
    virtual FileInt64Result size() const = 0;
    virtual FileByteArrayResult read(int maximum) = 0;
    virtual FileResult write(const QByteArray &data) = 0;
    virtual QString fileName() const = 0;
    virtual QString fileType() const = 0;
    virtual void setFileType(const QString &type) = 0;
    virtual void setFileInitiator(qint64 initiator) = 0;
    virtual bool isOpen() const = 0;
    virtual FileOpenMode openMode() const = 0;
};

} // namespace CoreApi
