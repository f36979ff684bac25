/*
 * Checks the length stop in two ways: by handing single key presses straight to
 * TextAreaLimiter::eventFilter and reading its verdict, and by typing through a real Quick window
 * and reading the resulting text. Each test loads its own scene from kAreas, finds items by
 * objectName and attaches a new limiter, so no state passes from one test or data row to the next.
 * The scene has to exist before the limiter, since the limiter works on an item the scene holds.
 */
#include "desktop_test_kit.h"
#include "qmlhost/qml_text_area_limiter.h"
#include "test_registry.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The TextEdit is there to be refused as a target. The TextArea asks for focus so that keys sent
// to the window reach it.
const QByteArray kAreas = R"(
import QtQuick 2.12
import QtQuick.Controls 2.12

Item {
    width: 320
    height: 200
    TextArea { objectName: "area"; focus: true }
    TextEdit { objectName: "edit" }
}
)";

// True means the filter keeps the key from the text area. The event is not delivered to the area
// itself, so the call tests the decision alone; callers leave the text empty, so the verdict rests
// on key and modifiers.
bool swallows(TextAreaLimiter &limiter, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return limiter.eventFilter(limiter.target(), &event);
}

} // namespace

// The editor's length stop: at the limit only character keys are swallowed, and it never cuts text.
class TstTextAreaLimiter : public QObject
{
    Q_OBJECT

private slots:
    // Lengths are relative to the limit of 4 set in keysAtTheLimit: 3 is one below it, 4 on it and
    // 9 beyond it.
    void keysAtTheLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("swallowed");
        // The columns are int, and QTest wants streamed values of exactly the column's type, so
        // the enumerators are converted first.
        const int noMod = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("letter at the limit") << 4 << int(Qt::Key_A) << noMod << true;
        QTest::newRow("letter above the limit") << 9 << int(Qt::Key_A) << noMod << true;
        QTest::newRow("letter below the limit") << 3 << int(Qt::Key_A) << noMod << false;
        QTest::newRow("backspace") << 4 << int(Qt::Key_Backspace) << noMod << false;
        QTest::newRow("delete") << 4 << int(Qt::Key_Delete) << noMod << false;
        QTest::newRow("left") << 4 << int(Qt::Key_Left) << noMod << false;
        QTest::newRow("return") << 4 << int(Qt::Key_Return) << noMod << false;
        QTest::newRow("paste at the limit") << 4 << int(Qt::Key_V) << ctrl << true;
        // Paste is judged by the present length, not by what it would add: at 3 it passes, at 4 it
        // does not.
        QTest::newRow("paste below the limit") << 3 << int(Qt::Key_V) << ctrl << false;
        QTest::newRow("copy") << 4 << int(Qt::Key_C) << ctrl << false;
        QTest::newRow("cut") << 4 << int(Qt::Key_X) << ctrl << false;
        QTest::newRow("select all") << 4 << int(Qt::Key_A) << ctrl << false;
        QTest::newRow("bold at the limit") << 4 << int(Qt::Key_B) << ctrl << false;
        // Control with Alt is how AltGr arrives on some platforms, so it counts as typing, unlike
        // plain Control with B in the row before.
        QTest::newRow("control with alt types")
            << 4 << int(Qt::Key_B) << int(Qt::ControlModifier | Qt::AltModifier) << true;
    }

    void keysAtTheLimit()
    {
        QFETCH(int, length);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, swallowed);
        QuickScene scene;
        QVERIFY2(scene.loadText(kAreas), qPrintable(scene.errors()));
        QQuickItem *area = scene.item(QStringLiteral("area"));
        // Set as a property, without a key press, so a row can start above the limit.
        area->setProperty("text", QString(length, QLatin1Char('x')));
        TextAreaLimiter limiter;
        limiter.setMaxLength(4);
        limiter.setTarget(area);
        QCOMPARE(swallows(limiter, key, Qt::KeyboardModifiers(modifiers)), swallowed);
        // Never shortened, whatever the key.
        QCOMPARE(limiter.targetText().size(), length);
    }

    void typingThroughTheWindowStopsAtTheLimit()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kAreas), qPrintable(scene.errors()));
        QQuickItem *area = scene.item(QStringLiteral("area"));
        TextAreaLimiter limiter;
        limiter.setTarget(area);
        // The default limit 0 lets no character in.
        scene.typeText(QStringLiteral("a"));
        QCOMPARE(limiter.targetText(), QString());
        limiter.setMaxLength(3);
        // The letters a, b and c take the length from 0 to 3; d and e then find it at the limit.
        scene.typeText(QStringLiteral("abcde"));
        QCOMPARE(limiter.targetText(), QStringLiteral("abc"));
        scene.keyClick(Qt::Key_Backspace);
        QCOMPARE(limiter.targetText(), QStringLiteral("ab"));
        // Text set without a key press is left alone.
        area->setProperty("text", QStringLiteral("longer than three"));
        QCOMPARE(limiter.targetText(), QStringLiteral("longer than three"));
    }

    void targetsOfOtherKindsAreRefused()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kAreas), qPrintable(scene.errors()));
        QQuickItem *area = scene.item(QStringLiteral("area"));
        TextAreaLimiter limiter;
        QSignalSpy changed(&limiter, &TextAreaLimiter::targetChanged);
        limiter.setTarget(area);
        limiter.setTarget(area);
        limiter.setTarget(nullptr);
        // One signal for three calls: the repeated target and the null one change nothing.
        QCOMPARE(changed.count(), 1);
        // Must be registered before the call that warns. The optional quote accepts the class name
        // printed with or without quotes.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("TextAreaLimiter target should be a QQuickTextArea, but target class is: "
                                              "\"?QQuickTextEdit")));
        limiter.setTarget(scene.item(QStringLiteral("edit")));
        QCOMPARE(limiter.target(), area);
        QCOMPARE(changed.count(), 1);
    }

    void aParentTextAreaIsTheTargetAtOnce()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kAreas), qPrintable(scene.errors()));
        QQuickItem *area = scene.item(QStringLiteral("area"));
        // The area is the limiter's QObject parent and therefore deletes it.
        auto *limiter = new TextAreaLimiter(area);
        QCOMPARE(limiter->target(), area);
    }

    void aDestroyedTargetIsGone()
    {
        QuickScene scene;
        QVERIFY2(scene.loadText(kAreas), qPrintable(scene.errors()));
        TextAreaLimiter limiter;
        limiter.setTarget(scene.item(QStringLiteral("area")));
        delete scene.item(QStringLiteral("area"));
        QCOMPARE(limiter.target(), nullptr);
        QCOMPARE(limiter.targetText(), QString());
        // The limit is still 0 and the missing target's text is empty, so a letter is already at
        // the limit.
        QVERIFY(swallows(limiter, Qt::Key_A, Qt::NoModifier));
    }
};

ZORBEL_TEST(TstTextAreaLimiter)
#include "tst_text_area_limiter.moc"
