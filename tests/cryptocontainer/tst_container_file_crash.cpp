#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/securefs.h"
#include "fault_vfs.h"
#include "test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

// What a reader finds after the replacement of a file's content is cut by a power cut or an I/O
// error at one write to the container: the old content, the new one, or an error. Never other
// bytes that pass for the file.

using CoreApi::CryptoContainer;
using CoreApi::FileResult;
using faultvfs::Fault;

namespace {

constexpr char kFileCrashPassword[] = "crash secret";
const QString kFilePath = QStringLiteral("/f");
const QString kLaterPath = QStringLiteral("/later");
constexpr int kOldSize = 300000;
constexpr int kNewSize = 5 * 1024 * 1024;
// Sizes that end on, just short of and across block boundaries, so that the cut meets every way a
// write fills, spans or leaves a block.
constexpr int kChunkSizes[] = {65536, 1, 129439, 65536, 200003, 129440, 7, 65536, 4093, 300000, 129441};

QByteArray fileCrashContent(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u ^ 0x9e3779b9u;
    for (char &byte : bytes) {
        x = x * 1664525u + 1013904223u;
        byte = char(x >> 24);
    }
    return bytes;
}

// A writer told of a failure keeps what reached the container before it: the start of the new
// content, readable. Other bytes, read with success, pass for the file: the one outcome a cut must
// never leave.
enum class Outcome { Old, New, Error, ReportedPrefix, Other };

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Old:
        return "old";
    case Outcome::New:
        return "new";
    case Outcome::Error:
        return "error";
    case Outcome::ReportedPrefix:
        return "start of the new, after a reported failure";
    case Outcome::Other:
        return "OTHER BYTES";
    }
    return "?";
}

// A container as the client opens it: its own connection, on this thread.
std::shared_ptr<CryptoContainer> openContainer(const QString &path)
{
    auto container = std::make_shared<CryptoContainer>(nullptr, nullptr, path);
    CoreApi::OpenContainerResult result = CoreApi::UnknownError;
    QObject::connect(container.get(), &CryptoContainer::callbackOpenContainerResult,
                     [&result](CoreApi::OpenContainerResult reported) { result = reported; });
    container->openContainer(path, QLatin1String(kFileCrashPassword));
    return result == CoreApi::Ok ? container : nullptr;
}

// What a writer was told: the first step that failed, or success.
struct Written
{
    FileResult result = CoreApi::FileSuccess;
    QString step;
};

// Writes `data` as the new content of `path`, in chunks of assorted sizes. A writer stops at a
// failed write and closes, as the client does (and as its destructor would).
Written fileCrashWriteFile(CryptoContainer &container, const QByteArray &data, const QString &path = kFilePath)
{
    auto file = container.getFileDescriptor(path);
    if (const FileResult opened = file->open(CoreApi::FileOpenWrite); opened != CoreApi::FileSuccess)
        return {opened, QStringLiteral("open")};
    Written written;
    for (int i = 0, offset = 0; offset < data.size() && written.result == CoreApi::FileSuccess; ++i) {
        const int chunk = std::min(kChunkSizes[i % std::size(kChunkSizes)], data.size() - offset);
        written.result = file->write(data.mid(offset, chunk));
        if (written.result != CoreApi::FileSuccess)
            written.step = QStringLiteral("write of %1 bytes at %2").arg(chunk).arg(offset);
        offset += chunk;
    }
    const FileResult closed = file->close();
    if (written.result == CoreApi::FileSuccess && closed != CoreApi::FileSuccess)
        written = {closed, QStringLiteral("close")};
    return written;
}

struct ReadBack
{
    FileResult result = CoreApi::FileFailure;
    QByteArray data;
};

ReadBack readFile(CryptoContainer &container)
{
    auto file = container.getFileDescriptor(kFilePath);
    ReadBack back;
    back.result = file->open(CoreApi::FileOpenRead);
    while (back.result == CoreApi::FileSuccess) {
        const CoreApi::FileByteArrayResult chunk = file->read(1 << 20);
        if (chunk.result == CoreApi::FileEndOfFile)
            break;
        back.result = chunk.result;
        back.data += chunk.data;
    }
    file->close();
    return back;
}

