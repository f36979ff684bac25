/*
 * Serves the core's file interface from one byte array, one position and one mode. open() puts the
 * position at 0 and empties the bytes for writing; read() and write() then move the position and
 * answer an error code when the stream is in the wrong state. close() keeps the bytes, so a test
 * can write a backup, look at it through data(), or open the same object again to read it.
 */
#pragma once

#include "core/cryptocontainer/file_generated_interface.h"

#include <QByteArray>

// A file stream over bytes in memory, for backups that no container file would hold: damaged,
// cut short or forged ones. Writes can be made to fail.
class MemoryBackupFile : public CoreApi::FileGeneratedInterface
{
public:
    explicit MemoryBackupFile(QByteArray data = {}) : data_(std::move(data)) { }

    const QByteArray &data() const { return data_; }
    // write() looks at it on each call, so a test can switch it on in mid-stream; bytes taken
    // before that stay.
    bool failWrites = false;

    CoreApi::FileResult open(CoreApi::FileOpenMode mode) override
    {
        if (open_)
            return CoreApi::FileAlreadyOpen;
        open_ = true;
        mode_ = mode;
        position_ = 0;
        if (mode == CoreApi::FileOpenWrite)
            data_.clear();
        return CoreApi::FileSuccess;
    }
    CoreApi::FileResult openForWriteWithUniqueName() override { return open(CoreApi::FileOpenWrite); }
    CoreApi::FileResult close() override
    {
        open_ = false;
        return CoreApi::FileSuccess;
    }
    CoreApi::FileResult seek(qint64 position) override
    {
        // The end itself is a valid target: with 10 bytes, 10 is accepted and 11 is refused,
        // leaving the position as it was.
        if (position < 0 || position > data_.size())
            return CoreApi::FileFailure;
        position_ = int(position);
        return CoreApi::FileSuccess;
    }
    CoreApi::FileInt64Result pos() const override { return {CoreApi::FileSuccess, position_}; }
    bool atEnd() const override { return position_ >= data_.size(); }
    CoreApi::FileInt64Result size() const override { return {CoreApi::FileSuccess, data_.size()}; }
    CoreApi::FileByteArrayResult read(int maximum) override
    {
        if (!open_)
            return {CoreApi::FileNotOpen, {}};
        if (atEnd())
            return {CoreApi::FileEndOfFile, {}};
        const QByteArray part = data_.mid(position_, maximum);
        // Moves by what was really taken, since mid() stops at the end: with 10 bytes, position 8
        // and maximum 5, two bytes come back and the position is 10.
        position_ += part.size();
        return {CoreApi::FileSuccess, part};
    }
    CoreApi::FileResult write(const QByteArray &data) override
    {
        if (!open_ || mode_ != CoreApi::FileOpenWrite || failWrites)
            return CoreApi::FileFailure;
        data_.append(data);
        position_ = data_.size();
        return CoreApi::FileSuccess;
    }
    QString fileName() const override { return QStringLiteral("memory"); }
    QString fileType() const override { return type_; }
    void setFileType(const QString &type) override { type_ = type; }
    void setFileInitiator(qint64) override { }
    bool isOpen() const override { return open_; }
    CoreApi::FileOpenMode openMode() const override { return mode_; }

private:
    QByteArray data_;
    int position_ = 0;
    bool open_ = false;
    CoreApi::FileOpenMode mode_ = CoreApi::FileOpenRead;
    QString type_;
};
