#include "core/utils/debug/debug_tools.h"

#include "core/utils/async_utils.h"
#include "core/utils/config/config.h"
#include "core/utils/dcheck.h"
#include "core/utils/safe_qthread.h"
#include "core/utils/thread_sanitizer.h"
#include "core/utils/zorbel_log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <cstring>
#include <thread>

std::atomic<bool> CDebugTools::logToFile {false};
std::atomic<int> &CDebugTools::verboseLevel = zorbel::log::consoleVerbosity;
QStringList CDebugTools::sQueuedLogs_;
std::mutex CDebugTools::sQueueMutex_;
std::atomic<bool> CDebugTools::sQueueFlushed_ {true};
std::atomic<CDebugTools *> CDebugTools::sFlushTarget_ {nullptr};
std::atomic<int> CDebugTools::sFlushPosters_ {0};
QMutex CDebugTools::sSettingsLock_;
QString CDebugTools::sLogFilePath_;
QString CDebugTools::sCrashDumpDir_;
QUrl CDebugTools::sCrashReportBase_;
QString CDebugTools::sCrashReportProject_;
QString CDebugTools::sCrashReportKey_;
std::atomic<int> CDebugTools::sCrashRescanDelayMs_ {CDebugTools::kDefaultCrashRescanDelayMs};

namespace {

class CounterGuard
{
public:
    explicit CounterGuard(std::atomic<int> &counter) : counter_(counter) { counter_.fetch_add(1); }
    ~CounterGuard() { counter_.fetch_sub(1); }

private:
    std::atomic<int> &counter_;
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

bool isLowerCaseHexKey(const QString &key)
{
    constexpr int kClientKeyLength = 32;
    if (key.size() != kClientKeyLength)
        return false;
    for (const QChar c : key) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

bool isNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// A dump travels with what the crashed process held in memory: never in the clear over a network.
bool isAcceptableCrashReportBase(const QUrl &base)
{
    if (!base.isValid() || base.host().isEmpty())
        return false;
    const QString scheme = base.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(base.host()));
}

// The file name goes into a quoted header parameter; a quote or line break in it would end the
// parameter or the header early.
QByteArray quotedParameterValue(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    for (char &c : bytes) {
        if (c == '"' || c == '\\' || c == '\r' || c == '\n')
            c = '_';
    }
    return '"' + bytes + '"';
}

QHttpMultiPart *makeCrashUpload(const QString &dumpPath, const QByteArray &dump, const QString &release)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);

    QHttpPart dumpPart;
    dumpPart.setRawHeader("Content-Type", "application/octet-stream");
    dumpPart.setRawHeader("Content-Disposition",
                          "form-data; name=\"upload_file_minidump\"; filename="
                              + quotedParameterValue(QFileInfo(dumpPath).baseName()));
    dumpPart.setRawHeader("Content-Transfer-Encoding", "binary");
    dumpPart.setBody(dump);
    multiPart->append(dumpPart);

    QHttpPart eventPart;
    eventPart.setRawHeader("Content-Type", "application/json");
    eventPart.setRawHeader("Content-Disposition", "form-data; name=\"sentry\"");
    const QJsonObject event {{QStringLiteral("release"), release}};
    eventPart.setBody(QJsonDocument(event).toJson(QJsonDocument::Compact));
    multiPart->append(eventPart);

    return multiPart;
}

} // namespace

