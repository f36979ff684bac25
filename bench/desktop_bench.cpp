// The desktop program's costs, run by hand.
//
// Exec to the first painted frame: zorbel-desktop started with ZORBEL_BENCH_FIRST_FRAME prints the milliseconds from
// its process start to the first frame its window swaps and its resident memory then, and quits;
// 20 runs on a fresh profile (the onboarding), 20 on a signed-up profile and 20 on that profile once its
// chat is large (below), each a new process. It also prints when it reached main (the libraries
// loaded), made the application object (the display connected), made the core, and had the first
// window loaded (the core started, the services and the QML engine made): the median step between
// each two is printed below each series.
//
// The program's own resident memory 4 s into its main window on the large chat's profile (a new
// process, asked to quit after), 5 runs.
//
// A large chat: the signed-up profile's one chat grown to 100000 stored messages, one in ten a
// received picture, document or voice message whose file (made here, desktop_bench_media.h) is in
// the container, written through the real messages storage; then the program's application object,
// root and window made in this process over the real core on it, as main() makes them (every area
// of the desktop is linked as into the program): the resident memory with the main window shown,
// the chat opened from the main view's openChat (which sets the workspace's chat id) to the first
// swapped frame whose timeline shows the newest text, and on to the frames that show the thumbnails
// and the pictures of the picture bubbles inside the viewport, 50 runs (the workspace is closed
// between them; the core keeps what it read, so the first run is also printed alone), and the
// resident memory once the chat is open and after the runs. With the chat open, the image
// providers' round trip for a shown picture's thumbnail, 50 runs. Frames here come from the basic
// render loop, so the frame that shows the text is the one the check saw.
//
// The chat list: the chat list model's full load and sort of 10000 chats, and the search field's
// two-letter name filter over them, over the desktop tests' fake core (what the models and the
// chat repository cost, not the core's storage), 20 runs.
//
// The contact list: the contact list model's full load and sort of 10000 contacts, the dialogs'
// two-letter local filter over a list whose rows were read, and the apply of the core's answer of
// 1000 ids to that filter, over the desktop tests' fake core, 20 runs.
//
// Prints median, fastest and slowest of each series, and last the figures beside their targets;
// with ZORBEL_BENCH_SUMMARY=<file> those last lines also go to the file, which `compare` sets
// beside other runs' files.
//
//   build/bench/desktop_bench [runs]                 offscreen, drawn in software
//   xvfb-run -a build/bench/desktop_bench [runs]     under Xvfb (xcb), drawn as the program chooses
//   build/bench/desktop_bench [runs] lists           the chat and contact list cases only
//   build/bench/desktop_bench [runs] start           the starts on a fresh and a signed-up profile only
//   build/bench/desktop_bench compare A.tsv B.tsv..  summaries side by side
//
// Beside the commit before (or any other tree), with these bench sources built there too; each
// tree's bench starts its own tree's program. From the checkout:
//
//   git worktree add --detach ../bench-parent HEAD^ && cp -r bench/. ../bench-parent/bench/
//   cd ../bench-parent && source scripts/lib/build.sh
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   cmake --build build --parallel 4 --target desktop_bench && cd -
//   for round in 1 2; do for tree in . ../bench-parent; do name=$(basename $(realpath $tree))
//     ZORBEL_BENCH_SUMMARY=/tmp/$name-off-$round.tsv $tree/build/bench/desktop_bench
//     xvfb-run -a env ZORBEL_BENCH_SUMMARY=/tmp/$name-xvfb-$round.tsv $tree/build/bench/desktop_bench
//   done; done
//   build/bench/desktop_bench compare /tmp/*-off-*.tsv; build/bench/desktop_bench compare /tmp/*-xvfb-*.tsv

