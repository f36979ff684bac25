#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcDebugTools)

// The process-wide logging state: whether lines go to the log file, how much reaches the console,
// and the queue of lines waiting for the log file.
class CDebugTools
{
public:
    // Lines are queued for the log file only while this is on.
    static std::atomic<bool> logToFile;
    // Console verbosity: 0 info and failed checks, 1 info to failed checks, 2 everything.
    static std::atomic<int> verboseLevel;

    // Any thread. Queues one line for the log file.
    static void cacheLogLine(const QString &line);

    // Any thread. Takes every queued line, oldest first, and marks the queue flushed.
    static QStringList takeQueuedLines();

private:
    static QStringList sQueuedLogs_;
    static std::atomic_flag sQueueLock_;
    static std::atomic<bool> sQueueFlushed_;
};

namespace zorbel::log {

// The text of one log line: the UTC time stamp, the category (unless "default") and the message.
QString formatLogLine(const char *category, const QString &message);

} // namespace zorbel::log

// The Qt message handler of the core: console through zorbel::log::platformLog, the log-file queue,
// and Qt's own object, meta-object, thread and event-loop warnings raised as failed checks.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