CDebugTools::CDebugTools(std::shared_ptr<DebugToolsHost> host)
    : host_(std::move(host))
    , logFile_(host_->pathForLogFile())
    , networkManager_(std::make_unique<QNetworkAccessManager>())
{
    const QString logPath = host_->pathForLogFile();
    {
        QMutexLocker locker(&sSettingsLock_);
        sLogFilePath_ = logPath;
    }
    if (!logPath.isEmpty())
        qInstallMessageHandler(logMessageHandler);

    // Each run starts its own log; the previous run's lines are not kept.
    if (!logPath.isEmpty())
        QFile::remove(logPath);
    if (logToFile.load() && !logPath.isEmpty() && !logFile_.open(QIODevice::WriteOnly | QIODevice::Text))
        qCWarning(lcDebugTools).noquote() << QStringLiteral("Can't open the log file: ") + logFile_.errorString();

    thread_ = std::make_shared<SafeQThread>("DebugToolsThread");
    thread_->moveToThread(thread_.get());
    // The manager's objects belong to the thread; deleting them anywhere else, once it has ended,
    // would leave their timers registered with a dead event dispatcher.
    QObject::connect(
        thread_.get(), &QThread::finished, thread_.get(),
        [this] {
            networkManager_.reset();
            // Read again by the destructor once the thread is gone, which Qt's wait orders unseen.
            zorbel::tsanRelease(&networkManager_);
        },
        Qt::DirectConnection);
    // Moved before the thread starts: this thread is then done with the pointer the thread's end
    // resets.
    networkManager_->moveToThread(thread_.get());
    thread_->start(QThread::LowestPriority);

    if (logFile_.isOpen())
        sFlushTarget_.store(this);

    checkCrashes();
}

CDebugTools::~CDebugTools()
{
    // No flush is posted once the target is gone and the posters that read it before are done.
    CDebugTools *self = this;
    sFlushTarget_.compare_exchange_strong(self, nullptr);
    while (sFlushPosters_.load() != 0)
        std::this_thread::yield();

    thread_->quit();
    thread_->waitUntilGone();
    zorbel::tsanAcquire(&networkManager_);

    // Flushes still queued for the thread were dropped with its event loop; what they would have
    // written goes out here, so the last lines before shutdown are not lost.
    const QStringList rest = takeQueuedLines();
    if (logFile_.isOpen()) {
        writeLines(rest);
        logFile_.close();
    }
    // Normally gone with the thread already; this covers a thread that never ran.
    networkManager_.reset();
}

void CDebugTools::cacheLogLine(const QString &line)
{
    if (!logToFile.load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard<std::mutex> guard(sQueueMutex_);
        sQueuedLogs_.append(line);
        if (sQueuedLogs_.size() > kMaxUnwrittenLines && !sFlushTarget_.load())
            sQueuedLogs_.removeFirst();
    }
    postFlush();
}

void CDebugTools::postFlush()
{
    if (!instance())
        return;
    CounterGuard poster(sFlushPosters_);
    CDebugTools *const target = sFlushTarget_.load();
    // A flush already posted takes this line with the others.
    if (!target || !sQueueFlushed_.exchange(false))
        return;
    zorbel::invokeMethod(
        target->thread_.get(), [target] { target->flushQueuedLines(); }, Qt::QueuedConnection);
}

QStringList CDebugTools::takeQueuedLines()
{
    std::lock_guard<std::mutex> guard(sQueueMutex_);
    QStringList lines;
    lines.swap(sQueuedLogs_);
    sQueueFlushed_.store(true, std::memory_order_relaxed);
    return lines;
}

void CDebugTools::flushQueuedLines()
{
    const QStringList lines = takeQueuedLines();
    if (!logFile_.isOpen()) {
        DCHECK(false);
        return;
    }
    writeLines(lines);
}

void CDebugTools::writeLines(const QStringList &lines)
{
    QTextStream stream(&logFile_);
    stream.setCodec("UTF-8");
    for (const QString &line : lines)
        stream << line << Qt::endl;
}

QString CDebugTools::logFilePath()
{
    QMutexLocker locker(&sSettingsLock_);
    return sLogFilePath_;
}

void CDebugTools::setCrashDumpDirectory(const QString &directory)
{
    QMutexLocker locker(&sSettingsLock_);
    sCrashDumpDir_ = directory;
}

QString CDebugTools::crashDumpDirectory()
{
    QMutexLocker locker(&sSettingsLock_);
    return sCrashDumpDir_;
}

void CDebugTools::setCrashReportEndpoint(const QUrl &base, const QString &project, const QString &clientKey)
{
    QMutexLocker locker(&sSettingsLock_);
    sCrashReportBase_ = base;
    sCrashReportProject_ = project;
    sCrashReportKey_ = clientKey;
}

