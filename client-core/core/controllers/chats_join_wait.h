#pragma once

#include "core/utils/no_child_events_object.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// The join by link that waits for the core to come online. At most one join is pending: a new one
// answers the one it replaces at once, as timed out, and a join runs at most once, when it is made
// online or when the core comes online within the wait; else the wait's end answers it as timed
// out. The owner's thread only (the chats controller's).
class ChatsJoinWait : public QNoChildEventsObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultWaitMs = 10000;

    explicit ChatsJoinWait(QObject *parent = nullptr) : QNoChildEventsObject(parent) { }

    // A non-positive wait keeps the default.
    void setWaitMs(int waitMs) { waitMs_ = waitMs > 0 ? waitMs : kDefaultWaitMs; }
    int waitMs() const { return waitMs_; }

    // send makes the join; timedOut answers it as timed out. Run at once when online.
    void request(bool online, std::function<void()> send, std::function<void()> timedOut);
    // The core came online: the waiting join, if any, is sent now.
    void onOnline();
    // Everything pending is dropped unanswered.
    void clear();

    bool isWaiting() const { return bool(send_); }

private:
    void stopTimer();

    int waitMs_ = kDefaultWaitMs;
    std::function<void()> send_;
    std::function<void()> timedOut_;
    QPointer<QTimer> timer_;
};
