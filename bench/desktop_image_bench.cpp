// What the interface's pictures cost, run by hand: the real image providers of the QML engine over
// the real contact service on the desktop tests' fake core, whose contacts all answer a 512 x 512
// PNG (what a big avatar is).
//
// One picture: an avatar asked of the asynchronous provider as the engine asks, on a loader thread
// of its own, from the request to its finished signal (the answer fetched on the GUI thread, then
// decoded, cut to 96 x 96 and rounded on the loader thread), over the runs.
//
// A list: 200 avatars of 200 contacts in one window, from the list's creation to every avatar
// showing its picture, over 20 lists (each a new scene, so nothing comes from a cache).
//
// Meanwhile a 4 ms timer on the GUI thread: how late it fired at the most while pictures loaded
// (the single pictures, and each list once its items were made and first drawn).
//
// Prints median, fastest and slowest of each series, and the targets.
//
//   build/bench/desktop_image_bench [runs]           offscreen, drawn in software (300 runs)

#include "bench_image_loader.h"
#include "bench_timing.h"
#include "client.h"
#include "desktop_test_kit.h"
#include "qmlhost/async_image_provider.h"
#include "qmlhost/image_provider.h"
#include "qmlhost/qml_registration.h"
#include "registry/client_root.h"
#include "scoped_client_root.h"
#include "services/contact_service.h"
#include "settings/client_features.h"
#include "test_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPainter>
#include <QQuickImageResponse>
#include <QQuickItem>
#include <QQuickTextureFactory>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr int kContacts = 200;
constexpr double kPictureTargetMs = 10;
constexpr double kListTargetMs = 400;
constexpr double kTimerLatenessTargetMs = 16;

// Fires every 4 ms on the GUI thread and keeps how late it came at the most.
class LatenessProbe
{
public:
    LatenessProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(4);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            if (watching_ && last_ >= 0)
                worst_ = std::max(worst_, now - last_ - 4);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }

    double worstMs() const { return worst_; }
    // Only the intervals that end while watched count: the list's items are made on the GUI
    // thread, which is QML's cost, not the pictures'.
    void watch(bool watching)
    {
        watching_ = watching;
        last_ = -1;
    }

private:
    bool watching_ = true;
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = -1;
    double worst_ = 0;
};

QByteArray listQml()
{
    return QByteArrayLiteral("import QtQuick 2.12\n"
                             "import com.desktop.common 1.0\n"
                             "Item {\n"
                             "    width: 1000; height: 600\n"
                             "    property int shown: 0\n"
                             "    Flow {\n"
                             "        anchors.fill: parent\n"
                             "        Repeater {\n"
                             "            model: 200\n"
                             "            Avatar {\n"
                             "                text: \"Person \" + index\n"
                             "                url: \"image://zorbel/contact?id=\" + (index + 1)\n"
                             "                onImageShownChanged: if (imageShown) parent.parent.shown++\n"
                             "            }\n"
                             "        }\n"
                             "    }\n"
                             "}\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    Client::initResources();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.qml.connections.warning=false"));
    zorbel::desktop::qml::registerTypes();
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 300;

    FakeCoreKit kit;
    const QByteArray png = test_pictures::portraitPng(512, QColor(20, 140, 120), false);
    FakeContactsManager::ContactRow row;
    row.smallAvatar = {CoreApi::APIResult::Ok, png};
    row.bigAvatar = row.smallAvatar;
    for (qint64 id = 1; id <= kContacts; ++id)
        kit.contactsManager()->setContact(id, row);
    ClientFeatures features;
    auto contacts = kit.contactsManager();
    ContactService contactService(
        [contacts] { return std::static_pointer_cast<CoreApi::ContactsGeneratedInterface>(contacts); }, &features);
    const ScopedClientRoot root({{}, {}, {}, {}, {}, {}, [&contactService] { return &contactService; }});
    std::printf("platform offscreen (software), %d runs of one picture, 20 lists of %d\n", runs, kContacts);

    LatenessProbe probe;
    std::vector<double> one;
    {
        BenchImageLoader loader;
        for (int run = 0; run < runs; ++run) {
            const double took = loader.timeOne(
                QStringLiteral("contact?id=%1&width=48&radius=24").arg(run % kContacts + 1), QSize(96, 96));
            if (took < 0) {
                std::fprintf(stderr, "a picture failed to load\n");
                return 1;
            }
            one.push_back(took);
        }
    }
    const Figures picture = figuresOf(one);
    printFigures("one 512 x 512 avatar, request to finished", picture);

    std::vector<double> lists;
    for (int run = 0; run < 20; ++run) {
        QuickScene scene;
        scene.engine().addImageProvider(AsyncImageProvider::name(), new AsyncImageProvider);
        scene.engine().addImageProvider(ImageProvider::name(), new ImageProvider);
        probe.watch(false);
        const auto start = Clock::now();
        if (!scene.loadText(listQml())) {
            std::fprintf(stderr, "the list did not load: %s\n", qPrintable(scene.errors()));
            return 1;
        }
        // The first frame draws the 200 items made: QML's cost too.
        QSignalSpy drawn(scene.window(), &QQuickWindow::frameSwapped);
        drawn.wait(5000);
        probe.watch(true);
        QDeadlineTimer deadline(20000);
        while (scene.root()->property("shown").toInt() < kContacts && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (scene.root()->property("shown").toInt() < kContacts) {
            std::fprintf(stderr, "only %d of the avatars showed\n", scene.root()->property("shown").toInt());
            return 1;
        }
        lists.push_back(millisecondsSince(start));
        probe.watch(false);
    }
    const Figures list = figuresOf(lists);
    printFigures("200 avatars in a list, created to all shown", list);
    std::printf("%-52s %7.2f ms\n", "4 ms GUI timer while pictures load, latest beyond it", probe.worstMs());

    std::printf(
        "targets: one picture median below %.0f ms, the list below %.0f ms, the timer late by at most %.0f ms\n",
        kPictureTargetMs, kListTargetMs, kTimerLatenessTargetMs);
    const bool met
        = picture.median < kPictureTargetMs && list.median < kListTargetMs && probe.worstMs() <= kTimerLatenessTargetMs;
    std::printf("%s\n", met ? "met" : "NOT met");
    kit.settle();
    return met ? 0 : 2;
}
