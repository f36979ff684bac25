#include "file_splitter.h"

#include "header_processor.h"

#include "core/cryptocontainer/file_generated_interface.h"
#include "core/cryptocontainer/filesystem_interface.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcFileSplitter, "c.files.ap")

namespace CoreApi {
namespace ApiV2 {

namespace {

// Tags are folded into a running XOR that starts from the character "0", not from zero bytes, as
// the receivers expect.
constexpr char kMacXorSeed = '0';

} // namespace

// SHA-256 of the content stream as it is written. OpenSSL's runs several times faster than Qt's on
// processors with SHA instructions, and the content passes through it byte for byte.
class ContentHash
{
public:
    ContentHash() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
    }

    void addData(const QByteArray &bytes)
    {
        ok_ = ok_ && EVP_DigestUpdate(context_.get(), bytes.constData(), size_t(bytes.size())) == 1;
    }

    // Empty when OpenSSL failed on the way, which the caller treats as a failed split.
    QByteArray result()
    {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char *>(digest.data()), &length) != 1)
            return {};
        digest.resize(int(length));
        return digest;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
    bool ok_ = false;
};

FileSplitter::FileSplitter(std::shared_ptr<FileSystemInterface> fileSystem, std::shared_ptr<PendingUpload> upload,
                           ConstructorMode mode, QObject *parent)
    : QObject(parent)
    , fileSystem_(std::move(fileSystem))
    , upload_(std::move(upload))
    , messageBlocksPath_(upload_->blocksPath)
    , macXor_(PendingUpload::kMacSize, kMacXorSeed)
{
    if (mode == ClearBlocks)
        clearData();
    makeBlocksDirectory();
    encryptor_.init();
}

void FileSplitter::makeBlocksDirectory() const
{
    // The blocks lie in a folder of their own inside the message's folder, which the uploads folder
    // holds. Made parent first: a path made from its leaf up fails on the leaf first for every new
    // message. The message's folder is there already for its second file and for a rewrite; only a
    // missing folder above it is left to the whole path's making.
    const QDir directory;
    directory.mkdir(QFileInfo(messageBlocksPath_).path());
    if (!directory.mkdir(messageBlocksPath_) && !QFileInfo::exists(messageBlocksPath_))
        directory.mkpath(messageBlocksPath_);
}

qint64 FileSplitter::pieceLength(qint64 bufferSize, qint64 blockSize, qint64 position)
{
    return std::max<qint64>(
        0, std::min({bufferSize, blockSize - kStreamOverhead, blockSize - position - MessageEncryptor::kTagSize}));
}

void FileSplitter::clearData()
{
    QDir directory(messageBlocksPath_);
    if (!directory.exists())
        return;
    const bool removed = directory.removeRecursively();
    qCDebug(lcFileSplitter) << logName().constData() << "clearData"
                            << "exist??? messageBlocksPath_:" << messageBlocksPath_
                            << " removed:" << (removed ? "true" : "false");
}

bool FileSplitter::makePublicHeader()
{
    CachedCertificatesInfo &certificates = upload_->certificatesInfo;
    if (certificates.isValid()) {
        if (!encryptor_.setEncryptionParams({certificates.key, certificates.aad})) {
            qCCritical(lcFileSplitter) << logName().constData()
                                       << "ERROR: Unable to set public header encryption params";
            return false;
        }
        encryptor_.init();
    } else {
        if (!HeaderProcessor::createPublicHeader(encryptor_, upload_)) {
            qCCritical(lcFileSplitter) << logName().constData() << "ERROR: create public header failed";
            return false;
        }
        certificates.key = encryptor_.key();
        certificates.aad = encryptor_.aad();
        // The certificate sets are kept per local chat; the server's chat id is 0 for every single
        // chat and would make the set unusable the next time.
        certificates.chatId = upload_->attributes.localChatId;
        certificates.timeStamp = QDateTime::currentMSecsSinceEpoch();
        upload_->markCertsUpdateNeeded();
    }
    upload_->headerHash = QCryptographicHash::hash(certificates.encodedPublicHeader, QCryptographicHash::Sha256);
    if (!writeWithoutSplit(certificates.encodedPublicHeader, {})) {
        qCCritical(lcFileSplitter) << logName().constData() << "ERROR: write public header failed";
        return false;
    }
    return true;
}

bool FileSplitter::makeEncryptedHeader()
{
    const QByteArray ciphertext = HeaderProcessor::createEncryptedHeader(encryptor_, upload_);
    const QByteArray body = upload_->headerHash + encryptor_.iv() + ciphertext;
    upload_->encryptedHeaderSize = body.size();
    if (!writeWithoutSplit(body, encryptor_.tag())) {
        qCCritical(lcFileSplitter) << logName().constData() << "makeEncryptedHeader"
                                   << "ERROR: split failed2";
        return false;
    }
    return true;
}

