// What a listing of a large container directory costs the application: getFilesIdsList with a
// filter and the Name sort, called from another thread as the desktop does, over a directory of
// 10000 files. Run by hand: build/bench/files_controller_bench [directory] [--files N].
#include "bench_container.h"
#include "bench_files.h"
#include "bench_timing.h"

#include "core/controllers/files_controller.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRuns = 20;
const QString kDirectory = QStringLiteral("/bench");

// Has to run on the container's thread. The first failure ends it with false, and the files
// written up to then stay.
bool fill(CoreApi::CryptoContainer &container, int count)
{
    if (!container.createDirectory(kDirectory))
        return false;
    for (int i = 0; i < count; ++i) {
        // The number is padded to five digits, so 42 becomes File-00042.txt. With the default
        // count, 3439 of the 10000 names have a 7 in their number, the text main filters by.
        auto file
            = container.getFileDescriptor(kDirectory + QStringLiteral("/File-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        // Each file holds just its own number as text, which keeps the contents tiny beside the
        // number of records a listing has to read.
        file->setFileType(QStringLiteral("text/plain"));
        if (file->open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess
            || file->write(QByteArray::number(i)) != CoreApi::FileSuccess || file->close() != CoreApi::FileSuccess)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const int count = countOption(arguments, QStringLiteral("--files"), 10000);
    if (count < 0)
        return 1;

    // The container and the controller live on the worker, as they share the core's thread.
    QThread worker;
    // The thread runs before anything is posted to it. The anchor is an object living there, which
    // gives the calls a target before the controller exists.
    worker.start();
    QObject anchor;
    anchor.moveToThread(&worker);
    std::unique_ptr<BenchContainer> bench;
    std::shared_ptr<CoreApi::FilesController> files;
    bool ready = false;
    // The lambda fills main's locals by reference, which works because main is blocked in the
    // meantime. ready turns true only after the container opened, the files were written and the
    // controller initialized.
    invokeBlockedQueuedConnectionWithoutDeadlock(
        &anchor,
        [&] {
            bench = std::make_unique<BenchContainer>(arguments, QStringLiteral("files_controller_bench.bin"));
            if (!bench->isOpen() || !fill(*bench->container(), count))
                return;
            files = std::make_shared<CoreApi::FilesController>(nullptr, bench->container(), nullptr);
            ready = files->initialize();
        },
        nullptr, 600000);
    if (!ready) {
        std::fprintf(stderr, "the container could not be filled\n");
        return 1;
    }

    std::vector<double> times;
    int listed = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The clock includes the hop to the worker, the wait for it and the return of the result,
        // which is what a caller on another thread pays.
        const auto start = Clock::now();
        CoreApi::Int64ListResult result;
        invokeBlockedQueuedConnectionWithoutDeadlock(
            files.get(),
            [&] {
                return files->getFilesIdsList(kDirectory, QStringLiteral("7"), CoreApi::FileListSelectType::All,
                                              CoreApi::FileListSortType::Name);
            },
            &result);
        times.push_back(millisecondsSince(start));
        listed = result.value.size();
    }
    const Figures figures = figuresOf(times);
    std::printf("getFilesIdsList, filter and Name sort, %d of %d files listed from another thread: "
                "median %.2f ms, fastest %.2f ms, slowest %.2f ms\n",
                listed, count, figures.median, figures.fastest, figures.slowest);

    // The part of it that is the container's own read of the directory's records.
    std::vector<double> reads;
    // Read through the same blocked call, so the hop is in both series, and the difference between
    // the medians is roughly the controller's own filtering and sorting.
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        invokeBlockedQueuedConnectionWithoutDeadlock(&anchor, [&] { bench->container()->getFileInfosV2(kDirectory); });
        reads.push_back(millisecondsSince(start));
    }
    const Figures read = figuresOf(reads);
    std::printf("of which the container's getFileInfosV2 of the directory: median %.2f ms, fastest %.2f ms\n",
                read.median, read.fastest);

    // Both are destroyed on the thread they were made on, the controller before the container it
    // was given. This has to precede quit(), as a worker without an event loop would not run the
    // call.
    invokeBlockedQueuedConnectionWithoutDeadlock(&anchor, [&] {
        files.reset();
        bench.reset();
    });
    worker.quit();
    // A QThread must have finished before it is destroyed at the end of main.
    worker.wait();
    return 0;
}
