#pragma once

#include <QLoggingCategory>

#include <atomic>

// The category of the runtime's own lines and of the debug tools ("c.utils.ut").
Q_DECLARE_LOGGING_CATEGORY(lcDebugTools)

// The low-level hooks every core log line and failed check ends in.
namespace zorbel::log {

enum ZorbelLogLevel : int {
    Debug = 0,
    Info = 1,
    Warning = 2,
    Critical = 3, // Qt's critical and fatal messages
    FailedCheck = 4,
};

// Console verbosity: 0 info and failed checks, 1 info to failed checks, 2 everything. The debug
// tools publish it as CDebugTools::verboseLevel.
extern std::atomic<int> consoleVerbosity;

// Any thread. Writes the text and a line feed to standard error when the console verbosity lets
// the level through.
void platformLog(ZorbelLogLevel level, const char *text);

// Any thread. Hook for remote error telemetry; this build sends nothing.
void firebaseLog(const char *text);

// Any thread. Called after a failed check has printed its line; this build prints no backtrace.
void dumpBacktrace();

} // namespace zorbel::log