bool FileSplitter::writeWithoutSplit(const QByteArray &data, const QByteArray &trailer)
{
    if (data.isEmpty())
        return true;
    return writeFile(blockPath(), data, trailer);
}

bool FileSplitter::writeFile(const QString &path, const QByteArray &data, const QByteArray &trailer)
{
    qCDebug(lcFileSplitter) << logName().constData() << "writeFile" << path;
    blockFile_.setFileName(path);
    if (!blockFile_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcFileSplitter) << logName().constData() << "writeFile"
                                  << "open failed";
        return false;
    }
    for (const QByteArray *part : {&data, &trailer}) {
        if (part->isEmpty())
            continue;
        // A short write is a failure too: the file would be cut without anybody knowing.
        if (blockFile_.write(*part) != part->size()) {
            qCWarning(lcFileSplitter) << logName().constData() << "writeFile"
                                      << "write failed";
            blockFile_.close();
            return false;
        }
    }
    // The buffered bytes reach the disk here; close() would drop a failure silently.
    if (!blockFile_.flush()) {
        qCWarning(lcFileSplitter) << logName().constData() << "writeFile"
                                  << "write failed";
        blockFile_.close();
        return false;
    }
    xorIntoMac(trailer);
    blockFile_.close();
    ++index_;
    return true;
}

void FileSplitter::updateBlocksCount()
{
    if (fileSize_ == 0) {
        blocksCount_ = 0;
        blockSize_ = 0;
        return;
    }
    blocksCount_ = 1;
    blockSize_ = fileSize_ + kStreamOverhead;
    qCDebug(lcFileSplitter) << logName().constData() << "blocksPath:" << messageBlocksPath_;
    qCDebug(lcFileSplitter) << logName().constData() << "fileSize:" << fileSize_;
    qCDebug(lcFileSplitter) << logName().constData() << "blocksCount:" << blocksCount_;
    qCDebug(lcFileSplitter) << logName().constData() << "blockSize:" << blockSize_;
}

bool FileSplitter::makeBlocksFromFile(const QAtomicInt &stop)
{
    std::unique_ptr<FileGeneratedInterface> source = fileSystem_->getFileDescriptor(upload_->filePath);
    if (!source) {
        qCCritical(lcFileSplitter) << logName().constData() << "file is null????";
        return false;
    }
    if (source->open(FileOpenRead) != FileSuccess) {
        qCCritical(lcFileSplitter) << logName().constData() << "file not opened!";
        return false;
    }
    const auto fail = [&]() {
        // What was handed over is written before the hash it feeds goes.
        if (contentWriter_.isOpen())
            contentWriter_.close();
        source->close();
        qCCritical(lcFileSplitter) << logName().constData() << "ERROR: split failed";
        return false;
    };
    const FileInt64Result size = source->size();
    if (size.result != FileSuccess || size.value < 0)
        return fail();
    // The content is one GCM stream, whose counter allows no more than this.
    if (size.value > MessageEncryptor::kMaxStreamBytes) {
        qCWarning(lcFileSplitter) << logName().constData() << "content too large for one stream:" << size.value;
        return fail();
    }
    fileSize_ = size.value;
    updateBlocksCount();

    ContentHash hash;
    if (fileSize_ == 0) {
        if (!writeEmpty(hash))
            return fail();
    } else {
        for (;;) {
            const FileByteArrayResult piece = source->read(kPieceSize);
            if (piece.result != FileSuccess) {
                // Only the end of the whole content ends the split well: anything earlier would
                // leave "2" without its tag.
                if (piece.result != FileEndOfFile || consumedSize_ != quint64(fileSize_))
                    return fail();
                break;
            }
            if (stop.loadRelaxed() != 0 || !writeWithSplitV3(piece.data, hash))
                return fail();
        }
    }
    contentHash_ = hash.result();
    if (contentHash_.isEmpty())
        return fail();
    source->close();
    return true;
}

