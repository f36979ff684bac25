#include "application/application.h"
#include "application/graphics_choice.h"
#include "application/single_instance.h"
#include "application/start_phases.h"
#include "application/startup_options.h"
#include "client.h"
#include "core/core.h"
#include "core/state_dispatcher.h"
#include "core/utils/async_utils.h"
#include "core/utils/debug/debug_tools.h"
#include "identity/app_info.h"
#include "interfaces/ui_service_interface.h"
#include "platform/audio_device.h"
#include "platform/core_start.h"
#include "platform/platform_interface_linux.h"
#include "platform/termination_signals.h"

#include <QDebug>
#include <QIcon>
#include <QLoggingCategory>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Every argument as text; a null entry counts as empty.
QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << (argv[i] != nullptr ? QString::fromLocal8Bit(argv[i]) : QString());
    return arguments;
}

// The core's state changes, a line each, for the run script and whoever watches standard output.
void printCoreStates(CoreApi::Core &core, QObject *context)
{
    core.stateDispatcher()->connectState(
        context, [](const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> &state) {
            // One change may flip several bits (connecting ends as online begins): a line each.
            const auto *snapshot = static_cast<const CoreApi::State *>(state.get());
            QString value;
            for (int bit = 0; bit < CoreApi::State::BitCount; ++bit) {
                if (snapshot->hasChanged(bit, value))
                    print(QStringLiteral("#CORE_STATE_CHANGED %1 %2").arg(CoreApi::State::bitName(bit), value));
            }
        });
}

// For the start-up benchmark: the first frame the window swaps prints the time since the process
// began, the resident memory and the milestones on the way, then the program quits as it does on a
// request.
void quitAtTheFirstFrame(UiServiceInterface *ui, const StartPhases &phases)
{
    auto *window = ui ? qobject_cast<QQuickWindow *>(ui->applicationWindow()) : nullptr;
    if (!window)
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, phases] {
        QObject::disconnect(*connection);
        const double frameMs = StartPhases::millisecondsSinceProcessStart();
        print(QStringLiteral("#START_PHASES ") + QString::fromLatin1(phases.text()));
        print(QStringLiteral("#FIRST_FRAME %1 ms VmRSS %2")
                  .arg(frameMs, 0, 'f', 1)
                  .arg(QString::fromLatin1(StartPhases::residentSetSize())));
        QCoreApplication::exit(0);
    });
}

} // namespace

// Comes up as the one running copy of its profile (a later copy hands its URLs and a request to
// raise the window to the first and exits), makes and starts the core and lets the application root
// route the first window. SIGTERM, SIGINT and SIGHUP end the program as quitting does: the core
// stops before the process ends.
int main(int argc, char **argv)
{
    // The throwaway process that reads the OpenGL renderer for the choice below.
    if (GraphicsChoice::isRendererProbe())
        return GraphicsChoice::runRendererProbe(argc, argv);
    // The loader's share: the libraries mapped and bound, their initializers run.
    StartPhases phases;
    phases.mark("main");
    Client::initResources();
    // The names place the preferences and the default profile; the version is what --version shows.
    QCoreApplication::setApplicationVersion(AppInfo::fullVersion());
    QCoreApplication::setApplicationName(AppInfo::targetName());
    QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
    QGuiApplication::setApplicationDisplayName(AppInfo::displayName());
    QCoreApplication::setOrganizationName(AppInfo::company());
    QCoreApplication::setOrganizationDomain(AppInfo::url());

    StartupOptions options;
    options.parse(argumentsOf(argc, argv));
    StartupOptions::Variable renderer;
    if (!options.distanceFieldVariable(&renderer)) {
        qCritical() << "Unrecognized distance field option";
        return 1;
    }
    if (!renderer.name.isEmpty())
        qputenv(renderer.name.constData(), renderer.value);
    QString updateManifest;
    if (options.updateManifest(&updateManifest))
        AppInfo::overrideUpdateCheckUrl(updateManifest);
    if (options.highDpiScaling())
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Before the platform plugin is loaded, which reads whether to bring OpenGL in.
    const GraphicsChoice::Decision drawing = GraphicsChoice::chooseAndApply();

    Application app(argc, argv);
    phases.mark("application");
    app.setQuitOnLastWindowClosed(false);
    options.parser().process(app);
    QIcon::setThemeSearchPaths({});

    bool terminated = false;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&terminated] {
        terminated = true;
        QCoreApplication::exit(0);
    });

    const desktop::CoreRelease releaseCore;
    auto platform = std::make_shared<PlatformInterfaceLinux>(QString());
    const QString profilePath = options.profilePath();
    if (!profilePath.isEmpty())
        platform->setApplicationDirectory(profilePath);
    if (!platform->applicationDirectoryReady()) {
        qCritical().noquote() << "The profile directory cannot be made:" << platform->getApplicationDirectory();
        return 1;
    }
    const QStringList urls = options.urls();

    Client client;
    QObject::connect(&app, &Application::openUrlRequested, &client, &Client::addPendingUrl);
    SingleInstance instance(platform->appInstanceId());
    QObject::connect(&instance, &SingleInstance::openUrlRequested, &client, &Client::addPendingUrl);

    if (!instance.acquire()) {
        for (const QString &url : urls)
            instance.requestOpenUrl(url);
        instance.requestActivate();
        print(QStringLiteral("another copy runs on this profile; it was asked to come forward"));
        return 0;
    }

    for (const QString &url : urls)
        client.addPendingUrl(url);
    if (options.debug())
        CDebugTools::logToFile.store(true);
    auto core = std::static_pointer_cast<CoreApi::Core>(
        CoreApi::ApiGeneratedInterface::create(platform, desktop::audioPlugFromEnvironment()));
    if (options.debug())
        CDebugTools::verboseLevel.store(1);
    phases.mark("core");
    printCoreStates(*core, &app);

    client.preInitialise(core);
    if (!profilePath.isEmpty())
        client.setProfileDirectory(platform->appInstanceId());
    if (!client.initialize())
        return 1;
    // The core started, the services made and the first window loaded.
    phases.mark("window");
    if (!core->isCoreStarted()) {
        // The core keeps off a profile that another program holds; nothing here could work on it.
        if (!core->ownsProfile())
            print(QStringLiteral("the profile is in use by another process: ") + platform->getApplicationDirectory());
        print(QStringLiteral("the core did not start"));
        client.deinitialize();
        return 1;
    }
    if (UiServiceInterface *ui = client.uiService()) {
        QObject::connect(&app, &Application::activationRequested, ui, &UiServiceInterface::activateApplicationWindow);
        QObject::connect(&instance, &SingleInstance::activationRequested, ui,
                         &UiServiceInterface::activateApplicationWindow);
    }
    if (qEnvironmentVariableIsSet("ZORBEL_BENCH_FIRST_FRAME")) {
        print(QStringLiteral("#DRAWING ") + QString::fromLatin1(GraphicsChoice::describe(drawing)));
        quitAtTheFirstFrame(client.uiService(), phases);
    }
    // Ended before the loop began: run still takes the services and the core down.
    if (terminated)
        zorbel::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    const int exitCode = client.run();
    print(QStringLiteral("core stopped"));
    return exitCode;
}
