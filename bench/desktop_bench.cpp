// The desktop program's costs, run by hand.
//
// Exec to the first painted frame: zorbel-desktop started with ZORBEL_BENCH_FIRST_FRAME prints the milliseconds from
// its process start to the first frame its window swaps and its resident memory then, and quits;
// 20 runs on a fresh profile (the onboarding) and 20 on a signed-up profile, each a new process.
//
// A large chat: the signed-up profile's one chat grown to 100000 stored texts (written through the
// real messages storage into its container), then the program's application root and window made
// in this process over the real core on it, as main() makes them: the resident memory with the
// main window shown, the chat opened from the main view's openChat (which sets the workspace's chat
// id) to the first swapped frame whose timeline shows the newest text, 50 runs (the workspace is
// closed between them; the core keeps what it read, so the first run is also printed alone), and
// the resident memory once the chat is open. Frames here come from the basic render loop, so the
// frame that shows the text is the one the check saw.
//
// The chat list: the chat list model's full load and sort of 10000 chats, and the search field's
// two-letter name filter over them, over the desktop tests' fake core (what the models and the
// chat repository cost, not the core's storage), 20 runs.
//
// The contact list: the contact list model's full load and sort of 10000 contacts, the dialogs'
// two-letter local filter over a list whose rows were read, and the apply of the core's answer of
// 1000 ids to that filter, over the desktop tests' fake core, 20 runs.
//
// Prints median, fastest and slowest of each series, and the targets.
//
//   build/bench/desktop_bench [runs]                 offscreen, drawn in software
//   xvfb-run -a build/bench/desktop_bench [runs]     under Xvfb with its OpenGL
//   build/bench/desktop_bench [runs] lists           the chat and contact list cases only

#include "application/graphics_choice.h"
#include "base/int64.h"
#include "bench_timing.h"
#include "chat_list_fixture.h"
#include "client.h"
#include "contact_list_fixture.h"
#include "desktop_bench_profile.h"
#include "desktop_test_kit.h"
#include "headless_processes.h"
#include "models/chatlist/chat_list_model.h"
#include "models/chatlist/filtered_chat_list_model.h"
#include "models/contactlist/contact_list_model.h"
#include "models/contactlist/filtered_contact_list_model.h"
#include "platform/core_start.h"
#include "platform/platform_interface_linux.h"
#include "qmlhost/ui_service_qml.h"
#include "quick_scene.h"
#include "settings/navigation.h"

#include "core/utils/debug/debug_tools.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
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
constexpr int kChatOpenRuns = 50;
constexpr int kListChats = 10000;
constexpr int kListContacts = 10000;
constexpr int kAnswerIds = 1000;
const QString kFilter = QStringLiteral("an");

void printTarget(const char *what, double median, double target, const char *unit)
{
    std::printf("  %-50s %s (median %.1f %s, target at most %.0f %s)\n", what, median <= target ? "met" : "MISSED",
                median, unit, target, unit);
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Runs the events until the condition holds -> whether it did within kAnswerMs. The thread sleeps
// between events (processEvents with a time limit would drop the wait and spin a core, which would
// also show in every profile taken of the program); the deadline's timer wakes it at the end.
bool runUntil(const std::function<bool()> &done)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kAnswerMs);
    while (!done()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the events for that long, so what a step left behind (deferred deletions, timers) settles.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
    // ZORBEL_BENCH_APP runs another build of the program (an earlier one, side by side).
    program.start(qEnvironmentVariable("ZORBEL_BENCH_APP", QStringLiteral(ZORBEL_DESKTOP_APP)),
                  {QStringLiteral("--profile"), profile});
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

// The median first frame, negative when a run printed none.
double series(const char *what, int runs, const std::function<QString()> &profileOfRun, quint16 servicePort)
{
    std::vector<double> times;
    std::vector<double> memory;
    for (int run = 0; run < runs; ++run) {
        const Start start = coldStart(profileOfRun(), servicePort);
        if (start.firstFrameMs < 0) {
            std::fprintf(stderr, "%s: run %d printed no first frame\n", what, run + 1);
            return -1;
        }
        times.push_back(start.firstFrameMs);
        memory.push_back(start.residentMiB);
    }
    const Figures figures = figuresOf(times);
    printFigures(what, figures);
    const Figures rss = figuresOf(memory);
    std::printf("%-52s median %7.1f MiB (least %7.1f, most %7.1f)\n", "  resident memory at the first frame",
                rss.median, rss.fastest, rss.slowest);
    return figures.median;
}

// The texts of the timeline's text rows inside its viewport, top to bottom.
QStringList shownTexts(QQuickItem *timeline)
{
    if (!timeline)
        return {QStringLiteral("<no timeline>")};
    const QRectF viewport = timeline->mapRectToScene(QRectF(0, 0, timeline->width(), timeline->height()));
    QMap<qreal, QString> rows;
    QList<QQuickItem *> items = timeline->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (item->objectName() == QLatin1String("messageEntryText.text") && viewport.intersects(box))
            rows.insert(box.top(), item->property("messageText").toString());
        items += item->childItems();
    }
    return rows.values();
}

