/*
 * Runs the QML service's main window for a test and turns test steps into mouse and key events on
 * it. The constructor starts the service, shows the window and waits for its exposure; the lookups
 * then find items for click() and drag() to aim at. The window belongs to the service, so it is
 * asked for anew at each use.
 */
#include "main_window_scene.h"

#include "base/int64.h"
#include "desktop_test_kit.h"
#include "qmlhost/ui_service_qml.h"

#include <QDir>
#include <QScreen>
#include <QTest>

MainWindowScene::MainWindowScene() : MainWindowScene(nullptr)
{ }

// Null features mean the scene's own. The root objects are declared before service_, so they exist
// when it is made and outlive it.
MainWindowScene::MainWindowScene(ClientFeatures *features)
    : service_(std::make_unique<UiService_QML>(
        UiService_QML::RootObjects {&settings_, features ? features : &features_, &properties_, &links_}))
{
    service_->start();
    service_->showMainWindow();
    if (window() != nullptr)
        exposed_ = QTest::qWaitForWindowExposed(window());
}

MainWindowScene::~MainWindowScene()
{
    // The frame must be taken before the service stops, while the window can still be grabbed.
    if (QTest::currentTestFailed() && window() != nullptr) {
        const QString path = QDir::temp().filePath(
            QStringLiteral("main-window-%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())));
        if (shot(path))
            qWarning("the failed test's last frame: %s", qPrintable(path));
    }
    service_->stop();
}

QQuickWindow *MainWindowScene::window() const
{
    return qobject_cast<QQuickWindow *>(service_->applicationWindow());
}

QQuickItem *MainWindowScene::item(const QString &objectName) const
{
    QQuickWindow *shown = window();
    if (shown == nullptr)
        return nullptr;
    if (auto *declared = shown->findChild<QQuickItem *>(objectName))
        return declared;
    // Items made by a view's delegates may have a visual parent but no QObject parent in the
    // window, which findChild would miss.
    return QuickScene::findInVisualTree(shown->contentItem(), objectName);
}

QQuickItem *MainWindowScene::view() const
{
    return item(road::mainWindowView);
}

bool MainWindowScene::click(QQuickItem *target) const
{
    if (target == nullptr || !target->isVisible())
        return false;
    // A 100 by 40 item at (10, 20) in the scene, unscaled, is clicked at (60, 40).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

void MainWindowScene::key(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(window(), key, modifiers);
}

void MainWindowScene::drag(QQuickItem *target, QPoint offset) const
{
    const QPoint from = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
    // The button is held through both moves: an offset of (40, 0) passes 20 pixels, then 40,
    // before the release.
    QTest::mouseMove(window(), from + offset / 2);
    QTest::mouseMove(window(), from + offset);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, from + offset);
}

qint64 MainWindowScene::currentChatId() const
{
    return view()->property("currentChatId").value<Int64>();
}

bool MainWindowScene::shot(const QString &path) const
{
    // The software renderer paints into the backing store, which the screen reads back; the
    // window's own grab is empty on the offscreen platform.
    return window()->screen()->grabWindow(window()->winId()).toImage().save(path);
}
