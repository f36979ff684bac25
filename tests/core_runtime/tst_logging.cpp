/*
 * Checks log output by capturing stderr and draining the queue meant for the log file. A message
 * goes from a Qt logging macro through the installed handler to a stamped line, which reaches the
 * console if the verbose level lets it pass and the queue if file logging is on. Level, file
 * switch, queue and handler are process-wide, so the scope objects and cleanup() put them back
 * between tests. Scopes and capture must exist before the message under test is sent.
 */
#include "core/utils/dcheck.h"
#include "core/utils/debug/debug_tools.h"
#include "core/utils/zorbel_log.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

#include <cstdlib>
#include <ctime>

// The two trailing blanks belong to the name. It is 9 characters long and takes up 10 in a line
// with the separating blank, which qtMessageTypesMapToConsoleLevels counts on when it cuts the
// prefix off.
Q_LOGGING_CATEGORY(lcTestArea, "c.test.  ")

namespace {

const QString kStampPattern = QStringLiteral(R"(\d{4}\.\d{2}\.\d{2}-\d{2}:\d{2}:\d{2}\.\d{3} )");

// exchange() sets the level and hands back the old one in a single step. The destructor restores
// it even when a failing QCOMPARE returns early from the test, where a reset written at the end
// would be skipped.
class VerboseLevelScope
{
public:
    explicit VerboseLevelScope(int level) : saved_(CDebugTools::verboseLevel.exchange(level)) { }
    ~VerboseLevelScope() { CDebugTools::verboseLevel.store(saved_); }

private:
    int saved_;
};

// Sends Qt's messages through logMessageHandler while it lives; the handler found in place is kept
// and reinstated, on an early return too.
class HandlerScope
{
public:
    HandlerScope() : previous_(qInstallMessageHandler(logMessageHandler)) { }
    ~HandlerScope() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_;
};

} // namespace

