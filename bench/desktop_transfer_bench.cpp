// What moving files into and out of the container through the desktop's container-file service
// costs, run by hand over the real core of a signed-up account against the test service:
//
// - a 100 MiB file of this computer imported into the container and exported out again, each
//   run against the container stream on the same container and disk (the file stream written
//   and read back in 1 MiB chunks, as bench/container_file_bench.cpp does): the import and export
//   together are to take at most 1.25 times the stream's write and read;
// - meanwhile a 4 ms timer of the GUI thread, whose longest wait between two ticks is to stay at
//   or below 16 ms;
// - a 12-megapixel JPEG imported as an image into a chat, its copies as the core plans them: under
//   1.5 s.
//
// Prints median, fastest and slowest of each series, and the bounds.
//
//   build/bench/desktop_transfer_bench [runs]        5 runs by default

#include "bench_files.h"
#include "bench_timing.h"
#include "links/app_link_service.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"
#include "services/container_file_service.h"
#include "signed_in_core.h"

#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// 1 << 20 is 1,048,576 bytes, so kChunks of them make 104,857,600 bytes. The stream, the source
// file and the exported file are all checked against that product.
constexpr int kChunk = 1 << 20;
constexpr int kChunks = 100;
// Limit for a client command and, by default, for every waitFor. A transfer that takes longer than
// these 120 s counts as failed.
constexpr int kAnswerMs = 120000;
constexpr int kTickMs = 4;

using Files = CoreApi::FilesGeneratedInterface;

// Runs the event loop until done or the deadline; whether done came.
bool waitFor(const std::function<bool()> &done, int timeoutMs = kAnswerMs)
{
    // done is asked before any event is processed, so a condition that already holds costs
    // nothing. Each pass handles the pending events for up to 5 ms, which keeps the timers and
    // queued signals of this thread moving during the wait. done is asked once more at the end, so
    // a condition met on the last pass still counts after the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The longest wait between two ticks of a 4 ms timer of the GUI thread while it runs.
class TickWatch
{
public:
    // Has to be made on the thread to be watched, since the timer ticks in the event loop of the
    // thread that creates it. Each tick measures the time since the one before, so an undisturbed
    // loop gives about 4 ms and a handler that blocks for 30 ms gives 30 or more.
    TickWatch()
    {
        // Qt may shift the ticks of a coarse timer, and such a shift would look like a blocked
        // thread.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A wait enters the figure with the tick that ends it, so longestMs() needs the event
            // loop to have run.
            longest_ = qMax(longest_, double(clock_.nsecsElapsed()) / 1e6);
            clock_.restart();
        });
        clock_.start();
        timer_.start();
    }
    double longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};

// The container stream alone: written and read back in 1 MiB chunks -> the two times in ms.
bool timeStream(Files &files, const QVector<QByteArray> &chunks, double *writeMs, double *readMs)
{
    // The parameters writeMs and readMs are filled inside the posted call; the caller uses them
    // only when true comes back.
    const QString path = QStringLiteral("/bench/stream.bin");
    bool ok = false;
    // ok and both times are captured by reference and read right after, so this has to be a call
    // that returns only once the lambda has run.
    postSyncCall(&files, [&] {
        const auto start = Clock::now();
        auto writer = files.getFile(path);
        ok = writer && writer->open(CoreApi::FileOpenWrite) == CoreApi::FileSuccess;
        // The chunks go round: with eight of them, write 8 sends chunk 0 again, and 100 writes are
        // twelve rounds and four more. An empty list would divide by zero.
        for (int i = 0; ok && i < kChunks; ++i)
            ok = writer->write(chunks.at(i % chunks.size())) == CoreApi::FileSuccess;
        // Closing belongs to the write time, so whatever is still written at the close is counted.
        ok = ok && writer->close() == CoreApi::FileSuccess;
        *writeMs = millisecondsSince(start);
        const auto read = Clock::now();
        auto reader = files.getFile(path);
        ok = ok && reader->open(CoreApi::FileOpenRead) == CoreApi::FileSuccess;
        qint64 total = 0;
        while (ok) {
            const CoreApi::FileByteArrayResult piece = reader->read(kChunk);
            // Either an end-of-file result or a successful but empty piece ends the loop with ok
            // still true. Whether the file was complete is settled by the total below.
            if (piece.result == CoreApi::FileEndOfFile
                || (piece.result == CoreApi::FileSuccess && piece.data.isEmpty()))
                break;
            ok = piece.result == CoreApi::FileSuccess;
            total += piece.data.size();
        }
        reader->close();
        *readMs = millisecondsSince(read);
        ok = ok && total == qint64(kChunk) * kChunks;
        // Removed outside both timings, so that the next run writes the path anew.
        files.removeFile(path);
    });
    return ok;
}

