#pragma once

#include "header_processor.h"
#include "message_decryptor.h"
#include "messagesendreceiverstructsV2.h"
#include "parse_result.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcFilesJoiner)

namespace CoreApi {
class FileGeneratedInterface;
class FileSystemInterface;
class LocalCachedCertificatesStorageInterface;

namespace ApiV2 {

// Turns the block files of one downloaded message back into what the sender had: the headers
// ("0" and "1") give the message key and attributes, and the content blocks "2", "3", … are
// decrypted, checked and joined into one file of the chat's directory in the container.
// Each content block file is the IV, the ciphertext and the GCM tag; it is read in pieces of
// kPieceSize, so a block of any size is joined in constant memory.
// Made by the decryptor task on its own thread (the crypto thread) for one message and used only
// there; the container's calls block until the container has done them.
class FilesJoiner : public QObject
{
public:
    static constexpr int kPieceSize = 0x20000;
    // Block numbers are 8-bit and start at 2, so 253 is the most a message can carry.
    static constexpr int kMaxBlocksCount = 253;
    static constexpr int kFirstBlockNumber = 2;
    // The joined file's name when the sender's name has nothing usable left.
    static constexpr const char *kFallbackFileName = "file";

    FilesJoiner(std::shared_ptr<FileSystemInterface> fileSystem, std::shared_ptr<FileForDeviceExInternal2> file,
                OwnEcKeys ecKeys, QString downloadsPath, QString chatsRootPath,
                std::shared_ptr<LocalCachedCertificatesStorageInterface> certificatesStorage,
                QObject *parent = nullptr);
    ~FilesJoiner() override;

    // Files "0" and "1": on success the decryptor holds the message key and the attributes are
    // filled.
    ParseResult parseHeaders();
    // Only after parseHeaders succeeded. Reads the stop flag before every piece of a block.
    ParseResult parseFileBody(const QAtomicInt &stop);

    const MessageDownloadAttributes &attributes() const { return attributes_; }
    // The joined file's container path, set on success (and while the join runs).
    const QString &outputPath() const { return outputPath_; }

    // The last path segment of a name from another user's header, without NUL or control
    // characters; empty, "." and ".." give the fallback name.
    static QString cleanFileName(const QString &name);

    // While a file is joined, a note in this container directory names it, so that a join cut
    // short by a crash or a kill leaves no half-written file: removeUnfinishedJoins, at the next
    // start, removes every file so named and the notes.
    static constexpr const char *kJoinsDirectory = "/.joining";
    static void removeUnfinishedJoins(FileSystemInterface &fileSystem);

private:
    std::unique_ptr<FileGeneratedInterface> initFile();
    ParseResult parseEncryptedFile(const QAtomicInt &stop);
    bool ensureDirectory(const QString &path);
    QString joinNotePath() const;
    void writeJoinNote(const QString &outputPath);
    void removeJoinNote();
    QString messageDirectory() const;
    QByteArray logName() const { return objectName().toLatin1(); }

    QString outputPath_;
    MessageDecryptor decryptor_;
    MessageDownloadAttributes attributes_;
    QString downloadsPath_;
    QString chatsRootPath_;
    std::shared_ptr<FileForDeviceExInternal2> file_;
    OwnEcKeys ecKeys_;
    std::shared_ptr<FileSystemInterface> fileSystem_;
    std::shared_ptr<LocalCachedCertificatesStorageInterface> certificatesStorage_;
};

} // namespace ApiV2
} // namespace CoreApi
