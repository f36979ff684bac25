// The reader of downloaded message files over block files made from the input: the sender's file
// name, the record's block count and content blocks of any size and bytes. The message key is
// cached, so every input reaches decryption. Whatever the blocks hold, a failed join leaves no
// file in the container, a block is asked for again only by a number the record names, and a
// joined file lies directly in its chat's directory with the size written back.
//
// Input: a flags byte (1: the message has content, 2: every block is downloaded), the block
// count (16-bit, big-endian), a name length byte and the name, then blocks "2", "3", … as a
// 16-bit big-endian length and that many bytes.
#include "core/api/messages/files_joiner.h"
#include "core/api/messages/header_processor.h"
#include "core/api/messages/message_encryptor.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/cryptocontainer/filesystem_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace CoreApi;
using namespace CoreApi::ApiV2;

namespace {

// Used on both sides: encryptedHeader() encrypts block "1" with this pair and FixedKeyStorage
// hands the same pair to the reader. If the two sides differed, the check on parseHeaders() would
// stop every run.
const QByteArray kKey = QByteArray::fromHex("101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f");
const QByteArray kAad = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
constexpr qint64 kDownloadId = 1;
constexpr qint64 kChatId = 42;
// Ends in a slash because the chat id is appended directly: chat 42 gives "/.chats/42".
const QString kChatsRoot = QStringLiteral("/.chats/");

// A broken expectation stops the run with the line that says which one.
#define check(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "expectation failed at line %d: %s\n", __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// The container's file system in memory: files by path, directories as a set of paths.
class MemoryFileSystem : public FileSystemInterface
{
public:
    MemoryFileSystem() : FileSystemInterface(false) { }

    // Keys are the cleaned paths MemoryFile writes under. removeFile() and fileExist() look a path
    // up exactly as given, so it has to be in the form fileName() returns.
    QHash<QString, QByteArray> files;
    QHash<QString, QString> types;
    QSet<QString> directories;

    std::unique_ptr<FileGeneratedInterface> getFileDescriptor(const QString &path) override;
    CoreApi::FileInfo getFileInfo(const QString &) override { return {}; }
    QList<CoreApi::FileInfo> getFileInfos(const QString &, bool) override { return {}; }
    QList<CoreApi::FileInfo> getFileInfosV2(const QString &) override { return {}; }
    bool createDirectory(const QString &path) override
    {
        // Cleaning drops a trailing slash, so "/.chats/42/" is stored as "/.chats/42", the form
        // QFileInfo::path() yields in openForWriteWithUniqueName().
        directories.insert(QDir::cleanPath(path));
        return true;
    }
    bool pathExist(const QString &path) override
    {
        return directories.contains(QDir::cleanPath(path)) || files.contains(QDir::cleanPath(path));
    }
    bool removeDirectory(const QString &, bool) override { return false; }
    bool removeFile(const QString &path) override { return files.remove(path) > 0; }
    bool fileExist(const QString &path) override { return files.contains(path); }
    bool makeHardLink(const QString &, const QString &) override { return false; }
    bool isOpen() const override { return true; }
    bool moveFile(const QString &, const QString &) override { return false; }
    bool moveDirectory(const QString &, const QString &) override { return false; }
    CoreApi::FileInt64Result getFileSize(const QString &path) override
    {
        // For an unknown path value() yields an empty array, so the size is 0 and only the status
        // tells a missing file from an empty one.
        return {files.contains(path) ? FileSuccess : FileNotFound, files.value(path).size()};
    }
    CoreApi::FileStringResult getFileType(const QString &path) override { return {FileSuccess, types.value(path)}; }
    bool setThumbnail(const QString &, const QByteArray &) override { return false; }
    QByteArray getThumbnail(const QString &) override { return {}; }
    qint64 getThumbnailId(const QString &) override { return 0; }
    bool setThumbnailForFileWithExistingThumbnailId(const QString &, qint64) override { return false; }
    qint64 createNewThumbnailAndReturnId(const QByteArray &) override { return 0; }
    bool incrementRefCountOfThumbnail(qint64) override { return false; }
    CoreApi::FileStringResult getExtAttributes(const QString &, const QString &) override { return {}; }
    bool setExtAttributes(const QString &, const QString &, const QString &) override { return false; }
};

// A descriptor holds only a path, a mode and a position; the bytes live in the file system's map.
// Several descriptors of one path therefore see the same content, and the file system must outlive
// them all.
class MemoryFile : public FileGeneratedInterface
{
public:
    MemoryFile(MemoryFileSystem *fileSystem, QString path) : fileSystem_(fileSystem), path_(QDir::cleanPath(path)) { }

