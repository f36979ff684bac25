#include "core/controllers/chats_join_wait.h"

#include <utility>

void ChatsJoinWait::request(bool online, std::function<void()> send, std::function<void()> timedOut)
{
    // The replaced join's caller hears of it now rather than never.
    const std::function<void()> replaced = std::move(timedOut_);
    clear();
    if (replaced)
        replaced();
    if (online) {
        if (send)
            send();
        return;
    }
    send_ = std::move(send);
    timedOut_ = std::move(timedOut);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        const std::function<void()> answer = std::move(timedOut_);
        clear();
        if (answer)
            answer();
    });
    timer_->start(waitMs_);
}

void ChatsJoinWait::onOnline()
{
    if (!send_)
        return;
    // Taken out first: the join may make another request.
    const std::function<void()> send = std::move(send_);
    clear();
    send();
}

void ChatsJoinWait::clear()
{
    stopTimer();
    send_ = nullptr;
    timedOut_ = nullptr;
}

void ChatsJoinWait::stopTimer()
{
    if (!timer_)
        return;
    timer_->stop();
    // Later: this may run inside the timer's own emission.
    timer_->deleteLater();
    timer_ = nullptr;
}

#include "moc_chats_join_wait.cpp"
