#include "core/api_generated_interface.h"
#include "core/container_generated_interface.h"
#include "core/controllers/api/settings_unencrypted_generated_interface.h"
#include "core/rtaudio/platform_audio_plug.h"
#include "core/utils/async_utils.h"
#include "core/utils/debug/debug_tools.h"
#include "core/utils/delegate.h"
#include "forge/service_forger.h"
#include "headless_client.h"
#include "platform/platform_interface_linux.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int kOpenTimeoutMs = 60000;
// The size a container is made with on the profile's first start, as the desktop makes it.
constexpr qint64 kNewContainerSize = 10485760;
// The message service's retry pauses, as it reads them from the settings kept outside the container.
const QString kRetryBaseKey = QStringLiteral("message_retry_base_interval");
const QString kRetryJitterKey = QStringLiteral("message_retry_jitter_interval");

// The sound device of a client with WAV files in place of a sound card: it captures the capture
// file from its start each time the core switches the device on, appends what it plays to the
// playback file, and prints {"event": "audio_start", "monotonic_ms", "playback_frames"} for each
// start, by which a test lines up one client's capture with another's playback.
class FileAudioPlug : public CoreApi::PlatformAudioPlug
{
public:
    // The device's rate; the core resamples to its own.
    static constexpr int kRate = 48000;

    FileAudioPlug(const QString &capture, const QString &playback)
    {
        device = Device::File;
        captureFile = capture;
        playbackFile = playback;
        sampleRate = kRate;
        paced = true;
    }

    // The thread that switches the device on: the line goes out on the main thread, between the
    // client's own lines.
    void fileDeviceStarted(qint64 monotonicMs, qint64 playbackFramesBefore) override
    {
        zorbel::invokeMethod(
            QCoreApplication::instance(),
            [monotonicMs, playbackFramesBefore] {
                HeadlessClient::print({{QStringLiteral("event"), QStringLiteral("audio_start")},
                                       {QStringLiteral("monotonic_ms"), monotonicMs},
                                       {QStringLiteral("playback_frames"), playbackFramesBefore}});
            },
            Qt::QueuedConnection);
    }
};