    FileResult open(FileOpenMode mode) override
    {
        if (open_)
            return FileAlreadyOpen;
        if (mode == FileOpenRead && !fileSystem_->files.contains(path_))
            return FileNotFound;
        // operator[] inserts the entry, so a file exists from the moment it is opened for writing,
        // even if nothing is written. A join that fails after this point has to remove it.
        if (mode == FileOpenWrite)
            fileSystem_->files[path_].clear();
        open_ = true;
        mode_ = mode;
        position_ = 0;
        return FileSuccess;
    }
    FileResult openForWriteWithUniqueName() override
    {
        if (path_.isEmpty())
            return FileFailure;
        // Adds one underscore per collision: with "a" and "a_" taken, the file becomes "a__". The
        // final path can differ from the requested one, so it must be read back through
        // fileName().
        while (fileSystem_->files.contains(path_))
            path_ += QLatin1Char('_');
        // The container makes a missing parent; the reader must have made it already.
        check(fileSystem_->directories.contains(QFileInfo(path_).path()));
        // The type is recorded once, under the final name, so setFileType() has an effect on
        // getFileType() only when called before this.
        fileSystem_->types[path_] = type_;
        return open(FileOpenWrite);
    }
    FileResult close() override
    {
        open_ = false;
        return FileSuccess;
    }
    FileResult seek(qint64 position) override
    {
        // Any position is accepted; one past the end shows up at the next read() as FileEndOfFile.
        position_ = position;
        return FileSuccess;
    }
    FileInt64Result pos() const override { return {FileSuccess, position_}; }
    bool atEnd() const override { return position_ >= fileSystem_->files.value(path_).size(); }
    FileInt64Result size() const override
    {
        return {open_ ? FileSuccess : FileNotOpen, fileSystem_->files.value(path_).size()};
    }
    FileByteArrayResult read(int maximum) override
    {
        if (!open_ || mode_ != FileOpenRead)
            return {FileFailure, {}};
        const QByteArray &bytes = fileSystem_->files[path_];
        if (position_ >= bytes.size())
            return {FileEndOfFile, {}};
        // mid() cuts the piece at the end of the file: with 10 bytes, position 8 and a maximum of
        // 4, it returns 2 bytes and the next read reports FileEndOfFile.
        const QByteArray piece = bytes.mid(int(position_), maximum);
        position_ += piece.size();
        return {FileSuccess, piece};
    }
    FileResult write(const QByteArray &data) override
    {
        if (!open_ || mode_ != FileOpenWrite)
            return FileNotOpen;
        // Writes append and ignore position_; open() has emptied the file beforehand.
        fileSystem_->files[path_] += data;
        return FileSuccess;
    }
    QString fileName() const override { return path_; }
    QString fileType() const override { return type_; }
    void setFileType(const QString &type) override { type_ = type; }
    void setFileInitiator(qint64) override { }
    bool isOpen() const override { return open_; }
    FileOpenMode openMode() const override { return mode_; }

private:
    MemoryFileSystem *fileSystem_;
    QString path_;
    QString type_;
    bool open_ = false;
    FileOpenMode mode_ = FileOpenRead;
    qint64 position_ = 0;
};

// Defined here because it needs the complete MemoryFile, which itself uses MemoryFileSystem's
// members. Nothing is created in the map until the descriptor is opened for writing.
std::unique_ptr<FileGeneratedInterface> MemoryFileSystem::getFileDescriptor(const QString &path)
{
    return std::make_unique<MemoryFile>(this, path);
}

// Every public header's key is "cached": the fixed one.
class FixedKeyStorage : public LocalCachedCertificatesStorageInterface
{
public:
    FixedKeyStorage() : LocalCachedCertificatesStorageInterface(QSqlDatabase(), QStringLiteral("fuzz")) { }

