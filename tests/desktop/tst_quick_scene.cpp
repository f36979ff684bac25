#include "desktop_test_kit.h"
#include "test_registry.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A control of the program's own set, found by objectName, clicked and typed into through the window.
const QByteArray kForm = R"(
import QtQuick 2.12
import QtQuick.Controls 2.12
import com.desktop.controls 1.0

Item {
    width: 320
    height: 200
    property int sent: 0
    Column {
        TextField { objectName: "form.name"; focus: true }
        ActionButton { objectName: "form.send"; text: "Send"; onClicked: sent += 1 }
        ActionButton { objectName: "form.hidden"; visible: false }
    }
}
)";

} // namespace

// The GUI helpers drive a scene the way a user does: through the window's mouse and keys.
class TstQuickScene : public QObject
{
    Q_OBJECT

private slots:
    void clickReachesTheButtonFoundByObjectName()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kForm), qPrintable(scene.errors()));
        QQuickItem *send = scene.item(QStringLiteral("form.send"));
        QVERIFY(send);
        QVERIFY(scene.click(send));
        QVERIFY(QuickScene::waitForProperty(scene.root(), "sent", 1));
        // A hidden item cannot be clicked, as a user cannot.
        QVERIFY(!scene.click(scene.item(QStringLiteral("form.hidden"))));
        QCOMPARE(scene.root()->property("sent").toInt(), 1);
    }

    void typedTextReachesTheFocusedField()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kForm), qPrintable(scene.errors()));
        QQuickItem *field = scene.item(QStringLiteral("form.name"));
        QVERIFY(field);
        QVERIFY(scene.click(field));
        scene.typeText(QStringLiteral("nora"));
        scene.keyClick(Qt::Key_Backspace);
        QVERIFY(QuickScene::waitForProperty(field, "text", QStringLiteral("nor")));
        QCOMPARE(scene.itemOfType("TextField"), field);
    }

    void waitForPropertyGivesUpAfterItsTimeout()
    {
        QObject object;
        object.setProperty("state", 1);
        QVERIFY(!QuickScene::waitForProperty(&object, "state", 2, 30));
    }

    void applicationWindowLoadsFromTheResources()
    {
        QuickScene scene;
        QVERIFY2(scene.loadApplicationWindow(), qPrintable(scene.errors()));
        QCOMPARE(scene.window()->objectName(), road::applicationWindow);
    }

    void grabKeepsTheFrame()
    {
        QTemporaryDir folder;
        qputenv("ZORBEL_TEST_GRAB_DIR", folder.path().toUtf8());
        QuickScene scene;
        QVERIFY2(scene.loadText(kForm), qPrintable(scene.errors()));
        const QString path = scene.keepGrab(QStringLiteral("form"));
        qunsetenv("ZORBEL_TEST_GRAB_DIR");
        QCOMPARE(path, folder.filePath(QStringLiteral("form.png")));
        const QImage frame(path);
        QCOMPARE(frame.size(), QSize(320, 200));
        // The send button's accent colour is in the frame: it holds what was drawn, not a blank.
        const QPointF centre = scene.item(QStringLiteral("form.send"))->mapToScene(QPointF(4, 18));
        QCOMPARE(QColor(frame.pixel(centre.toPoint())), QColor(QStringLiteral("#3b7ddd")));
    }
};

ZORBEL_TEST(TstQuickScene)
#include "tst_quick_scene.moc"
