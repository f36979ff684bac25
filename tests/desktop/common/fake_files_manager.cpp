/*
 * Serves an in-memory file tree and the streams over it. getFile() copies a path's bytes and fault
 * limits into a new stream; reads use that copy alone, while writes go straight back to the tree.
 * The tree, the call log and the read gate each have their own mutex. Recorded operations call
 * record() before taking the tree lock, so a hook run from there can change the tree without
 * deadlock and the operation sees the change.
 */
#include "fake_files_manager.h"

#include <chrono>

namespace {

// A stream over one file: reads go over a snapshot of its bytes, writes into the tree.
class FakeContainerFile : public CoreApi::FileGeneratedInterface
{
public:
    // Limits are fixed when the stream is made, so changing them later affects only streams
    // obtained afterwards. -1 means no limit.
    struct Faults
    {
        int readsAfter = -1;
        int writesAfter = -1;
        // Whether the tree had the file when the stream was made.
        bool exists = true;
    };

    FakeContainerFile(FakeFilesManager *tree, QString path, QByteArray bytes, Faults faults,
                      std::shared_ptr<FakeFilesManager::Gate> gate)
        : tree_(tree)
        , path_(std::move(path))
        , bytes_(std::move(bytes))
        , failAfter_(faults.readsAfter)
        , failWritesAfter_(faults.writesAfter)
        , exists_(faults.exists)
        , gate_(std::move(gate))
    { }

    CoreApi::FileResult open(CoreApi::FileOpenMode mode) override
    {
        if (open_)
            return CoreApi::FileAlreadyOpen;
        if (mode == CoreApi::FileOpenWrite)
            return openForWrite();
        if (mode != CoreApi::FileOpenRead)
            return CoreApi::FileFailure;
        if (!exists_)
            return CoreApi::FileNotFound;
        // The chunk counter is not reset here, so a read limit spans the stream's whole life,
        // including reopening.
        open_ = true;
        position_ = 0;
        return CoreApi::FileSuccess;
    }
    CoreApi::FileResult openForWriteWithUniqueName() override
    {
        if (open_)
            return CoreApi::FileAlreadyOpen;
        // Replacing path_ makes fileName(), later writes and the initiator all follow the chosen
        // name; the fault limits remain those of the requested path.
        path_ = tree_->uniqueName(path_);
        return openForWrite();
    }
    CoreApi::FileResult close() override
    {
        // Must run before writing_ is cleared: the initiator reaches the tree only when a writing
        // stream closes, and a stream opened for reading leaves none.
        if (open_ && writing_)
            tree_->setInitiator(path_, initiator_);
        open_ = false;
        writing_ = false;
        return CoreApi::FileSuccess;
    }
    CoreApi::FileResult seek(qint64 position) override
    {
        // Out-of-range positions are clamped: with 10 bytes, 25 becomes 10 and -3 becomes 0.
        // Opening for reading resets the position, so a seek made before that is lost.
        position_ = qBound<qint64>(0, position, bytes_.size());
        return CoreApi::FileSuccess;
    }
    CoreApi::FileInt64Result pos() const override { return {CoreApi::FileSuccess, position_}; }
    bool atEnd() const override { return !open_ || position_ >= bytes_.size(); }
    // This is the size of the snapshot; bytes written through the stream do not change it.
    CoreApi::FileInt64Result size() const override { return {CoreApi::FileSuccess, bytes_.size()}; }
    CoreApi::FileByteArrayResult read(int maximum) override
    {
        // The gate comes before every check, so reads that will fail or find the end are held and
        // counted too.
        gate_->pass();
        // The limit is tested before the end of the data: 6 bytes read in pieces of 3 with a limit
        // of 2 give two pieces, then FileFailure rather than FileEndOfFile.
        if (!open_ || (failAfter_ >= 0 && chunksRead_ >= failAfter_))
            return {CoreApi::FileFailure, {}};
        if (position_ >= bytes_.size())
            return {CoreApi::FileEndOfFile, {}};
        ++chunksRead_;
        const QByteArray piece = bytes_.mid(int(position_), maximum);
        // Advancing by the piece's real size lets a short last piece land exactly on the end: 10
        // bytes read by 4 move the position to 4, 8 and 10.
        position_ += piece.size();
        return {CoreApi::FileSuccess, piece};
    }
    CoreApi::FileResult write(const QByteArray &data) override
    {
        // A write refused by the limit leaves the chunks written before it in the tree, so a test
        // can examine the partial file.
        if (!open_ || !writing_ || (failWritesAfter_ >= 0 && chunksWritten_ >= failWritesAfter_))
            return CoreApi::FileFailure;
        ++chunksWritten_;
        tree_->writeFile(path_, data, true);
        return CoreApi::FileSuccess;
    }
    QString fileName() const override { return path_; }
    QString fileType() const override { return {}; }
    void setFileType(const QString &) override { }
    void setFileInitiator(qint64 initiator) override { initiator_ = initiator; }
    bool isOpen() const override { return open_; }
    CoreApi::FileOpenMode openMode() const override
    {
        return writing_ ? CoreApi::FileOpenWrite : CoreApi::FileOpenRead;
    }

private:
    CoreApi::FileResult openForWrite()
    {
        // Existing content is dropped at open, which is why write() can simply append.
        tree_->writeFile(path_, QByteArray(), false);
        open_ = true;
        writing_ = true;
        return CoreApi::FileSuccess;
    }

