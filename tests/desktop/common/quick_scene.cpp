#include "quick_scene.h"

#include "qmlhost/icon_image_provider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QQmlComponent>
#include <QScreen>
#include <QTest>

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

bool isOfType(const QObject *object, const char *typeName)
{
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        const QByteArray name(meta->className());
        // QML-defined types carry a "_QMLTYPE_<n>" suffix after their file name.
        if (name == typeName || name.startsWith(QByteArray(typeName) + "_QMLTYPE_")
            || name == QByteArray("QQuick") + typeName)
            return true;
    }
    return false;
}

} // namespace

QuickScene::QuickScene()
{
    engine_.addImportPath(QStringLiteral("qrc:/qml/imports"));
    // The controls' pictures, as the program's engines serve them.
    engine_.addImageProvider(ResourceImageProvider::name(), new ResourceImageProvider);
}

QuickScene::~QuickScene()
{
    if (window_ && QTest::currentTestFailed()) {
        const QString path = keepGrab(QString::fromLatin1(QTest::currentTestFunction()));
        if (!path.isEmpty())
            qWarning("the failed test's last frame: %s", qPrintable(path));
    }
    delete root_;
}

bool QuickScene::load(const QUrl &url)
{
    QQmlComponent component(&engine_, url);
    return show(component.create(), component);
}

bool QuickScene::loadText(const QByteArray &qml)
{
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("qrc:/qml/inline.qml")));
    return show(component.create(), component);
}

bool QuickScene::show(QObject *created, QQmlComponent &component)
{
    if (!created) {
        errors_ = component.errorString();
        return false;
    }
    root_ = created;
    if (auto *window = qobject_cast<QQuickWindow *>(created)) {
        window_ = window;
    } else if (auto *item = qobject_cast<QQuickItem *>(created)) {
        ownWindow_ = std::make_unique<QQuickWindow>();
        window_ = ownWindow_.get();
        item->setParentItem(window_->contentItem());
        window_->resize(item->width() > 0 ? int(item->width()) : kDefaultWidth,
                        item->height() > 0 ? int(item->height()) : kDefaultHeight);
    } else {
        errors_ = QStringLiteral("the root is neither an Item nor a Window");
        return false;
    }
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_)) {
        errors_ = QStringLiteral("the window was not exposed");
        return false;
    }
    return true;
}

QQuickItem *QuickScene::item(const QString &objectName) const
{
    if (!window_)
        return nullptr;
    // Declared items are the QObject children of their QML parent; items made later (delegates,
    // popups) hang only in the visual tree under the window's content item.
    if (auto *rootItem = qobject_cast<QQuickItem *>(root_.data()); rootItem && rootItem->objectName() == objectName)
        return rootItem;
    QObject *top = root_ ? root_.data() : window_.data();
    if (auto *found = top->findChild<QQuickItem *>(objectName))
        return found;
    if (auto *found = window_->contentItem()->findChild<QQuickItem *>(objectName))
        return found;
    // A view's delegates and the pages a StackView made have no QObject parent: they are only in
    // the visual tree.
    return findInVisualTree(window_->contentItem(), objectName);
}

QQuickItem *QuickScene::itemOfType(const char *typeName) const
{
    if (!window_)
        return nullptr;
    auto items = root_ ? root_->findChildren<QQuickItem *>() : QList<QQuickItem *>();
    items += window_->contentItem()->findChildren<QQuickItem *>();
    for (QQuickItem *candidate : qAsConst(items)) {
        if (isOfType(candidate, typeName))
            return candidate;
    }
    return nullptr;
}

namespace {

// An item below or above the visible part of a scrolling view comes into sight first, as a person
// scrolls to a row before clicking it.
void scrollIntoSight(QQuickItem *item)
{
    for (QQuickItem *up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        const QRectF area = item->mapRectToItem(up, QRectF(0, 0, item->width(), item->height()));
        qreal shift = 0;
        if (area.bottom() > up->height())
            shift = area.bottom() - up->height();
        else if (area.top() < 0)
            shift = area.top();
        if (shift != 0)
            up->setProperty("contentY", up->property("contentY").toReal() + shift);
        return;
    }
}

} // namespace

bool QuickScene::click(QQuickItem *item, Qt::MouseButton button)
{
    if (!window_ || !item || !item->isVisible() || item->window() != window_)
        return false;
    scrollIntoSight(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_.data(), button, Qt::NoModifier, centre.toPoint());
    return true;
}

void QuickScene::typeText(const QString &text)
{
    // Each character as a key carrying its text, so text beyond Latin-1 types too.
    for (const QChar character : text) {
        const auto key = Qt::Key(character.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, window_.data(), key, QString(character), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window_.data(), key, QString(character), Qt::NoModifier);
    }
}

void QuickScene::keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window_.data(), key, modifiers);
}

bool QuickScene::waitForProperty(QObject *object, const char *name, const QVariant &value, int timeoutMs)
{
    const QPointer<QObject> watched(object);
    QElapsedTimer timer;
    timer.start();
    // Runs the events the change needs, in short turns, until it shows or time is up.
    while (watched && watched->property(name) != value) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return !watched.isNull();
}

QString QuickScene::keepGrab(const QString &name) const
{
    if (!window_)
        return {};
    const QString folder = qEnvironmentVariableIsSet("ZORBEL_TEST_GRAB_DIR")
        ? qEnvironmentVariable("ZORBEL_TEST_GRAB_DIR")
        : QDir::temp().filePath(QStringLiteral("zorbel-test-grabs"));
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The software renderer paints into the window's backing store, which the screen reads back;
    // the window's own grab comes out empty on the offscreen platform.
    QImage frame = window_->screen() ? window_->screen()->grabWindow(window_->winId()).toImage() : QImage();
    if (frame.isNull())
        frame = window_->grabWindow();
    return frame.save(path) ? path : QString();
}

QQuickItem *QuickScene::findInVisualTree(QQuickItem *item, const QString &objectName)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = findInVisualTree(child, objectName))
            return found;
    }
    return nullptr;
}
