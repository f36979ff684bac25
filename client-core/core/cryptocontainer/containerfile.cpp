#include "containerfile.h"

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/schema_migration.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/text/stringutils.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <utility>

Q_LOGGING_CATEGORY(lcContainerFile, "c.files.cr")

namespace CoreApi {
namespace {

constexpr qint64 kBlockSize = CryptoContainer::SQLITE_BLOCK_SIZE;
const QString kDefaultFileType = QStringLiteral("application/octet-stream");

// Writers open anywhere in the process. The core state says "writing" while there is one, so a
// reader closing, or one writer of two, must not clear it.
std::atomic<int> openWriters {0};

// Every piece of stream work is a savepoint: a transaction of its own, or nested in a caller's
// transaction, where a failure takes back the stream's part and leaves the caller's.
const QString kStreamSavepoint = QStringLiteral("container_file");

} // namespace

ContainerFile::ContainerFile(const QString &path, const std::shared_ptr<CryptoContainer> &container,
                             std::shared_ptr<StateDispatcherInterface> stateDispatcher)
    : path_(CryptoContainer::cleanPath(path)), container_(container), stateDispatcher_(std::move(stateDispatcher))
{ }

ContainerFile::~ContainerFile()
{
    qCDebug(lcContainerFile) << "~ContainerFile" << static_cast<const void *>(this) << QThread::currentThreadId();
    close();
}

template<typename Result, typename Work> Result ContainerFile::onContainerThread(Result failure, Work &&work)
{
    const std::shared_ptr<CryptoContainer> container = container_.lock();
    if (!container)
        return failure;
    Result result = failure;
    // A call cancelled before it ran leaves the failure in place.
    postSyncCall(container.get(), [&] { result = work(*container); });
    return result;
}

FileResult ContainerFile::open(FileOpenMode mode)
{
    if (isOpen())
        return FileAlreadyOpen;
    if (path_.isEmpty() || (mode != FileOpenRead && mode != FileOpenWrite))
        return FileFailure;
    return onContainerThread(FileFailure, [this, mode](CryptoContainer &container) {
        openMode_ = mode;
        return mode == FileOpenWrite ? openForWriting(container) : openForReading(container);
    });
}

FileResult ContainerFile::openForWriteWithUniqueName()
{
    if (path_.isEmpty())
        return FileFailure;
    if (isOpen())
        return FileAlreadyOpen;
    return onContainerThread(FileFailure, [this](CryptoContainer &container) {
        const QString given = path_;
        while (container.fileExist(path_))
            path_ = stringutils::nextSuitableNameForFile(path_);
        openMode_ = FileOpenWrite;
        const FileResult result = openForWriting(container);
        if (result != FileSuccess)
            path_ = given;
        return result;
    });
}

FileResult ContainerFile::openForWriting(CryptoContainer &container)
{
    if (container.fileIsLockedForWrite(path_) || container.fileIsLockedForRead(path_))
        return FileAlreadyOpen;
    CryptoContainer::_InternalDirInfo dir;
    if (container.pathExistInternal(path_, dir))
        return FileIsDirectory;
    CryptoContainer::_InternalDirInfo parent;
    const QString parentPath = CryptoContainer::parentPath(path_);
    if (!container.pathExistInternal(parentPath, parent)) {
        if (!container.createDirectory(parentPath) || !container.pathExistInternal(parentPath, parent)) {
            qCCritical(lcContainerFile) << "Failed to create directory:" << parentPath;
            return FileParentNotCreated;
        }
    }
    schemamigration::Savepoint transaction(container.getSqlDatabase(), kStreamSavepoint);
    if (!transaction.isActive())
        return FileFailure;
    CryptoContainer::_InternalFileInfo existing;
    QList<CryptoContainer::PendingSignal> removed;
    // A writer always starts a new, empty file; other names of the old content keep it.
    if (container.fileExistInternal(path_, existing) && !container.removeFileInternal(path_, removed))
        return FileFailure;
    qint64 iNode = 0;
    if (!container.insertInodeInternal(iNode))
        return FileFailure;
    if (fileType_.isEmpty())
        fileType_ = kDefaultFileType;
    CryptoContainer::_InternalFileInfo file;
    file.name = QFileInfo(path_).fileName();
    file.dirsId = parent.id;
    file.iNode = iNode;
    file.size = -1;
    file.type = fileType_;
    if (!container.insertFileInternal(file) || !transaction.release())
        return FileFailure;
    container.emitPending(removed);
    emit container.callbackFileAdded(parent.path, file.name);
    emit container.callbackFileSystemChanged(parent.path);
    container.fileLockWrite(path_);
    ++openWriters;
    if (stateDispatcher_)
        stateDispatcher_->setWritingContainerFileState(true);
    reset();
    iNode_ = iNode;
    return FileSuccess;
}

FileResult ContainerFile::openForReading(CryptoContainer &container)
{
    CryptoContainer::_InternalFileInfo file;
    if (!container.fileExistInternal(path_, file))
        return FileNotFound;
    // The writer has not closed it (yet): its content and size are not there.
    if (file.size < 0)
        return FileFailure;
    reset();
    size_ = file.size;
    fileType_ = file.type;
    startBlock_ = container.getStartBlockInternal(file.iNode);
    currentBlock_ = startBlock_;
    container.fileLockRead(path_);
    iNode_ = file.iNode;
    return FileSuccess;
}

FileResult ContainerFile::close()
{
    if (!isOpen())
        return FileSuccess;
    bool closed = false;
    const FileResult result = onContainerThread(FileFailure, [this, &closed](CryptoContainer &container) {
        closed = true;
        return closeOnContainerThread(container);
    });
    // Without its container the stream has nothing left to write to; it is closed all the same.
    if (!closed) {
        releaseWriter();
        reset();
    }
    return result;
}

FileResult ContainerFile::closeOnContainerThread(CryptoContainer &container)
{
    const FileResult result = openMode_ == FileOpenWrite ? finishWriting(container) : FileSuccess;
    container.fileUnlock(path_);
    releaseWriter();
    reset();
    return result;
}

void ContainerFile::releaseWriter()
{
    if (openMode_ == FileOpenWrite && --openWriters == 0 && stateDispatcher_)
        stateDispatcher_->setWritingContainerFileState(false);
}

FileResult ContainerFile::finishWriting(CryptoContainer &container)
{
    const auto storeAttributes = [this, &container](qint64 size) {
        return container.updateFileSizeInternal(iNode_, size)
            && (initiator_ == 0
                || container.setExtAttributeInternal(iNode_, QLatin1String(kSourceIdAttribute),
                                                     QString::number(initiator_)));
    };
    const BlockState before = saved();
    {
        schemamigration::Savepoint transaction(container.getSqlDatabase(), kStreamSavepoint);
        if (transaction.isActive() && flush(container) == FileSuccess && storeAttributes(size_)
            && transaction.release())
            return FileSuccess;
    }
    // What did reach the container stays readable, with the size of what its blocks hold, and its
    // chain ends at its last stored block.
    qCWarning(lcContainerFile) << "close: the last block could not be stored:" << path_;
    restore(before);
    if (!stored_)
        endChain(container);
    const qint64 stored = container.chainLengthInternal(iNode_);
    if (stored >= 0)
        storeAttributes(stored);
    return FileFailure;
}

void ContainerFile::reset()
{
    iNode_ = 0;
    startBlock_ = 0;
    currentBlock_ = 0;
    nextBlock_ = 0;
    tailNext_ = 0;
    offset_ = 0;
    size_ = 0;
    readPosition_ = 0;
    writePosition_ = 0;
    block_.clear();
    stored_ = false;
}

FileResult ContainerFile::flush(CryptoContainer &container)
{
    if (!isOpen())
        return FileNotOpen;
    if (openMode_ != FileOpenWrite)
        return FileFailure;
    if (block_.isEmpty())
        return endChain(container) ? FileSuccess : FileFailure;
    if (stored_)
        return container.updateFileChainInternal(block_, currentBlock_) ? FileSuccess : FileFailure;
    if (!insertAndLink(container, block_))
        return FileFailure;
    block_.clear();
    offset_ = 0;
    size_ = std::max(size_, writePosition_);
    return FileSuccess;
}

bool ContainerFile::insertAndLink(CryptoContainer &container, const QByteArray &data)
{
    qint64 row = 0;
    if (!container.insertFileChainInternal(iNode_, data, row) || !linkBlock(container, row))
        return false;
    tailNext_ = CryptoContainer::CHAIN_EOF;
    return true;
}

bool ContainerFile::linkBlock(CryptoContainer &container, qint64 row)
{
    if (startBlock_ != 0) {
        // The last block may already point at the row, stored ahead of it.
        if (tailNext_ != row && !container.updatePrevBlockInternal(row, currentBlock_))
            return false;
    } else {
        if (!container.updateStartBlockInternal(iNode_, row))
            return false;
        startBlock_ = row;
    }
    currentBlock_ = row;
    return true;
}

bool ContainerFile::endChain(CryptoContainer &container)
{
    if (startBlock_ == 0 || tailNext_ == CryptoContainer::CHAIN_EOF)
        return true;
    if (!container.updatePrevBlockInternal(CryptoContainer::CHAIN_EOF, currentBlock_))
        return false;
    tailNext_ = CryptoContainer::CHAIN_EOF;
    return true;
}

// The blocks go in file order, each inserted with the id the next one will get, the last one too,
// whose successor comes with a later write or the close. So its data is stored once: updating
// nextChain afterwards makes SQLite write the whole row again, overflow pages and all, onto pages
// freed on the way, each of them journaled first, which costs more than the row itself. A guess
// that misses is mended by that same update, and a chain that ends where a guess was made is
// ended by one (see endChain), so the chain comes out the same either way.
bool ContainerFile::appendFullBlocks(CryptoContainer &container, const char *data, int count)
{
    qint64 expected = count > 0 ? container.nextFileChainIdInternal() : 0;
    for (int i = 0; i < count; ++i) {
        // The caller's bytes, not a copy: the driver hands SQLite its own copy of a bound blob,
        // and the statement's next run binds its own bytes before it reads any.
        const QByteArray slice = QByteArray::fromRawData(data + qint64(i) * kBlockSize, int(kBlockSize));
        const qint64 next = expected <= 0 ? CryptoContainer::CHAIN_EOF : expected + 1;
        qint64 row = 0;
        const bool inserted = next == CryptoContainer::CHAIN_EOF
            ? container.insertFileChainInternal(iNode_, slice, row)
            : container.insertLinkedFileChainInternal(iNode_, slice, next, row);
        if (!inserted || !linkBlock(container, row))
            return false;
        tailNext_ = next;
        expected = row + 1;
    }
    return true;
}

bool ContainerFile::storeBlock(CryptoContainer &container)
{
    if (stored_)
        return container.updateFileChainInternal(block_, currentBlock_);
    if (!insertAndLink(container, block_))
        return false;
    nextBlock_ = 0;
    stored_ = true;
    return true;
}

bool ContainerFile::loadBlockAt(CryptoContainer &container, qint64 target, qint64 walkFrom)
{
    qint64 next = walkFrom;
    qint64 current = 0;
    QByteArray data;
    if (!container.seekFileInternal(target, next, current, data) || current == 0)
        return false;
    currentBlock_ = current;
    nextBlock_ = next;
    block_ = data;
    stored_ = true;
    return true;
}

FileResult ContainerFile::seek(qint64 position)
{
    if (!isOpen())
        return FileNotOpen;
    if (position < 0 || position > size_)
        return FileFailure;
    return onContainerThread(FileFailure, [this, position](CryptoContainer &container) {
        if (openMode_ != FileOpenWrite)
            return seekForReading(container, position);
        // A seek may store the block in memory first; if it then cannot go on, the block goes
        // back to memory, and the file cannot end up with a short block inside it.
        return inWriteTransaction(container,
                                  [this, &container, position] { return seekForWriting(container, position); });
    });
}

FileResult ContainerFile::seekForReading(CryptoContainer &container, qint64 target)
{
    if (target == readPosition_)
        return FileSuccess;
    qint64 next = startBlock_;
    qint64 current = 0;
    QByteArray data;
    if (!container.seekFileInternal(target, next, current, data))
        return FileFailure;
    readPosition_ = target;
    currentBlock_ = next;
    offset_ = int(target % kBlockSize);
    block_ = data;
    return FileSuccess;
}

FileResult ContainerFile::seekForWriting(CryptoContainer &container, qint64 target)
{
    if (target == writePosition_)
        return FileSuccess;
    // Where the block in memory begins. The position modulo the block size would say the same,
    // except at the very end of a full block, where the next block would be taken for it.
    const qint64 blockStart = writePosition_ - offset_;
    if (target >= blockStart && target <= blockStart + kBlockSize) {
        offset_ = int(target - blockStart);
        if (block_.size() < offset_)
            block_.append(QByteArray(offset_ - block_.size(), '\0'));
        writePosition_ = target;
        return FileSuccess;
    }
    if (flush(container) != FileSuccess)
        return FileFailure;
    if (!loadBlockAt(container, target, startBlock_))
        return FileFailure;
    writePosition_ = target;
    // At the end of the file the position is the end of the last block, full or not.
    offset_ = nextBlock_ == 0 && target == size_ ? block_.size() : int(target % kBlockSize);
    return FileSuccess;
}

FileResult ContainerFile::write(const QByteArray &data)
{
    if (!isOpen())
        return FileNotOpen;
    if (openMode_ != FileOpenWrite)
        return FileFailure;
    return onContainerThread(FileFailure, [this, &data](CryptoContainer &container) {
        return inWriteTransaction(container, [this, &container, &data] { return writeBlocks(container, data); });
    });
}

template<typename Work> FileResult ContainerFile::inWriteTransaction(CryptoContainer &container, Work &&work)
{
    schemamigration::Savepoint transaction(container.getSqlDatabase(), kStreamSavepoint);
    if (!transaction.isActive())
        return FileFailure;
    const BlockState before = saved();
    FileResult result = work();
    if (result == FileSuccess && !transaction.release())
        result = FileFailure;
    // The rollback takes back every row the work touched; the stream follows it.
    if (result != FileSuccess)
        restore(before);
    return result;
}

FileResult ContainerFile::writeBlocks(CryptoContainer &container, const QByteArray &data)
{
    int consumed = 0;
    const int total = data.size();
    while (consumed < total && (writePosition_ < size_ || stored_)) {
        const int chunk = int(std::min<qint64>(total - consumed, kBlockSize - offset_));
        const int end = offset_ + chunk;
        if (end > block_.size()) {
            const int excess = end - block_.size();
            qCDebug(lcContainerFile) << "grow last block! " << excess;
            block_.resize(end);
            size_ += excess;
        }
        std::copy_n(data.constData() + consumed, chunk, block_.data() + offset_);
        offset_ = end;
        writePosition_ += chunk;
        consumed += chunk;
        if (offset_ < kBlockSize)
            return FileSuccess;
        // Even a block that took no byte now may hold earlier writes that only live in memory.
        if (!storeBlock(container))
            return FileFailure;
        if (writePosition_ == size_ && nextBlock_ == 0) {
            if (consumed == total)
                return FileSuccess;
            block_.clear();
            offset_ = 0;
            stored_ = false;
            break;
        }
        // The next block of the file follows the full one: the walk starts there and reads one row.
        if (!loadBlockAt(container, 0, nextBlock_))
            return FileFailure;
        offset_ = 0;
        if (consumed == total)
            return FileSuccess;
    }
    if (consumed == total)
        return FileSuccess;

    writePosition_ += total - consumed;
    const char *rest = data.constData() + consumed;
    int left = total - consumed;
    // The block in memory is completed first; the full blocks after it are stored from the
    // caller's bytes as they stand.
    if (!block_.isEmpty()) {
        const int fill = int(std::min<qint64>(left, kBlockSize - block_.size()));
        block_.append(rest, fill);
        rest += fill;
        left -= fill;
        if (block_.size() == kBlockSize) {
            if (!appendFullBlocks(container, block_.constData(), 1))
                return FileFailure;
            block_.clear();
        }
    }
    const int fullBlocks = int(left / kBlockSize);
    if (!appendFullBlocks(container, rest, fullBlocks))
        return FileFailure;
    block_.append(rest + qint64(fullBlocks) * kBlockSize, left - fullBlocks * int(kBlockSize));
    offset_ = block_.size();
    stored_ = false;
    nextBlock_ = 0;
    size_ = std::max(size_, writePosition_);
    return FileSuccess;
}

ContainerFile::BlockState ContainerFile::saved() const
{
    return {writePosition_, size_, startBlock_, currentBlock_, nextBlock_, tailNext_, offset_, block_, stored_};
}

void ContainerFile::restore(const BlockState &state)
{
    writePosition_ = state.position;
    size_ = state.size;
    startBlock_ = state.startBlock;
    currentBlock_ = state.currentBlock;
    nextBlock_ = state.nextBlock;
    tailNext_ = state.tailNext;
    offset_ = state.offset;
    block_ = state.block;
    stored_ = state.stored;
}

FileByteArrayResult ContainerFile::read(int maximum)
{
    if (!isOpen())
        return {FileNotOpen, QByteArray()};
    if (openMode_ != FileOpenRead)
        return {FileFailure, QByteArray()};
    if (readPosition_ == size_)
        return {FileEndOfFile, QByteArray()};
    const int count = int(std::min<qint64>(std::max(maximum, 0), size_ - readPosition_));
    return onContainerThread(FileByteArrayResult {FileFailure, QByteArray()},
                             [this, count](CryptoContainer &container) { return readBlocks(container, count); });
}

FileByteArrayResult ContainerFile::readBlocks(CryptoContainer &container, int count)
{
    QByteArray gathered;
    gathered.reserve(count);
    qint64 current = currentBlock_;
    int offset = offset_;
    QByteArray block = block_;
    while (gathered.size() < count) {
        if (offset < block.size()) {
            const int take = std::min(count - gathered.size(), block.size() - offset);
            gathered.append(block.constData() + offset, take);
            offset += take;
            continue;
        }
        const qint64 oldLength = block.size();
        FileByteArrayResult next = container.readFileChainInternal(current);
        if (next.result != FileSuccess) {
            qCWarning(lcContainerFile) << "readBlocksInternal"
                                       << "read not ok! currentBlock:" << oldLength << " fileSize:" << size_
                                       << " size:" << count << "error:" << next.result;
            // Part of the bytes would pass for the whole of them; the stream stays where it was.
            return {next.result, QByteArray()};
        }
        block = std::move(next.data);
        offset = 0;
        if (block.isEmpty())
            return {FileFailure, QByteArray()};
    }
    currentBlock_ = current;
    offset_ = offset;
    block_ = std::move(block);
    readPosition_ += gathered.size();
    return {FileSuccess, gathered};
}

FileInt64Result ContainerFile::pos() const
{
    if (!isOpen())
        return {FileNotOpen, 0};
    return {FileSuccess, openMode_ == FileOpenWrite ? writePosition_ : readPosition_};
}

bool ContainerFile::atEnd() const
{
    return isOpen() && (openMode_ == FileOpenWrite ? writePosition_ : readPosition_) == size_;
}

FileInt64Result ContainerFile::size() const
{
    return {isOpen() ? FileSuccess : FileNotOpen, size_};
}

} // namespace CoreApi