    // Not owned: the manager must outlive any writing or closing of a stream opened for writing.
    FakeFilesManager *const tree_;
    QString path_;
    const QByteArray bytes_;
    const int failAfter_;
    const int failWritesAfter_;
    const bool exists_;
    bool writing_ = false;
    int chunksWritten_ = 0;
    qint64 initiator_ = 0;
    // Shared ownership keeps the mutex and condition variable alive for a read still blocked while
    // the manager is destroyed.
    const std::shared_ptr<FakeFilesManager::Gate> gate_;
    bool open_ = false;
    qint64 position_ = 0;
    int chunksRead_ = 0;
};

} // namespace

void FakeFilesManager::Gate::pass()
{
    std::unique_lock<std::mutex> locker(lock);
    if (!closed)
        return;
    // Counted before the wait, so a test polling readsAtGate() can see a read that is still
    // blocked. The count never goes down.
    ++waited;
    // A test that forgets its gate ends in its own failure, not in a hang.
    opened.wait_for(locker, std::chrono::seconds(10), [this] { return !closed; });
}

FakeFilesManager::FakeFilesManager()
    : CoreApi::FilesGeneratedInterface(false), FakeCoreObject(this), gate_(std::make_shared<Gate>())
{ }

FakeFilesManager::~FakeFilesManager()
{
    // Wakes blocked reads at once instead of leaving them to wait out the time limit.
    openReadGate();
}

void FakeFilesManager::setFile(const QString &path, const QByteArray &bytes)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    // Replaces any earlier content; streams already handed out keep their old snapshot.
    files_.insert(path, bytes);
}

void FakeFilesManager::addDirectory(const QString &path)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    directories_.insert(path);
}

void FakeFilesManager::failReadsAfter(const QString &path, int chunks)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    failAfter_.insert(path, chunks);
}

void FakeFilesManager::closeReadGate()
{
    const std::lock_guard<std::mutex> locker(gate_->lock);
    gate_->closed = true;
}

void FakeFilesManager::openReadGate()
{
    const std::lock_guard<std::mutex> locker(gate_->lock);
    gate_->closed = false;
    gate_->opened.notify_all();
}

int FakeFilesManager::readsAtGate() const
{
    const std::lock_guard<std::mutex> locker(gate_->lock);
    return gate_->waited;
}

void FakeFilesManager::setListing(const QString &path, const QList<qint64> &ids)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    listings_.insert(path, ids);
}

void FakeFilesManager::setFileInfo(const CoreApi::FileInfo &info)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    infos_.insert(info.id, info);
}

void FakeFilesManager::setThumbnailOf(qint64 id, const QByteArray &thumbnail)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    thumbnails_.insert(id, thumbnail);
}

bool FakeFilesManager::hasFile(const QString &path) const
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    return files_.contains(path);
}

std::shared_ptr<CoreApi::FileGeneratedInterface> FakeFilesManager::getFile(const QString &path)
{
    record(QStringLiteral("getFile"), {path});
    const std::lock_guard<std::mutex> locker(treeLock_);
    // A path that has no file yet gives a stream to write it; reading it fails.
    if (path.isEmpty())
        return nullptr;
    // Bytes, limits and existence are read under one lock, so the stream starts from a single
    // consistent state of the tree.
    const FakeContainerFile::Faults faults {failAfter_.value(path, -1), failWritesAfter_.value(path, -1),
                                            files_.contains(path)};
    return std::make_shared<FakeContainerFile>(this, path, files_.value(path), faults, gate_);
}

