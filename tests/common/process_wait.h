#pragma once

#include <QProcess>

#include <functional>

namespace zorbel::test {

// Runs the calling thread's events until done() says yes, the process ends or fails, or timeoutMs
// passes. done() is asked once at once and then after each batch of the process's output; it takes
// what it found, so it is never asked again once it said yes. Connect the reader of the process's
// output before calling this, so each check sees the lines of the read that woke it.
bool waitForProcessOutput(QProcess &process, const std::function<bool()> &done, int timeoutMs);

} // namespace zorbel::test