// Returns the path on success and an empty string on failure. The single writes are not looked at;
// a short one shows in the size at the end.
QString writePlainFile(const QString &path, const QVector<QByteArray> &chunks)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    for (int i = 0; i < kChunks; ++i)
        file.write(chunks.at(i % chunks.size()));
    return file.size() == qint64(kChunk) * kChunks ? path : QString();
}

// A photo-like picture: smooth light with grain, as a camera's JPEG has.
QString writePhoto(const QString &path)
{
    // 4000 x 3000 is the 12 megapixels of the bound. RGB32 keeps a pixel in four bytes, which is
    // what lets a scan line be written as QRgb below.
    QImage image(4000, 3000, QImage::Format_RGB32);
    // The fixed seed gives the same grain, and so the same picture, on every start of the
    // benchmark.
    QRandomGenerator grain(12);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(24) gives 0 to 23, so the noise runs from -12 to 11. One value serves all
            // three channels, which makes the grain one of brightness and not of colour.
            const int noise = int(grain.bounded(24)) - 12;
            // The multiplication comes first because x / 4000 is 0 for every x in integers. At x =
            // 3999 the red is 40 + 179 + noise, at most 230, and at x = 0 it is at least 28.
            line[x] = qRgb(qBound(0, 40 + x * 180 / 4000 + noise, 255), qBound(0, 60 + y * 150 / 3000 + noise, 255),
                           qBound(0, 120 + noise, 255));
        }
    }
    return image.save(path, "JPG", 90) ? path : QString();
}

// ok stays false both for a reported error and for a wait that ran out; path is set only together
// with ok.
struct Outcome
{
    bool ok = false;
    QString path;
    double ms = 0;
    double longestTickMs = 0;
};

// Starts one import and runs the event loop until the service reports its end. The handlers know
// their task by id, which is set only when the request returns, so the signals have to come from
// the event loop and not from within the request.
Outcome timeImport(ContainerFileService &service, const QString &source, const ImportDestination &destination,
                   qint64 owner, bool asImage)
{
    Outcome outcome;
    qint64 id = 0;
    bool ended = false;
    // Declared after the locals the handlers capture, so it is destroyed before them and takes the
    // connections along. A signal that arrives after a timeout then finds no handler writing to a
    // dead frame.
    QObject context;
    QObject::connect(&service, &IContainerFileService::importFinished, &context, [&](qlonglong task, QString path) {
        if (task == id) {
            outcome.ok = true;
            outcome.path = path;
            ended = true;
        }
    });
    QObject::connect(&service, &IContainerFileService::importError, &context, [&](qlonglong task) {
        if (task == id)
            ended = true;
    });
    // Started before the request, so time the request itself holds the GUI thread counts as a wait
    // too.
    TickWatch ticks;
    const auto start = Clock::now();
    id = service.requestImportFile({QByteArray(), QString(), source}, destination, owner, asImage);
    waitFor([&ended] { return ended; });
    outcome.ms = millisecondsSince(start);
    outcome.longestTickMs = ticks.longestMs();
    return outcome;
}

// The same pattern as timeImport, with the export's own pair of signals. The path in the outcome
// is the one the service reports, not one put together from the folder.
Outcome timeExport(ContainerFileService &service, const QString &containerPath, const QString &folder)
{
    Outcome outcome;
    qint64 id = 0;
    bool ended = false;
    QObject context;
    QObject::connect(&service, &IContainerFileService::exportFileByPathFinished, &context,
                     [&](qlonglong task, QString path) {
                         if (task == id) {
                             outcome.ok = true;
                             outcome.path = path;
                             ended = true;
                         }
                     });
    QObject::connect(&service, &IContainerFileService::exportFileByPathError, &context, [&](qlonglong task) {
        if (task == id)
            ended = true;
    });
    TickWatch ticks;
    const auto start = Clock::now();
    id = service.requestExportFileFromContainerByPath(containerPath, folder, QString(), false, true);
    waitFor([&ended] { return ended; });
    outcome.ms = millisecondsSince(start);
    outcome.longestTickMs = ticks.longestMs();
    return outcome;
}

