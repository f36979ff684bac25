#pragma once

#include <QTimer>

#include <functional>

// How long a sign-in or sign-up task waits for the connection to give it a link, and which of the
// connection's state changes are worth a line in the log.
//
// A task never brings a fallen connection back itself: the connection's reconnect timer does,
// at its own pace. The task only waits, and a task that has had no link for the command time-out
// gives up. The owner's thread (the core execution thread).
class LinkWait
{
public:
    explicit LinkWait(std::function<void()> onNoLink);

    // Starts the wait unless it already runs: a link that keeps failing to come up does not
    // push the deadline back.
    void arm();
    void stop();
    bool isArmed() const { return timer_.isActive(); }

    // A state seen again before the link was next up (a run of failed attempts: 0, 1, 0, 1, ...)
    // is not worth another line; a link that comes up (state 2 or more) is, and starts over.
    bool worthLogging(int connectionState);

private:
    QTimer timer_;
    std::function<void()> onNoLink_;
    quint32 loggedSinceUp_ = 0;
};
