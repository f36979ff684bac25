// What a file stream of the container costs over a plain file on the same disk, for a large file
// written in 1 MiB chunks and read back the same way. Run by hand:
// build/bench/container_file_bench [directory] (a temporary directory by default).
#include "bench_files.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/securefs_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kChunk = 1 << 20;
constexpr int kChunks = 100;
constexpr double kMegabytes = double(kChunk) * kChunks / 1e6;
const QString kFilePath = QStringLiteral("/bench/large.bin");

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Speeds
{
    double write = 0;
    double read = 0;
    // The slowest write() calls together: where the container grows, if it does.
    double slowestWrites = 0;
};

// The process's write calls and bytes so far, as the kernel counts them (pwrite included).
struct WriteCounts
{
    qint64 calls = 0;
    qint64 bytes = 0;
};

WriteCounts writeCounts()
{
    WriteCounts counts;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return counts;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscw: "))
            counts.calls = line.mid(7).toLongLong();
        else if (line.startsWith("wchar: "))
            counts.bytes = line.mid(7).toLongLong();
    }
    return counts;
}

// `initialSize` decides whether the writes have to grow the container file as they go.
bool benchContainer(const QString &path, qulonglong initialSize, const std::vector<QByteArray> &chunks, Speeds &speeds)
{
    QFile::remove(path);
    auto container = std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, path);
    CoreApi::ContainerCreationResult created = CoreApi::UnknownCreationError;
    QObject::connect(container.get(), &CoreApi::CryptoContainer::callbackCreateContainerResult,
                     [&created](CoreApi::ContainerCreationResult result) { created = result; });
    container->createContainer(path, QStringLiteral("benchmark"), initialSize);
    if (created != CoreApi::Created) {
        std::fprintf(stderr, "the container could not be created: %d\n", int(created));
        return false;
    }

    auto start = Clock::now();
    const WriteCounts before = writeCounts();
    auto writer = container->getFileDescriptor(kFilePath);
    bool ok = writer->open(CoreApi::FileOpenWrite) == CoreApi::FileSuccess;
    std::vector<double> calls;
    for (int i = 0; ok && i < kChunks; ++i) {
        const auto call = Clock::now();
        ok = writer->write(chunks[size_t(i) % chunks.size()]) == CoreApi::FileSuccess;
        calls.push_back(secondsSince(call));
    }
    ok = writer->close() == CoreApi::FileSuccess && ok;
    const double written = secondsSince(start);
    const WriteCounts after = writeCounts();
    std::sort(calls.begin(), calls.end(), std::greater<double>());
    const double slowest = std::accumulate(calls.begin(), calls.begin() + std::min<size_t>(3, calls.size()), 0.0);
    if (!ok) {
        std::fprintf(stderr, "the container stream failed to write\n");
        return false;
    }

    start = Clock::now();
    auto reader = container->getFileDescriptor(kFilePath);
    ok = reader->open(CoreApi::FileOpenRead) == CoreApi::FileSuccess;
    qint64 total = 0;
    for (int i = 0; ok; ++i) {
        const CoreApi::FileByteArrayResult chunk = reader->read(kChunk);
        if (chunk.result == CoreApi::FileEndOfFile)
            break;
        ok = chunk.result == CoreApi::FileSuccess && chunk.data == chunks[size_t(i) % chunks.size()];
        total += chunk.data.size();
    }
    reader->close();
    const double read = secondsSince(start);
    container->closeDB();
    if (!ok || total != qint64(kChunk) * kChunks) {
        std::fprintf(stderr, "the container stream read back other bytes\n");
        return false;
    }
    speeds = {kMegabytes / written, kMegabytes / read, slowest};
    std::printf("  container write: %.3f s, of which the 3 slowest write() calls %.3f s; read %.3f s\n", written,
                slowest, read);
    // Growth's filler counts here too: the growing container's figure is the fill's as much as the stream's.
    std::printf("  per %d-byte write(): %.1f write calls, %.1f KiB to the disk\n", kChunk,
                double(after.calls - before.calls) / kChunks, double(after.bytes - before.bytes) / kChunks / 1024.0);
    return true;
}

