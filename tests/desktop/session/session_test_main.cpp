#include "client.h"
#include "private_session.h"
#include "qmlhost/qml_registration.h"
#include "test_registry.h"
#include "test_run_folder.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>
#include <cstring>

// The main of the tests that talk to the desktop: an X display and a D-Bus session bus of their own
// are started first, so the application object's platform is X11 (whose tray is a status notifier
// item on that bus) and its session bus is the private one. No desktop environment is named, so the
// platform's generic tray is used. Listing the classes starts neither.
int main(int argc, char **argv)
{
    const TestRunFolder runFolder;
    zorbel::test::PrivateDisplay display;
    zorbel::test::PrivateSessionBus bus;
    const bool listing = argc > 1 && std::strcmp(argv[1], "--list-classes") == 0;
    if (!listing) {
        for (const QString &failure : {display.start(), bus.start()}) {
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(failure));
                return 1;
            }
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("QT_QPA_PLATFORMTHEME");
    }
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    Client::initResources();
    int result = 0;
    {
        QApplication app(argc, argv);
        zorbel::desktop::qml::registerTypes();
        result = zorbel::test::runRegisteredTests(argc, argv);
    }
    return result;
}
