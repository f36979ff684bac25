#pragma once

#include <QByteArray>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

// One QML scene for a GUI test: a file, inline QML or the application window, shown in a window
// of its own (the offscreen platform, software rendering), driven with QTest's mouse and keys on
// that window. When the current test has failed by the time the scene goes, a frame grab is kept
// in $ZORBEL_TEST_GRAB_DIR (else the temporary folder's zorbel-test-grabs) and its path logged.
// Test thread.
class QuickScene
{
public:
    QuickScene();
    ~QuickScene();

    QuickScene(const QuickScene &) = delete;
    QuickScene &operator=(const QuickScene &) = delete;

    QQmlEngine &engine() { return engine_; }

    // A QML file (qrc: or file:) whose root is an Item or a Window; false, with errors(), when it
    // does not load or its window is not exposed.
    bool load(const QUrl &url);
    // Inline QML, resolved as if it were a file in qrc:/qml/.
    bool loadText(const QByteArray &qml);
    bool loadApplicationWindow() { return load(QUrl(QStringLiteral("qrc:/qml/application.qml"))); }
    QString errors() const { return errors_; }
    // Drives a window that another engine made (the application's own): item, click, typing and
    // the grab work on it; the scene does not own it.
    void adopt(QQuickWindow *window) { window_ = window; }

    QQuickWindow *window() const { return window_; }
    QObject *root() const { return root_; }

    // The item of that objectName anywhere in the scene, or null.
    QQuickItem *item(const QString &objectName) const;
    // The item of that objectName under item in the visual tree (where a view's delegates are,
    // without a QObject parent), or null.
    static QQuickItem *findInVisualTree(QQuickItem *item, const QString &objectName);
    // The first item whose class (or QML type) is named so, or null.
    QQuickItem *itemOfType(const char *typeName) const;

    // A click of the button (the left one by default) at the item's centre; false when it is not
    // visible in the window.
    bool click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    void typeText(const QString &text);
    void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Runs events until the object's property equals value; false after timeoutMs.
    static bool waitForProperty(QObject *object, const char *name, const QVariant &value, int timeoutMs = 5000);

    // Saves the window's current frame as <name>.png; the file's path, empty when nothing was saved.
    QString keepGrab(const QString &name) const;

private:
    bool show(QObject *created, QQmlComponent &component);

    QQmlEngine engine_;
    QPointer<QObject> root_;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<QQuickWindow> ownWindow_;
    QString errors_;
};
