#include "fake_files_manager.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {

// A read-only stream over a snapshot of one file's bytes.
class FakeContainerFile : public CoreApi::FileGeneratedInterface
{
public:
    FakeContainerFile(QString path, QByteArray bytes, int failAfter, std::shared_ptr<FakeFilesManager::Gate> gate)
        : path_(std::move(path)), bytes_(std::move(bytes)), failAfter_(failAfter), gate_(std::move(gate))
    { }

    CoreApi::FileResult open(CoreApi::FileOpenMode mode) override
    {
        if (mode != CoreApi::FileOpenRead)
            return CoreApi::FileFailure;
        open_ = true;
        position_ = 0;
        return CoreApi::FileSuccess;
    }
    CoreApi::FileResult openForWriteWithUniqueName() override { return CoreApi::FileFailure; }
    CoreApi::FileResult close() override
    {
        open_ = false;
        return CoreApi::FileSuccess;
    }
    CoreApi::FileResult seek(qint64 position) override
    {
        position_ = qBound<qint64>(0, position, bytes_.size());
        return CoreApi::FileSuccess;
    }
    CoreApi::FileInt64Result pos() const override { return {CoreApi::FileSuccess, position_}; }
    bool atEnd() const override { return !open_ || position_ >= bytes_.size(); }
    CoreApi::FileInt64Result size() const override { return {CoreApi::FileSuccess, bytes_.size()}; }
    CoreApi::FileByteArrayResult read(int maximum) override
    {
        gate_->pass();
        if (!open_ || (failAfter_ >= 0 && chunksRead_ >= failAfter_))
            return {CoreApi::FileFailure, {}};
        if (position_ >= bytes_.size())
            return {CoreApi::FileEndOfFile, {}};
        ++chunksRead_;
        const QByteArray piece = bytes_.mid(int(position_), maximum);
        position_ += piece.size();
        return {CoreApi::FileSuccess, piece};
    }
    CoreApi::FileResult write(const QByteArray &) override { return CoreApi::FileFailure; }
    QString fileName() const override { return path_; }
    QString fileType() const override { return {}; }
    void setFileType(const QString &) override { }
    void setFileInitiator(qint64) override { }
    bool isOpen() const override { return open_; }
    CoreApi::FileOpenMode openMode() const override { return CoreApi::FileOpenRead; }

private:
    const QString path_;
    const QByteArray bytes_;
    const int failAfter_;
    const std::shared_ptr<FakeFilesManager::Gate> gate_;
    bool open_ = false;
    qint64 position_ = 0;
    int chunksRead_ = 0;
};

} // namespace

void FakeFilesManager::Gate::pass()
{
    QMutexLocker locker(&lock);
    if (!closed)
        return;
    ++waited;
    // A test that forgets its gate ends in its own failure, not in a hang.
    const QDeadlineTimer deadline(10000);
    while (closed && !deadline.hasExpired())
        opened.wait(&lock, deadline);
}

FakeFilesManager::FakeFilesManager()
    : CoreApi::FilesGeneratedInterface(false), FakeCoreObject(this), gate_(std::make_shared<Gate>())
{ }

FakeFilesManager::~FakeFilesManager()
{
    openReadGate();
}

void FakeFilesManager::setFile(const QString &path, const QByteArray &bytes)
{
    const QMutexLocker locker(&treeLock_);
    files_.insert(path, bytes);
}

void FakeFilesManager::addDirectory(const QString &path)
{
    const QMutexLocker locker(&treeLock_);
    directories_.insert(path);
}

void FakeFilesManager::failReadsAfter(const QString &path, int chunks)
{
    const QMutexLocker locker(&treeLock_);
    failAfter_.insert(path, chunks);
}

void FakeFilesManager::closeReadGate()
{
    const QMutexLocker locker(&gate_->lock);
    gate_->closed = true;
}

void FakeFilesManager::openReadGate()
{
    const QMutexLocker locker(&gate_->lock);
    gate_->closed = false;
    gate_->opened.wakeAll();
}

int FakeFilesManager::readsAtGate() const
{
    const QMutexLocker locker(&gate_->lock);
    return gate_->waited;
}

void FakeFilesManager::setListing(const QString &path, const QList<qint64> &ids)
{
    const QMutexLocker locker(&treeLock_);
    listings_.insert(path, ids);
}

void FakeFilesManager::setFileInfo(const CoreApi::FileInfo &info)
{
    const QMutexLocker locker(&treeLock_);
    infos_.insert(info.id, info);
}

void FakeFilesManager::setThumbnailOf(qint64 id, const QByteArray &thumbnail)
{
    const QMutexLocker locker(&treeLock_);
    thumbnails_.insert(id, thumbnail);
}

bool FakeFilesManager::hasFile(const QString &path) const
{
    const QMutexLocker locker(&treeLock_);
    return files_.contains(path);
}

std::shared_ptr<CoreApi::FileGeneratedInterface> FakeFilesManager::getFile(const QString &path)
{
    record(QStringLiteral("getFile"), {path});
    const QMutexLocker locker(&treeLock_);
    if (!files_.contains(path))
        return nullptr;
    return std::make_shared<FakeContainerFile>(path, files_.value(path), failAfter_.value(path, -1), gate_);
}

bool FakeFilesManager::removeFile(const QString &fileName)
{
    record(QStringLiteral("removeFile"), {fileName});
    const QMutexLocker locker(&treeLock_);
    return files_.remove(fileName) > 0;
}

bool FakeFilesManager::fileExist(const QString &fileName)
{
    record(QStringLiteral("fileExist"), {fileName});
    return hasFile(fileName);
}

bool FakeFilesManager::pathExist(const QString &dirPath)
{
    const QMutexLocker locker(&treeLock_);
    return directories_.contains(dirPath);
}

CoreApi::Int64ListResult FakeFilesManager::getFilesIdsList(const QString &path, const QString &filter,
                                                           CoreApi::FileListSelectType selectType,
                                                           CoreApi::FileListSortType sortType)
{
    record(QStringLiteral("getFilesIdsList"), {path, filter, int(selectType), int(sortType)});
    const QMutexLocker locker(&treeLock_);
    if (!listings_.contains(path))
        return {CoreApi::APIResult::InvalidId, {}};
    return {CoreApi::APIResult::Ok, listings_.value(path)};
}

CoreApi::FileInfo FakeFilesManager::getFileInfoById(qlonglong id)
{
    record(QStringLiteral("getFileInfoById"), {id});
    const QMutexLocker locker(&treeLock_);
    return infos_.value(id);
}

QByteArray FakeFilesManager::getThumbnailById(qlonglong id)
{
    record(QStringLiteral("getThumbnailById"), {id});
    const QMutexLocker locker(&treeLock_);
    return thumbnails_.value(id);
}
