#include "client.h"
#include "qmlhost/ui_service_qml.h"
#include "services/links/app_link_service.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "settings/navigation.h"

#include <QApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSettings>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <memory>

// The QML service's window to look at, on whatever display there is (an Xvfb, say), until it is
// closed: "qmlhost_preview [light|dark] [destination] [dialog...]", each dialog a file under
// qrc:/qml/ pushed on the dialog stack in turn. The preferences live in a folder of their own
// that goes with the program, so the user's stay untouched.
int main(int argc, char **argv)
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    Client::initResources();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("zorbel-preview"));
    QCoreApplication::setApplicationName(QStringLiteral("qmlhost-preview"));
    const QTemporaryDir store;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());

    const QStringList arguments = QCoreApplication::arguments();
    ApplicationSettings settings;
    settings.setTheme(arguments.value(1, QStringLiteral("light")));
    ClientFeatures features;
    ClientProperties properties;
    AppLinkService links;
    UiService_QML service({&settings, &features, &properties, &links});
    service.start();
    if (arguments.size() > 2)
        service.navigation()->setDestination(arguments.at(2).toInt());
    QQmlComponent pusher(service.engine());
    pusher.setData("import QtQml 2.12\nimport com.desktop.controls 1.0\n"
                   "QtObject { function push(url) { return DialogStack.push(url, {}) !== null } }",
                   QUrl(QStringLiteral("qrc:/qml/DialogPusher.qml")));
    const std::unique_ptr<QObject> dialogs(arguments.size() > 3 ? pusher.create() : nullptr);
    for (int index = 3; dialogs && index < arguments.size(); ++index) {
        QVariant pushed;
        QMetaObject::invokeMethod(dialogs.get(), "push", Q_RETURN_ARG(QVariant, pushed),
                                  Q_ARG(QVariant, QStringLiteral("qrc:/qml/") + arguments.at(index)));
        if (!pushed.toBool())
            qWarning() << "not pushed:" << arguments.at(index);
    }
    const int code = app.exec();
    service.stop();
    return code;
}
