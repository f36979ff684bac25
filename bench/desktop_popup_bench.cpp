// What a popup about a new message costs, run by hand under Xvfb: 200 notifications, three open at
// a time as the preferences allow, each from the call to its window exposed on the screen (its own
// engine made, the popup's QML loaded, the chat and the message read from the repositories, the
// window mapped), and the memory once every popup has closed against before the first (each popup
// has an engine of its own, which must go with it).
//
// The popups run over the desktop tests' fake core with its chat and contact repositories and the
// fake message repository, as the notification system's tests do; the sound is left out.
//
// Prints median, fastest and slowest of the series, the memory before and after, and the targets.
//
//   DISPLAY=:41 QT_QPA_PLATFORM=xcb build/bench/desktop_popup_bench [notifications]   (200)

#include "bench_timing.h"
#include "client.h"
#include "notification_fixture.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/ui_service_qml.h"
#include "theme/design.h"

#include <QApplication>
#include <QFile>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kMedianTargetMs = 120;
constexpr double kSlowestTargetMs = 300;
constexpr double kMemoryTargetMb = 10;

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Every popup closed and its engine gone.
void closeAll(NotificationSystem &system)
{
    system.closeAllNotifications();
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The time from the call to the newest popup exposed; negative when it did not come in 5 s.
double showOne(NotificationSystem &system, qint64 messageId)
{
    const auto start = Clock::now();
    system.showNotification(NotificationFixture::kTeam, messageId);
    if (system.views().isEmpty() || !QTest::qWaitForWindowExposed(system.views().last(), 5000))
        return -1;
    return millisecondsSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    Client::initResources();
    QApplication app(argc, argv);
    zorbel::desktop::qml::registerTypes();
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;

    NotificationFixture scene(QStringLiteral("desktop-popup-bench"));
    scene.addTexts(20);
    scene.settings.setNotificationCount(3);
    Design design;
    UiService_QML::NamFactory factory;
    factory.design_ = &design;
    auto &shared = zorbel::desktop::qml::sharedObjects();
    shared.settings = &scene.settings;
    shared.appLinkService = &scene.links;
    shared.design = &design;
    NotificationSystem system;
    system.setNetworkAccessManagerFactory(&factory);
    system.setSoundPlayer([] {});

    // The first popups compile the QML and fill the process's caches once.
    for (qint64 id = 1; id <= 3; ++id)
        showOne(system, id);
    closeAll(system);
    const double before = residentMb();

    std::vector<double> times;
    int missing = 0;
    for (int index = 0; index < count; ++index) {
        const double took = showOne(system, index % 20 + 1);
        if (took < 0)
            ++missing;
        else
            times.push_back(took);
    }
    const int open = system.views().size();
    closeAll(system);
    const double after = residentMb();

    std::printf("platform %s, %d notifications, %d open at the end, %d not exposed in 5 s\n",
                qPrintable(QGuiApplication::platformName()), count, open, missing);
    if (times.empty())
        return 1;
    const Figures figures = figuresOf(times);
    printFigures("call to exposed popup", figures);
    std::printf("%-52s before %7.1f MB, after %7.1f MB, growth %+6.1f MB\n", "resident memory, all closed", before,
                after, after - before);
    std::printf("targets: median < %.0f ms, slowest < %.0f ms, growth < %.0f MB\n", kMedianTargetMs, kSlowestTargetMs,
                kMemoryTargetMb);
    shared.settings = nullptr;
    shared.appLinkService = nullptr;
    shared.design = nullptr;
    return 0;
}
