#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a queued signal of the application's thread, so that a
// program asked to end from outside (a terminal's Ctrl+C, a service manager, scripts/run) leaves
// its event loop and stops the core in order instead of dying with the container open. One at a
// time per process; the handlers go back to the default when it is destroyed. GUI thread.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place (a second instance, or a failed pipe, gets none).
    bool installed() const { return notifier_ != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier_ = nullptr;
};