// Cut points over [1, count]: the first and the last write, a few more at each end (where the
// outcome turns), and others anywhere, drawn from a fixed seed.
std::vector<int> cutPoints(int count, int drawn, unsigned seed)
{
    std::set<int> points {1, count};
    std::mt19937 random(seed);
    const int edge = std::max(1, count / 100);
    std::uniform_int_distribution<int> first(1, edge);
    std::uniform_int_distribution<int> last(count - edge + 1, count);
    std::uniform_int_distribution<int> any(1, count);
    for (int i = 0; i < 2; ++i) {
        points.insert(first(random));
        points.insert(last(random));
    }
    while (int(points.size()) < std::min(count, drawn + 6))
        points.insert(any(random));
    return {points.begin(), points.end()};
}

} // namespace

class TstContainerFileCrash : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path_;
    const QByteArray oldContent_ = fileCrashContent(kOldSize, 1);
    const QByteArray newContent_ = fileCrashContent(kNewSize, 2);
    // The client goes on after the replacement: a cut there must leave the new content whole.
    const QByteArray laterContent_ = fileCrashContent(20000, 3);
    // A container holding the old content, closed, as it was on the disk before each run; and
    // the counted writes of the uncut run, up to the replacement's close and in all.
    struct Scenario
    {
        QByteArray saved;
        int replacementWrites = 0;
        int runWrites = 0;
    };
    // By the container's initial size.
    std::map<qint64, Scenario> scenarios_;

    bool restore(const Scenario &scenario)
    {
        QFile file(path_);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(scenario.saved) == scenario.saved.size();
    }

    // The replacement, then later work, then the connection closes. What the replacement reported.
    Written run(CryptoContainer &container, int *replacementWrites = nullptr)
    {
        const Written replaced = fileCrashWriteFile(container, newContent_);
        if (replacementWrites)
            *replacementWrites = faultvfs::count();
        fileCrashWriteFile(container, laterContent_, kLaterPath);
        container.closeDB();
        return replaced;
    }

    // Makes the container and runs the replacement uncut: it works at all, and its writes are counted.
    void prepare(qint64 initialSize, Scenario &scenario)
    {
        faultvfs::reset();
        QFile::remove(path_);
        {
            auto container = std::make_shared<CryptoContainer>(nullptr, nullptr, path_);
            CoreApi::ContainerCreationResult created = CoreApi::UnknownCreationError;
            connect(container.get(), &CryptoContainer::callbackCreateContainerResult,
                    [&created](CoreApi::ContainerCreationResult result) { created = result; });
            container->createContainer(path_, QLatin1String(kFileCrashPassword), qulonglong(initialSize));
            QCOMPARE(created, CoreApi::Created);
            QCOMPARE(fileCrashWriteFile(*container, oldContent_).result, CoreApi::FileSuccess);
            container->closeDB();
        }
        QFile file(path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        scenario.saved = file.readAll();

        auto container = openContainer(path_);
        QVERIFY(container);
        QCOMPARE(readFile(*container).data, oldContent_);
        faultvfs::reset();
        QCOMPARE(run(*container, &scenario.replacementWrites).result, CoreApi::FileSuccess);
        scenario.runWrites = faultvfs::count();
        QVERIFY(scenario.replacementWrites > 2 && scenario.runWrites > scenario.replacementWrites);
        container = openContainer(path_);
        QVERIFY(container);
        const ReadBack back = readFile(*container);
        QCOMPARE(back.result, CoreApi::FileSuccess);
        QVERIFY(back.data == newContent_);
        container->closeDB();
        qInfo() << "container of" << scenario.saved.size() << "bytes, counted writes:" << scenario.replacementWrites
                << "to replace the file," << scenario.runWrites << "in all";
    }

private slots:
    void initTestCase()
    {
        FAULTVFS_INSTALL_UNDER_SECUREFS();
        QVERIFY(dir_.isValid());
        path_ = QDir(dir_.path()).canonicalPath() + QStringLiteral("/container.bin");
        faultvfs::setTarget(path_.toStdString());
    }

    void cleanupTestCase()
    {
        faultvfs::reset();
        faultvfs::setTarget({});
    }

    void cutReplacement_data()
    {
        QTest::addColumn<qint64>("initialSize");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<uint>("seed");

        // The client's containers start small and grow by steps of their own, most of the writes a
        // replacement makes; with room ahead, the cuts meet the file's own rows.
        const qint64 growing = 1 << 20;
        const qint64 roomy = 16 << 20;
        QTest::addRow("power cut, growing") << growing << int(Fault::Crash) << 8 << 20240611u;
        QTest::addRow("power cut, room ahead") << roomy << int(Fault::Crash) << 10 << 31u;
        QTest::addRow("power cut tearing the write, room ahead") << roomy << int(Fault::TornCrash) << 4 << 99u;
        QTest::addRow("power cut losing unsynced writes, growing")
            << growing << int(Fault::CrashLosingUnsynced) << 8 << 1812u;
        QTest::addRow("power cut losing unsynced writes, room ahead")
            << roomy << int(Fault::CrashLosingUnsynced) << 10 << 4242u;
        QTest::addRow("I/O error, growing") << growing << int(Fault::FailWrite) << 4 << 7u;
        QTest::addRow("I/O error, room ahead") << roomy << int(Fault::FailWrite) << 6 << 5u;
    }

    // After a cut at any write the container opens, and the file reads back whole, old or new, or
    // not at all; after an I/O error its writer was told of, it may also hold the start of the new
    // content. Once the replacement has closed, the cut cannot take the new content back.
    void cutReplacement()
    {
        QFETCH(qint64, initialSize);
        QFETCH(int, fault);
        QFETCH(int, drawn);
        QFETCH(uint, seed);
        Scenario &scenario = scenarios_[initialSize];
        if (scenario.runWrites == 0)
            prepare(initialSize, scenario);
        QVERIFY(scenario.runWrites > 0);
        const int replacementWrites = scenario.replacementWrites;

        std::map<Outcome, int> outcomes;
        QStringList violations;
        QElapsedTimer timer;
        timer.start();
        for (const int n : cutPoints(scenario.runWrites, drawn, seed)) {
            faultvfs::reset();
            QVERIFY(restore(scenario));
            Written replaced;
            {
                auto container = openContainer(path_);
                QVERIFY2(container, qPrintable(QStringLiteral("before the cut at write %1").arg(n)));
                faultvfs::arm(Fault(fault), n);
                // After a crash the VFS drops what the rest of the run and the closing write: a dead
                // process writes nothing.
                replaced = run(*container);
            }
            faultvfs::reset();

            auto container = openContainer(path_);
            QVERIFY2(container, qPrintable(QStringLiteral("the container does not open after write %1").arg(n)));
            const ReadBack back = readFile(*container);
            container->closeDB();

            Outcome outcome = Outcome::Error;
            if (back.result == CoreApi::FileSuccess) {
                outcome = back.data == oldContent_ ? Outcome::Old
                    : back.data == newContent_     ? Outcome::New
                                                   : Outcome::Other;
                if (outcome == Outcome::Other && replaced.result != CoreApi::FileSuccess
                    && back.data == newContent_.left(back.data.size()))
                    outcome = Outcome::ReportedPrefix;
            }
            const QString said = replaced.result == CoreApi::FileSuccess
                ? QStringLiteral("success")
                : QStringLiteral("%1 at its %2").arg(int(replaced.result)).arg(replaced.step);
            const QString point = QStringLiteral("write %1 (replacement: %2; read back: %3 with %4 bytes)")
                                      .arg(n)
                                      .arg(said)
                                      .arg(int(back.result))
                                      .arg(back.data.size());
            if (outcome == Outcome::Other)
                violations << point
                        + (back.data == newContent_.left(back.data.size())
                               ? QStringLiteral(": a closed file with the new content cut short")
                               : QStringLiteral(": bytes that are neither content"));
            else if (n > replacementWrites && outcome != Outcome::New)
                violations << point + QStringLiteral(": the closed replacement is lost");
            // The stream cannot see a power cut, but it must see an I/O error that cost the file its
            // new content.
            else if (Fault(fault) == Fault::FailWrite && n <= replacementWrites && outcome != Outcome::New
                     && replaced.result == CoreApi::FileSuccess)
                violations << point + QStringLiteral(": the I/O error went unreported");
            ++outcomes[outcome];
            qInfo().noquote() << point << outcomeName(outcome);
        }
        qInfo() << "outcomes:" << outcomes[Outcome::Old] << "old," << outcomes[Outcome::New] << "new,"
                << outcomes[Outcome::Error] << "error," << outcomes[Outcome::ReportedPrefix]
                << "start of the new after a reported failure, in" << timer.elapsed() << "ms";
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1String("\n"))));
        if (Fault(fault) != Fault::FailWrite) {
            QVERIFY2(outcomes[Outcome::Old] > 0, "no cut left the old content: the points miss the replacement");
            QVERIFY2(outcomes[Outcome::New] > 0, "no cut left the new content: the points miss the replacement");
        }
    }
};

ZORBEL_TEST(TstContainerFileCrash)
#include "tst_container_file_crash.moc"
