/*
 * Keeps a byte array and one cursor behind the container's file interface. open() picks the mode
 * and rewinds, and the other calls rely on the cursor staying between 0 and the size: seek()
 * refuses anything outside, read() clamps and write() grows the array. close() leaves the bytes,
 * so a test can write, close and open again to read.
 */
#include "memory_file.h"

#include <algorithm>
#include <cstring>

using CoreApi::FileByteArrayResult;
using CoreApi::FileInt64Result;
using CoreApi::FileResult;

MemoryFile::MemoryFile(const QString &name, const QByteArray &bytes) : name_(name), bytes_(bytes)
{ }

FileResult MemoryFile::open(CoreApi::FileOpenMode mode)
{
    if (open_)
        return CoreApi::FileAlreadyOpen;
    if (name_.isEmpty() || (mode != CoreApi::FileOpenRead && mode != CoreApi::FileOpenWrite))
        return CoreApi::FileFailure;
    // Emptied only after the checks above, so a refused open keeps the old content.
    if (mode == CoreApi::FileOpenWrite)
        bytes_.clear();
    mode_ = mode;
    position_ = 0;
    open_ = true;
    return CoreApi::FileSuccess;
}

FileResult MemoryFile::close()
{
    open_ = false;
    return CoreApi::FileSuccess;
}

FileResult MemoryFile::seek(qint64 position)
{
    if (!open_)
        return CoreApi::FileNotOpen;
    if (position < 0 || position > bytes_.size())
        return CoreApi::FileFailure;
    position_ = position;
    return CoreApi::FileSuccess;
}

FileInt64Result MemoryFile::pos() const
{
    return {open_ ? CoreApi::FileSuccess : CoreApi::FileNotOpen, open_ ? position_ : 0};
}

bool MemoryFile::atEnd() const
{
    return open_ && position_ == bytes_.size();
}

FileInt64Result MemoryFile::size() const
{
    return {open_ ? CoreApi::FileSuccess : CoreApi::FileNotOpen, bytes_.size()};
}

FileByteArrayResult MemoryFile::read(int maximum)
{
    if (!open_)
        return {CoreApi::FileNotOpen, QByteArray()};
    if (mode_ != CoreApi::FileOpenRead)
        return {CoreApi::FileFailure, QByteArray()};
    if (position_ == bytes_.size())
        return {CoreApi::FileEndOfFile, QByteArray()};
    // With 10 bytes and the cursor at 8, read(5) gives 2 bytes. A negative maximum counts as 0 and
    // gives an empty success before the end.
    const int count = int(std::min<qint64>(std::max(maximum, 0), bytes_.size() - position_));
    const QByteArray piece = bytes_.mid(int(position_), count);
    position_ += count;
    return {CoreApi::FileSuccess, piece};
}

FileResult MemoryFile::write(const QByteArray &data)
{
    if (!open_)
        return CoreApi::FileNotOpen;
    if (mode_ != CoreApi::FileOpenWrite)
        return CoreApi::FileFailure;
    if (writesLeft_ == 0)
        return CoreApi::FileFailure;
    // Only a positive count runs down; -1 stays as it is, and at 0 the check above refuses before
    // any byte changes.
    if (writesLeft_ > 0)
        --writesLeft_;
    // Writing 3 bytes at 4 of 10 overwrites and keeps the size; at 9 it ends at 12 and grows the
    // array first.
    const qint64 end = position_ + data.size();
    if (end > bytes_.size())
        bytes_.resize(int(end));
    std::memcpy(bytes_.data() + position_, data.constData(), size_t(data.size()));
    position_ = end;
    return CoreApi::FileSuccess;
}
