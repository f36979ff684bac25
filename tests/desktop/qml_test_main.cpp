#include "client.h"
#include "qml_registration.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuickTest>

// Runs the Qt Quick Test files of tests/desktop/qml against the program's compiled resources: every
// engine imports the QML-written modules from qrc:/qml/imports, as the application's does.
class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup()
    {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        Client::initResources();
    }

public slots:
    void applicationAvailable() { zorbel::desktop::qml::registerTypes(); }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qml/imports")); }
};

QUICK_TEST_MAIN_WITH_SETUP(desktop_qml, QmlTestSetup)

#include "qml_test_main.moc"
