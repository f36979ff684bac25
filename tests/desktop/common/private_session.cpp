/*
 * Starts dbus-daemon and Xvfb as child processes and publishes where they listen through
 * environment variables, for code that connects later. Each start finds the program, launches it
 * and waits for the one line it prints about itself; an empty result means success, other text the
 * reason for failure. Both stops share one shutdown path, which does nothing when the process is
 * not running.
 */
#include "private_session.h"

#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace zorbel::test {

namespace {

// The first line the program writes, within the time; empty when none came.
QString firstLine(QProcess &process, int timeoutMs)
{
    QByteArray line;
    // Output can arrive in pieces, so it is collected until a newline; the timeout starts afresh
    // with each piece and bounds the silence, not the total wait.
    while (!line.contains('\n')) {
        if (!process.waitForReadyRead(timeoutMs))
            return QString();
        line += process.readAllStandardOutput();
    }
    return QString::fromLocal8Bit(line.left(line.indexOf('\n'))).trimmed();
}

void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A program may ignore terminate(), so after five seconds it is killed; the second wait lets
    // QProcess see it finish.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// Runs in the child between fork and exec. The setting survives the exec, and the kernel sends the
// signal when the thread that started the child ends.
void ProcessOfTest::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

QString PrivateSessionBus::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        return QStringLiteral("no dbus-daemon program on this machine");
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(program,
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000))
        return QStringLiteral("dbus-daemon did not start");
    address_ = firstLine(daemon_, 10000);
    if (address_.isEmpty())
        return QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(daemon_.readAllStandardError());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toLocal8Bit());
    return QString();
}

void PrivateSessionBus::stop()
{
    end(daemon_);
}

QString PrivateDisplay::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return QStringLiteral("no Xvfb program on this machine");
    // Xvfb chooses a free display and writes its number to the descriptor given.
    server_.start(program,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(10000))
        return QStringLiteral("Xvfb did not start");
    const QString number = firstLine(server_, 20000);
    if (number.isEmpty())
        return QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(server_.readAllStandardError());
    // A printed 99 becomes ":99", the form DISPLAY takes.
    display_ = QLatin1Char(':') + number;
    qputenv("DISPLAY", display_.toLocal8Bit());
    return QString();
}

void PrivateDisplay::stop()
{
    end(server_);
}

} // namespace zorbel::test
