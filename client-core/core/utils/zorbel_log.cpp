/*
 * Writes log lines to stderr, filtered by a shared atomic verbosity; the Firebase and backtrace
 * functions do nothing.
 */
#include "zorbel_log.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcDebugTools, "c.utils.ut")

namespace zorbel::log {

std::atomic<int> consoleVerbosity {0};

namespace {

bool levelPasses(ZorbelLogLevel level, int verboseLevel)
{
    switch (verboseLevel) {
    case 0:
        return level == Info || level == FailedCheck;
    case 1:
        // Depends on the enum's order: values between Info and FailedCheck pass here, though not
        // at 0.
        return level >= Info && level <= FailedCheck;
    case 2:
        return true;
    default:
        // Other values, such as 3 or -1, silence every level.
        return false;
    }
}

} // namespace

void platformLog(ZorbelLogLevel level, const char *text)
{
    if (!levelPasses(level, consoleVerbosity.load(std::memory_order_relaxed)))
        return;
    // One formatted write per line keeps lines from several threads whole.
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void firebaseLog(const char *)
{ }

void dumpBacktrace()
{ }

} // namespace zorbel::log