int fail(const QString &message)
{
    HeadlessClient::print({{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
    return 1;
}

// Takes the core down while the application object still exists (its services are deleted on
// their own threads through the application's event machinery): declared after the application
// and before every holder of the core.
struct CoreRelease
{
    CoreRelease() = default;
    CoreRelease(const CoreRelease &) = delete;
    CoreRelease &operator=(const CoreRelease &) = delete;
    ~CoreRelease() { CoreApi::ApiGeneratedInterface::release(); }
};

// Runs this thread's events until the answer comes or timeoutMs pass.
class Wait
{
public:
    explicit Wait(int timeoutMs) { QTimer::singleShot(timeoutMs, &loop_, &QEventLoop::quit); }
    QEventLoop *receiver() { return &loop_; }
    void done() { loop_.quit(); }
    void run() { loop_.exec(); }

private:
    QEventLoop loop_;
};

// Stores both retry pauses; false when the settings did not take them.
bool setRetryPause(CoreApi::ApiGeneratedInterface &api, int pauseMs)
{
    const auto settings = api.createSettingsUnencryptedManager();
    if (!settings)
        return false;
    Wait wait(kOpenTimeoutMs);
    int stored = 0;
    const CoreApi::SettingsUnencryptedGeneratedInterface::SettingsUnencryptedSetValueDelegate answered(
        wait.receiver(), [&](bool ok) {
            stored += ok ? 1 : 0;
            if (stored == 2 || !ok)
                wait.done();
        });
    const QString value = QString::number(pauseMs);
    postCall(settings.get(), [settings, value, answered] {
        settings->set(kRetryBaseKey, value, answered);
        settings->set(kRetryJitterKey, value, answered);
    });
    wait.run();
    return stored == 2;
}

// Opens the profile's container with the password, making it first when the profile has none ->
// the open's answer, UnknownError when the creation failed and -1 when no answer came in time.
int openOrCreateContainer(CoreApi::ApiGeneratedInterface &api, const QString &password)
{
    const auto manager = api.getContainerManager();
    if (!manager)
        return -1;
    Wait wait(kOpenTimeoutMs);
    int openResult = -1;
    const CoreApi::OpenContainerDelegate opened(wait.receiver(), [&](CoreApi::OpenContainerResult result) {
        openResult = result;
        wait.done();
    });
    postCall(manager.get(), [manager, password, opened] {
        if (manager->isContainerExists()) {
            manager->openContainer(password, opened);
            return;
        }
        manager->createContainer(password, kNewContainerSize,
                                 CoreApi::CreateContainerDelegate::direct(
                                     [manager, password, opened](CoreApi::ContainerCreationResult result) {
                                         if (result == CoreApi::Created)
                                             manager->openContainer(password, opened);
                                         else
                                             opened(CoreApi::UnknownError);
                                     }),
                                 CoreApi::ContainerProgressDelegate());
    });
    wait.run();
    return openResult;
}

} // namespace

// A client with no window for the end-to-end tests: brings the core up against its profile through
// the public API, opens (or creates) the container with the default password and then takes its
// commands on standard input (headless_client.h lists them). The servers come from
// ZORBEL_TEST_FORCE_TEST_SERVERS and ZORBEL_TEST_FORCE_TEST_PORT, as for the application.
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
    // The sound device: WAV files at 48000 Hz in real time (either may be left out).
    const QCommandLineOption capture(QStringLiteral("capture"), QStringLiteral("Capture from the WAV <file>"),
                                     QStringLiteral("file"));
    const QCommandLineOption playback(QStringLiteral("playback"), QStringLiteral("Append playback to the WAV <file>"),
                                      QStringLiteral("file"));
    parser.addOption(profile);
    parser.addOption(debug);
    parser.addOption(retry);
    parser.addOption(capture);
    parser.addOption(playback);
    parser.process(app);
    // A call offers its peer a direct path on loopback, where the tests' relays listen.
    if (qEnvironmentVariableIsEmpty("ZORBEL_TEST_CALL_LOCAL_ADDRESS"))
        qputenv("ZORBEL_TEST_CALL_LOCAL_ADDRESS", "127.0.0.1");
    // The switches the desktop's own start sets.
    if (parser.isSet(debug))
        CDebugTools::logToFile.store(true);

    const CoreRelease releaseCore;
    auto platform = std::make_shared<PlatformInterfaceLinux>(parser.value(profile));
    if (!platform->applicationDirectoryReady())
        return fail(QStringLiteral("the profile directory cannot be made: ") + platform->getApplicationDirectory());
    utility::optional<std::shared_ptr<CoreApi::PlatformAudioPlug>> audioPlug;
    if (parser.isSet(capture) || parser.isSet(playback))
        audioPlug = std::make_shared<FileAudioPlug>(parser.value(capture), parser.value(playback));
    const auto api = CoreApi::ApiGeneratedInterface::create(platform, audioPlug);
    // As the application: in debug mode the console keeps info and worse, the log file the rest.
    if (parser.isSet(debug))
        CDebugTools::verboseLevel.store(1);
    api->startCore(CoreApi::OpResultDelegate());
    if (!api->isCoreStarted())
        return fail(QStringLiteral("the core did not start"));
    if (parser.isSet(retry)) {
        // Read by the message service when the container opens.
        const int pauseMs = parser.value(retry).toInt();
        if (pauseMs <= 0 || !setRetryPause(*api, pauseMs))
            return fail(QStringLiteral("no settings for the retry pause"));
    }
    const int opened = openOrCreateContainer(*api, QStringLiteral(ZORBEL_DEFAULT_CONTAINER_PASSWORD));
    if (opened != CoreApi::Ok)
        return fail(QStringLiteral("the container did not open: %1").arg(opened));

    HeadlessClient client(api, zorbel::test::forgingCommands(api));
    if (!client.start())
        return fail(QStringLiteral("the core has no controllers"));
    QObject::connect(&client, &HeadlessClient::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int code = app.exec();
    // Blocks until both stages are down.
    api->stopCore(CoreApi::OpResultDelegate());
    return code;
}
