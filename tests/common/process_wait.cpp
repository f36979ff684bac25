/*
 * Waits in a nested event loop that ends at the first of a satisfied check, the process's end or
 * error, or the deadline.
 */
#include "process_wait.h"

#include <QEventLoop>
#include <QTimer>

namespace zorbel::test {

bool waitForProcessOutput(QProcess &process, const std::function<bool()> &done, int timeoutMs)
{
    bool satisfied = done();
    if (satisfied)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        // More output can arrive before exec() returns, so the flag keeps done() from being asked
        // after its yes.
        if (!satisfied && done()) {
            satisfied = true;
            loop.quit();
        }
    });
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    return satisfied;
}

} // namespace zorbel::test
