#pragma once

#include "block_file_writer.h"
#include "message_encryptor.h"
#include "messagesendreceiverstructsV2.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcFileSplitter)

namespace CoreApi {
class FileSystemInterface;

namespace ApiV2 {

class ContentHash;

// Turns one outgoing message into the files the message service receives, in the upload's block
// directory on the local disk: "0" the public header, "1" its hash, the IV, the encrypted header
// and its tag, and, with content, "2" the IV, the whole content as one GCM stream and its tag.
// Also rewrites the public header of a message already split, for changed certificates.
// Made on the encryptor task's thread (the crypto thread) for one operation and used only there;
// the content is read from the container with blocking calls, and its blocks are written by a
// writer thread meanwhile.
class FileSplitter : public QObject
{
public:
    enum ConstructorMode { ClearBlocks = 0, KeepBlocks = 1 };

    // Content is read in pieces of this size, so that at most one piece is held at a time.
    static constexpr int kPieceSize = 131040;
    // Every file carrying a GCM stream holds its IV before and its tag after the ciphertext.
    static constexpr qint64 kStreamOverhead = MessageEncryptor::kIvSize + MessageEncryptor::kTagSize;

    FileSplitter(std::shared_ptr<FileSystemInterface> fileSystem, std::shared_ptr<PendingUpload> upload,
                 ConstructorMode mode, QObject *parent = nullptr);

    // In this order, each only after the one before succeeded: file "0", file "1", file "2".
    bool makePublicHeader();
    bool makeEncryptedHeader();
    // Reads the stop flag once per piece, before the piece is encrypted.
    bool makeBlocksFromFile(const QAtomicInt &stop);
    // After makePublicHeader of a re-encryption: only the hash at the start of "1" changes.
    bool fixupEncryptedHeader();

    QString getIndex() const { return QString::number(index_); }

    // What a successful split leaves for the upload record.
    const QByteArray &macXor() const { return macXor_; }
    quint64 encryptedSize() const { return encryptedSize_; }
    quint16 blocksCount() const { return blocksCount_; }
    const QByteArray &contentHash() const { return contentHash_; }

    // How many bytes of a buffer go into the current block file, whose write position is
    // `position`; 64-bit so that no size near or above 4 GiB wraps.
    static qint64 pieceLength(qint64 bufferSize, qint64 blockSize, qint64 position);

private:
    void clearData();
    void makeBlocksDirectory() const;
    bool writeWithoutSplit(const QByteArray &data, const QByteArray &trailer);
    bool writeFile(const QString &path, const QByteArray &data, const QByteArray &trailer);
    void updateBlocksCount();
    bool writeWithSplitV3(const QByteArray &piece, ContentHash &hash);
    bool writeEmpty(ContentHash &hash);
    bool writeToBlock(const QByteArray &data);
    // False, with the block removed, when the bytes could not be handed to the writer.
    bool writeToContentBlock(const QByteArray &data);
    // Flushes and closes the block file; on a failure the file is removed.
    bool closeBlock();
    void dropBlockFile();
    void xorIntoMac(const QByteArray &tag);
    QString blockPath() const;
    QByteArray logName() const { return objectName().toLatin1(); }

    std::shared_ptr<FileSystemInterface> fileSystem_;
    std::shared_ptr<PendingUpload> upload_;
    QString messageBlocksPath_;
    QFile blockFile_;
    // The content blocks: written by a thread of their own while the next piece is read.
    BlockFileWriter contentWriter_;
    MessageEncryptor encryptor_;
    quint64 index_ = 0;
    qint64 fileSize_ = 0;
    quint16 blocksCount_ = 0;
    qint64 blockSize_ = 0;
    quint64 consumedSize_ = 0;
    quint64 encryptedSize_ = 0;
    QByteArray macXor_;
    QByteArray contentHash_;
};

} // namespace ApiV2
} // namespace CoreApi
