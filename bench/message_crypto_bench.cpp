// What encrypting a message costs: the content cipher alone over 10 MB in the pieces the file
// writer reads, then a 10 MB file of the container split into its block files next to a plain
// read of the same file and a plain write of as many bytes into a new file beside the blocks.
// Run by hand: build/bench/message_crypto_bench [directory].
#include "bench_files.h"
#include "core/api/messages/file_splitter.h"
#include "core/api/messages/message_encryptor.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/utils/crypto/x509_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Decimal megabytes: main divides by 1e6, so the rates are worked out from exactly 10.0 MB.
constexpr qint64 kContentSize = 10 * 1000 * 1000;
constexpr int kRounds = 5;
// A path inside the container, not on the disk. main makes its "/bench" directory before the file
// is written, and the read and the split both open the file by this name.
const QString kContentPath = QStringLiteral("/bench/content.bin");

using Clock = std::chrono::steady_clock;

// Taken from a steady clock, so a change of the system time during a round cannot bend the figure.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One piece of noise-like bytes from a fixed start value, so each run of the bench works on the
// same data. main reuses this piece for the cipher, the container's content and the plain write.
QByteArray pieceData()
{
    // Left unfilled because the loop below writes each byte.
    QByteArray bytes(CoreApi::ApiV2::FileSplitter::kPieceSize, Qt::Uninitialized);
    quint32 x = 0x9e3779b9u;
    for (char &byte : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator, modulo 2^32, repeat
        // after short periods.
        byte = char(x >> 24);
    }
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file; callers cannot tell
// the two apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The best of a few rounds: the machine's noise only ever slows a round down.
double benchCipher(const QByteArray &piece)
{
    // Higher than a round will take, so the first finished round replaces it. A failure returns -1
    // instead, which no time can equal, and main tests for a negative value.
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        CoreApi::ApiV2::MessageEncryptor encryptor;
        const auto start = Clock::now();
        // Inside the timed span, as is encryptDataFinal: the figure holds a whole message's setup
        // and finish, not the piece loop alone.
        if (!encryptor.init())
            return -1;
        qint64 done = 0;
        while (done < kContentSize) {
            // The last piece is cut to what is left. With pieces of 3,000,000 bytes the lengths
            // would be 3, 3, 3 and 1 million.
            const int length = int(std::min<qint64>(piece.size(), kContentSize - done));
            if (encryptor.encryptData(length == piece.size() ? piece : piece.left(length)).size() != length)
                return -1;
            done += length;
        }
        if (!encryptor.encryptDataFinal())
            return -1;
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// Opening and closing are timed along with the reading, through a new descriptor each round.
double benchPlainRead(CoreApi::CryptoContainer &container)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        auto file = container.getFileDescriptor(kContentPath);
        if (file->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess)
            return -1;
        qint64 total = 0;
        for (;;) {
            const CoreApi::FileByteArrayResult piece = file->read(CoreApi::ApiV2::FileSplitter::kPieceSize);
            // The end of the file and a read error both leave the loop here; the total checked
            // after the close tells a full read from a short one.
            if (piece.result != CoreApi::FileSuccess)
                break;
            total += piece.data.size();
        }
        file->close();
        if (total != kContentSize)
            return -1;
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// The same bytes in the same pieces into a new file of a new directory, as the split's "2" is;
// synced, it has reached the disk before it counts, as the container's own plain-file figures do.
double benchPlainWrite(const QByteArray &piece, const QString &directory, bool synced)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Done before the clock starts, so deleting the last round's file is not counted, while
        // making the directory is.
        QDir(directory).removeRecursively();
        const auto start = Clock::now();
        if (!QDir().mkpath(directory))
            return -1;
        QFile file(directory + QStringLiteral("/2"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        for (qint64 done = 0; done < kContentSize; done += piece.size()) {
            const int length = int(std::min<qint64>(piece.size(), kContentSize - done));
            if (file.write(piece.constData(), length) != length)
                return -1;
        }
        // flush hands Qt's buffer to the system; fdatasync then waits for the data to reach the
        // disk, and is skipped when synced is false.
        if (!file.flush() || (synced && ::fdatasync(file.handle()) != 0))
            return -1;
        file.close();
        best = std::min(best, secondsSince(start));
    }
    QDir(directory).removeRecursively();
    return best;
}

double benchSplit(const std::shared_ptr<CoreApi::CryptoContainer> &container, const QString &blocks,
                  const QString &certs)
{
    using namespace CoreApi::ApiV2;
    double best = 1e9;
    // Stays 0 through all the rounds: nothing here changes it while the blocks are made.
    QAtomicInt running(0);
    for (int round = 0; round < kRounds; ++round) {
        // Built anew each round, certificates read from disk included, before the clock starts.
        auto upload = std::make_shared<PendingUpload>();
        upload->filePath = kContentPath;
        upload->blocksPath = blocks;
        upload->attributes.mimeType = "application/octet-stream";
        upload->attributes.localChatId = 1;
        upload->destination.ownCerts = {makeSharedX509(readFile(certs + QStringLiteral("/device_a_cert.pem")))};
        upload->certificatesInfo.knownCertificates = {readFile(certs + QStringLiteral("/device_b_cert.pem"))};
        // A new message's directory does not exist yet: removing the last round's 10 MB of blocks
        // is this bench's cleanup, not part of a split.
        QDir(blocks).removeRecursively();
        const auto start = Clock::now();
        FileSplitter splitter(container, upload, FileSplitter::ClearBlocks);
        // The three steps run in this order, and a failed one keeps the later ones from running.
        if (!splitter.makePublicHeader() || !splitter.makeEncryptedHeader() || !splitter.makeBlocksFromFile(running))
            return -1;
        best = std::min(best, secondsSince(start));
        // Checked after the time is taken. Block "2" must hold the whole content plus the stream's
        // overhead, so a split that stopped early cannot pass as a fast one.
        if (QFileInfo(blocks + QStringLiteral("/2")).size() != kContentSize + FileSplitter::kStreamOverhead)
            return -1;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The splitter's debug lines would measure the logging, not the split.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Lives until main returns, since the default working directory is inside it.
    QTemporaryDir temporary;
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    if (!QDir(directory).exists()) {
        std::fprintf(stderr, "no directory to work in\n");
        return 1;
    }
    const QByteArray piece = pieceData();
    const double megabytes = double(kContentSize) / 1e6;

    const double cipher = benchCipher(piece);
    if (cipher < 0) {
        std::fprintf(stderr, "the cipher failed\n");
        return 1;
    }
    std::printf("cipher alone, %lld bytes in pieces of %d: %.4f s, %.0f MB/s\n", qint64(kContentSize),
                CoreApi::ApiV2::FileSplitter::kPieceSize, cipher, megabytes / cipher);

    const QString containerPath = QDir(directory).absoluteFilePath(QStringLiteral("message_bench.bin"));
    const QString blocksPath = QDir(directory).absoluteFilePath(QStringLiteral("blocks"));
    // A directory given by hand may still hold a container from an earlier run.
    QFile::remove(containerPath);
    // Declared before the container, so it is destroyed after main's pointer to the container, on
    // the early returns too.
    const RemovedOnExit removed {{containerPath, blocksPath}};
    auto container = std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, containerPath);
    container->createContainer(containerPath, QStringLiteral("benchmark"), 3 * quint64(kContentSize));
    if (!container->isOpen() || !container->createDirectory(QStringLiteral("/bench"))) {
        std::fprintf(stderr, "the container could not be made\n");
        return 1;
    }
    auto writer = container->getFileDescriptor(kContentPath);
    bool ok = writer->open(CoreApi::FileOpenWrite) == CoreApi::FileSuccess;
    for (qint64 done = 0; ok && done < kContentSize; done += piece.size())
        ok = writer->write(piece.left(int(std::min<qint64>(piece.size(), kContentSize - done))))
            == CoreApi::FileSuccess;
    // close stands first so that it runs even when a write has failed.
    ok = writer->close() == CoreApi::FileSuccess && ok;
    if (!ok) {
        std::fprintf(stderr, "the content could not be written\n");
        return 1;
    }

    const double read = benchPlainRead(*container);
    const double plainWrite = benchPlainWrite(piece, blocksPath, false);
    const double syncedWrite = benchPlainWrite(piece, blocksPath, true);
    // The certificates come from the source tree, whose path is fixed at build time.
    const double split
        = benchSplit(container, blocksPath, QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/certs"));
    // Closed before the results are looked at, so the failing path closes it as well.
    container->closeDB();
    if (read < 0 || plainWrite < 0 || syncedWrite < 0 || split < 0) {
        std::fprintf(stderr, "the read, the plain write or the split failed\n");
        return 1;
    }
    std::printf("container file, plain read:     %.4f s, %.0f MB/s\n", read, megabytes / read);
    std::printf("plain file write:               %.4f s, %.0f MB/s\n", plainWrite, megabytes / plainWrite);
    std::printf("plain file write, synced:       %.4f s, %.0f MB/s\n", syncedWrite, megabytes / syncedWrite);
    std::printf("container file, split to files: %.4f s, %.0f MB/s (%.2f x the plain read)\n", split, megabytes / split,
                split / read);
    // Times divided the other way round give a ratio of speeds: a write of 0.02 s and a split of
    // 0.10 s print 0.20, a split at a fifth of the write's speed.
    std::printf("split speed / plain write: %.2f unsynced, %.2f synced\n", plainWrite / split, syncedWrite / split);
    return 0;
}
