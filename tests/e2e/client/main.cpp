#include "core/api/messages/messagesendreceiveapiv3_timings.h"
#include "core/core.h"
#include "core/utils/async_utils.h"
#include "core/utils/settings/settings.h"
#include "core/utils/debug/debug_tools.h"
#include "core_start.h"
#include "headless_client.h"
#include "platform_interface_linux.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

constexpr int kOpenTimeoutMs = 60000;

int fail(const QString &message)
{
    HeadlessClient::print({{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
    return 1;
}

} // namespace

// A client with no window for the end-to-end tests: brings the core up against its profile, opens
// (or creates) the container with the default password and then takes its commands on standard
// input (headless_client.h lists them). The servers come from ZORBEL_TEST_FORCE_TEST_SERVERS and
// ZORBEL_TEST_FORCE_TEST_PORT, as for the application.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorbel-e2e-client"));

    QCommandLineParser parser;
    const QCommandLineOption profile({QStringLiteral("p"), QStringLiteral("profile")},
                                     QStringLiteral("Start with profile at <path>"), QStringLiteral("path"));
    const QCommandLineOption debug({QStringLiteral("d"), QStringLiteral("debug")},
                                   QStringLiteral("Start in debug mode (with enabled logging)"));
    // The pause of the message service's retries; a test that drops connections on purpose keeps
    // its budget with a short one, the default is the service's own.
    const QCommandLineOption retry(QStringLiteral("retry-ms"), QStringLiteral("Retry uploads after <ms>"),
                                   QStringLiteral("ms"));
    parser.addOption(profile);
    parser.addOption(debug);
    parser.addOption(retry);
    parser.process(app);
    if (parser.isSet(debug))
        CDebugTools::logToFile.store(true);

    const desktop::CoreRelease releaseCore;
    auto platform = std::make_shared<PlatformInterfaceLinux>(parser.value(profile));
    if (!platform->applicationDirectoryReady())
        return fail(QStringLiteral("the profile directory cannot be made: ") + platform->getApplicationDirectory());
    auto core = std::static_pointer_cast<CoreApi::Core>(CoreApi::ApiGeneratedInterface::create(platform));
    // As the application: in debug mode the console keeps info and worse, the log file the rest.
    if (parser.isSet(debug))
        CDebugTools::verboseLevel.store(1);
    core->startCore();
    if (!core->isCoreStarted())
        return fail(QStringLiteral("the core did not start"));
    if (parser.isSet(retry)) {
        // Read by the message service when the container opens.
        const int pauseMs = parser.value(retry).toInt();
        const auto settings = std::dynamic_pointer_cast<zorbel::settings::Settings>(core->member(QStringLiteral("settings_")));
        if (!settings || pauseMs <= 0)
            return fail(QStringLiteral("no settings for the retry pause"));
        postSyncCall(settings.get(), [&] {
            settings->setValue(QLatin1String(CoreApi::ApiV2::MessageSendReceiveTimings::kRetryBaseKey), pauseMs);
            settings->setValue(QLatin1String(CoreApi::ApiV2::MessageSendReceiveTimings::kRetryJitterKey), pauseMs);
        });
    }
    const int opened = desktop::openOrCreateContainer(*core, CoreApi::Core::defaultContainerPassword(), kOpenTimeoutMs);
    if (opened != CoreApi::Ok)
        return fail(QStringLiteral("the container did not open: %1").arg(opened));

    // Two clients on one machine are two devices: the platform's identifier is the profile's own.
    HeadlessClient client(core, platform->getUniqueDeviceIdentifier());
    if (!client.start())
        return fail(QStringLiteral("the core has no models"));
    QObject::connect(&client, &HeadlessClient::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int code = app.exec();
    // Blocks until both stages are down.
    core->stopCore(CoreApi::OpResultDelegate());
    return code;
}