// Whether the timeline shows the text in a row inside its viewport.
bool timelineShows(QQuickItem *timeline, const QString &text)
{
    if (!timeline || !timeline->isVisible())
        return false;
    const QRectF viewport = timeline->mapRectToScene(QRectF(0, 0, timeline->width(), timeline->height()));
    QList<QQuickItem *> items = timeline->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String("messageEntryText.text")
            && item->property("messageText").toString() == text)
            return viewport.intersects(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        items += item->childItems();
    }
    return false;
}

struct ChatOpen
{
    std::vector<double> times;
    // Of each run, from the call: the page made (openChat returned), the first page of texts in the
    // timeline's model, the last row delegate made before the first frame after that, the end of
    // that frame's layout (its items polished), and that frame swapped; and how many row
    // delegates that frame had.
    std::vector<double> pageMade;
    std::vector<double> rowsIn;
    std::vector<double> delegatesMade;
    std::vector<double> laidOut;
    std::vector<double> frameAfterRows;
    std::vector<double> delegateCount;
    double mainWindowMiB = -1;
    double openMiB = -1;
    double afterRunsMiB = -1;
};

// The program over the real core on the profile, in this process; the chat opened `runs` times.
bool openLargeChat(const BenchProfile &profile, quint16 servicePort, int runs, ChatOpen &figures)
{
    qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
    qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(servicePort));
    const desktop::CoreRelease release;
    std::shared_ptr<CoreApi::ApiGeneratedInterface> core
        = CoreApi::ApiGeneratedInterface::create(std::make_shared<PlatformInterfaceLinux>(profile.path));
    CDebugTools::verboseLevel.store(0);
    bool done = false;
    {
        Client client;
        client.preInitialise(core);
        if (!client.initialize()) {
            std::fprintf(stderr, "the program did not come up on the large chat's profile\n");
            return false;
        }
        const auto *ui = qobject_cast<UiService_QML *>(client.uiService());
        auto *window = qobject_cast<QQuickWindow *>(client.uiService()->applicationWindow());
        const auto item = [window](const QString &name) {
            return window ? QuickScene::findInVisualTree(window->contentItem(), name) : nullptr;
        };
        QQuickItem *row = nullptr;
        done = window && runUntil([&] {
                   row = ui->navigation() && ui->navigation()->destination() == Navigation::MainWindow
                       ? item(road::chatListRow(profile.chatId))
                       : nullptr;
                   return row && row->isVisible();
               });
        if (!done)
            std::fprintf(stderr, "the main window did not show the chat's row\n");
        int swapped = 0;
        if (window)
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; });
        const auto awaitFrame = [&] {
            const int before = swapped;
            window->update();
            return runUntil([&] { return swapped > before; });
        };
        if (done) {
            awaitFrame();
            settle(1000);
            figures.mainWindowMiB = residentMiB();
        }
        QQuickItem *view = done ? item(road::mainWindowView) : nullptr;
        QQuickItem *stack = done ? item(road::mainWindowWorkspaceStack) : nullptr;
        for (int run = 0; done && run < runs; ++run) {
            QMetaObject::invokeMethod(stack, "clear");
            awaitFrame();
            settle(50);
            QQuickItem *timeline = nullptr;
            bool shown = false;
            double ms = 0;
            double rowsMs = -1;
            double frameMs = -1;
            double lastDelegateMs = -1;
            double layoutMs = -1;
            int delegates = 0;
            int delegatesAtFrame = 0;
            double delegatesAtFrameMs = -1;
            Clock::time_point start;
            const auto polished = QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
                if (rowsMs >= 0 && layoutMs < 0)
                    layoutMs = millisecondsSince(start);
            });
            const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                if (rowsMs >= 0 && frameMs < 0) {
                    frameMs = millisecondsSince(start);
                    delegatesAtFrame = delegates;
                    delegatesAtFrameMs = lastDelegateMs;
                }
                if (!shown && timelineShows(timeline, profile.newestText)) {
                    ms = millisecondsSince(start);
                    shown = true;
                }
            });
            start = Clock::now();
            QMetaObject::invokeMethod(view, "openChat", Q_ARG(QVariant, QVariant::fromValue(Int64(profile.chatId))));
            const double madeMs = millisecondsSince(start);
            timeline = item(QStringLiteral("chatWorkspace.timeline"));
            auto *model = timeline ? timeline->property("model").value<QAbstractItemModel *>() : nullptr;
            QMetaObject::Connection rows;
            QMetaObject::Connection made;
            // The view's content item takes each row delegate as a child when it is made.
            QQuickItem *content = timeline ? timeline->property("contentItem").value<QQuickItem *>() : nullptr;
            if (content)
                made = QObject::connect(content, &QQuickItem::childrenChanged, window, [&, content] {
                    const int now = content->childItems().size();
                    if (now > delegates) {
                        delegates = now;
                        lastDelegateMs = millisecondsSince(start);
                    }
                });
            if (model)
                rows = QObject::connect(model, &QAbstractItemModel::rowsInserted, window, [&] {
                    if (rowsMs < 0)
                        rowsMs = millisecondsSince(start);
                });
            done = runUntil([&] { return shown; });
            QObject::disconnect(connection);
            QObject::disconnect(rows);
            QObject::disconnect(made);
            QObject::disconnect(polished);
            if (!done) {
                std::fprintf(stderr, "run %d: the timeline did not show \"%s\" but %s\n", run + 1,
                             qPrintable(profile.newestText), qPrintable(shownTexts(timeline).join(QLatin1Char('|'))));
                break;
            }
            figures.times.push_back(ms);
            figures.pageMade.push_back(madeMs);
            figures.rowsIn.push_back(rowsMs);
            figures.frameAfterRows.push_back(frameMs);
            figures.delegatesMade.push_back(delegatesAtFrameMs);
            figures.laidOut.push_back(layoutMs);
            figures.delegateCount.push_back(delegatesAtFrame);
            if (run == 0) {
                settle(1000);
                figures.openMiB = residentMiB();
            }
        }
        if (done)
            figures.afterRunsMiB = residentMiB();
        client.deinitialize();
    }
    core.reset();
    return done;
}

