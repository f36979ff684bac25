#include "app_info.h"
#include "client.h"
#include "core/core.h"
#include "core/state_dispatcher.h"
#include "core/utils/debug/debug_tools.h"
#include "core_start.h"
#include "platform_interface_linux.h"
#include "qml_registration.h"
#include "termination_signals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QDirIterator>
#include <QFontDatabase>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QTranslator>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kOpenTimeoutMs = 120000;

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void loadFonts()
{
    QDirIterator fonts(QStringLiteral(":/fonts"));
    while (fonts.hasNext())
        QFontDatabase::addApplicationFont(fonts.next());
}

// The default locale's texts, else the English ones.
void loadTranslations(QApplication &app, QTranslator &translator)
{
    const QString base = QStringLiteral(":/i18n/client-desktop_");
    if (translator.load(base + QLocale().name()) || translator.load(base + QStringLiteral("en_US")))
        app.installTranslator(&translator);
}

} // namespace

// Brings the core up against its profile, shows the application window and opens (or creates) the
// container with the default password; the core's state changes go to standard output, one line
// each, until the screens show them. SIGTERM, SIGINT and SIGHUP end the program as its window does:
// the core stops before the process ends.
int main(int argc, char **argv)
{
    Client::initResources();
    // The names place the preferences and the default profile; the version is what --version shows.
    QCoreApplication::setApplicationName(AppInfo::targetName());
    QCoreApplication::setApplicationVersion(AppInfo::version());
    QCoreApplication::setOrganizationName(AppInfo::company());
    QCoreApplication::setOrganizationDomain(QUrl(AppInfo::url()).host());
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption profile({QStringLiteral("p"), QStringLiteral("profile")},
                                     QStringLiteral("Start with profile at <path>"), QStringLiteral("path"));
    const QCommandLineOption debug({QStringLiteral("d"), QStringLiteral("debug")},
                                   QStringLiteral("Start in debug mode (with enabled logging)"));
    parser.addOption(profile);
    parser.addOption(debug);
    parser.process(app);

    QString profilePath = parser.value(profile);
    if (profilePath.startsWith(QLatin1String("sn_")))
        profilePath.clear();
    if (parser.isSet(debug))
        CDebugTools::logToFile.store(true);

    bool terminated = false;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&terminated] {
        terminated = true;
        QCoreApplication::exit(0);
    });

    const desktop::CoreRelease releaseCore;
    auto platform = std::make_shared<PlatformInterfaceLinux>(profilePath);
    if (!platform->applicationDirectoryReady()) {
        qCritical().noquote() << "The profile directory cannot be made:" << platform->getApplicationDirectory();
        return 1;
    }
    auto core = std::static_pointer_cast<CoreApi::Core>(CoreApi::ApiGeneratedInterface::create(platform));
    if (parser.isSet(debug))
        CDebugTools::verboseLevel.store(1);
    QObject::connect(core->stateDispatcher().get(), &CoreApi::StateDispatcher::callbackStateChanged, &app,
                     [](const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> &state) {
                         // One change may flip several bits (connecting ends as online begins): a line each.
                         const auto *snapshot = static_cast<const CoreApi::State *>(state.get());
                         QString value;
                         for (int bit = 0; bit < CoreApi::State::BitCount; ++bit) {
                             if (snapshot->hasChanged(bit, value))
                                 print(QStringLiteral("#CORE_STATE_CHANGED %1 %2").arg(CoreApi::State::bitName(bit), value));
                         }
                     });

    core->startCore();
    if (!core->isCoreStarted()) {
        if (!core->ownsProfile())
            print(QStringLiteral("the profile is in use by another process: ") + platform->getApplicationDirectory());
        print(QStringLiteral("the core did not start"));
        return 1;
    }

    loadFonts();
    QTranslator translator;
    loadTranslations(app, translator);
    zorbel::desktop::qml::registerTypes();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml/imports"));
    engine.load(QUrl(QStringLiteral("qrc:/qml/application.qml")));
    if (engine.rootObjects().isEmpty()) {
        print(QStringLiteral("the interface did not load"));
        core->stopCore(CoreApi::OpResultDelegate());
        return 1;
    }

    const int openResult
        = desktop::openOrCreateContainer(*core, CoreApi::Core::defaultContainerPassword(), kOpenTimeoutMs);
    print(QStringLiteral("container open result: %1").arg(openResult));
    // Ended while the container was opening: the open's own loop took the request to leave.
    const int exitCode = terminated ? 0 : app.exec();

    // Blocks until both stages are down.
    core->stopCore(CoreApi::OpResultDelegate());
    print(QStringLiteral("core stopped"));
    return exitCode;
}
