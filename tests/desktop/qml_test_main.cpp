#include "client.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/share_helper.h"
#include "theme/design.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuickTest>

// What a QML test may ask of the harness. A file that needs the theme catalogue installs it before
// it first names Design or Theme, since each engine takes the catalogue at its first use; the other
// files see an engine without the QML service.
class QmlTestKit : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void installDesign()
    {
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.design.isNull())
            shared.design = new Design(this);
    }

    // A share helper without a chat service, for a file that names ShareHelper.
    Q_INVOKABLE void installShareHelper()
    {
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.shareHelper.isNull())
            shared.shareHelper = new ShareHelper({}, this);
    }

    // Puts a small image on the clipboard, as a screenshot tool does.
    Q_INVOKABLE void copyImage()
    {
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(Qt::green);
        QGuiApplication::clipboard()->setImage(image);
    }
};

// Runs the Qt Quick Test files of tests/desktop/qml against the program's compiled resources: every
// engine imports the QML-written modules from qrc:/qml/imports and styles the controls with them, as
// the application's does.
class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup()
    {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        Client::initResources();
        // The controls module is the Quick Controls style, as in the program.
        QQuickStyle::setStyle(QStringLiteral(":/qml/imports/com/desktop/controls"));
    }

public slots:
    void applicationAvailable()
    {
        zorbel::desktop::qml::registerTypes();
        qmlRegisterSingletonType<QmlTestKit>("com.desktop.testing", 1, 0, "QmlTestKit",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * { return new QmlTestKit; });
    }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qml/imports")); }
};

QUICK_TEST_MAIN_WITH_SETUP(desktop_qml, QmlTestSetup)

#include "qml_test_main.moc"