QString personName(int index)
{
    static const char *const first[]
        = {"Anna",  "Boris", "Clara", "Dmitri",  "Elena", "Felix", "Greta", "Hugo",   "Irina",   "Jonas",
           "Karin", "Leon",  "Marta", "Nikolai", "Olga",  "Pavel", "Rosa",  "Stefan", "Tatjana", "Viktor"};
    static const char *const last[]
        = {"Berg", "Costa", "Dahl",  "Engel", "Fischer", "Gross", "Hansen", "Ivanova", "Jensen", "Klein",
           "Lang", "Meyer", "Novak", "Ortiz", "Petrov",  "Quinn", "Roth",   "Sato",    "Tamm",   "Weber"};
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(first[index % 20]), QLatin1String(last[(index / 20) % 20]))
        .arg(index);
}

struct ChatList
{
    double loadMs = -1;
    double filterMs = -1;
};

// The chat list model loaded from a fresh model each run, until it has taken the whole sorted
// list; then the name filter over one fully loaded list, from an empty search field each run.
bool chatList(int runs, ChatList &medians)
{
    ChatListFixture fixture;
    for (int chat = 1; chat <= kListChats; ++chat)
        fixture.addChat(chat, personName(chat), 1000, 1000 + (chat * 7919) % kListChats);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        ChatListModel model;
        const auto start = Clock::now();
        if (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        runUntil([&] { return model.isInitialized(); });
        times.push_back(millisecondsSince(start));
        if (!model.isInitialized() || model.rowCount() != kListChats + 1) {
            std::fprintf(stderr, "the chat list did not load: %d rows\n", model.rowCount());
            return false;
        }
    }
    printFigures("chat list model, full load and sort of 10000 chats", figuresOf(times));
    medians.loadMs = figuresOf(times).median;

    // The filter as the search field sets it, over a list a view has scrolled through: the name
    // pass at once reads each row's record from the chat repository, which holds at most 1000 (a
    // row whose record is not held is asked for and not matched yet); the core's own answer for
    // the text, which names every match, comes later and is not timed.
    ChatListModel model;
    const bool loaded = ChatListFixture::loadFully(model);
    for (int row = 1; loaded && row < model.rowCount(); ++row)
        model.index(row, 0).data(ChatListModel::ChatNameRole);
    if (!loaded) {
        std::fprintf(stderr, "the chat list did not load\n");
        return false;
    }
    settle(500);
    FilteredChatListModel filtered;
    filtered.setSourceModel(&model);
    times.clear();
    int matched = 0;
    for (int run = 0; run < runs; ++run) {
        filtered.setFilterString(QString());
        settle(100);
        const auto start = Clock::now();
        filtered.setFilterString(kFilter);
        matched = filtered.rowCount() - 1;
        times.push_back(millisecondsSince(start));
        for (int row = 1; row <= matched; ++row) {
            const QString name = filtered.index(row, 0).data(ChatListModel::ChatNameRole).toString();
            if (!name.contains(kFilter, Qt::CaseInsensitive)) {
                std::fprintf(stderr, "the filter \"%s\" left \"%s\"\n", qPrintable(kFilter), qPrintable(name));
                return false;
            }
        }
    }
    int expected = 0;
    for (int chat = 1; chat <= kListChats; ++chat)
        expected += personName(chat).contains(kFilter, Qt::CaseInsensitive) ? 1 : 0;
    std::printf("%-52s %d of %d chats matched at once (%d match by name)\n", "chat list, two-letter name filter",
                matched, kListChats, expected);
    printFigures("  filter \"an\" over the loaded list", figuresOf(times));
    medians.filterMs = figuresOf(times).median;
    return true;
}

