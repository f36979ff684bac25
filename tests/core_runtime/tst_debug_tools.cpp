/*
 * Tests the process-wide log queue with its file writer, and the scan and upload of crash dumps.
 * Each test sets static options on CDebugTools, builds an instance on a fake platform that
 * supplies only a log path, and waits for the instance's own low-priority thread to do the work.
 * The log tests read the resulting file or queue, while the crash tests let the instance post
 * dumps to a local HTTP server that records requests and plays scripted answers. Because the
 * options are static, they must be set before the instance is built, and each test saves and
 * restores the process state around itself.
 */
#include "core/api/version_utils.h"
#include "core/platform_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/debug/debug_tools.h"
#include "core/utils/safe_qthread.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Has the form the endpoint accepts, 32 lower-case hex digits. The rows of crashReportUrl derive
// their rejected keys from it, so changing its length or case breaks them.
const QString kClientKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kProject = QStringLiteral("4242");

class FakePlatform : public CoreApi::PlatformInterface
{
public:
    explicit FakePlatform(const QString &logPath) : logPath_(logPath) { }

    QString getApplicationDirectory() override { return {}; }
    QString getUniqueDeviceIdentifier() override { return {}; }
    QString pathForContainer() override { return {}; }
    QString pathForSettings() override { return {}; }
    QString pathForUnencryptedDatabase() override { return {}; }
    // The one answer the tests vary. An empty path gives an instance that keeps no log file.
    QString pathForLogFile() override { return logPath_; }
    unsigned getBuildVersion() override { return 0; }
    QString getDeviceOsVersionString() override { return {}; }
    QString getDeviceName() override { return {}; }
    QString getAppVersion() override { return {}; }
    QString getPlatformName() override { return {}; }
    QByteArray getContactSmallAvatar(const QString &) override { return {}; }
    QByteArray getContactBigAvatar(const QString &) override { return {}; }

private:
    QString logPath_;
};

std::shared_ptr<CoreApi::PlatformInterface> platformWithLog(const QString &logPath)
{
    return std::make_shared<FakePlatform>(logPath);
}

// Logging is process-wide; every test function starts from, and leaves, the state it found.
class ProcessLoggingState
{
public:
    void save()
    {
        // Qt has no getter for the message handler, so it is read by installing the default one
        // and putting the returned handler straight back.
        handler_ = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(handler_);
        verboseLevel_ = CDebugTools::verboseLevel.load();
    }

    void restore()
    {
        // Only the handler and the verbose level come from save(), which must have run first. The
        // remaining options go to fixed values, and lines still queued are thrown away so the next
        // test starts with an empty queue.
        qInstallMessageHandler(handler_);
        CDebugTools::verboseLevel.store(verboseLevel_);
        CDebugTools::logToFile.store(false);
        CDebugTools::takeQueuedLines();
        CDebugTools::setCrashDumpDirectory(QString());
        CDebugTools::setCrashReportEndpoint(QUrl(), QString(), QString());
        CDebugTools::setCrashRescanDelay(CDebugTools::kDefaultCrashRescanDelayMs);
    }

    QtMessageHandler handler() const { return handler_; }

private:
    QtMessageHandler handler_ = nullptr;
    int verboseLevel_ = 0;
};

// Every message of the process while installed, from whichever thread it comes.
struct RecordedMessage
{
    // Held as a QByteArray, which copies the text, so the record does not depend on the logging
    // context after the handler returns.
    QByteArray category;
    QString text;
};

// Guards the list below, which the handler fills from whichever thread logs while the test thread
// reads it.
QMutex sRecordLock;
QList<RecordedMessage> sRecorded;

void recordingHandler(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The mutex is not recursive, so nothing under this lock may log: the message would come back
    // into this handler and block forever.
    QMutexLocker locker(&sRecordLock);
    sRecorded.append({QByteArray(context.category), message});
}

QStringList recordedDebugToolsLines()
{
    QMutexLocker locker(&sRecordLock);
    QStringList lines;
    for (const RecordedMessage &message : qAsConst(sRecorded)) {
        // Keeps the one logging category whose lines the crash tests compare. Messages from Qt or
        // other code would otherwise upset the exact counts.
        if (message.category == "c.utils.ut")
            lines.append(message.text);
    }
    return lines;
}

// Ignores the category, so a check that some text was not logged covers the whole process.
QStringList allRecordedLines()
{
    QMutexLocker locker(&sRecordLock);
    QStringList lines;
    for (const RecordedMessage &message : qAsConst(sRecorded))
        lines.append(message.text);
    return lines;
}

