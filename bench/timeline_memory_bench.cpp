// The program's resident memory with a large chat open, measured in a process that did nothing
// else, run by hand.
//
// This process signs an account up against the test service and grows its one chat to 100000
// stored texts (what desktop_bench does, and which leaves its own memory behind); then, several
// times, a fresh copy of itself (--open) makes the program's application root and window over the
// real core on that profile, as main() makes them, and prints its resident memory with the main
// window shown and 1 s after the chat is open at its newest page. Prints the median, least and
// most of each. ZORBEL_BENCH_WRAP runs the copies under a memory profiler; ZORBEL_BENCH_SMAPS
// names a file for a copy's memory map with the chat open.
//
//   build/bench/timeline_memory_bench [runs]               offscreen, drawn in software
//   xvfb-run -a build/bench/timeline_memory_bench [runs]   under Xvfb

#include "application/graphics_choice.h"
#include "base/int64.h"
#include "bench_timing.h"
#include "bench_waits.h"
#include "client.h"
#include "desktop_bench_profile.h"
#include "desktop_test_kit.h"
#include "headless_processes.h"
#include "platform/core_start.h"
#include "platform/platform_interface_linux.h"
#include "qmlhost/ui_service_qml.h"
#include "quick_scene.h"
#include "settings/navigation.h"

#include "core/utils/debug/debug_tools.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kAnswerMs = 60000;
constexpr int kChatMessages = 100000;

void printMiB(const char *what, const Figures &figures)
{
    std::printf("%-50s median %6.1f MiB (least %6.1f, most %6.1f)\n", what, figures.median, figures.fastest,
                figures.slowest);
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The fresh copy: the program on the profile, the chat opened -> its exit code.
int openAndReport(const QString &profilePath, qint64 chatId)
{
    const desktop::CoreRelease release;
    std::shared_ptr<CoreApi::ApiGeneratedInterface> core
        = CoreApi::ApiGeneratedInterface::create(std::make_shared<PlatformInterfaceLinux>(profilePath));
    CDebugTools::verboseLevel.store(0);
    int code = 1;
    {
        Client client;
        client.preInitialise(core);
        if (!client.initialize())
            return 1;
        const auto *ui = qobject_cast<UiService_QML *>(client.uiService());
        auto *window = qobject_cast<QQuickWindow *>(client.uiService()->applicationWindow());
        const auto item = [window](const QString &name) {
            return window ? QuickScene::findInVisualTree(window->contentItem(), name) : nullptr;
        };
        const bool shown = window && runUntil([&] {
                               QQuickItem *row
                                   = ui->navigation() && ui->navigation()->destination() == Navigation::MainWindow
                                   ? item(road::chatListRow(chatId))
                                   : nullptr;
                               return row && row->isVisible();
                           });
        if (shown) {
            pause(1000);
            const double mainWindow = residentMiB();
            QMetaObject::invokeMethod(item(road::mainWindowView), "openChat",
                                      Q_ARG(QVariant, QVariant::fromValue(Int64(chatId))));
            const bool opened = runUntil([&] {
                QQuickItem *timeline = item(QStringLiteral("chatWorkspace.timeline"));
                return timeline && timeline->isVisible() && timeline->property("count").toInt() > 0;
            });
            pause(1000);
            if (opened) {
                std::printf("#MEMORY main %.1f open %.1f\n", mainWindow, residentMiB());
                // ZORBEL_BENCH_SMAPS names a file for the copy's memory map, to see what holds it.
                QFile smaps(QStringLiteral("/proc/self/smaps"));
                QFile copy(qEnvironmentVariable("ZORBEL_BENCH_SMAPS"));
                if (!copy.fileName().isEmpty() && smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
                    copy.write(smaps.readAll());
                code = 0;
            }
        }
        client.deinitialize();
    }
    core.reset();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    GraphicsChoice::chooseAndApply();
    Client::initResources();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.qml.connections.warning=false"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--open"))
        return openAndReport(arguments.value(2), arguments.value(3).toLongLong());

    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTemporaryDir root;
    zorbel::test::E2eService service;
    if (!root.isValid() || !service.start(root.filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "the test service did not start: %s\n", qPrintable(service.errorText()));
        return 1;
    }
    QString error;
    BenchProfile profile = signedUpProfile(root.filePath(QStringLiteral("account")),
                                           root.filePath(QStringLiteral("peer")), service.port(), error);
    if (profile.path.isEmpty() || !growChat(profile, kChatMessages, error)) {
        std::fprintf(stderr, "the profile was not made: %s\n", qPrintable(error));
        service.stop();
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_SERVERS"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_PORT"), QString::number(service.port()));
    static const QRegularExpression line(QStringLiteral("#MEMORY main ([0-9.]+) open ([0-9.]+)"));
    std::vector<double> mainWindow;
    std::vector<double> open;
    for (int run = 0; run < runs; ++run) {
        QProcess copy;
        copy.setProcessEnvironment(environment);
        // ZORBEL_BENCH_WRAP runs the copy under a memory profiler (e.g. "heaptrack -o /tmp/open").
        QStringList command = QProcess::splitCommand(qEnvironmentVariable("ZORBEL_BENCH_WRAP"));
        command << QCoreApplication::applicationFilePath() << QStringLiteral("--open") << profile.path
                << QString::number(profile.chatId);
        copy.start(command.takeFirst(), command);
        copy.waitForFinished(2 * kAnswerMs);
        const auto found = line.match(QString::fromLocal8Bit(copy.readAllStandardOutput()));
        if (!found.hasMatch()) {
            std::fprintf(stderr, "run %d printed no figures: %s\n", run + 1,
                         copy.readAllStandardError().right(400).constData());
            continue;
        }
        mainWindow.push_back(found.captured(1).toDouble());
        open.push_back(found.captured(2).toDouble());
    }
    service.stop();
    if (open.empty())
        return 1;
    std::printf("resident memory of a fresh program over the chat of %d texts, %zu runs\n", kChatMessages, open.size());
    printMiB("  main window shown", figuresOf(mainWindow));
    printMiB("  the chat open at its newest page", figuresOf(open));
    return 0;
}