QUrl CDebugTools::crashReportUrl()
{
    QUrl base;
    QString project;
    QString key;
    {
        QMutexLocker locker(&sSettingsLock_);
        base = sCrashReportBase_;
        project = sCrashReportProject_;
        key = sCrashReportKey_;
    }
    if (!isAcceptableCrashReportBase(base) || !isNumber(project) || !isLowerCaseHexKey(key))
        return {};

    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    QUrl url = base;
    url.setPath(basePath + QStringLiteral("/api/") + project + QStringLiteral("/minidump"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sentry_key"), key);
    url.setQuery(query);
    url.setFragment(QString());
    return url;
}

void CDebugTools::setCrashRescanDelay(int milliseconds)
{
    sCrashRescanDelayMs_.store(milliseconds);
}

void CDebugTools::checkCrashes()
{
    qCDebug(lcDebugTools, "BreakPad: checkCrashes");
    if (crashDumpDirectory().isEmpty())
        return;
    qCDebug(lcDebugTools, "BreakPad: posting");
    postCallInThread(
        thread_.get(), [this] { scanCrashDumps(); }, "");
}

void CDebugTools::scanCrashDumps()
{
    const QString dumpDir = crashDumpDirectory();
    const QDir dir(dumpDir, QStringLiteral("*.dmp"), QDir::Unsorted,
                   QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    qCDebug(lcDebugTools).noquote() << QStringLiteral("BreakPad: Scanning: ") + dir.path();

    const QStringList entries = dir.entryList(QDir::NoFilter, QDir::Unsorted);
    const QUrl url = crashReportUrl();
    if (!entries.isEmpty() && url.isEmpty()) {
        qCWarning(lcDebugTools).noquote()
            << QStringLiteral("BreakPad: no crash report endpoint, %1 dump file(s) kept").arg(entries.size());
    } else {
        for (const QString &name : entries) {
            qCDebug(lcDebugTools).noquote() << QStringLiteral("BreakPad: Found dump file: ") + name;
            const QString path = dumpDir + QLatin1Char('/') + name;
            if (uploading_.contains(path))
                continue;
            qCWarning(lcDebugTools).noquote() << QStringLiteral("BreakPad: Sending dump file: ") + name;
            sendCrashDump(path, url);
        }
    }
    rescanBlocked_.store(false);
}

void CDebugTools::sendCrashDump(const QString &path, const QUrl &url)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDebugTools).noquote() << QStringLiteral("Can't process crash file: ") + QFileInfo(path).fileName();
        return;
    }
    QHttpMultiPart *const multiPart = makeCrashUpload(path, file.readAll(), host_->releaseVersion());
    file.close();

    QNetworkRequest request(url);
    request.setSslConfiguration(Config::getSslConfiguration(url));
    QNetworkReply *const reply = networkManager_->post(request, multiPart);
    multiPart->setParent(reply);
    uploading_.insert(path);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, path] { onCrashDumpSent(reply, path); });
}

void CDebugTools::onCrashDumpSent(QNetworkReply *reply, const QString &path)
{
    uploading_.remove(path);
    // A redirect is not followed and carries no error; the dump has not arrived anywhere then.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool sent = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (!sent) {
        qCWarning(lcDebugTools).noquote() << QStringLiteral("BreakPad: sending failed: %1, HTTP status %2, error %3")
                                                 .arg(QFileInfo(path).fileName())
                                                 .arg(status)
                                                 .arg(int(reply->error()));
        if (!rescanBlocked_.exchange(true)) {
            qCWarning(lcDebugTools, "BreakPad: schedule restart");
            QTimer::singleShot(sCrashRescanDelayMs_.load(), thread_.get(), [this] { checkCrashes(); });
        }
    } else {
        qCWarning(lcDebugTools).noquote() << QStringLiteral("BreakPad: successfully sent: ") + path;
        if (!QFile::remove(path))
            qCWarning(lcDebugTools).noquote() << QStringLiteral("BreakPad: can't delete sent dump file: ") + path;
    }
    reply->deleteLater();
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
