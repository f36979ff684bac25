#pragma once

// A file of the container's kind held in memory, for the voice-file tests and the fuzz target: the
// container file's seek bounds, atEnd by open mode, a writer that starts an empty file and overwrites
// after seeking back, a reader that answers FileEndOfFile at the end. One thread.

#include "core/cryptocontainer/file_generated_interface.h"

#include <QByteArray>
#include <QString>

class MemoryFile : public CoreApi::FileGeneratedInterface
{
public:
    explicit MemoryFile(const QString &name, const QByteArray &bytes = QByteArray());

    CoreApi::FileResult open(CoreApi::FileOpenMode mode) override;
    CoreApi::FileResult openForWriteWithUniqueName() override { return open(CoreApi::FileOpenWrite); }
    CoreApi::FileResult close() override;
    CoreApi::FileResult seek(qint64 position) override;
    CoreApi::FileInt64Result pos() const override;
    bool atEnd() const override;
    CoreApi::FileInt64Result size() const override;
    CoreApi::FileByteArrayResult read(int maximum) override;
    CoreApi::FileResult write(const QByteArray &data) override;
    QString fileName() const override { return name_; }
    QString fileType() const override { return type_; }
    void setFileType(const QString &type) override { type_ = type; }
    void setFileInitiator(qint64) override { }
    bool isOpen() const override { return open_; }
    CoreApi::FileOpenMode openMode() const override { return mode_; }

    const QByteArray &bytes() const { return bytes_; }
    // Writes fail from the given count of successful ones on (-1: never).
    void failWritesAfter(int count) { writesLeft_ = count; }

private:
    QString name_;
    QString type_;
    QByteArray bytes_;
    bool open_ = false;
    CoreApi::FileOpenMode mode_ = CoreApi::FileOpenRead;
    qint64 position_ = 0;
    int writesLeft_ = -1;
};
