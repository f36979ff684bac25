#include "client.h"
#include "fast_animations.h"
#include "qmlhost/qml_registration.h"
#include "test_registry.h"
#include "test_run_folder.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

// The desktop tests' own main: a QApplication on the offscreen platform, rendering in software so
// a frame can be grabbed without a GPU, with the resources and the QML types registered as the
// program registers them.
int main(int argc, char **argv)
{
    const TestRunFolder runFolder;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    Client::initResources();
    QApplication app(argc, argv);
    zorbel::desktop::qml::registerTypes();
#ifdef ZORBEL_TEST_FAST_ANIMATIONS
    // The units' dialogs open and close ten times as fast; the whole program's tests keep its pace.
    runAnimationsFast();
#endif
    return zorbel::test::runRegisteredTests(argc, argv);
}