// The account's chat with a headless client that sent it a text -> its id here, 0 when none came.
qint64 chatWithClient(SignedInCore &core, zorbel::test::E2eClient &client)
{
    using zorbel::test::op;
    // The headless client does the whole first contact: it adds this account, opens the chat and
    // sends the text. This side only waits for the result to show up.
    client.command(op("add_contact", {{QStringLiteral("login"), core.login()}}), kAnswerMs);
    const qint64 clientChat = client.openChat(core.login());
    client.command(
        op("send", {{QStringLiteral("chat"), double(clientChat)}, {QStringLiteral("text"), QStringLiteral("hi")}}),
        kAnswerMs);
    const auto chats = core.api()->createChatsManager();
    qint64 chatId = 0;
    // The core is asked again on every pass until a chat has a last message. A chat without one is
    // passed over, and if several have one the last in the list is taken.
    waitFor([&] {
        postSyncCall(chats.get(), [&] {
            const QList<qint64> all = chats->getChatsList();
            for (const qint64 id : all) {
                if (chats->getChatLastMessageId(id).value != 0)
                    chatId = id;
            }
        });
        return chatId != 0;
    });
    return chatId;
}

// The bound itself still counts as met. The comparison uses the full value while two decimals are
// printed, so 1.254 against 1.25 reads "1.25 (bound 1.25) NOT MET". A missed bound is only printed
// and leaves the exit code at 0.
void printRatioLine(const char *what, double ratio, double bound)
{
    std::printf("%-52s %.2f (bound %.2f) %s\n", what, ratio, bound, ratio <= bound ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application object, which picks its platform when constructed. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so no series reaches figuresOf
    // empty.
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    // The image job's per-copy line and the core's chatter are not what is measured.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    SignedInCore core;
    if (!core.bringUp()) {
        std::fprintf(stderr, "the account did not come up: %s\n", qPrintable(core.failure()));
        return 1;
    }
    const auto alice = core.signedUpClient(QStringLiteral("benchalice"));
    // Without the client there is nobody to open a chat with, and 0 leads to the same exit as a
    // chat that never came.
    const qint64 chatId = alice ? chatWithClient(core, *alice) : 0;
    if (chatId == 0) {
        std::fprintf(stderr, "no chat with the other user\n");
        return 1;
    }
    const auto api = core.api();
    const auto files = api->createFilesManager();
    auto *repository = new FileRepository(api);
    // Registered before the service starts and unregistered only after it has stopped. The plain
    // pointer stays in use for the image descriptors in the loop.
    Registry::registerObject<IFileRepository>(repository);
    AppLinkService links;
    // links is declared first so that it outlives the service that holds its address.
    ContainerFileService service([api] { return api->createFilesManager(); }, &links);
    service.setChatsSource([api] { return api->createChatsManager(); });
    service.start();

    const QString work = core.newDirectory(QStringLiteral("transfer-bench"));
    QVector<QByteArray> chunks;
    // Eight chunks in memory stand in for the 100 MiB. The stream and the source file are both
    // made from them, so the two ways move the same bytes.
    for (int i = 0; i < 8; ++i)
        chunks.append(distinctChunk(i, kChunk));
    const QString source = writePlainFile(QDir(work).filePath(QStringLiteral("large.bin")), chunks);
    const QString photo = writePhoto(QDir(work).filePath(QStringLiteral("photo.jpg")));
    const QString out = QDir(work).filePath(QStringLiteral("out"));
    if (source.isEmpty() || photo.isEmpty() || !QDir().mkpath(out)) {
        std::fprintf(stderr, "the source files could not be written in %s\n", qPrintable(work));
        return 1;
    }
    std::printf("%d MiB file and a 4000 x 3000 JPEG, %d runs, in %s\n", kChunks, runs, qPrintable(work));

    std::vector<double> streamWrites, streamReads, imports, exports, ratios, ticks, images, imageTicks;
    for (int run = 0; run < runs; ++run) {
        double writeMs = 0;
        double readMs = 0;
        // Measured anew in each run, right before the import and export it is compared with, so a
        // slow phase of the disk weighs on both sides of the ratio.
        if (!timeStream(*files, chunks, &writeMs, &readMs)) {
            std::fprintf(stderr, "the container stream failed\n");
            return 1;
        }
        // This destination names a directory and leaves the first field 0; the image import below
        // gives the chat's id there and leaves the directory empty.
        const Outcome imported = timeImport(service, source, {0, QStringLiteral("/bench")}, 0, false);
        if (!imported.ok) {
            std::fprintf(stderr, "the import failed\n");
            return 1;
        }
        const Outcome exported = timeExport(service, imported.path, out);
        // The size is checked as well, since an incomplete export would pass for a fast one.
        if (!exported.ok || QFileInfo(exported.path).size() != qint64(kChunk) * kChunks) {
            std::fprintf(stderr, "the export failed\n");
            return 1;
        }
        // Both copies go before the next run; otherwise each run would leave another 100 MiB in
        // the container and on the disk.
        postSyncCall(files.get(), [&] { files->removeFile(imported.path); });
        QFile::remove(exported.path);
        streamWrites.push_back(writeMs);
        streamReads.push_back(readMs);
        imports.push_back(imported.ms);
        exports.push_back(exported.ms);
        // For example, an import of 450 ms and an export of 360 ms against a write of 400 and a
        // read of 300 give 810 / 700 = 1.16, within 1.25.
        ratios.push_back((imported.ms + exported.ms) / (writeMs + readMs));
        ticks.push_back(qMax(imported.longestTickMs, exported.longestTickMs));

        const Outcome image = timeImport(service, photo, {chatId, QString()}, core.selfContactId(), true);
        if (!image.ok) {
            std::fprintf(stderr, "the image import failed\n");
            return 1;
        }
        // Kept as a copy, because the list of resized files is still needed after the descriptor
        // has been unregistered below.
        const ImageDescriptor descriptor = repository->getImageDescriptor(image.path);
        if (run == 0) {
            std::printf("image copies planned:");
            for (const CoreApi::ResizeInfoForSend &resize : descriptor.resizes)
                std::printf(" %dx%d", resize.width, resize.height);
            std::printf("\n");
        }
        repository->unregisterImageDescriptor(image.path);
        postSyncCall(files.get(), [&] {
            for (const CoreApi::ResizeInfoForSend &resize : descriptor.resizes)
                files->removeFile(resize.path);
        });
        images.push_back(image.ms);
        imageTicks.push_back(image.longestTickMs);
    }

    printFigures("container stream: write 100 MiB", figuresOf(streamWrites));
    printFigures("container stream: read 100 MiB", figuresOf(streamReads));
    printFigures("import of 100 MiB through the service", figuresOf(imports));
    printFigures("export of 100 MiB through the service", figuresOf(exports));
    const Figures ratio = figuresOf(ratios);
    std::printf("%-52s median %7.2f    (fastest %7.2f, slowest %7.2f)\n", "(import + export) / stream (write + read)",
                ratio.median, ratio.fastest, ratio.slowest);
    // The bounds are held against the slowest run, not the median, so a single bad run is enough
    // to miss one.
    printRatioLine("  slowest run's ratio", ratio.slowest, 1.25);
    printFigures("longest GUI timer wait during import and export", figuresOf(ticks));
    printRatioLine("  slowest run's wait, ms", figuresOf(ticks).slowest, 16);
    printFigures("12-megapixel JPEG imported as an image", figuresOf(images));
    // The series is in milliseconds and the bound in seconds: 1400 ms is compared as 1.40.
    printRatioLine("  slowest run, s", figuresOf(images).slowest / 1000.0, 1.5);
    // Printed for information; no bound is applied to this wait.
    printFigures("longest GUI timer wait during the image import", figuresOf(imageTicks));

    // The service is stopped while the repository is still registered, the reverse of the order at
    // the start.
    service.stop();
    Registry::unregisterObject<IFileRepository>();
    if (alice)
        alice->quit();
    return 0;
}