    CachedCertificatesInfo getCachedCertificatesInfoByChatId(qint64) override { return {}; }
    bool updateChatCertificatesInfo(const CachedCertificatesInfo &) override { return false; }
    quint64 getOwnCertificatesKnownHash() override { return 0; }
    bool updateOwnCertificatesInfo(quint64, const QList<QByteArray> &) override { return false; }
    bool clearAllOutCache() override { return false; }
    CachedPublicHeaderInfo getPublicHeaderInfoByHeaderHash(const QByteArray &headerHash) override
    {
        // The hash is echoed and never compared, so the filler at the front of block "1" does not
        // affect which key comes back.
        return {headerHash, kKey, kAad, 1};
    }
    bool updatePublicHeaderInfo(const CachedPublicHeaderInfo &) override { return false; }

protected:
    bool createTables() override { return true; }
};

// Block "1" naming the file as the sender did.
QByteArray encryptedHeader(const QByteArray &fileName)
{
    MessageEncryptor encryptor;
    // The parameters must be set before the header is encrypted, and the tag read after it, since
    // the tag is computed over the finished ciphertext.
    check(encryptor.setEncryptionParams({kKey, kAad}));
    auto upload = std::make_shared<PendingUpload>();
    upload->attributes.fileName = fileName;
    upload->attributes.mimeType = "application/octet-stream";
    const QByteArray ciphertext = HeaderProcessor::createEncryptedHeader(encryptor, upload);
    check(!ciphertext.isEmpty());
    // Block layout: 32 filler bytes, the IV, the ciphertext, then the tag.
    return QByteArray(32, '\x5a') + encryptor.iv() + ciphertext + encryptor.tag();
}

// True only when every byte was accepted, so a full disk stops the run instead of passing for a
// short block.
bool writeLocal(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Set once by LLVMFuzzerInitialize() and shared by all inputs, which is why each run empties its
// download directory first.
QTemporaryDir *downloads = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("c.*=false"));
    // Block files are real files: under the TMPDIR the run names, else in memory where the system
    // offers it, for speed.
    const QString shared = QStringLiteral("/dev/shm");
    // The XXXXXX is replaced by a unique suffix, so parallel processes do not share block files.
    downloads = qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(shared).isWritable()
        ? new QTemporaryDir(shared + QStringLiteral("/files_joiner-XXXXXX"))
        : new QTemporaryDir();
    check(downloads->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One flags byte, two count bytes and one name length byte; exactly 4 bytes is valid and means
    // an empty name and no blocks.
    if (size < 4)
        return 0;
    const bool hasBody = data[0] & 1;
    const bool allDownloaded = data[0] & 2;
    const quint16 blocksCount = qFromBigEndian<quint16>(data + 1);
    size_t position = 4;
    // Clamped to what is left: a stated length of 200 in a 6-byte input gives a 2-byte name.
    const size_t nameLength = std::min<size_t>(data[3], size - position);
    const QByteArray name(reinterpret_cast<const char *>(data + position), int(nameLength));
    position += nameLength;

    const QString directory = downloads->filePath(QString::number(kDownloadId));
    // Blocks left by a longer earlier input would otherwise be joined into this one, and a crash
    // would not reproduce from its input alone.
    QDir(directory).removeRecursively();
    check(QDir().mkpath(directory));
    static QByteArray lastName;
    static QByteArray header;
    // The header depends on nothing but the name, so it is encrypted again only when the name
    // changes. The isEmpty() test covers a first input with an empty name, which equals the
    // initial lastName.
    if (header.isEmpty() || name != lastName) {
        header = encryptedHeader(name);
        lastName = name;
    }
    check(writeLocal(directory + QStringLiteral("/1"), header));
    int number = 2;
    // What the blocks the record counts would give when every one of them verifies.
    qint64 counted = 0;
    // Stops at 300, so at most 298 block files, "2" to "299", are written per input. A length
    // running past the input is cut to the bytes present.
    while (position + 2 <= size && number < 300) {
        const size_t length = std::min<size_t>(qFromBigEndian<quint16>(data + position), size - position - 2);
        position += 2;
        check(writeLocal(directory + QLatin1Char('/') + QString::number(number++),
                         QByteArray(reinterpret_cast<const char *>(data + position), int(length))));
        // number has already moved on, so number - 2 is how many blocks are written: after block
        // "2" it is 1. Each counted block adds its length less 32, so 100 bytes add 68. Shorter
        // blocks subtract, which is harmless because the sum is compared only after a successful
        // join.
        if (number - 2 <= blocksCount)
            counted += qint64(length) - 32;
        position += length;
    }

    auto record = std::make_shared<FileForDeviceExInternal2>();
    record->downloadId = kDownloadId;
    record->chatId = kChatId;
    record->fullAtDecryption = hasBody;
    record->blocksCount = blocksCount;
    // The incomplete case needs any value other than blocksCount. Adding one provides it even at
    // 65535, where the cast wraps to 0.
    record->downloadedBlocks = allDownloaded ? blocksCount : quint16(blocksCount + 1);
    // Made once: a component is costly to set up, and the run starts from an empty file system.
    static const auto fileSystem = std::make_shared<MemoryFileSystem>();
    static const auto storage = std::make_shared<FixedKeyStorage>();
    // The file system outlives the run, and the checks below count its files, so all three
    // containers must start empty.
    fileSystem->files.clear();
    fileSystem->types.clear();
    fileSystem->directories.clear();
    const QAtomicInt stop(0);
    FilesJoiner joiner(fileSystem, record, OwnEcKeys(), downloads->path(), kChatsRoot, storage);
    // Must succeed for any name, since block "1" is always well formed; the body is parsed only
    // after the headers.
    check(joiner.parseHeaders() == ResultSuccess);
    const ParseResult result = joiner.parseFileBody(stop);

    // Checked whatever the result. With a count of 3 the allowed numbers are 2, 3 and 4; with 0
    // there are none. The sum is an int, so a count of 65535 does not wrap.
    for (auto state = record->blockStates.cbegin(); state != record->blockStates.cend(); ++state)
        check(state.key() >= 2 && state.key() < blocksCount + 2 && state.value() == 0);
    if (result != ResultSuccess) {
        check(fileSystem->files.isEmpty() && joiner.outputPath().isEmpty());
        // A message without content must give exactly ResultBodyNotExist, and one with content but
        // too many blocks exactly ResultParseFailed. Other failures with content may carry any
        // code.
        check(hasBody || result == ResultBodyNotExist);
        check(!hasBody || blocksCount <= FilesJoiner::kMaxBlocksCount || result == ResultParseFailed);
        return 0;
    }
    // number is one past the last block written, so a count of 3 needs blocks "2" to "4" and
    // number at least 5. Success with fewer would mean a missing block went unnoticed.
    check(hasBody && blocksCount <= FilesJoiner::kMaxBlocksCount && number >= blocksCount + 2);
    check(fileSystem->files.size() == 1 && fileSystem->files.contains(joiner.outputPath()));
    // A sender's name containing slashes or ".." must not move the file out of "/.chats/42" or
    // into a subdirectory.
    check(QFileInfo(joiner.outputPath()).path() == kChatsRoot + QString::number(kChatId));
    const qint64 joined = fileSystem->files.value(joiner.outputPath()).size();
    // Three independent sizes must agree: the one written back to the record, the bytes in the
    // container and the sum taken from the input.
    check(record->fileSize == joined && joined == counted);
    return 0;
}