class TstLogging : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row. The switch goes off before the
    // queue is emptied, so that a line logged in between is not left for the next test to count.
    void cleanup()
    {
        CDebugTools::logToFile.store(false);
        CDebugTools::takeQueuedLines();
    }

    void lineFormat_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("expectedAfterStamp");
        QTest::newRow("named category") << QByteArray("c.utils.ut")
                                        << QStringLiteral("c.utils.ut BreakPad: checkCrashes");
        QTest::newRow("category with blanks")
            << QByteArray("c.other.  ") << QStringLiteral("c.other.   BreakPad: checkCrashes");
        // Qt names its unnamed category "default"; the line leaves that name out, just as it does
        // for a null pointer.
        QTest::newRow("default category") << QByteArray("default") << QStringLiteral("BreakPad: checkCrashes");
        QTest::newRow("no category") << QByteArray() << QStringLiteral("BreakPad: checkCrashes");
    }

    void lineFormat()
    {
        QFETCH(QByteArray, category);
        QFETCH(QString, expectedAfterStamp);
        // constData() of a null QByteArray points to an empty string, so the null pointer has to
        // be passed explicitly.
        const QString line = zorbel::log::formatLogLine(category.isNull() ? nullptr : category.constData(),
                                                        QStringLiteral("BreakPad: checkCrashes"));
        const QRegularExpression shape(QStringLiteral("^") + kStampPattern
                                       + QRegularExpression::escape(expectedAfterStamp) + QStringLiteral("$"));
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    }

    void stampIsUtcWhateverTheLocalZone()
    {
        const QByteArray savedTz = qgetenv("TZ");
        qputenv("TZ", "Asia/Kathmandu"); // +05:45: no whole-hour offset can hide behind it
        tzset();
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const QString line = zorbel::log::formatLogLine("default", QStringLiteral("x"));
        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
        // The zone is put back before the first check, because a failing check returns at once. A
        // null value means TZ was not set, which is not the same as set but empty.
        if (savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz);
        tzset();

        QDateTime stamp = QDateTime::fromString(line.left(23), QStringLiteral("yyyy.MM.dd-hh:mm:ss.zzz"));
        // Relabels the parsed time without shifting it. A stamp of 12:00 stays 12:00 UTC, while
        // one written in local time would read 17:45 and fall outside the window.
        stamp.setTimeSpec(Qt::UTC);
        QVERIFY2(stamp.isValid(), qPrintable(line));
        QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after);
        QCOMPARE(line.mid(23), QStringLiteral(" x"));
    }

    // Rows of the table are verbose levels, columns are log levels, giving 20 data rows. The
    // filter is no simple threshold: level 0 prints info but neither warning nor critical, and
    // level 5 silences even failed checks.
    void consoleFilter_data()
    {
        QTest::addColumn<int>("verboseLevel");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("printed");
        const bool table[4][5] = {
            // debug  info   warning critical check
            {false, true, false, false, true}, // verbose 0
            {false, true, true, true, true}, // verbose 1
            {true, true, true, true, true}, // verbose 2
            {false, false, false, false, false}, // verbose 5
        };
        const int verboseLevels[4] = {0, 1, 2, 5};
        for (int v = 0; v < 4; ++v) {
            for (int level = 0; level < 5; ++level) {
                QTest::addRow("verbose %d level %d", verboseLevels[v], level)
                    << verboseLevels[v] << level << table[v][level];
            }
        }
    }

    // platformLog is called directly, without the handler, so the text carries no stamp and gains
    // just a line feed.
    void consoleFilter()
    {
        QFETCH(int, verboseLevel);
        QFETCH(int, level);
        QFETCH(bool, printed);
        VerboseLevelScope verbose(verboseLevel);
        StderrCapture capture;
        zorbel::log::platformLog(static_cast<zorbel::log::ZorbelLogLevel>(level), "a line");
        QCOMPARE(capture.text(), printed ? QStringLiteral("a line\n") : QString());
    }

    void qtMessageTypesMapToConsoleLevels()
    {
        // At verbose level 1 everything but debug passes; at 0 only info does.
        HandlerScope handler;
        for (const int verbose : {0, 1}) {
            VerboseLevelScope level(verbose);
            StderrCapture capture;
            qCDebug(lcTestArea, "debug line");
            qCInfo(lcTestArea, "info line");
            qCWarning(lcTestArea, "warning line");
            qCCritical(lcTestArea, "critical line");
            QStringList texts;
            for (const QString &line : capture.lines())
                texts.append(line.mid(23 + 1 + 10)); // stamp, blank, category and its blank
            const QStringList expected = verbose == 0
                ? QStringList {QStringLiteral("info line")}
                : QStringList {QStringLiteral("info line"), QStringLiteral("warning line"),
                               QStringLiteral("critical line")};
            QCOMPARE(texts, expected);
        }
    }

    // A check is raised for a warning whose text starts with a Qt class name followed directly by
    // a colon. The last four rows each break one condition: the colon, the case, the position or
    // the message type.
    void qtRuntimeWarningsRaiseFailedCheck_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("raises");
        QTest::newRow("connect warning") << int(QtWarningMsg)
                                         << QStringLiteral("QObject::connect: No such signal Foo::bar()") << true;
        QTest::newRow("meta-object") << int(QtWarningMsg) << QStringLiteral("QMetaObject::invokeMethod: No such method")
                                     << true;
        QTest::newRow("thread") << int(QtWarningMsg) << QStringLiteral("QThread: Destroyed while running") << true;
        QTest::newRow("event loop") << int(QtWarningMsg)
                                    << QStringLiteral("QEventLoop: Cannot be used without QApplication") << true;
        QTest::newRow("class name and blank") << int(QtWarningMsg) << QStringLiteral("QObject connect failed") << false;
        QTest::newRow("lower case") << int(QtWarningMsg) << QStringLiteral("qobject::connect: x") << false;
        QTest::newRow("leading blank") << int(QtWarningMsg) << QStringLiteral(" QObject::connect: x") << false;
        QTest::newRow("critical, not warning") << int(QtCriticalMsg) << QStringLiteral("QThread: x") << false;
    }

    void qtRuntimeWarningsRaiseFailedCheck()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(bool, raises);
        HandlerScope handler;
        // Level 1 lets warnings, criticals and failed checks through, so the number of console
        // lines tells whether the check was raised.
        VerboseLevelScope verbose(1);
        CDebugTools::logToFile.store(true);
        StderrCapture capture;
        if (type == QtWarningMsg)
            qWarning("%s", qPrintable(message));
        else
            qCritical("%s", qPrintable(message));

        const QStringList lines = capture.lines();
        // Must come before lines.at(1) is read: if the second line is missing, the test ends here.
        QCOMPARE(lines.size(), raises ? 2 : 1);
        QVERIFY(lines.first().endsWith(message));
        if (raises) {
            const QRegularExpression check(QStringLiteral(
                R"(^\[DCHECK client-core/core/utils/debug/debug_tools\.cpp:\d+\]: Consider the last received warning message as a fatal one\.$)"));
            QVERIFY2(check.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
        }
        // The warning reaches the log file; the failed check does not.
        const QStringList queued = CDebugTools::takeQueuedLines();
        QCOMPARE(queued.size(), 1);
        QVERIFY(queued.first().endsWith(message));
    }

    // Level 5 keeps the console silent, which shows that the queue does not depend on the console
    // filter. The count of 3 also proves that "before" was not kept for later, and "three" comes
    // back without a stamp because cacheLogLine takes the line as it is.
    void everyLevelIsQueuedForTheLogFileOnlyWhenItIsOn()
    {
        HandlerScope handler;
        VerboseLevelScope verbose(5);
        qCDebug(lcTestArea, "before");
        QVERIFY(CDebugTools::takeQueuedLines().isEmpty());

        CDebugTools::logToFile.store(true);
        qCDebug(lcTestArea, "one");
        qCWarning(lcTestArea, "two");
        CDebugTools::cacheLogLine(QStringLiteral("three"));
        const QStringList queued = CDebugTools::takeQueuedLines();
        QCOMPARE(queued.size(), 3);
        QVERIFY(queued.at(0).endsWith(QStringLiteral("c.test.   one")));
        QVERIFY(queued.at(1).endsWith(QStringLiteral("c.test.   two")));
        QCOMPARE(queued.at(2), QStringLiteral("three"));
    }

    // The kind selects a case of the switch in failedCheckLine, since the differently typed
    // streamed values cannot share one column.
    void failedCheckLine_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("fixed message") << 0 << QStringLiteral("thread is not running");
        QTest::newRow("message with values") << 1 << QStringLiteral("Possible deadlock found for CoreComponent, 42");
        QTest::newRow("empty message") << 2 << QString();
        QTest::newRow("narrow string") << 3 << QStringLiteral("naïve std::string");
    }

    void failedCheckLine()
    {
        QFETCH(int, kind);
        QFETCH(QString, suffix);
        StderrCapture capture;
        int line = 0;
        bool wentOn = false;
        switch (kind) {
        case 0:
            // DCHECK reports its own line number, so this assignment has to stay on the line
            // directly above it, here and in the other cases.
            line = __LINE__ + 1;
            DCHECK(false) << "thread is not running";
            break;
        case 1:
            line = __LINE__ + 1;
            DCHECK(1 + 1 == 3) << "Possible deadlock found for " << QStringLiteral("CoreComponent") << ", " << 42;
            break;
        case 2:
            line = __LINE__ + 1;
            DCHECK(false);
            break;
        case 3:
            line = __LINE__ + 1;
            DCHECK(false) << std::string("naïve std::string");
            break;
        }
        wentOn = true;
        QVERIFY(wentOn);
        // Compares the whole output: no stamp, and for the empty message still the blank after the
        // colon. No level is set here, so the test relies on the scopes elsewhere having restored
        // one that prints checks.
        QCOMPARE(capture.text(),
                 QStringLiteral("[DCHECK tests/core_runtime/tst_logging.cpp:%1]: %2\n").arg(line).arg(suffix));
    }

    // The comma expression would raise the counter if it were evaluated; a holding condition must
    // skip the streamed operands altogether.
    void holdingCheckEvaluatesNothing()
    {
        StderrCapture capture;
        int evaluated = 0;
        DCHECK(true) << (++evaluated, "never built");
        QCOMPARE(evaluated, 0);
        QCOMPARE(capture.text(), QString());
    }

    void failedCheckIsPrintedAtVerbosityZeroToTwo()
    {
        for (const int verbose : {0, 1, 2}) {
            VerboseLevelScope level(verbose);
            StderrCapture capture;
            DCHECK(false) << "x";
            QCOMPARE(capture.dcheckLines().size(), 1);
        }
    }
};

ZORBEL_TEST(TstLogging)
#include "tst_logging.moc"
