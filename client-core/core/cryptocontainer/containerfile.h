#pragma once

#include "core/cryptocontainer/file_generated_interface.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcContainerFile)

namespace CoreApi {

class CryptoContainer;
class StateDispatcherInterface;

// A stream over one file of the container, stored as a chain of blocks of SQLITE_BLOCK_SIZE bytes
// (all full but the last). It keeps one block in memory: sequential writes cost one insert per
// block, and a seek inside that block costs no database access. A writer creates the file anew,
// with size -1 until it closes, which keeps readers out until then.
class ContainerFile : public FileGeneratedInterface
{
public:
    ContainerFile(const QString &path, const std::shared_ptr<CryptoContainer> &container,
                  std::shared_ptr<StateDispatcherInterface> stateDispatcher);
    ~ContainerFile() override;

    FileResult open(FileOpenMode mode) override;
    FileResult openForWriteWithUniqueName() override;
    // A writer's failed last flush or size update is reported; the file then keeps the bytes that
    // reached the container, with a size that matches them.
    FileResult close() override;
    FileResult seek(qint64 position) override;
    FileInt64Result pos() const override;
    bool atEnd() const override;
    FileInt64Result size() const override;
    // A failure to read a later block fails the whole read; no bytes are taken.
    FileByteArrayResult read(int maximum) override;
    // All or nothing: a failed write leaves the file and the stream as they were before it.
    FileResult write(const QByteArray &data) override;
    QString fileName() const override { return path_; }
    QString fileType() const override { return fileType_; }
    void setFileType(const QString &type) override { fileType_ = type; }
    void setFileInitiator(qint64 initiator) override { initiator_ = initiator; }
    bool isOpen() const override { return iNode_ > 0; }
    FileOpenMode openMode() const override { return openMode_; }

private:
    // The part of the stream that a write changes, kept to undo a failed one.
    struct BlockState
    {
        qint64 position = 0;
        qint64 size = 0;
        qint64 startBlock = 0;
        qint64 currentBlock = 0;
        qint64 nextBlock = 0;
        qint64 tailNext = 0;
        int offset = 0;
        QByteArray block;
        bool stored = false;
    };

    template<typename Result, typename Work> Result onContainerThread(Result failure, Work &&work);

    FileResult openForWriting(CryptoContainer &container);
    FileResult openForReading(CryptoContainer &container);
    FileResult closeOnContainerThread(CryptoContainer &container);
    FileResult finishWriting(CryptoContainer &container);
    FileResult flush(CryptoContainer &container);
    bool storeBlock(CryptoContainer &container);
    bool insertAndLink(CryptoContainer &container, const QByteArray &data);
    // Points the file's last block (or its inode) at the row, which becomes the last block.
    bool linkBlock(CryptoContainer &container, qint64 row);
    // Gives the last stored block the end mark when it points ahead at a block not stored.
    bool endChain(CryptoContainer &container);
    // Stores the `count` full blocks at `data` after the last block, each pointing ahead.
    bool appendFullBlocks(CryptoContainer &container, const char *data, int count);
    bool loadBlockAt(CryptoContainer &container, qint64 target, qint64 walkFrom);
    FileResult seekForReading(CryptoContainer &container, qint64 target);
    FileResult seekForWriting(CryptoContainer &container, qint64 target);
    FileResult writeBlocks(CryptoContainer &container, const QByteArray &data);
    // Runs stream work in one transaction; on failure the rows and the stream go back together.
    template<typename Work> FileResult inWriteTransaction(CryptoContainer &container, Work &&work);
    FileByteArrayResult readBlocks(CryptoContainer &container, int count);
    void reset();
    void releaseWriter();

    BlockState saved() const;
    void restore(const BlockState &state);

    QString path_;
    FileOpenMode openMode_ = FileOpenRead;
    qint64 size_ = 0;
    qint64 readPosition_ = 0;
    qint64 writePosition_ = 0;
    std::weak_ptr<CryptoContainer> container_;
    qint64 iNode_ = 0;
    qint64 startBlock_ = 0;
    qint64 currentBlock_ = 0;
    qint64 nextBlock_ = 0;
    // The nextChain of the file's last stored block: the end mark, or the id the block after it is
    // expected to get, stored ahead of it (only while that block is still in memory or unwritten);
    // 0 before the first block.
    qint64 tailNext_ = 0;
    int offset_ = 0;
    QByteArray block_;
    bool stored_ = false;
    QString fileType_;
    qint64 initiator_ = 0;
    std::shared_ptr<StateDispatcherInterface> stateDispatcher_;
};

} // namespace CoreApi
