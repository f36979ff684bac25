#include "debug_tools.h"

#include "dcheck.h"
#include "zorbel_log.h"

#include <QDateTime>

#include <cstring>

Q_LOGGING_CATEGORY(lcDebugTools, "c.utils.ut")

std::atomic<bool> CDebugTools::logToFile {false};
std::atomic<int> CDebugTools::verboseLevel {0};
QStringList CDebugTools::sQueuedLogs_;
std::atomic_flag CDebugTools::sQueueLock_ = ATOMIC_FLAG_INIT;
std::atomic<bool> CDebugTools::sQueueFlushed_ {true};

namespace {

// The queue is touched for a few instructions at a time by whichever thread logs: a spin lock
// costs less than parking a thread on a mutex.
class QueueLockGuard
{
public:
    explicit QueueLockGuard(std::atomic_flag &flag) : flag_(flag)
    {
        while (flag_.test_and_set(std::memory_order_acquire)) { }
    }
    ~QueueLockGuard() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag &flag_;
};

zorbel::log::ZorbelLogLevel consoleLevel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return zorbel::log::Debug;
    case QtWarningMsg:
        return zorbel::log::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return zorbel::log::Critical;
    case QtInfoMsg:
        return zorbel::log::Info;
    }
    return zorbel::log::Debug;
}

// Qt reports misuse of its object model (a failed connect, a wrong-thread call) only as a warning;
// these are programming errors, so they are raised like our own failed checks.
bool isQtRuntimeWarning(const QString &message)
{
    static const char *const prefixes[] = {"QObject:", "QMetaObject:", "QThread:", "QEventLoop:"};
    for (const char *prefix : prefixes) {
        if (message.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace

void CDebugTools::cacheLogLine(const QString &line)
{
    if (!logToFile.load(std::memory_order_relaxed))
        return;
    QueueLockGuard guard(sQueueLock_);
    sQueuedLogs_.append(line);
}

QStringList CDebugTools::takeQueuedLines()
{
    QueueLockGuard guard(sQueueLock_);
    QStringList lines;
    lines.swap(sQueuedLogs_);
    sQueueFlushed_.store(true, std::memory_order_relaxed);
    return lines;
}

namespace zorbel::log {

QString formatLogLine(const char *category, const QString &message)
{
    QString line = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy.MM.dd-hh:mm:ss.zzz "));
    if (category && *category && std::strcmp(category, "default") != 0)
        line += QStringLiteral("%1 ").arg(QString::fromUtf8(category));
    line += message;
    return line;
}

} // namespace zorbel::log

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = zorbel::log::formatLogLine(context.category, message);
    zorbel::log::platformLog(consoleLevel(type), line.toUtf8().constData());
    CDebugTools::cacheLogLine(line);

    if (type == QtWarningMsg && isQtRuntimeWarning(message))
        DCHECK(false) << "Consider the last received warning message as a fatal one.";
}