bool benchPlainFile(const QString &path, const std::vector<QByteArray> &chunks, Speeds &speeds)
{
    auto start = Clock::now();
    QFile writer(path);
    bool ok = writer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int i = 0; ok && i < kChunks; ++i)
        ok = writer.write(chunks[size_t(i) % chunks.size()]) == kChunk;
    // The container syncs its commits: the plain file reaches the disk too before it counts as written.
    ok = ok && writer.flush() && ::fsync(writer.handle()) == 0;
    writer.close();
    const double written = secondsSince(start);

    start = Clock::now();
    QFile reader(path);
    ok = ok && reader.open(QIODevice::ReadOnly);
    qint64 total = 0;
    for (int i = 0; ok; ++i) {
        const QByteArray chunk = reader.read(kChunk);
        if (chunk.isEmpty())
            break;
        ok = chunk == chunks[size_t(i) % chunks.size()];
        total += chunk.size();
    }
    const double read = secondsSince(start);
    if (!ok || total != qint64(kChunk) * kChunks) {
        std::fprintf(stderr, "the plain file failed\n");
        return false;
    }
    speeds = {kMegabytes / written, kMegabytes / read};
    return true;
}

// What the page format alone asks of the same bytes: each page's checksum and its encryption,
// tweak digest included, and the encrypted bytes written once to a plain file and synced. No
// container write gets below it: as a share of the plain write, it is the most the format allows.
bool benchFormatFloor(const QString &path, const std::vector<QByteArray> &chunks, Speeds &speeds)
{
    securefs::PageCipher cipher;
    securefs::MasterKey key;
    if (cipher.init() != SQLITE_OK || securefs::cryptoRandom(key.bytes, sizeof key.bytes) != SQLITE_OK)
        return false;
    const auto start = Clock::now();
    QFile writer(path);
    bool ok = writer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray encrypted(kChunk, Qt::Uninitialized);
    auto *out = reinterpret_cast<uint8_t *>(encrypted.data());
    for (int i = 0; ok && i < kChunks; ++i) {
        const auto *in = reinterpret_cast<const uint8_t *>(chunks[size_t(i) % chunks.size()].constData());
        // The checksum goes into the page's last bytes before it is encrypted, as on the disk.
        for (int offset = 0; ok && offset < kChunk; offset += securefs::kPageSize) {
            constexpr int kSummed = securefs::kPageSize - securefs::kChecksumSize;
            uint8_t page[securefs::kPageSize];
            std::memcpy(page, in + offset, kSummed);
            securefs::checksum(page, kSummed, page + kSummed);
            ok = cipher.cryptPage(key, uint64_t(i) * kChunk + uint64_t(offset), page, out + offset, true) == SQLITE_OK;
        }
        ok = ok && writer.write(encrypted) == kChunk;
    }
    ok = ok && writer.flush() && ::fsync(writer.handle()) == 0;
    writer.close();
    speeds = {kMegabytes / secondsSince(start), 0, 0};
    QFile::remove(path);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    if (!QDir(directory).exists()) {
        std::fprintf(stderr, "no directory to work in\n");
        return 1;
    }
    const QString containerPath = QDir(directory).absoluteFilePath(QStringLiteral("file_bench.bin"));
    const QString plainPath = QDir(directory).absoluteFilePath(QStringLiteral("file_bench.plain"));
    QFile::remove(containerPath);
    QFile::remove(plainPath);

    // A few distinct chunks, made before the clock starts: generating 100 MB would dwarf a fast disk.
    std::vector<QByteArray> chunks;
    for (int i = 0; i < 8; ++i)
        chunks.push_back(distinctChunk(i, kChunk));

    std::printf("%d MiB in chunks of %d bytes, in %s (MB/s of 10^6 bytes)\n", kChunks, kChunk, qPrintable(directory));
    Speeds growing;
    Speeds roomy;
    Speeds plain;
    Speeds floor;
    // As the client makes it, the container grows by steps while the file is written; a container
    // with room to spare shows what the stream itself costs.
    if (!benchContainer(containerPath, 1 << 20, chunks, growing)
        || !benchContainer(containerPath, 3ull * kChunk * kChunks, chunks, roomy)
        || !benchPlainFile(plainPath, chunks, plain) || !benchFormatFloor(plainPath, chunks, floor))
        return 1;
    const auto print = [&plain](const char *name, const Speeds &speeds) {
        std::printf("%-22s write %8.1f MB/s   read %8.1f MB/s   (/ plain: write %.2f, read %.2f)\n", name, speeds.write,
                    speeds.read, speeds.write / plain.write, speeds.read / plain.read);
    };
    print("container, growing", growing);
    print("container, room ahead", roomy);
    print("plain file", plain);
    std::printf("%-22s write %8.1f MB/s   (/ plain: write %.2f): checksum and XTS per page, one synced write\n",
                "format alone", floor.write, floor.write / plain.write);
    QFile::remove(containerPath);
    QFile::remove(plainPath);
    return 0;
}