int countStartingWith(const QStringList &lines, const QString &prefix)
{
    int count = 0;
    for (const QString &line : lines)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

void startRecording()
{
    {
        // Cleared before the handler goes in, so the list does not start with lines of an earlier
        // test.
        QMutexLocker locker(&sRecordLock);
        sRecorded.clear();
    }
    qInstallMessageHandler(recordingHandler);
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty list as an empty file. Tests can therefore
    // poll for a line before the file exists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs everything posted to the debug-tools thread so far.
void settle(CDebugTools &tools)
{
    // The empty call queues behind those already posted, and the synchronous wait ends once it has
    // run. Work that those calls post in turn, and network replies still to come, are not covered.
    postSyncCallInThread(tools.thread().get(), [] {});
}

// Holds the debug-tools thread's event loop, so whatever is posted to it meanwhile waits. The
// semaphores belong to the blocked call as much as to the blocker, which may go first.
class DebugToolsThreadBlocker
{
public:
    explicit DebugToolsThreadBlocker(SafeQThread *thread, std::function<void()> beforeRelease = {})
        : state_(std::make_shared<State>())
    {
        // The state is captured by value, so the semaphores survive if the blocker is destroyed
        // while the call is still leaving acquire(). The optional callback runs on the blocked
        // thread, before its loop takes up anything posted meanwhile.
        postCallInThread(thread, [state = state_, beforeRelease = std::move(beforeRelease)] {
            state->entered.release();
            state->release.acquire();
            if (beforeRelease)
                beforeRelease();
        });
        // Returns only once the thread is inside the blocking call. Anything posted after
        // construction is therefore certain to wait.
        state_->entered.acquire();
    }
    // Also frees the thread when a failing check leaves the test early. Otherwise the thread could
    // never reach the end of its loop.
    ~DebugToolsThreadBlocker() { release(); }

    void release()
    {
        // Makes an explicit release followed by the destructor count once.
        if (!released_) {
            released_ = true;
            state_->release.release();
        }
    }

private:
    struct State
    {
        QSemaphore entered;
        QSemaphore release;
    };
    std::shared_ptr<State> state_;
    bool released_ = false;
};

// Counts the queued calls delivered to one object; installed and removed on the object's thread.
class MetaCallCounter : public QObject
{
public:
    // Incremented on the watched object's thread and read from the test thread, hence atomic.
    std::atomic<int> count {0};

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        // False lets the event go on to its receiver, so counting does not swallow the call.
        return false;
    }
};

struct MultipartPart
{
    QList<QByteArray> headerLines;
    QByteArray body;
};

// Splits a multipart body on its boundary as RFC 2046 lays it out: "--boundary CRLF" before the
// first part, "CRLF --boundary CRLF" between parts and "CRLF --boundary-- CRLF" at the end.
bool parseMultipart(const QByteArray &body, const QByteArray &boundary, QList<MultipartPart> *parts)
{
    // With boundary B these are "--B CRLF" (5 bytes), "CRLF --B CRLF" (7) and "CRLF --B-- CRLF"
    // (9). The line break before a boundary belongs to the delimiter and not to the part's body.
    const QByteArray opening = "--" + boundary + "\r\n";
    const QByteArray separator = "\r\n--" + boundary + "\r\n";
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    // An empty boundary is what a request with an unexpected Content-Type arrives with, so it
    // counts as malformed.
    if (boundary.isEmpty() || !body.startsWith(opening) || !body.endsWith(closing))
        return false;
    const QByteArray inner = body.mid(opening.size(), body.size() - opening.size() - closing.size());
    int from = 0;
    // With 40 inner bytes, a 7-byte separator and a match at 15, the segments are 0 to 15 and 22
    // to 40. The next start is then 47 and the loop ends. The comparison includes equality so that
    // an empty segment after a trailing separator is still examined, and refused for having no
    // headers.
    while (from <= inner.size()) {
        int to = inner.indexOf(separator, from);
        if (to < 0)
            to = inner.size();
        const QByteArray segment = inner.mid(from, to - from);
        // The first blank line ends the headers, and later ones belong to the body. In "A: 1 CRLF
        // CRLF xy" it is found at 4, so the body starts at 8.
        const int headerEnd = segment.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        // Splitting at the line feed leaves a carriage return on each line but the last, which the
        // loop below removes. Parts appended before a later one fails stay in the list, so the
        // return value decides whether the list is complete.
        parts->append({segment.left(headerEnd).split('\n'), segment.mid(headerEnd + 4)});
        for (QByteArray &line : parts->last().headerLines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        from = to + separator.size();
    }
    return true;
}

QByteArray dumpBaseName(const QList<MultipartPart> &parts)
{
    static const QRegularExpression filename(QStringLiteral("filename=\"([^\"]*)\""));
    // value(0) gives an empty part when there are none, so an unparsed request ends up with an
    // empty name instead of an out-of-range access.
    for (const QByteArray &line : parts.value(0).headerLines) {
        const QRegularExpressionMatch match = filename.match(QString::fromUtf8(line));
        if (match.hasMatch())
            return match.captured(1).toUtf8();
    }
    return {};
}

// A minimal HTTP/1.1 server on 127.0.0.1: reads each request whole (by its Content-Length),
// records it and answers with the next status scripted for the dump's base name (200 when none
// is left; kHold keeps the request waiting for answerHeld), closing the connection after every
// answer.
class FakeCrashServer : public QObject
{
public:
    struct Request
    {
        QByteArray requestLine;
        QList<QByteArray> headerLines;
        QByteArray body;
        QByteArray boundary;
        QList<MultipartPart> parts;
        QByteArray dumpName;
        qint64 receivedAtMs = 0;

        QByteArray header(const QByteArray &name) const
        {
            for (const QByteArray &line : headerLines) {
                const int colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).toLower() == name.toLower())
                    return line.mid(colon + 1).trimmed();
            }
            return {};
        }
    };

    FakeCrashServer()
    {
        clock_.start();
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained each
            // time.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Lies outside the HTTP status codes, so it cannot clash with a scripted answer.
    static constexpr int kHold = -1;

    // Port 0 lets the system choose a free port. baseUrl() reads the chosen one, so it is
    // meaningful only after this has succeeded.
    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }

    // Answers every waiting request with the same status and forgets the sockets, so none is
    // answered twice.
    void answerHeld(int status)
    {
        for (QTcpSocket *socket : qAsConst(held_))
            answer(socket, status);
        held_.clear();
    }
    QString baseUrl(const QString &path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    // Keyed by the dump's base name and consumed from the front. With {500, 500} for "bad", the
    // first two uploads of bad.dmp fail and the third gets the default 200.
    QHash<QByteArray, QList<int>> script;
    QList<Request> requests;
    // Counts accepted connections even when no whole request follows, so it also reveals a client
    // that connects and sends nothing.
    int connections = 0;

private:
    void read(QTcpSocket *socket)
    {
        // A request can arrive in several pieces, so the bytes gather here per socket. Each early
        // return below leaves them in place for the next readyRead.
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            QByteArray line = lines.at(i);
            if (line.endsWith('\r'))
                line.chop(1);
            if (i == 0)
                request.requestLine = line;
            else
                request.headerLines.append(line);
        }
        const int length = request.header("Content-Length").toInt();
        // The 4 is the blank line after the headers. With headers ending at 100 and a length of
        // 50, the request is whole at 154 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // The reference into the hash is dead after this, so the body has to be copied out first.
        buffers_.remove(socket);

        // Anchored at both ends, so the header must have exactly this form with a quoted boundary.
        // Anything else leaves the boundary empty and leads to a 400.
        static const QRegularExpression boundary(QStringLiteral("^multipart/form-data; boundary=\"([^\"]+)\"$"));
        const QRegularExpressionMatch match = boundary.match(QString::fromLatin1(request.header("Content-Type")));
        if (match.hasMatch())
            request.boundary = match.captured(1).toLatin1();
        const bool parsed = parseMultipart(request.body, request.boundary, &request.parts);
        request.dumpName = dumpBaseName(request.parts);
        request.receivedAtMs = clock_.elapsed();
        // Recorded before the answer goes out. A test that sees the request here cannot assume
        // that the client has handled the reply yet.
        requests.append(request);

        // Looking up an unknown name creates an empty list, which means 200. A malformed body gets
        // 400 without using up a scripted status.
        QList<int> &statuses = script[request.dumpName];
        const int status = !parsed ? 400 : statuses.isEmpty() ? 200 : statuses.takeFirst();
        if (status == kHold)
            held_.append(socket);
        else
            answer(socket, status);
    }

    void answer(QTcpSocket *socket, int status)
    {
        socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) + (status == 200 ? " OK" : " Failed")
                      + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Qt closes the connection only after the pending bytes are written, so the answer is not
        // cut off.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    // Holds only requests still being received. An entry goes as soon as its request is complete.
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<QTcpSocket *> held_;
    QElapsedTimer clock_;
};

} // namespace