struct ContactList
{
    double loadMs = -1;
    double filterMs = -1;
    double answerMs = -1;
};

// The contact list model loaded from a fresh model each run, until it has taken the whole sorted
// list; then, over one list whose rows were all read (as a view that scrolled through it), the
// two-letter filter from an empty field each run, and the core's answer of 1000 ids to it.
bool contactList(int runs, ContactList &medians)
{
    ContactListFixture fixture;
    for (int contact = 1; contact <= kListContacts; ++contact)
        fixture.addContact(contact, personName((contact * 7919) % kListContacts));
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        ContactListModel model;
        const auto start = Clock::now();
        if (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        runUntil([&] { return model.isInitialized(); });
        times.push_back(millisecondsSince(start));
        if (model.rowCount() != kListContacts) {
            std::fprintf(stderr, "the contact list did not load: %d rows\n", model.rowCount());
            return false;
        }
    }
    printFigures("contact list model, full load and sort of 10000", figuresOf(times));
    medians.loadMs = figuresOf(times).median;

    ContactListModel model;
    if (!ContactListFixture::loadFully(model) || !ContactListFixture::readAllRows(model)) {
        std::fprintf(stderr, "the contact list's records did not load\n");
        return false;
    }
    settle(500);
    FilteredContactListModel filtered;
    filtered.setSourceModel(&model);
    times.clear();
    int matched = 0;
    for (int run = 0; run < runs; ++run) {
        filtered.setFilterString(QString());
        settle(100);
        const auto start = Clock::now();
        filtered.setFilterString(kFilter);
        matched = filtered.rowCount();
        times.push_back(millisecondsSince(start));
    }
    int expected = 0;
    for (int contact = 1; contact <= kListContacts; ++contact)
        expected += personName((contact * 7919) % kListContacts).contains(kFilter, Qt::CaseInsensitive) ? 1 : 0;
    std::printf("%-52s %d of %d contacts matched at once (%d by name)\n", "contact list, two-letter local filter",
                matched, kListContacts, expected);
    printFigures("  filter \"an\" over the read list", figuresOf(times));
    medians.filterMs = figuresOf(times).median;

    // Every tenth contact, as the core's query would name them.
    QList<qint64> answer;
    for (int contact = 1; answer.size() < kAnswerIds; contact += kListContacts / kAnswerIds)
        answer.append(contact);
    times.clear();
    for (int run = 0; run < runs; ++run) {
        // The same text again goes back to the local match.
        filtered.setFilterString(kFilter);
        const auto start = Clock::now();
        filtered.setVisibleContacts(answer);
        matched = filtered.rowCount();
        times.push_back(millisecondsSince(start));
        if (matched != kAnswerIds) {
            std::fprintf(stderr, "the answer left %d rows\n", matched);
            return false;
        }
    }
    filtered.setFilterString(QString());
    printFigures("  the core's answer of 1000 ids applied", figuresOf(times));
    medians.answerMs = figuresOf(times).median;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    // The frame a check sees is the frame swapped: everything on this thread.
    qputenv("QSG_RENDER_LOOP", "basic");
    if (offscreen)
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The window made in this process draws as the program's would.
    const GraphicsChoice::Decision drawing = GraphicsChoice::chooseAndApply();
    Client::initResources();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The chat repository's debug lines, a few for every chat, would swamp the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.qml.connections.warning=false"));
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    std::printf("platform %s, drawing %s, %d runs\n", offscreen ? "offscreen (software)" : "xcb",
                GraphicsChoice::describe(drawing).constData(), runs);
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("lists")) {
        ChatList chats;
        ContactList contacts;
        const bool done = chatList(runs, chats) && contactList(runs, contacts);
        if (done) {
            std::printf("targets (medians):\n");
            printTarget("chat list, full load and sort", chats.loadMs, 100, "ms");
            printTarget("chat list, name filter", chats.filterMs, 10, "ms");
            printTarget("contact list, full load and sort", contacts.loadMs, 300, "ms");
            printTarget("contact list, local filter", contacts.filterMs, 30, "ms");
            printTarget("contact list, the core's answer", contacts.answerMs, 30, "ms");
        }
        return done ? 0 : 1;
    }
    QTemporaryDir root;
    zorbel::test::E2eService service;
    if (!root.isValid() || !service.start(root.filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "the test service did not start: %s\n", qPrintable(service.errorText()));
        return 1;
    }

    int fresh = 0;
    const double freshMs = series(
        "exec to the first painted frame, fresh profile", runs,
        [&] { return root.filePath(QStringLiteral("fresh-%1").arg(++fresh)); }, service.port());

    // The desktop opens the container with the default password, as the headless client makes it.
    QString error;
    BenchProfile profile = signedUpProfile(root.filePath(QStringLiteral("account")),
                                           root.filePath(QStringLiteral("peer")), service.port(), error);
    if (profile.path.isEmpty()) {
        std::fprintf(stderr, "the account was not made: %s\n", qPrintable(error));
        service.stop();
        return 1;
    }
    const double accountMs = series(
        "exec to the first painted frame, signed-up profile", runs, [&] { return profile.path; }, service.port());

    const auto fillStart = Clock::now();
    if (!growChat(profile, kChatMessages, error)) {
        std::fprintf(stderr, "the chat did not grow: %s\n", qPrintable(error));
        service.stop();
        return 1;
    }
    std::printf("stored %d texts in the chat in %.0f ms\n", kChatMessages, millisecondsSince(fillStart));
    ChatOpen open;
    const bool opened = openLargeChat(profile, service.port(), kChatOpenRuns, open);
    service.stop();
    if (opened) {
        printFigures("chat of 100000 texts opened at its newest page", figuresOf(open.times));
        std::printf("  %-50s %7.2f ms\n", "the first opening", open.times.front());
        printFigures("  of which the page made (openChat returned)", figuresOf(open.pageMade));
        printFigures("  the first texts in the timeline's model", figuresOf(open.rowsIn));
        printFigures("  the last row delegate made for the first frame", figuresOf(open.delegatesMade));
        printFigures("  that frame laid out (items polished)", figuresOf(open.laidOut));
        printFigures("  that frame swapped", figuresOf(open.frameAfterRows));
        std::printf("  %-50s %7.0f (median)\n", "items in the timeline at that frame",
                    figuresOf(open.delegateCount).median);
        std::printf("%-52s %7.1f MiB\n", "resident memory, main window shown", open.mainWindowMiB);
        std::printf("%-52s %7.1f MiB (after %d openings %.1f MiB)\n", "resident memory, the chat open", open.openMiB,
                    kChatOpenRuns, open.afterRunsMiB);
    }

    ChatList list;
    const bool listed = chatList(runs, list);
    ContactList contacts;
    const bool contactsListed = contactList(runs, contacts);

    std::printf("targets (medians):\n");
    if (freshMs >= 0)
        printTarget("exec to the first painted frame, fresh profile", freshMs, 250, "ms");
    if (accountMs >= 0)
        printTarget("exec to the first painted frame, signed-up profile", accountMs, 250, "ms");
    if (opened) {
        printTarget("newest page of the large chat", figuresOf(open.times).median, 33, "ms");
        printTarget("resident memory, main window", open.mainWindowMiB, 100, "MiB");
        printTarget("resident memory, the large chat open", open.openMiB, 100, "MiB");
    }
    if (listed) {
        printTarget("chat list, full load and sort", list.loadMs, 100, "ms");
        printTarget("chat list, name filter", list.filterMs, 10, "ms");
    }
    if (contactsListed) {
        printTarget("contact list, full load and sort", contacts.loadMs, 300, "ms");
        printTarget("contact list, local filter", contacts.filterMs, 30, "ms");
        printTarget("contact list, the core's answer", contacts.answerMs, 30, "ms");
    }
    return freshMs >= 0 && accountMs >= 0 && opened && listed && contactsListed ? 0 : 1;
}