bool FileSplitter::writeWithSplitV3(const QByteArray &piece, ContentHash &hash)
{
    if (piece.isEmpty()) {
        qCWarning(lcFileSplitter) << logName().constData() << "writeWithSplitV3"
                                  << "write empty buffer!";
        return false;
    }
    if (consumedSize_ >= quint64(fileSize_))
        return false;
    consumedSize_ += quint64(piece.size());

    // The piece is taken by its parts where it stands: cutting the taken part off a copy of it
    // would copy the rest of the piece every time.
    int done = 0;
    while (done < piece.size()) {
        if (!contentWriter_.isOpen()) {
            encryptor_.init();
            // The content hash covers the content blocks' bytes as they go to the file.
            BlockFileWriter::Observer observer;
            if (index_ >= 2)
                observer = [&hash](const QByteArray &bytes) { hash.addData(bytes); };
            if (!contentWriter_.open(blockPath(), std::move(observer))) {
                qCWarning(lcFileSplitter) << logName().constData() << "writeWithSplitV3"
                                          << "open failed";
                return false;
            }
            qCDebug(lcFileSplitter) << logName().constData() << "writeWithSplitV3"
                                    << "Block:" << blockPath() << "iv:" << encryptor_.iv().toHex();
            if (!writeToContentBlock(encryptor_.iv()))
                return false;
        }
        const int length = int(pieceLength(piece.size() - done, blockSize_, contentWriter_.position()));
        const QByteArray ciphertext = encryptor_.encryptData(
            done == 0 && length == piece.size() ? piece : QByteArray::fromRawData(piece.constData() + done, length));
        if (!ciphertext.isEmpty()) {
            encryptedSize_ += quint64(ciphertext.size());
            if (!writeToContentBlock(ciphertext))
                return false;
        }
        done += length;

        if (contentWriter_.position() >= blockSize_ - MessageEncryptor::kTagSize
            || consumedSize_ >= quint64(fileSize_)) {
            encryptor_.encryptDataFinal();
            const QByteArray tag = encryptor_.tag();
            qCDebug(lcFileSplitter) << logName().constData() << "writeWithSplitV3"
                                    << "Closing current block. MAC:" << tag.toHex();
            if (!writeToContentBlock(tag))
                return false;
            if (!contentWriter_.close()) {
                qCWarning(lcFileSplitter) << logName().constData() << "writeWithSplitV3"
                                          << "write failed";
                QFile::remove(blockPath());
                return false;
            }
            xorIntoMac(tag);
            ++index_;
        }
        if (length == 0)
            return false; // a block that takes no more bytes: never loop on it
    }
    return true;
}

bool FileSplitter::writeToContentBlock(const QByteArray &data)
{
    if (!data.isEmpty() && contentWriter_.write(data))
        return true;
    contentWriter_.remove();
    return false;
}

bool FileSplitter::writeEmpty(ContentHash &hash)
{
    blockFile_.setFileName(blockPath());
    encryptor_.init();
    if (!blockFile_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcFileSplitter) << logName().constData() << "writeEmpty"
                                  << "open failed";
        return false;
    }
    qCDebug(lcFileSplitter) << logName().constData() << "Block:" << blockFile_.fileName()
                            << "iv:" << encryptor_.iv().toHex();
    if (!writeToBlock(encryptor_.iv())) {
        qCWarning(lcFileSplitter) << logName().constData() << "writeEmpty"
                                  << "write failed";
        return false;
    }
    hash.addData(encryptor_.iv());
    encryptor_.encryptDataFinal();
    const QByteArray tag = encryptor_.tag();
    hash.addData(tag);
    if (!writeToBlock(tag)) {
        qCWarning(lcFileSplitter) << logName().constData() << "writeEmpty"
                                  << "write failed";
        return false;
    }
    if (!closeBlock())
        return false;
    xorIntoMac(tag);
    // An empty content's block does not count as a content block, so the index stays.
    return true;
}

bool FileSplitter::writeToBlock(const QByteArray &data)
{
    if (blockFile_.write(data) == data.size() && !data.isEmpty())
        return true;
    dropBlockFile();
    return false;
}

bool FileSplitter::closeBlock()
{
    // The buffered bytes reach the disk here; close() would drop a failure silently.
    if (blockFile_.flush()) {
        blockFile_.close();
        return true;
    }
    qCWarning(lcFileSplitter) << logName().constData() << "closeBlock"
                              << "write failed";
    dropBlockFile();
    return false;
}

void FileSplitter::dropBlockFile()
{
    blockFile_.close();
    blockFile_.remove();
}

void FileSplitter::xorIntoMac(const QByteArray &tag)
{
    for (int i = 0; i < tag.size() && i < macXor_.size(); ++i)
        macXor_[i] = char(macXor_.at(i) ^ tag.at(i));
}

bool FileSplitter::fixupEncryptedHeader()
{
    QFile file(messageBlocksPath_ + QStringLiteral("/1"));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray &hash = upload_->headerHash;
    if (hash.size() != 32 || file.write(hash) != 32 || !file.flush())
        return false;
    file.close();
    return true;
}

QString FileSplitter::blockPath() const
{
    return messageBlocksPath_ + QLatin1Char('/') + QString::number(index_);
}

} // namespace ApiV2
} // namespace CoreApi