bool FakeFilesManager::removeFile(const QString &fileName)
{
    record(QStringLiteral("removeFile"), {fileName});
    const std::lock_guard<std::mutex> locker(treeLock_);
    // Only the bytes go. Limits, thumbnail and initiator stored for the path stay and apply again
    // if it is rewritten.
    return files_.remove(fileName) > 0;
}

bool FakeFilesManager::fileExist(const QString &fileName)
{
    record(QStringLiteral("fileExist"), {fileName});
    return hasFile(fileName);
}

bool FakeFilesManager::pathExist(const QString &dirPath)
{
    // Directories are known only from addDirectory(): a file at "a/b.txt" does not make "a" exist.
    // This query is not recorded.
    const std::lock_guard<std::mutex> locker(treeLock_);
    return directories_.contains(dirPath);
}

CoreApi::Int64ListResult FakeFilesManager::getFilesIdsList(const QString &path, const QString &filter,
                                                           CoreApi::FileListSelectType selectType,
                                                           CoreApi::FileListSortType sortType)
{
    record(QStringLiteral("getFilesIdsList"), {path, filter, int(selectType), int(sortType)});
    const std::lock_guard<std::mutex> locker(treeLock_);
    // A listing set to an empty list still answers Ok, unlike a path with no listing.
    if (!listings_.contains(path))
        return {CoreApi::APIResult::InvalidId, {}};
    return {CoreApi::APIResult::Ok, listings_.value(path)};
}

CoreApi::FileInfo FakeFilesManager::getFileInfoById(qlonglong id)
{
    record(QStringLiteral("getFileInfoById"), {id});
    const std::lock_guard<std::mutex> locker(treeLock_);
    // An unknown id gives a default-constructed record, not an error.
    return infos_.value(id);
}

QByteArray FakeFilesManager::getThumbnailById(qlonglong id)
{
    record(QStringLiteral("getThumbnailById"), {id});
    const std::lock_guard<std::mutex> locker(treeLock_);
    return thumbnails_.value(id);
}

QByteArray FakeFilesManager::fileBytes(const QString &path) const
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    return files_.value(path);
}

QStringList FakeFilesManager::paths() const
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    QStringList all = files_.keys();
    all.sort();
    return all;
}

void FakeFilesManager::failWritesAfter(const QString &path, int chunks)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    failWritesAfter_.insert(path, chunks);
}

QByteArray FakeFilesManager::thumbnailOf(const QString &path) const
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    return pathThumbnails_.value(path);
}

qint64 FakeFilesManager::initiatorOf(const QString &path) const
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    return initiators_.value(path);
}

void FakeFilesManager::writeFile(const QString &path, const QByteArray &bytes, bool append)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    // Appending to a path that is absent creates it, so a file removed during writing reappears
    // with only the later chunks.
    if (append)
        files_[path] += bytes;
    else
        files_.insert(path, bytes);
}

void FakeFilesManager::setInitiator(const QString &path, qint64 initiator)
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    initiators_.insert(path, initiator);
}

QString FakeFilesManager::uniqueName(const QString &path) const
{
    const std::lock_guard<std::mutex> locker(treeLock_);
    if (!files_.contains(path))
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // The number goes before the last dot of the file name: "docs/a.txt" has its slash at 4 and
    // dot at 6, giving "docs/a(1).txt". A dot in a directory or at the start of the name is no
    // extension, so "v1.2/readme" becomes "v1.2/readme(1)" and ".hidden" becomes ".hidden(1)".
    const int cut = dot > slash + 1 ? dot : path.size();
    // Ends at the first gap, as the tree is finite. The name is not reserved; it is taken only
    // once something is written there.
    for (int n = 1;; ++n) {
        const QString candidate = path.left(cut) + QStringLiteral("(%1)").arg(n) + path.mid(cut);
        if (!files_.contains(candidate))
            return candidate;
    }
}

bool FakeFilesManager::setThumbnail(const QString &path, const QByteArray &thumbnail)
{
    // The log holds the thumbnail's size, not its bytes, which thumbnailOf() gives.
    record(QStringLiteral("setThumbnail"), {path, thumbnail.size()});
    const std::lock_guard<std::mutex> locker(treeLock_);
    if (!files_.contains(path))
        return false;
    // Kept by path, apart from the thumbnails by id, so getThumbnailById() does not return it.
    pathThumbnails_.insert(path, thumbnail);
    return true;
}

#include "moc_fake_files_manager.cpp"