#include "application/application.h"
#include "application/graphics_choice.h"
#include "base/int64.h"
#include "bench_timing.h"
#include "bench_waits.h"
#include "chat_list_fixture.h"
#include "client.h"
#include "contact_list_fixture.h"
#include "desktop_bench_profile.h"
#include "desktop_bench_summary.h"
#include "desktop_bench_thumbnails.h"
#include "desktop_bench_timeline.h"
#include "desktop_test_kit.h"
#include "headless_processes.h"
#include "models/chatlist/chat_list_model.h"
#include "models/chatlist/filtered_chat_list_model.h"
#include "models/contactlist/contact_list_model.h"
#include "models/contactlist/filtered_contact_list_model.h"
#include "platform/audio_device.h"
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
#include <QPair>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <functional>

namespace {

constexpr int kAnswerMs = 60000;
constexpr int kChatMessages = 100000;
constexpr int kChatOpenRuns = 50;
// The program's main window is up and settled by then on a signed-up profile.
constexpr int kMainWindowWaitMs = 4000;
constexpr int kMainWindowRuns = 5;
// How long after the newest text showed the pictures beside it may take to be drawn.
constexpr int kPictureWaitMs = 3000;
constexpr int kListChats = 10000;
constexpr int kListContacts = 10000;
constexpr int kAnswerIds = 1000;
const QString kFilter = QStringLiteral("an");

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
    // The milestones in the order printed, ms since the process began.
    QVector<QPair<QString, double>> phases;
};

