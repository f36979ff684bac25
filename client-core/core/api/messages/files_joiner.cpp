/*
 * Joins the downloaded block files of one message into a single file in the container, and deletes
 * the partial output when the join fails. parseHeaders has to run first, since it leaves the
 * message key in decryptor_ and the sender's file name and type in attributes_. parseFileBody then
 * opens the output, notes its path, and decrypts and appends the blocks in number order. The
 * shared record file_ supplies the block count and the destination, and gets back the blocks to
 * fetch again and the joined size. outputPath_ ties the output to its note, which
 * removeUnfinishedJoins reads at a later start.
 */
#include "files_joiner.h"

#include "core/cryptocontainer/file_generated_interface.h"
#include "core/cryptocontainer/filesystem_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/utils/async_utils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFilesJoiner, "c.files.ap")

namespace CoreApi {
namespace ApiV2 {

namespace {

// The container's prepared statements serve its own thread only: what the joiner asks of it from
// the crypto thread runs there, as the container's files do their own work (a file system of
// another kind is asked where it is).
template<typename Work> auto onFileSystemThread(FileSystemInterface &fileSystem, Work &&work) -> decltype(work())
{
    auto *object = dynamic_cast<QObject *>(&fileSystem);
    if (object == nullptr)
        return work();
    // The result is made before the call and filled by it, so the work must return a
    // default-constructible value; a void lambda does not compile here.
    decltype(work()) result {};
    postSyncCall(object, [&] { result = work(); });
    return result;
}

constexpr qint64 kIvSize = MessageDecryptor::kIvSize;
constexpr qint64 kTagSize = MessageDecryptor::kTagSize;

// Header texts end at their first zero byte, as the sender's writer pads them.
QByteArray upToFirstZero(const QByteArray &bytes)
{
    // "a.txt" padded with zeros gives "a.txt"; a text that starts with a zero gives an empty one,
    // which cleanFileName turns into the fallback.
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

FilesJoiner::FilesJoiner(std::shared_ptr<FileSystemInterface> fileSystem,
                         std::shared_ptr<FileForDeviceExInternal2> file, OwnEcKeys ecKeys, QString downloadsPath,
                         QString chatsRootPath,
                         std::shared_ptr<LocalCachedCertificatesStorageInterface> certificatesStorage, QObject *parent)
    : QObject(parent)
    , downloadsPath_(std::move(downloadsPath))
    , chatsRootPath_(std::move(chatsRootPath))
    , file_(std::move(file))
    , ecKeys_(std::move(ecKeys))
    , fileSystem_(std::move(fileSystem))
    , certificatesStorage_(std::move(certificatesStorage))
{
    registerParseResultMetaType();
}

FilesJoiner::~FilesJoiner() = default;

QString FilesJoiner::cleanFileName(const QString &name)
{
    // The name comes from another user's header: a path in it must not choose the directory,
    // and the container refuses backslashes, so both kinds of separator end a segment.
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // With no separator slash is -1 and the whole name is scanned. "..\dir/a<tab>b.txt" becomes
    // "ab.txt": the part after the last separator, less the control character.
    QString cleaned;
    for (const QChar c : name.midRef(slash + 1)) {
        if (c.category() != QChar::Other_Control)
            cleaned.append(c);
    }
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QString::fromLatin1(kFallbackFileName);
    return cleaned;
}

QString FilesJoiner::messageDirectory() const
{
    // parseEncryptedHeader builds the same path for blocks "0" and "1", so the two must change
    // together.
    return downloadsPath_ + QLatin1Char('/') + QString::number(file_->downloadId);
}

ParseResult FilesJoiner::parseHeaders()
{
    // The record is passed as well, because a failure here may zero a block's state in it or set
    // the header hash to fetch.
    return HeaderProcessor::parseEncryptedHeader(file_, attributes_, decryptor_, ecKeys_, downloadsPath_,
                                                 certificatesStorage_);
}

ParseResult FilesJoiner::parseFileBody(const QAtomicInt &stop)
{
    if (!file_->fullAtDecryption)
        return ResultBodyNotExist;
    const ParseResult result = parseEncryptedFile(stop);
    // The directory stays after a failed tag: the rejected block is already deleted and the others
    // need not be downloaded again.
    if (result == ResultHashFailed)
        return result;
    if (file_->downloadedBlocks == file_->blocksCount)
        QDir(messageDirectory()).removeRecursively();
    return result;
}

bool FilesJoiner::ensureDirectory(const QString &path)
{
    // Both calls are one piece of work, so the thread is crossed once and nothing else runs there
    // between the check and the creation.
    if (onFileSystemThread(*fileSystem_,
                           [&] { return fileSystem_->pathExist(path) || fileSystem_->createDirectory(path); }))
        return true;
    qCCritical(lcFilesJoiner) << logName().constData() << "Failed to create directory:" << path;
    return false;
}

std::unique_ptr<FileGeneratedInterface> FilesJoiner::initFile()
{
    const QString root = withTrailingSlash(chatsRootPath_);
    const QString chatDirectory = root + QString::number(file_->chatId);
    // extraText1 is appended with no separator, so it brings its own leading slash: chat 7 and
    // "/a" give "7/a" under the root.
    const QString directory = chatDirectory + file_->extraText1;
    const QString name = !file_->extraText2.isEmpty()
        ? file_->extraText2
        : cleanFileName(QString::fromUtf8(upToFirstZero(attributes_.fileName)));
    const QString path = directory + QLatin1Char('/') + name;

    // The record's own directory and name are used as given, but whatever they hold, the file
    // must land directly in that directory, and the directory under the chats root.
    const QString cleanRoot = withTrailingSlash(QDir::cleanPath(root));
    const QString cleanDirectory = QDir::cleanPath(directory);
    const QString cleanPath = QDir::cleanPath(path);
    // Comparing cleaned paths catches dots in either part. For chat 7, extraText1 "/../../x"
    // resolves outside the root, and a name "../b" or "b/c" has a parent other than the directory;
    // all are refused. The root's trailing slash keeps a sibling that merely begins with the same
    // letters from passing.
    if (!cleanDirectory.startsWith(cleanRoot) || QFileInfo(cleanPath).path() != cleanDirectory) {
        qCCritical(lcFilesJoiner) << logName().constData() << "ERROR: file path outside its chat directory:" << path;
        return nullptr;
    }

    if (!ensureDirectory(chatDirectory))
        return nullptr;
    // With an empty extraText1 both paths are the same, and the call above has already made it.
    if (!file_->extraText1.isEmpty() && !ensureDirectory(directory))
        return nullptr;

    std::unique_ptr<FileGeneratedInterface> output = fileSystem_->getFileDescriptor(path);
    if (!output)
        return nullptr;
    output->setFileType(QString::fromLatin1(upToFirstZero(attributes_.mimeType)));
    // The name may end up different from the one asked for, so later steps take it from
    // output->fileName() and not from path.
    if (output->openForWriteWithUniqueName() != FileSuccess)
        return nullptr;
    return output;
}

// Once the output is open, every failing exit goes through dropOutput, so no partial file or note
// outlives a failed join. A bad block also goes through refetch, which deletes it and zeroes its
// state; a stop or a failed write leaves the block's state alone.
ParseResult FilesJoiner::parseEncryptedFile(const QAtomicInt &stop)
{
    qCDebug(lcFilesJoiner) << logName().constData() << "parseEncryptedFile";
    // Block numbers are 8-bit: a larger count names blocks that cannot exist.
    if (file_->blocksCount > kMaxBlocksCount) {
        qCCritical(lcFilesJoiner) << logName().constData() << "ERROR: too many blocks:" << file_->blocksCount;
        return ResultParseFailed;
    }
    const QString directory = messageDirectory();
    std::unique_ptr<FileGeneratedInterface> output = initFile();
    if (!output) {
        qCWarning(lcFilesJoiner) << logName().constData() << "parseEncryptedFile"
                                 << "ERROR: failed open container file";
        return ResultIOFailed;
    }
    // The order matters: the output is closed before it is removed, and outputPath_ is cleared
    // last because removeJoinNote derives the note's name from it.
    const auto dropOutput = [&]() {
        output->close();
        const QString name = output->fileName();
        onFileSystemThread(*fileSystem_, [&] { return fileSystem_->removeFile(name); });
        removeJoinNote();
        outputPath_.clear();
    };
    // Noted before the first block is decrypted, so that a crash anywhere in the loop leaves a
    // note behind.
    writeJoinNote(output->fileName());

    // Three blocks are numbers 2 to 4, so end is 5. The largest count, 253, ends at block 254,
    // which still fits the 8-bit number used as the state index. A count of 0 skips the loop and
    // yields an empty file.
    const int end = int(file_->blocksCount) + kFirstBlockNumber;
    for (int i = kFirstBlockNumber; i < end; ++i) {
        const unsigned char number = static_cast<unsigned char>(i);
        const QString blockPath = directory + QLatin1Char('/') + QString::number(i);
        QFile block(blockPath);
        qCDebug(lcFilesJoiner) << logName().constData() << "parseEncryptedFile"
                               << "decrypt block:" << blockPath << "blockSize:" << block.size();
        // A block that is unreadable or does not verify is fetched again.
        const auto refetch = [&](ParseResult result) {
            block.close();
            block.remove();
            file_->blockStates[number] = 0;
            dropOutput();
            return result;
        };
        if (!block.open(QIODevice::ReadOnly)) {
            qCCritical(lcFilesJoiner) << logName().constData() << "ERROR: open file failed";
            return refetch(ResultIOFailed);
        }
        const QByteArray iv = block.read(kIvSize);
        if (iv.size() < kIvSize) {
            qCCritical(lcFilesJoiner) << logName().constData() << "ERROR: read iv failed";
            return refetch(ResultIOFailed);
        }
        qCDebug(lcFilesJoiner) << logName().constData() << "parseEncryptedFile"
                               << "ivFromFile" << iv.toHex();
        // Each block is encrypted under its own IV with the one message key, so the cipher
        // restarts here; the IV has to be set first.
        decryptor_.setIv(iv);
        decryptor_.reinitCypher();

        // With a 16-byte IV and tag, a block file of 300000 bytes has a payload of 299968, read as
        // 131072, 131072 and 37824. A 20-byte file gives -12: nothing is read as ciphertext, and
        // the 4 bytes left are too short for a tag, so the block is refetched.
        const qint64 payload = block.size() - kIvSize - kTagSize;
        qint64 read = 0;
        do {
            // A relaxed load is enough, as the flag guards no other data; seeing it late costs one
            // more piece.
            if (stop.loadRelaxed() != 0) {
                block.close();
                dropOutput();
                return ResultIOFailed;
            }
            // Capped at what is left of the payload, so that the tag is never read as ciphertext.
            const qint64 count = std::min<qint64>(payload - read, kPieceSize);
            const QByteArray cipher = count > 0 ? block.read(count) : QByteArray();
            const QByteArray plain = decryptor_.decryptData(cipher);
            read += cipher.size();
            // This plaintext is written before its block's tag has been checked. That is why a
            // failed tag discards the whole output and not just the last block.
            if (!plain.isEmpty() && output->write(plain) != FileSuccess) {
                qCCritical(lcFilesJoiner) << logName().constData() << "ERROR: write failed";
                block.close();
                dropOutput();
                return ResultIOFailed;
            }
            // A block that reads short ends here; its tag read below then comes short or wrong.
            if (cipher.isEmpty())
                break;
        } while (read < payload);

        const QByteArray tag = block.read(kTagSize);
        if (tag.size() < kTagSize) {
            qCCritical(lcFilesJoiner) << logName().constData() << "ERROR: read mac from file failed";
            return refetch(ResultIOFailed);
        }
        // Only this check vouches for the pieces written above. Its result code differs from a
        // read error because parseFileBody keeps the directory for it.
        if (!decryptor_.decryptDataFinalAndVerify(tag)) {
            qCCritical(lcFilesJoiner) << logName().constData() << "ERROR: decrypt final block failed! " << tag.size()
                                      << " readSize:" << read << "fileSize:" << payload << " index:" << i << blockPath;
            return refetch(ResultHashFailed);
        }
        block.close();
    }

    const FileInt64Result size = output->size();
    file_->fileSize = size.value;
    output->close();
    outputPath_ = output->fileName();
    // The note goes last: a crash before this point still has the file removed at the next start.
    removeJoinNote();
    return ResultSuccess;
}

namespace {

// The URL alphabet has no slash, so a whole path fits in one file name: the leading "/.c" becomes
// "Ly5j". The sweep has to decode with the same options.
constexpr QByteArray::Base64Options kNoteNameEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

// The note is an empty file named by the joined file's path, so that making it costs no write.
QString FilesJoiner::joinNotePath() const
{
    return QLatin1String(kJoinsDirectory) + QLatin1Char('/')
        + QString::fromLatin1(outputPath_.toUtf8().toBase64(kNoteNameEncoding));
}

void FilesJoiner::writeJoinNote(const QString &outputPath)
{
    // Set first, because joinNotePath reads it.
    outputPath_ = outputPath;
    const QString notePath = joinNotePath();
    const bool written = ensureDirectory(QLatin1String(kJoinsDirectory)) && onFileSystemThread(*fileSystem_, [&] {
                             std::unique_ptr<FileGeneratedInterface> note = fileSystem_->getFileDescriptor(notePath);
                             return note && note->open(FileOpenWrite) == FileSuccess && note->close() == FileSuccess;
                         });
    // Without it the join goes on: only a crash in its middle would leave its file.
    if (!written)
        qCWarning(lcFilesJoiner) << logName().constData() << "the join's note is not written:" << notePath;
}

void FilesJoiner::removeJoinNote()
{
    const QString notePath = joinNotePath();
    // The outcome is ignored, as the note may not exist: writeJoinNote lets the join go on without
    // one.
    onFileSystemThread(*fileSystem_, [&] { return fileSystem_->removeFile(notePath); });
}

// Must not run while a join is under way, since its note looks just like one left by a crash and
// its output would be deleted. The whole sweep is one piece of work on the file system's thread,
// so the calls inside are made directly.
void FilesJoiner::removeUnfinishedJoins(FileSystemInterface &fileSystem)
{
    const QString directory = QLatin1String(kJoinsDirectory);
    onFileSystemThread(fileSystem, [&] {
        if (!fileSystem.pathExist(directory))
            return true;
        for (const CoreApi::FileInfo &info : fileSystem.getFileInfos(directory, true)) {
            if (info.isFolder)
                continue;
            const QString joined = QString::fromUtf8(QByteArray::fromBase64(info.name.toLatin1(), kNoteNameEncoding));
            qCWarning(lcFilesJoiner) << "removeUnfinishedJoins"
                                     << "a join cut short:" << joined;
            // Only a file of the chats is ever joined.
            if (joined.startsWith(QLatin1String("/.chats/")) && fileSystem.fileExist(joined))
                fileSystem.removeFile(joined);
            // Removed after the file it names: if the sweep is itself cut short between the two,
            // the next one finds the note, sees no file and just drops the note.
            fileSystem.removeFile(directory + QLatin1Char('/') + info.name);
        }
        // onFileSystemThread stores a result, so the work has to return one; nobody reads it.
        return true;
    });
}

} // namespace ApiV2
} // namespace CoreApi