class TstDebugTools : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        state_.save();
        QVERIFY(dir_.isValid());
        logPath_ = dir_.filePath(QStringLiteral("debug.log"));
        // The directory is shared by all functions and rows of this class, so a file left by the
        // previous one has to go.
        QFile::remove(logPath_);
    }

    void cleanup() { state_.restore(); }

    void linesFromThreeThreadsReachTheFileInQueueOrderByOneFlush()
    {
        CDebugTools::logToFile.store(true);
        MetaCallCounter counter;
        CDebugTools tools(platformWithLog(logPath_));
        // The constructor's own line goes out by a flush of its own first.
        QTRY_VERIFY(fileLines(logPath_).join(QLatin1Char('\n')).contains(QStringLiteral("BreakPad: checkCrashes")));
        // Taken after the constructor's line has reached the file, so later counts and comparisons
        // cover just the writers' lines.
        const int linesBefore = fileLines(logPath_).size();
        SafeQThread *const thread = tools.thread().get();
        // Qt ignores an event filter that lives on a different thread from the object it watches,
        // so the counter moves first and is installed from there.
        counter.moveToThread(thread);
        postSyncCallInThread(thread, [&] { thread->installEventFilter(&counter); });

        QStringList queueOrder;
        {
            // With the loop held, all 600 lines from the three writers are queued before any flush
            // can run.
            DebugToolsThreadBlocker blocker(thread);
            QMutex orderLock;
            std::vector<std::thread> writers;
            for (int writer = 0; writer < 3; ++writer) {
                writers.emplace_back([writer, &orderLock, &queueOrder] {
                    for (int i = 0; i < 200; ++i) {
                        const QString line = QStringLiteral("writer %1 line %2 naïve").arg(writer).arg(i);
                        // Held across both the queueing and the bookkeeping. Without it another
                        // writer could slip in between, and the expected order would differ from
                        // the real one.
                        QMutexLocker locker(&orderLock);
                        CDebugTools::cacheLogLine(line);
                        queueOrder.append(line);
                    }
                });
            }
            for (std::thread &writer : writers)
                writer.join();
            QCOMPARE(fileLines(logPath_).size(), linesBefore);
        }

        QTRY_COMPARE(fileLines(logPath_).size(), linesBefore + queueOrder.size());
        QCOMPARE(fileLines(logPath_).mid(linesBefore), queueOrder);
        settle(tools);
        // However many lines were queued, the thread object received one queued call, so a flush
        // already pending serves the lines that follow it.
        QCOMPARE(counter.count.load(), 1);
        postSyncCallInThread(thread, [&] { thread->removeEventFilter(&counter); });
    }

    void logFileAtConstruction_data()
    {
        QTest::addColumn<bool>("logToFile");
        QTest::newRow("logging to the file") << true;
        QTest::newRow("not logging to the file") << false;
    }

    void logFileAtConstruction()
    {
        QFETCH(bool, logToFile);
        {
            QFile previousRun(logPath_);
            QVERIFY(previousRun.open(QIODevice::WriteOnly));
            previousRun.write("line of the previous run\n");
        }
        CDebugTools::logToFile.store(logToFile);
        CDebugTools tools(platformWithLog(logPath_));
        QCOMPARE(CDebugTools::logFilePath(), logPath_);
        // No wait is needed: by the time the constructor returns, the earlier run's file is gone,
        // and a new one exists only when logging to the file is on.
        QCOMPARE(QFile::exists(logPath_), logToFile);

        CDebugTools::cacheLogLine(QStringLiteral("after start"));
        qDebug("a debug line");
        // Both lines are queued from this thread, so their flush is posted by now and has run once
        // this returns.
        settle(tools);
        QCOMPARE(QFile::exists(logPath_), logToFile);
        if (logToFile) {
            const QStringList lines = fileLines(logPath_);
            QVERIFY(!lines.contains(QStringLiteral("line of the previous run")));
            QVERIFY(lines.contains(QStringLiteral("after start")));
            // Only the ending is compared, because the message handler puts a prefix before the
            // text. That the line is here at all shows that qDebug output reaches the queue.
            QVERIFY(lines.last().endsWith(QStringLiteral(" a debug line")));
        }
    }

    void messageHandlerOnlyWithALogPath_data()
    {
        QTest::addColumn<bool>("withPath");
        QTest::newRow("log path") << true;
        QTest::newRow("empty log path") << false;
    }

    void messageHandlerOnlyWithALogPath()
    {
        QFETCH(bool, withPath);
        // Puts a known handler in place, so one the constructor leaves alone can be told from one
        // it replaces.
        qInstallMessageHandler(recordingHandler);
        CDebugTools::logToFile.store(true);
        CDebugTools tools(platformWithLog(withPath ? logPath_ : QString()));
        // Installing again is how the current handler is read, as the call returns the one it
        // replaces.
        const QtMessageHandler installed = qInstallMessageHandler(recordingHandler);
        QVERIFY(installed == (withPath ? &logMessageHandler : &recordingHandler));
        QCOMPARE(CDebugTools::logFilePath().isEmpty(), !withPath);
    }

    void queueKeepsTheNewestLinesWhileNothingWritesThem_data()
    {
        QTest::addColumn<int>("instance");
        QTest::addColumn<int>("kept");
        QTest::newRow("no instance") << 0 << CDebugTools::kMaxUnwrittenLines;
        QTest::newRow("instance without a log file") << 1 << CDebugTools::kMaxUnwrittenLines;
        // With a writer attached the limit does not apply, as the lines are only waiting for a
        // busy thread. All of them must survive.
        QTest::newRow("instance writing, thread busy") << 2 << CDebugTools::kMaxUnwrittenLines + 5;
    }

    void queueKeepsTheNewestLinesWhileNothingWritesThem()
    {
        QFETCH(int, instance);
        QFETCH(int, kept);
        // Only the third case is built with file logging on. The flag is switched on for all cases
        // further down, so the second is an instance without a log file while the flag says to
        // log.
        CDebugTools::logToFile.store(instance == 2);
        std::unique_ptr<CDebugTools> tools;
        if (instance != 0)
            tools = std::make_unique<CDebugTools>(platformWithLog(logPath_));
        if (tools)
            settle(*tools);
        // Drops what construction queued, so the numbered lines below start from an empty queue.
        CDebugTools::takeQueuedLines();
        CDebugTools::logToFile.store(true);

        QStringList queued;
        {
            // Where there is an instance, the queue is read on its thread between the release and
            // the next posted call. The pending flush would otherwise empty it first.
            std::unique_ptr<DebugToolsThreadBlocker> blocker;
            if (tools)
                blocker = std::make_unique<DebugToolsThreadBlocker>(
                    tools->thread().get(), [&queued] { queued = CDebugTools::takeQueuedLines(); });
            for (int i = 0; i < CDebugTools::kMaxUnwrittenLines + 5; ++i)
                CDebugTools::cacheLogLine(QString::number(i));
            if (!tools)
                queued = CDebugTools::takeQueuedLines();
        }
        // Destroying the blocker only lets the thread go. This waits until the callback has filled
        // the list, which the checks then read from the test thread.
        if (tools)
            settle(*tools);
        QCOMPARE(queued.size(), kept);
        // Lines are numbered from 0 to the limit plus 4. When only the limit is kept, the oldest
        // five are gone and the first is "5"; when all are kept, it is "0".
        QCOMPARE(queued.first(), QString::number(CDebugTools::kMaxUnwrittenLines + 5 - kept));
        QCOMPARE(queued.last(), QString::number(CDebugTools::kMaxUnwrittenLines + 4));
    }

    void linesQueuedAtShutdownStillReachTheFile()
    {
        CDebugTools::logToFile.store(true);
        {
            CDebugTools tools(platformWithLog(logPath_));
            SafeQThread *const thread = tools.thread().get();
            // The flush posted for the last line is dropped, as one still pending when the
            // thread's event loop ends would be.
            DebugToolsThreadBlocker blocker(
                thread, [thread] { QCoreApplication::removePostedEvents(thread, QEvent::MetaCall); });
            // Queued while the thread is held, so the flush it posts is still pending when the
            // callback above removes it.
            CDebugTools::cacheLogLine(QStringLiteral("last words"));
            blocker.release();
            settle(tools);
            // Proves that the dropped flush left the line unwritten, so its later appearance must
            // come from the destructor.
            QVERIFY(!fileLines(logPath_).contains(QStringLiteral("last words")));
        }
        QCOMPARE(fileLines(logPath_).last(), QStringLiteral("last words"));

        // The next instance's lines are flushed as usual.
        CDebugTools next(platformWithLog(logPath_));
        // The flush dropped earlier must not leave a pending mark behind. If it did, this line
        // would be queued without posting a flush and would not arrive.
        CDebugTools::cacheLogLine(QStringLiteral("next run"));
        QTRY_VERIFY(fileLines(logPath_).contains(QStringLiteral("next run")));
        QVERIFY(!fileLines(logPath_).contains(QStringLiteral("last words")));
    }

    void instanceIsRegisteredWhileItLives()
    {
        QVERIFY(!CDebugTools::instance());
        {
            // An empty log path is enough here, since registration and the thread do not depend on
            // a log file.
            CDebugTools tools(platformWithLog(QString()));
            QCOMPARE(CDebugTools::instance(), &tools);
            QVERIFY(tools.thread()->isRunning());
            QCOMPARE(tools.thread()->objectName(), QStringLiteral("DebugToolsThread"));
            QCOMPARE(tools.thread()->priority(), QThread::LowestPriority);
        }
        QVERIFY(!CDebugTools::instance());
    }