// Starts the program on the profile against the test service, quitting at its first frame or not.
void startProgram(QProcess &program, const QString &profile, quint16 servicePort, bool firstFrameOnly)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen there is no OpenGL: the scene is drawn in software, as the tests draw it.
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")) == QLatin1String("offscreen")
        && !environment.contains(QStringLiteral("QT_QUICK_BACKEND")))
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    if (firstFrameOnly)
        environment.insert(QStringLiteral("ZORBEL_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_SERVERS"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_PORT"), QString::number(servicePort));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    // ZORBEL_BENCH_APP runs another build of the program (an earlier one, side by side).
    program.start(qEnvironmentVariable("ZORBEL_BENCH_APP", QStringLiteral(ZORBEL_DESKTOP_APP)),
                  {QStringLiteral("--profile"), profile});
}

// One cold start on the profile -> its figures, negative when the program did not print them.
Start coldStart(const QString &profile, quint16 servicePort)
{
    QProcess program;
    startProgram(program, profile, servicePort, true);
    Start start;
    if (!program.waitForFinished(kAnswerMs)) {
        program.kill();
        program.waitForFinished();
        return start;
    }
    static const QRegularExpression line(QStringLiteral("#FIRST_FRAME ([0-9.]+) ms VmRSS ([0-9]+) kB"));
    static const QRegularExpression phasesLine(QStringLiteral("#START_PHASES ([^\\n]*)"));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QRegularExpressionMatch match = line.match(output);
    if (match.hasMatch()) {
        start.firstFrameMs = match.captured(1).toDouble();
        start.residentMiB = match.captured(2).toDouble() / 1024.0;
    }
    // An earlier build prints no milestones: its series has none.
    const QRegularExpressionMatch phases = phasesLine.match(output);
    for (const QString &phase : phases.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int equals = phase.indexOf(QLatin1Char('='));
        if (equals > 0)
            start.phases.push_back({phase.left(equals), phase.mid(equals + 1).toDouble()});
    }
    return start;
}

// The program's own resident memory a while after its start on a signed-up profile, when its main
// window is up and the core online; negative when it ended before. It is then asked to quit.
double residentWithMainWindow(const QString &profile, quint16 servicePort)
{
    QProcess program;
    startProgram(program, profile, servicePort, false);
    if (!program.waitForStarted(kAnswerMs) || program.waitForFinished(kMainWindowWaitMs))
        return -1;
    const double resident = residentMiB(program.processId());
    program.terminate();
    if (!program.waitForFinished(kAnswerMs)) {
        program.kill();
        program.waitForFinished();
    }
    return resident;
}

struct StartSeries
{
    Figures firstFrame;
    Figures residentMiB;
};

// The median step from each milestone to the next and from the last to the first frame, of the runs
// that printed the same milestones as the first run.
void printSteps(const std::vector<Start> &starts)
{
    const QVector<QPair<QString, double>> &names = starts.front().phases;
    if (names.isEmpty())
        return;
    for (int phase = 0; phase <= names.size(); ++phase) {
        std::vector<double> steps;
        for (const Start &start : starts) {
            if (start.phases.size() != names.size())
                continue;
            const double from = phase == 0 ? 0 : start.phases.at(phase - 1).second;
            const double to = phase == names.size() ? start.firstFrameMs : start.phases.at(phase).second;
            steps.push_back(to - from);
        }
        if (steps.empty())
            return;
        const QString step = QStringLiteral("  %1 to %2")
                                 .arg(phase == 0 ? QStringLiteral("exec") : names.at(phase - 1).first,
                                      phase == names.size() ? QStringLiteral("first frame") : names.at(phase).first);
        printFigures(qPrintable(step), figuresOf(steps));
    }
}

// False when a run printed no first frame.
bool series(const char *what, int runs, const std::function<QString()> &profileOfRun, quint16 servicePort,
            StartSeries &figures)
{
    std::vector<double> times;
    std::vector<double> memory;
    std::vector<Start> starts;
    for (int run = 0; run < runs; ++run) {
        const Start start = coldStart(profileOfRun(), servicePort);
        if (start.firstFrameMs < 0) {
            std::fprintf(stderr, "%s: run %d printed no first frame\n", what, run + 1);
            return false;
        }
        times.push_back(start.firstFrameMs);
        memory.push_back(start.residentMiB);
        starts.push_back(start);
    }
    figures.firstFrame = figuresOf(times);
    printFigures(what, figures.firstFrame);
    printSteps(starts);
    figures.residentMiB = figuresOf(memory);
    std::printf("%-52s median %7.1f MiB (least %7.1f, most %7.1f)\n", "  resident memory at the first frame",
                figures.residentMiB.median, figures.residentMiB.fastest, figures.residentMiB.slowest);
    return true;
}

struct ChatOpen
{
    std::vector<double> times;
    // Of each run, from the call: the page made (openChat returned), the first page of texts in the
    // timeline's model, the last row delegate made before the first frame after that, the end of
    // that frame's layout (its items polished), and that frame swapped; and how many row
    // delegates that frame had, and how many of them were inside the viewport.
    std::vector<double> pageMade;
    std::vector<double> rowsIn;
    std::vector<double> delegatesMade;
    std::vector<double> laidOut;
    std::vector<double> frameAfterRows;
    std::vector<double> delegateCount;
    std::vector<double> delegatesShown;
    // From the call to the first frame swapped with every picture bubble inside the viewport showing
    // its thumbnail, and showing its picture; runs whose viewport held no picture are left out.
    std::vector<double> thumbnailsDrawn;
    std::vector<double> picturesDrawn;
    std::vector<double> bubbleCount;
    ThumbnailTrips trips;
    // This process before the program is made in it (what growing the chat left), then the program's.
    double beforeProgramMiB = -1;
    double mainWindowMiB = -1;
    double openMiB = -1;
    double afterRunsMiB = -1;
};

// The timeline's items (row delegates, its header and footer) that reach into its viewport.
int itemsInViewport(QQuickItem *timeline)
{
    QQuickItem *content = timeline ? timeline->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!content)
        return 0;
    const qreal top = timeline->property("contentY").toReal();
    const qreal bottom = top + timeline->height();
    int inside = 0;
    for (const QQuickItem *item : content->childItems())
        if (item->isVisible() && item->y() + item->height() > top && item->y() < bottom)
            ++inside;
    return inside;
}

