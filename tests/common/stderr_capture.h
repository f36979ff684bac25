#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Sends standard error (the descriptor, so every writer is caught) to a file while it lives.
// Use one at a time, on the test's thread.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Everything written so far.
    QString text();
    QStringList lines();
    // The lines of failed checks.
    QStringList dcheckLines();

private:
    void restore();

    QTemporaryFile file_;
    int savedFd_ = -1;
};