private:
    ProcessLoggingState state_;
    QTemporaryDir dir_;
    QString logPath_;
};

class TstCrashReports : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        state_.save();
        // A new directory and a new server for every function and row, so dumps, scripts and
        // request counts do not carry over.
        dumps_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dumps_->isValid());
        server_ = std::make_unique<FakeCrashServer>();
        QVERIFY(server_->listen());
        CDebugTools::setCrashDumpDirectory(dumps_->path());
        // Set before a test builds its instance, because construction already starts a scan of the
        // dump directory.
        CDebugTools::setCrashReportEndpoint(QUrl(server_->baseUrl()), kProject, kClientKey);
        // Comes after save(), which would otherwise remember the recording handler as the one to
        // restore.
        startRecording();
    }

    void cleanup()
    {
        // Runs while the server and directory still exist, so the static options stop pointing at
        // them before they go.
        state_.restore();
        server_.reset();
        dumps_.reset();
    }

    void uploadIsATwoPartFormPostedToTheEndpoint_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QByteArray>("target");
        const QByteArray query = "?sentry_key=" + kClientKey.toLatin1();
        QTest::newRow("bare host") << QString() << QByteArray("/api/4242/minidump" + query);
        // A trailing slash on the base must not double up in the request path. The row below shows
        // that an existing path is kept as a prefix.
        QTest::newRow("trailing slash") << QStringLiteral("/") << QByteArray("/api/4242/minidump" + query);
        QTest::newRow("path prefix") << QStringLiteral("/relay/") << QByteArray("/relay/api/4242/minidump" + query);
    }

    void uploadIsATwoPartFormPostedToTheEndpoint()
    {
        QFETCH(QString, basePath);
        QFETCH(QByteArray, target);
        CDebugTools::setCrashReportEndpoint(QUrl(server_->baseUrl(basePath)), kProject, kClientKey);
        // The bytes include a zero, a blank line and a line break followed by two dashes, the
        // start of a delimiter. The upload has to carry them unchanged. The explicit lengths of 10
        // are needed because the zero byte would otherwise end the string.
        const QByteArray dump = QByteArray("MDMP\0\x01\r\n--", 10) + kSecret + QByteArray("\r\n\r\n\xff\x00tail", 10);
        const QString dumpPath = writeDump(QStringLiteral("crash.2024.dmp"), dump);

        CDebugTools tools(platformWithLog(QString()));
        QTRY_COMPARE(server_->requests.size(), 1);
        // Receiving the request is not the end of the upload. The file goes only after the client
        // has seen the 200.
        QTRY_VERIFY(!QFile::exists(dumpPath));

        const FakeCrashServer::Request &request = server_->requests.first();
        QCOMPARE(request.requestLine, QByteArray("POST " + target + " HTTP/1.1"));
        QCOMPARE(request.header("Content-Type"),
                 QByteArray("multipart/form-data; boundary=\"" + request.boundary + "\""));
        QCOMPARE(request.parts.size(), 2);
        // Order and spelling are compared exactly. The file name is the part before the first dot,
        // so crash.2024.dmp is sent as "crash".
        QCOMPARE(
            request.parts.at(0).headerLines,
            (QList<QByteArray> {"Content-Type: application/octet-stream",
                                "Content-Disposition: form-data; name=\"upload_file_minidump\"; filename=\"crash\"",
                                "Content-Transfer-Encoding: binary"}));
        QCOMPARE(request.parts.at(0).body, dump);
        QCOMPARE(
            request.parts.at(1).headerLines,
            (QList<QByteArray> {"Content-Type: application/json", "Content-Disposition: form-data; name=\"sentry\""}));
        // Compared byte for byte, including the comma and space at the start of the release text.
        QCOMPARE(request.parts.at(1).body, QByteArray("{\"release\":\", v220411_alpha2\"}"));

        const QStringList lines = recordedDebugToolsLines();
        QVERIFY(lines.contains(QStringLiteral("BreakPad: Sending dump file: crash.2024.dmp")));
        // Polled, because this line may be logged a moment after the file has disappeared.
        QTRY_VERIFY(recordedDebugToolsLines().contains(QStringLiteral("BreakPad: successfully sent: ") + dumpPath));
        for (const QString &line : allRecordedLines())
            QVERIFY2(!line.contains(QString::fromLatin1(kSecret)), qPrintable(line));
    }

    void dumpsKeptAndRescansScheduled_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("rescans");
        QTest::newRow("all accepted") << QStringList() << QStringList() << 0;
        QTest::newRow("one failing") << QStringList {QStringLiteral("b")} << QStringList {QStringLiteral("b.dmp")} << 1;
        // The second failure finds a rescan already scheduled and adds none, so two failures still
        // give one.
        QTest::newRow("two failing, one rescan") << QStringList {QStringLiteral("a"), QStringLiteral("b")}
                                                 << QStringList {QStringLiteral("a.dmp"), QStringLiteral("b.dmp")} << 1;
    }

    void dumpsKeptAndRescansScheduled()
    {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, kept);
        QFETCH(int, rescans);
        // Long enough that no rescan runs within the test.
        CDebugTools::setCrashRescanDelay(60000);
        // Failing names lack the extension because the server keys its script by base name, while
        // the kept names are whole file names.
        for (const QString &name : failing)
            server_->script[name.toUtf8()] = {500};
        for (const char *name : {"a.dmp", "b.dmp", "c.dmp"})
            writeDump(QLatin1String(name), "dump " + QByteArray(name));

        CDebugTools tools(platformWithLog(QString()));
        QTRY_COMPARE(server_->requests.size(), 3);
        // Three requests at the server do not mean three handled replies. Each upload logs one
        // outcome line, so the sum reaches 3 when all are done.
        QTRY_COMPARE(
            countStartingWith(recordedDebugToolsLines(), QStringLiteral("BreakPad: sending failed: "))
                + countStartingWith(recordedDebugToolsLines(), QStringLiteral("BreakPad: successfully sent: ")),
            3);
        // Lets work posted along with the last outcome finish before the directory and the log are
        // examined.
        settle(tools);
        QCOMPARE(QDir(dumps_->path()).entryList(QDir::Files, QDir::Name), kept);
        QCOMPARE(countStartingWith(recordedDebugToolsLines(), QStringLiteral("BreakPad: schedule restart")), rescans);
    }

    void failedDumpAloneIsSentAgainAfterTheDelay()
    {
        constexpr int kDelayMs = 30;
        CDebugTools::setCrashRescanDelay(kDelayMs);
        // Two failures and then the default 200, so bad.dmp needs three uploads and good.dmp one,
        // four in all.
        server_->script["bad"] = {500, 500};
        writeDump(QStringLiteral("good.dmp"), "good");
        const QString badPath = writeDump(QStringLiteral("bad.dmp"), "bad");

        CDebugTools tools(platformWithLog(QString()));
        QTRY_VERIFY(!QFile::exists(badPath));
        settle(tools);

        QList<QByteArray> names;
        for (const FakeCrashServer::Request &request : qAsConst(server_->requests))
            names.append(request.dumpName);
        QCOMPARE(names.size(), 4);
        // The first scan sends both files in no fixed order, so the first two names are compared
        // as a set.
        QCOMPARE(QSet<QByteArray>(names.begin(), names.begin() + 2), (QSet<QByteArray> {"good", "bad"}));
        QCOMPARE(names.mid(2), (QList<QByteArray> {"bad", "bad"}));
        const qint64 firstFailure = server_->requests.at(names.indexOf("bad")).receivedAtMs;
        // The server stamps a request before answering it, and the delay starts only after the
        // failure is seen. The gap between stamps is therefore at least the full delay.
        QVERIFY(server_->requests.at(2).receivedAtMs - firstFailure >= kDelayMs);
        QVERIFY(server_->requests.at(3).receivedAtMs - server_->requests.at(2).receivedAtMs >= kDelayMs);
        QCOMPARE(countStartingWith(recordedDebugToolsLines(), QStringLiteral("BreakPad: schedule restart")), 2);
        QCOMPARE(QDir(dumps_->path()).entryList(QDir::Files), QStringList());
    }

    void dumpStillBeingSentIsLeftAloneByARescan()
    {
        // Short, so the rescan caused by bad.dmp comes while slow.dmp is still waiting for its
        // answer.
        CDebugTools::setCrashRescanDelay(5);
        server_->script["slow"] = {FakeCrashServer::kHold};
        server_->script["bad"] = {500};
        const QString slowPath = writeDump(QStringLiteral("slow.dmp"), "slow");
        const QString badPath = writeDump(QStringLiteral("bad.dmp"), "bad");

        CDebugTools tools(platformWithLog(QString()));
        QTRY_VERIFY(!QFile::exists(badPath));
        settle(tools);
        // One scan at construction and one after the single failure. The held upload has no
        // outcome yet, so it schedules nothing.
        QCOMPARE(countStartingWith(recordedDebugToolsLines(), QStringLiteral("BreakPad: Scanning: ")), 2);
        // slow once and bad twice. A fourth request would mean that the rescan had sent slow.dmp
        // again while its first upload was open.
        QCOMPARE(server_->requests.size(), 3);

        server_->answerHeld(200);
        QTRY_VERIFY(!QFile::exists(slowPath));
        QList<QByteArray> names;
        for (const FakeCrashServer::Request &request : qAsConst(server_->requests))
            names.append(request.dumpName);
        QCOMPARE(names.count("slow"), 1);
        QCOMPARE(names.count("bad"), 2);
    }

    void crashReportUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("url");
        const QString https = QStringLiteral("https://crash.zorbel.test/relay");
        const QString expected
            = QStringLiteral("https://crash.zorbel.test/relay/api/4242/minidump?sentry_key=") + kClientKey;
        QTest::newRow("complete") << https << kProject << kClientKey << expected;
        // Plain http is accepted for the loopback address, which is what lets the fake server
        // stand in as an endpoint. The same scheme with another host gives no URL.
        QTest::newRow("loopback over http")
            << QStringLiteral("http://127.0.0.1:8080") << kProject << kClientKey
            << QStringLiteral("http://127.0.0.1:8080/api/4242/minidump?sentry_key=") + kClientKey;
        QTest::newRow("nothing set") << QString() << QString() << QString() << QString();
        QTest::newRow("no base") << QString() << kProject << kClientKey << QString();
        QTest::newRow("no project") << https << QString() << kClientKey << QString();
        QTest::newRow("no key") << https << kProject << QString() << QString();
        // This row and the next three each break one part of the key's form: case, length below
        // and above 32, and a character that is not hex.
        QTest::newRow("upper-case key") << https << kProject << kClientKey.toUpper() << QString();
        QTest::newRow("31 digits") << https << kProject << kClientKey.left(31) << QString();
        QTest::newRow("33 digits") << https << kProject << kClientKey + QLatin1Char('0') << QString();
        QTest::newRow("not hex") << https << kProject << kClientKey.left(31) + QLatin1Char('g') << QString();
        // The project becomes a path segment, so anything but digits is refused. Here it would
        // climb out of the /api/ path.
        QTest::newRow("project not a number") << https << QStringLiteral("../42") << kClientKey << QString();
        QTest::newRow("plain http to another host")
            << QStringLiteral("http://crash.zorbel.test") << kProject << kClientKey << QString();
        QTest::newRow("other scheme") << QStringLiteral("ftp://crash.zorbel.test") << kProject << kClientKey
                                      << QString();
    }

    void crashReportUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, project);
        QFETCH(QString, key);
        QFETCH(QString, url);
        CDebugTools::setCrashReportEndpoint(QUrl(base), project, key);
        // A refused endpoint gives an empty URL, whose text equals the empty string expected by
        // the rejecting rows.
        QCOMPARE(CDebugTools::crashReportUrl().toString(QUrl::FullyEncoded), url);
    }

    void nothingLeavesWithoutACompleteEndpoint_data()
    {
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<QString>("key");
        QTest::newRow("nothing set") << false << QString();
        QTest::newRow("malformed key") << true << kClientKey.toUpper();
    }

    void nothingLeavesWithoutACompleteEndpoint()
    {
        QFETCH(bool, withBase);
        QFETCH(QString, key);
        CDebugTools::setCrashReportEndpoint(withBase ? QUrl(server_->baseUrl()) : QUrl(),
                                            withBase ? kProject : QString(), key);
        const QString first = writeDump(QStringLiteral("one.dmp"), "one " + kSecret);
        const QString second = writeDump(QStringLiteral("two.dmp"), "two " + kSecret);

        CDebugTools tools(platformWithLog(QString()));
        settle(tools);
        // The second scan besides the one at construction. Each must find the same two files,
        // since nothing was sent or removed.
        tools.checkCrashes();
        settle(tools);
        // Copied before the sentinel is uploaded, so the counts below cover just the two scans
        // without an endpoint.
        const QStringList lines = recordedDebugToolsLines();

        // Both scans are over. A dump sent now through the same uploader, once the endpoint is
        // complete, is the first thing the server sees: an upload the scans had started would
        // have connected before it.
        QTemporaryDir sentinelDumps;
        QFile sentinel(sentinelDumps.filePath(QStringLiteral("sentinel.dmp")));
        QVERIFY(sentinel.open(QIODevice::WriteOnly) && sentinel.write("sentinel") == 8);
        sentinel.close();
        CDebugTools::setCrashDumpDirectory(sentinelDumps.path());
        CDebugTools::setCrashReportEndpoint(QUrl(server_->baseUrl()), kProject, kClientKey);
        tools.checkCrashes();
        QTRY_COMPARE(server_->requests.size(), 1);
        QCOMPARE(server_->requests.first().dumpName, QByteArray("sentinel"));
        // With a single connection in total, neither scan reached the server, not even without
        // sending a request.
        QCOMPARE(server_->connections, 1);
        QVERIFY(QFile::exists(first) && QFile::exists(second));
        QCOMPARE(countStartingWith(lines, QStringLiteral("BreakPad: Sending dump file")), 0);
        // Each scan reports once, with the number of files it left in place.
        QCOMPARE(countStartingWith(lines, QStringLiteral("BreakPad: no crash report endpoint, 2 dump file(s) kept")),
                 2);
        for (const QString &line : allRecordedLines())
            QVERIFY2(!line.contains(QString::fromLatin1(kSecret)), qPrintable(line));
    }

    void emptyDumpDirectoryOnlyLogsTheCheck()
    {
        CDebugTools::setCrashDumpDirectory(QString());
        // Goes into the directory that init() had set, which is no longer the configured one, so
        // it must stay unnoticed.
        writeDump(QStringLiteral("ignored.dmp"), "x");
        CDebugTools tools(platformWithLog(QString()));
        // Calls from a foreign thread, showing that a check may be requested from anywhere. The
        // settle after the join waits for the scan it posts.
        std::thread([&tools] { tools.checkCrashes(); }).join();
        settle(tools);
        // One line from construction and one from the call. With no directory set, no scanning or
        // sending line may follow either.
        QCOMPARE(recordedDebugToolsLines(),
                 (QStringList {QStringLiteral("BreakPad: checkCrashes"), QStringLiteral("BreakPad: checkCrashes")}));
        QCOMPARE(server_->connections, 0);
    }

private:
    // The file is closed on return, so its content is complete before an instance scans for it. A
    // failed write gives an empty path, so a check that the file exists would then fail.
    QString writeDump(const QString &name, const QByteArray &content)
    {
        const QString path = dumps_->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return path;
    }

    // Planted in dump contents as a marker. Tests search every recorded log line for it, which
    // shows whether dump bytes leak into the log.
    const QByteArray kSecret = "password=hunter2-key=5eb63bbbe01eeed093cb22bb8f5acdc3";
    ProcessLoggingState state_;
    std::unique_ptr<QTemporaryDir> dumps_;
    std::unique_ptr<FakeCrashServer> server_;
};

ZORBEL_TEST(TstDebugTools)
ZORBEL_TEST(TstCrashReports)
#include "tst_debug_tools.moc"
