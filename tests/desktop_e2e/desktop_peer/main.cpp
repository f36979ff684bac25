#include "call_steps.h"
#include "client.h"
#include "peer_driver.h"
#include "program_over_core.h"
#include "qmlhost/qml_registration.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSettings>
#include <QSGRendererInterface>

#include <memory>

// A second desktop for the end-to-end tests, in a process of its own: the application root with
// its QML window over the real core on its own profile, as ProgramOverCore makes it in a test,
// driven by the JSON lines of PeerDriver. Offscreen, rendering in software, unless QT_QPA_PLATFORM
// names another platform (xcb under Xvfb, for a look). The user's preferences live in a folder of
// their own beside the profile, so a restart on the same profile finds them again.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    Client::initResources();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption profile(QStringLiteral("profile"), QStringLiteral("Start with profile at <path>"),
                                     QStringLiteral("path"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The test service's frontend <port>"),
                                  QStringLiteral("port"));
    const QCommandLineOption preferences(QStringLiteral("preferences"),
                                         QStringLiteral("Keep the user's preferences in <folder>"),
                                         QStringLiteral("folder"));
    // The File sound device: WAV files at 48000 Hz in real time (either may be left out).
    const QCommandLineOption capture(QStringLiteral("capture"), QStringLiteral("Capture from the WAV <file>"),
                                     QStringLiteral("file"));
    const QCommandLineOption playback(QStringLiteral("playback"), QStringLiteral("Append playback to the WAV <file>"),
                                      QStringLiteral("file"));
    parser.addOptions({profile, port, preferences, capture, playback});
    parser.process(app);
    const quint16 servicePort = quint16(parser.value(port).toUInt());
    if (!parser.isSet(profile) || servicePort == 0) {
        PeerDriver::print({{QStringLiteral("event"), QStringLiteral("error")},
                           {QStringLiteral("message"), QStringLiteral("--profile and --port are needed")}});
        return 2;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("zorbel-desktop-peer"));
    QCoreApplication::setApplicationName(QStringLiteral("desktop-peer"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       parser.isSet(preferences) ? parser.value(preferences)
                                                 : parser.value(profile) + QStringLiteral("-preferences"));
    zorbel::desktop::qml::registerTypes();

    std::shared_ptr<call_steps::StartNotingAudioPlug> audio;
    if (parser.isSet(capture) || parser.isSet(playback))
        audio = std::make_shared<call_steps::StartNotingAudioPlug>(parser.value(capture), parser.value(playback));
    int code = 0;
    {
        ProgramOverCore program(parser.value(profile), servicePort, audio);
        if (!program.initialized) {
            PeerDriver::print({{QStringLiteral("event"), QStringLiteral("error")},
                               {QStringLiteral("message"), QStringLiteral("the program did not initialize")}});
            return 1;
        }
        PeerDriver driver(program, audio);
        QObject::connect(&driver, &PeerDriver::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        driver.start();
        code = QApplication::exec();
    }
    return code;
}
