#include "private_sound_server.h"

#include "core/rtaudio/audio_input_output_pulse.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

namespace zorbel::test {

QString PrivateSoundServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return QStringLiteral("no pulseaudio program on this machine");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each start gets a runtime directory of its own: a killed daemon may linger unreaped, and
    // its pid file would make the next one believe it still runs.
    const QString runtime = directory_ + QStringLiteral("/run-%1").arg(++starts_);
    QDir().mkpath(runtime);
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        environment.insert(QLatin1String(name), runtime);
    environment.remove(QStringLiteral("PULSE_SERVER"));
    process.setProcessEnvironment(environment);
    // With --daemonize the command returns once the daemon is up (or has failed).
    process.start(program,
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=yes"), QStringLiteral("--use-pid-file=yes"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                   QStringLiteral("module-null-sink sink_name=%1 rate=48000").arg(QLatin1String(kSink)),
                   QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socketPath()});
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(process.readAllStandardError());
    QFile pidFile(runtime + QStringLiteral("/pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return QStringLiteral("pulseaudio left no pid file");
    pid_ = pidFile.readAll().trimmed().toInt();
    if (!CoreApi::AudioInputOutputPulse::serverAnswers(server(), 5000))
        return QStringLiteral("pulseaudio started but does not answer");
    return QString();
}

void PrivateSoundServer::stop()
{
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    pid_ = 0;
}

} // namespace zorbel::test