// The program over the real core on the profile, in this process; the chat opened `runs` times.
bool openLargeChat(const BenchProfile &profile, quint16 servicePort, int runs, ChatOpen &figures)
{
    qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
    qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(servicePort));
    const desktop::CoreRelease release;
    // As main() makes it, with the sound devices the environment names.
    std::shared_ptr<CoreApi::ApiGeneratedInterface> core = CoreApi::ApiGeneratedInterface::create(
        std::make_shared<PlatformInterfaceLinux>(profile.path), desktop::audioPlugFromEnvironment());
    CDebugTools::verboseLevel.store(0);
    bool done = false;
    settle(200);
    figures.beforeProgramMiB = residentMiB();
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
            int shownAtFrame = 0;
            double delegatesAtFrameMs = -1;
            double thumbnailsMs = -1;
            double picturesMs = -1;
            ShownPictures pictures;
            QTimer pictureWait;
            pictureWait.setSingleShot(true);
            Clock::time_point start;
            const auto polished = QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
                if (rowsMs >= 0 && layoutMs < 0)
                    layoutMs = millisecondsSince(start);
            });
            const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                if (rowsMs >= 0 && frameMs < 0) {
                    frameMs = millisecondsSince(start);
                    delegatesAtFrame = delegates;
                    shownAtFrame = itemsInViewport(timeline);
                    delegatesAtFrameMs = lastDelegateMs;
                }
                if (!shown && timelineShows(timeline, profile.newestText)) {
                    ms = millisecondsSince(start);
                    shown = true;
                    pictureWait.start(kPictureWaitMs);
                }
                if (shown && picturesMs < 0) {
                    pictures = shownPictures(timeline);
                    if (thumbnailsMs < 0 && pictures.thumbnailsReady())
                        thumbnailsMs = millisecondsSince(start);
                    if (pictures.picturesReady())
                        picturesMs = millisecondsSince(start);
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
            done = runUntil([&] { return shown && (picturesMs >= 0 || !pictureWait.isActive()); });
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
            figures.delegatesShown.push_back(shownAtFrame);
            figures.bubbleCount.push_back(pictures.bubbles);
            if (thumbnailsMs >= 0)
                figures.thumbnailsDrawn.push_back(thumbnailsMs);
            if (picturesMs >= 0)
                figures.picturesDrawn.push_back(picturesMs);
            // The chat stays open after the last run: its shown picture's thumbnail is asked again.
            if (run == runs - 1 && !pictures.messageIds.isEmpty()
                && !timeThumbnailTrips(pictures.messageIds.first(), runs, figures.trips))
                std::fprintf(stderr, "a thumbnail came back without a picture\n");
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
    Figures load;
    Figures filter;
};

// The chat list model loaded from a fresh model each run, until it has taken the whole sorted
// list; then the name filter over one fully loaded list, from an empty search field each run.
bool chatList(int runs, ChatList &figures)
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
    figures.load = figuresOf(times);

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
    figures.filter = figuresOf(times);
    return true;
}

struct ContactList
{
    Figures load;
    Figures filter;
    Figures answer;
};

