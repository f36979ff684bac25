#include "client.h"
#include "qmlhost/ui_service_qml.h"
#include "services/links/app_link_service.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "settings/navigation.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QSGRendererInterface>
#include <QTemporaryDir>

// The QML service's window to look at, on whatever display there is (an Xvfb, say), until it is
// closed: "qmlhost_preview [light|dark] [destination]". The preferences live in a folder of their own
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
    const int code = app.exec();
    service.stop();
    return code;
}
