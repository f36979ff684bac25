#pragma once

#include "core/utils/debug_tools_host.h"
#include "core/utils/maybe_singleton.h"
#include "core/utils/zorbel_log.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;
class SafeQThread;

// The process-wide logging state: whether lines go to the log file, how much reaches the console,
// and the queue of lines waiting for the log file.
//
// The one instance, made by the application from its platform, owns the log file and the
// "DebugToolsThread" that writes it, and sends the crash dumps left by earlier runs to the crash
// report endpoint. Without an instance lines wait in the queue (see kMaxUnwrittenLines).
//
// Destroy the instance on the thread that made it; it waits for its thread to end.
class CDebugTools : public MaybeSingleton<CDebugTools>
{
public:
    // Lines are queued for the log file only while this is on.
    static std::atomic<bool> logToFile;
    // Console verbosity: 0 info and failed checks, 1 info to failed checks, 2 everything.
    static std::atomic<int> &verboseLevel;

    // While nothing can write the queue to a file, it keeps only this many of the newest lines, so a
    // process that logs without an open log file does not grow without limit.
    static constexpr int kMaxUnwrittenLines = 100000;
    static constexpr int kDefaultCrashRescanDelayMs = 2000;

    explicit CDebugTools(std::shared_ptr<DebugToolsHost> host);
    ~CDebugTools() override;

    // Any thread. Queues one line for the log file and, when the instance's log file is open and no
    // write is pending, has the debug-tools thread write the queue.
    static void cacheLogLine(const QString &line);

    // Any thread. Takes every queued line, oldest first, and marks the queue flushed.
    static QStringList takeQueuedLines();

    // Any thread. The log file of the last instance made; empty before that.
    static QString logFilePath();

    // Any thread. Where the crash handler leaves its dumps ("*.dmp"); empty, the default, turns
    // crash reporting off. Whoever installs a crash handler sets it.
    static void setCrashDumpDirectory(const QString &directory);
    static QString crashDumpDirectory();

    // Any thread. The crash report endpoint: the server's base address, the project number and the
    // project's client key. There are no built-in values: dumps hold process memory, passwords and
    // keys among it, so they leave the device only for an endpoint that has been set completely.
    static void setCrashReportEndpoint(const QUrl &base, const QString &project, const QString &clientKey);
    // Any thread. "<base>/api/<project>/minidump?sentry_key=<key>", or an empty URL unless the base
    // is https (plain http only to this host), the project a number and the key 32 lower-case hex
    // digits.
    static QUrl crashReportUrl();

    // Any thread. How long after a failed upload the dumps are scanned again.
    static void setCrashRescanDelay(int milliseconds);

    // Any thread. Has the debug-tools thread send the dumps in the crash dump directory.
    void checkCrashes();

    // Any thread.
    std::shared_ptr<SafeQThread> thread() const { return thread_; }

private:
    // Any thread; the part of cacheLogLine that runs outside the queue lock.
    static void postFlush();

    // Debug-tools thread.
    void flushQueuedLines();
    void scanCrashDumps();
    void sendCrashDump(const QString &path, const QUrl &url);
    void onCrashDumpSent(QNetworkReply *reply, const QString &path);

    // The debug-tools thread, or the destructor's once that thread has ended.
    void writeLines(const QStringList &lines);

    std::shared_ptr<SafeQThread> thread_;
    std::shared_ptr<DebugToolsHost> host_;
    QFile logFile_;
    // Lives on the debug-tools thread and is deleted there as the thread ends.
    std::unique_ptr<QNetworkAccessManager> networkManager_;
    // Set from construction until the end of the first scan, and from a failed upload until the
    // rescan it schedules: at most one rescan is pending at a time.
    std::atomic<bool> rescanBlocked_ {true};
    // Debug-tools thread. Dumps whose upload has not finished; a rescan leaves them alone.
    QSet<QString> uploading_;

    static QStringList sQueuedLogs_;
    // Held for a few instructions at a time by whichever thread logs.
    static std::mutex sQueueMutex_;
    static std::atomic<bool> sQueueFlushed_;
    // The instance whose log file is open and whose thread takes flushes; null otherwise.
    static std::atomic<CDebugTools *> sFlushTarget_;
    // Threads between reading sFlushTarget_ and posting to it: the destructor waits for them.
    static std::atomic<int> sFlushPosters_;

    static QMutex sSettingsLock_;
    static QString sLogFilePath_;
    static QString sCrashDumpDir_;
    static QUrl sCrashReportBase_;
    static QString sCrashReportProject_;
    static QString sCrashReportKey_;
    static std::atomic<int> sCrashRescanDelayMs_;
};

namespace zorbel::log {

// The text of one log line: the UTC time stamp, the category (unless "default") and the message.
QString formatLogLine(const char *category, const QString &message);

} // namespace zorbel::log

// The Qt message handler of the core: console through zorbel::log::platformLog, the log-file queue,
// and Qt's own object, meta-object, thread and event-loop warnings raised as failed checks.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
