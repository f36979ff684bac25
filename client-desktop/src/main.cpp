#include "core/core.h"
#include "core/state_dispatcher.h"
#include "core/utils/debug/debug_tools.h"
#include "core_start.h"
#include "platform_interface_desktop.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int kOpenTimeoutMs = 120000;

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

// Until the desktop shell stands, the application brings the core up against its profile, opens
// (or creates) the container with the default password, prints the core's state changes and stops.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorbel-desktop"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));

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

    const desktop::CoreRelease releaseCore;
    auto platform = std::make_shared<PlatformInterfaceDesktop>(profilePath);
    auto core = std::static_pointer_cast<CoreApi::Core>(CoreApi::ApiGeneratedInterface::create(platform));
    if (parser.isSet(debug))
        CDebugTools::verboseLevel.store(1);
    QObject::connect(core->stateDispatcher().get(), &CoreApi::StateDispatcher::callbackStateChanged, &app,
                     [](const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> &state) {
                         print(static_cast<const CoreApi::State *>(state.get())->toString());
                     });

    core->startCore();
    if (!core->isCoreStarted()) {
        if (!core->ownsProfile())
            print(QStringLiteral("the profile is in use by another process: ") + platform->getApplicationDirectory());
        print(QStringLiteral("the core did not start"));
        return 1;
    }

    const int openResult = desktop::openOrCreateContainer(*core, CoreApi::Core::defaultContainerPassword(), kOpenTimeoutMs);
    print(QStringLiteral("container open result: %1").arg(openResult));

    // Blocks until both stages are down.
    core->stopCore(CoreApi::OpResultDelegate());
    print(QStringLiteral("core stopped"));
    return openResult == CoreApi::Ok ? 0 : 1;
}
