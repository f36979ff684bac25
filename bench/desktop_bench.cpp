// The desktop program's cold start, run by hand: zorbel-desktop started with ZORBEL_BENCH_FIRST_FRAME
// prints the milliseconds from its process start to the first frame its window swaps and its
// resident memory then, and quits. 20 runs on a fresh profile (the onboarding) and 20 on a profile
// whose account a headless client signed up against the test service (the main window), each a new
// process. Prints median, fastest and slowest, and the median resident memory. Then the chat list
// model's full load and sort of 10000 chats over the desktop tests' fake core (what the model and
// the chat repository cost, not the core's storage), 20 runs.
//
//   build/bench/desktop_bench [runs]                 offscreen, drawn in software
//   xvfb-run -a build/bench/desktop_bench [runs]     under Xvfb with its OpenGL

#include "bench_timing.h"
#include "chat_list_fixture.h"
#include "headless_processes.h"
#include "models/chat_list_model.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kAnswerMs = 60000;

struct Start
{
    double firstFrameMs = -1;
    double residentMiB = -1;
};

// One cold start on the profile -> its figures, negative when the program did not print them.
Start coldStart(const QString &profile, quint16 servicePort)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen there is no OpenGL: the scene is drawn in software, as the tests draw it.
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")) == QLatin1String("offscreen")
        && !environment.contains(QStringLiteral("QT_QUICK_BACKEND")))
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("ZORBEL_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_SERVERS"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_PORT"), QString::number(servicePort));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(ZORBEL_DESKTOP_APP), {QStringLiteral("--profile"), profile});
    Start start;
    if (!program.waitForFinished(kAnswerMs)) {
        program.kill();
        program.waitForFinished();
        return start;
    }
    static const QRegularExpression line(QStringLiteral("#FIRST_FRAME ([0-9.]+) ms VmRSS ([0-9]+) kB"));
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(program.readAllStandardOutput()));
    if (match.hasMatch()) {
        start.firstFrameMs = match.captured(1).toDouble();
        start.residentMiB = match.captured(2).toDouble() / 1024.0;
    }
    return start;
}

bool series(const char *what, int runs, const std::function<QString()> &profileOfRun, quint16 servicePort)
{
    std::vector<double> times;
    std::vector<double> memory;
    for (int run = 0; run < runs; ++run) {
        const Start start = coldStart(profileOfRun(), servicePort);
        if (start.firstFrameMs < 0) {
            std::fprintf(stderr, "%s: run %d printed no first frame\n", what, run + 1);
            return false;
        }
        times.push_back(start.firstFrameMs);
        memory.push_back(start.residentMiB);
    }
    printFigures(what, figuresOf(times));
    const Figures rss = figuresOf(memory);
    std::printf("%-52s median %7.1f MiB (least %7.1f, most %7.1f)\n", "  resident memory at the first frame",
                rss.median, rss.fastest, rss.slowest);
    return true;
}

// The chat list model loaded from a fresh model each run, until it has taken the whole sorted list.
bool chatListLoad(int runs)
{
    constexpr int kChats = 10000;
    ChatListFixture fixture;
    for (int chat = 1; chat <= kChats; ++chat)
        fixture.addChat(chat, QStringLiteral("chat %1").arg(chat), 1000, 1000 + (chat * 7919) % kChats);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        ChatListModel model;
        const auto start = Clock::now();
        if (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        const QDeadlineTimer deadline(kAnswerMs);
        while (!model.isInitialized() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        times.push_back(millisecondsSince(start));
        if (!model.isInitialized() || model.rowCount() != kChats + 1) {
            std::fprintf(stderr, "the chat list did not load: %d rows\n", model.rowCount());
            return false;
        }
    }
    printFigures("chat list model, full load and sort of 10000 chats", figuresOf(times));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The chat repository's debug lines, a few for every chat, would swamp the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    QTemporaryDir root;
    zorbel::test::E2eService service;
    if (!root.isValid() || !service.start(root.filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "the test service did not start: %s\n", qPrintable(service.errorText()));
        return 1;
    }

    int fresh = 0;
    const bool freshDone = series(
        "cold start to the first frame, fresh profile", runs,
        [&] { return root.filePath(QStringLiteral("fresh-%1").arg(++fresh)); }, service.port());

    // The desktop opens the container with the default password, as the headless client makes it.
    const QString account = root.filePath(QStringLiteral("account"));
    zorbel::test::E2eClient client(QStringLiteral("bench"), account);
    if (client.start(service.port(), kAnswerMs).isEmpty()
        || client.signUp(QStringLiteral("benchuser"), QStringLiteral("Bench1pass"), kAnswerMs) != 0 || !client.quit()) {
        std::fprintf(stderr, "the account was not made: %s\n", qPrintable(client.errorText()));
        service.stop();
        return 1;
    }
    const bool accountDone = series(
        "cold start to the first frame, signed-up profile", runs, [&] { return account; }, service.port());
    service.stop();
    const bool listDone = chatListLoad(runs);
    return freshDone && accountDone && listDone ? 0 : 1;
}
