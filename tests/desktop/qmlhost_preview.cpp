#include "client.h"
#include "contact_list_fixture.h"
#include "links/app_link_service.h"
#include "qmlhost/ui_service_qml.h"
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
#include <QTimer>

#include <memory>

namespace {

// With ZORBEL_PREVIEW_CONTACTS set: the desktop tests' fake core behind the repositories, with a
// contact list of a few people, whose server finds the logins "carol" and "cat" and nobody else.
void fillContacts(ContactListFixture &fixture, QTimer &server)
{
    const auto login = [](const QString &value) {
        return CoreApi::Credential {CoreApi::CredentialType::Username, value};
    };
    fixture.addContact(1, QStringLiteral("Alice Lee"), QStringLiteral("Acme"), true, {login(QStringLiteral("alice"))});
    fixture.addContact(2, QStringLiteral("Albert Ross"), QStringLiteral("Catalyst"), true,
                       {login(QStringLiteral("albert"))});
    fixture.addContact(3, QStringLiteral("Bob Stone"), QStringLiteral("Stone & Sons"), true,
                       {login(QStringLiteral("bob"))});
    fixture.addContact(4, QStringLiteral("Carla Diaz"), QString(), true, {login(QStringLiteral("carla"))});
    fixture.addContact(5, QStringLiteral("<b>Dan</b>"), QString(), true, {login(QStringLiteral("dan"))});
    fixture.addContact(6, QStringLiteral("Oscar Wu"), QStringLiteral("Cartography Ltd"), true,
                       {login(QStringLiteral("oscar"))});
    fixture.addContact(7, QStringLiteral("Carol Baker"), QString(), true, {login(QStringLiteral("carolb"))});
    // Enough people for the list to scroll.
    for (int person = 0; person < 12; ++person)
        fixture.addContact(100 + person, QStringLiteral("Zoe %1").arg(QChar(u'A' + person)));
    fixture.addContact(30, QStringLiteral("Carol Novak"), QString(), false, {login(QStringLiteral("carol"))});
    fixture.addContact(31, QStringLiteral("Cat Stevens"), QString(), false, {login(QStringLiteral("cat"))});
    // The server answers each search once, a moment after it was sent.
    QObject::connect(&server, &QTimer::timeout, &server, [&fixture, answered = 0]() mutable {
        const auto contacts = fixture.kit().contactsManager();
        const auto searches = contacts->calls(QStringLiteral("requestContactSearch"));
        for (; answered < searches.size(); ++answered) {
            const QString text = searches.at(answered).arguments.first().toString().toLower();
            const qint64 id = text == QLatin1String("carol") ? 30 : text == QLatin1String("cat") ? 31 : -1;
            const auto result = id > 0 ? CoreApi::SearchContactResult::Found : CoreApi::SearchContactResult::NotFound;
            contacts->emitCallback("callbackContactSearchResult", {id, QVariant::fromValue(result)});
        }
    });
    server.start(200);
}

} // namespace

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
    std::unique_ptr<ContactListFixture> contacts;
    QTimer server;
    if (!qEnvironmentVariableIsEmpty("ZORBEL_PREVIEW_CONTACTS")) {
        contacts = std::make_unique<ContactListFixture>();
        fillContacts(*contacts, server);
    }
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