// The contact list model loaded from a fresh model each run, until it has taken the whole sorted
// list; then, over one list whose rows were all read (as a view that scrolled through it), the
// two-letter filter from an empty field each run, and the core's answer of 1000 ids to it.
bool contactList(int runs, ContactList &figures)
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
    figures.load = figuresOf(times);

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
    figures.filter = figuresOf(times);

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
    figures.answer = figuresOf(times);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("compare")) {
        QStringList paths;
        for (int arg = 2; arg < argc; ++arg)
            paths << QString::fromLocal8Bit(argv[arg]);
        return compareSummaries(paths);
    }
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
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // The chat repository's debug lines, a few for every chat, would swamp the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.qml.connections.warning=false"));
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    std::printf("platform %s, drawing %s, %d runs\n", offscreen ? "offscreen (software)" : "xcb",
                GraphicsChoice::describe(drawing).constData(), runs);
    BenchSummary summary;
    const auto finish = [&summary](bool done) {
        summary.print();
        const QString path = qEnvironmentVariable("ZORBEL_BENCH_SUMMARY");
        if (!path.isEmpty() && !summary.write(path)) {
            std::fprintf(stderr, "the summary was not written to %s\n", qPrintable(path));
            return 1;
        }
        return done ? 0 : 1;
    };
    const auto addLists = [&summary](const ChatList &chats, const ContactList &contacts) {
        summary.add(QStringLiteral("chat list, full load and sort"), chats.load, 100, QStringLiteral("ms"));
        summary.add(QStringLiteral("chat list, two-letter name filter"), chats.filter, 10, QStringLiteral("ms"));
        summary.add(QStringLiteral("contact list, full load and sort"), contacts.load, 300, QStringLiteral("ms"));
        summary.add(QStringLiteral("contact list, local filter"), contacts.filter, 30, QStringLiteral("ms"));
        summary.add(QStringLiteral("contact list, the core's answer"), contacts.answer, 30, QStringLiteral("ms"));
    };
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("lists")) {
        ChatList chats;
        ContactList contacts;
        const bool done = chatList(runs, chats) && contactList(runs, contacts);
        if (done)
            addLists(chats, contacts);
        return finish(done);
    }
    const bool startsOnly = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("start");
    QTemporaryDir root;
    zorbel::test::E2eService service;
    if (!root.isValid() || !service.start(root.filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "the test service did not start: %s\n", qPrintable(service.errorText()));
        return 1;
    }

    int fresh = 0;
    StartSeries freshStart;
    const bool freshDone = series(
        "exec to the first painted frame, fresh profile", runs,
        [&] { return root.filePath(QStringLiteral("fresh-%1").arg(++fresh)); }, service.port(), freshStart);

    // The desktop opens the container with the default password, as the headless client makes it.
    QString error;
    BenchProfile profile = signedUpProfile(root.filePath(QStringLiteral("account")),
                                           root.filePath(QStringLiteral("peer")), service.port(), error);
    if (profile.path.isEmpty()) {
        std::fprintf(stderr, "the account was not made: %s\n", qPrintable(error));
        service.stop();
        return 1;
    }
    StartSeries accountStart;
    const bool accountDone = series(
        "exec to the first painted frame, signed-up profile", runs, [&] { return profile.path; }, service.port(),
        accountStart);
    const QString ms = QStringLiteral("ms");
    const QString mib = QStringLiteral("MiB");
    const auto addStarts = [&] {
        if (freshDone) {
            summary.add(QStringLiteral("cold start to first frame, fresh profile"), freshStart.firstFrame, 250, ms);
            summary.add(QStringLiteral("  resident memory at that frame, fresh"), freshStart.residentMiB, -1, mib);
        }
        if (accountDone) {
            summary.add(QStringLiteral("cold start to first frame, signed-up profile"), accountStart.firstFrame, 500,
                        ms);
            summary.add(QStringLiteral("  resident memory at that frame, signed up"), accountStart.residentMiB, -1,
                        mib);
        }
    };
    if (startsOnly) {
        service.stop();
        addStarts();
        return finish(freshDone && accountDone);
    }

    const auto fillStart = Clock::now();
    if (!growChat(profile, kChatMessages, error)) {
        std::fprintf(stderr, "the chat did not grow: %s\n", qPrintable(error));
        service.stop();
        return 1;
    }
    std::printf("stored %d messages (one in ten a picture, document or voice message) in the chat in %.0f ms\n",
                kChatMessages, millisecondsSince(fillStart));
    std::vector<double> ownResident;
    for (int run = 0; run < kMainWindowRuns; ++run) {
        const double resident = residentWithMainWindow(profile.path, service.port());
        if (resident > 0)
            ownResident.push_back(resident);
    }
    if (!ownResident.empty())
        std::printf("%-52s median %7.1f MiB (least %7.1f, most %7.1f)\n",
                    "the program's own memory 4 s into the main window", figuresOf(ownResident).median,
                    figuresOf(ownResident).fastest, figuresOf(ownResident).slowest);
    StartSeries largeStart;
    const bool largeDone = series(
        "exec to the first painted frame, the large chat's profile", runs, [&] { return profile.path; }, service.port(),
        largeStart);
    ChatOpen open;
    const bool opened = openLargeChat(profile, service.port(), kChatOpenRuns, open);
    service.stop();
    if (opened) {
        printFigures("chat of 100000 messages opened at its newest page", figuresOf(open.times));
        std::printf("  %-50s %7.2f ms\n", "the first opening", open.times.front());
        printFigures("  of which the page made (openChat returned)", figuresOf(open.pageMade));
        printFigures("  the first messages in the timeline's model", figuresOf(open.rowsIn));
        printFigures("  the last row delegate made for the first frame", figuresOf(open.delegatesMade));
        printFigures("  that frame laid out (items polished)", figuresOf(open.laidOut));
        printFigures("  that frame swapped", figuresOf(open.frameAfterRows));
        printFigures("  the newest text shown", figuresOf(open.times));
        if (!open.thumbnailsDrawn.empty())
            printFigures("  thumbnails drawn", figuresOf(open.thumbnailsDrawn));
        if (!open.picturesDrawn.empty())
            printFigures("  pictures drawn", figuresOf(open.picturesDrawn));
        std::printf("  %-50s %7.0f (median)\n", "items in the timeline at that frame",
                    figuresOf(open.delegateCount).median);
        std::printf("  %-50s %7.0f (median)\n", "  of them inside the viewport", figuresOf(open.delegatesShown).median);
        std::printf("  %-50s %7.0f (median; %zu of %zu runs drew them all)\n", "picture bubbles inside the viewport",
                    figuresOf(open.bubbleCount).median, open.thumbnailsDrawn.size(), open.times.size());
        if (!open.trips.held.empty()) {
            printFigures("thumbnail, \"provider\" host (held bytes, GUI thread)", figuresOf(open.trips.held));
            printFigures("thumbnail, \"zorbel\" host (repository, loader thread)", figuresOf(open.trips.loaded));
        }
        std::printf("%-52s %7.1f MiB\n", "resident memory, before the program was made", open.beforeProgramMiB);
        std::printf("%-52s %7.1f MiB\n", "resident memory, main window shown", open.mainWindowMiB);
        std::printf("%-52s %7.1f MiB (after %d openings %.1f MiB)\n", "resident memory, the chat open", open.openMiB,
                    kChatOpenRuns, open.afterRunsMiB);
    }

    ChatList list;
    const bool listed = chatList(runs, list);
    ContactList contacts;
    const bool contactsListed = contactList(runs, contacts);

    addStarts();
    if (!ownResident.empty())
        summary.add(QStringLiteral("resident memory, the program alone, main window"), figuresOf(ownResident), 100,
                    mib);
    if (largeDone) {
        summary.add(QStringLiteral("cold start to first frame, the large chat's profile"), largeStart.firstFrame, 500,
                    ms);
        summary.add(QStringLiteral("  resident memory at that frame, large chat"), largeStart.residentMiB, -1, mib);
    }
    if (opened) {
        summary.add(QStringLiteral("newest page of the large chat, text shown"), figuresOf(open.times), 33, ms);
        if (!open.thumbnailsDrawn.empty())
            summary.add(QStringLiteral("  with its thumbnails drawn"), figuresOf(open.thumbnailsDrawn), 33, ms);
        if (!open.picturesDrawn.empty())
            summary.add(QStringLiteral("  with its pictures drawn"), figuresOf(open.picturesDrawn), -1, ms);
        if (!open.trips.held.empty()) {
            summary.add(QStringLiteral("thumbnail round trip, held bytes"), figuresOf(open.trips.held), -1, ms);
            summary.add(QStringLiteral("thumbnail round trip, through the repository"), figuresOf(open.trips.loaded),
                        -1, ms);
        }
        summary.add(QStringLiteral("resident memory, before the program was made"), open.beforeProgramMiB, -1, mib);
        summary.add(QStringLiteral("resident memory, main window (with the bench's own)"), open.mainWindowMiB, -1, mib);
        summary.add(QStringLiteral("resident memory, the large chat open"), open.openMiB, 160, mib);
        summary.add(QStringLiteral("resident memory, after the openings"), open.afterRunsMiB, 160, mib);
    }
    if (listed && contactsListed)
        addLists(list, contacts);
    return finish(freshDone && accountDone && largeDone && opened && listed && contactsListed);
}
