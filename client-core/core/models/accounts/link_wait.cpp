#include "core/models/accounts/link_wait.h"

#include "core/network/frontend_connection.h"

LinkWait::LinkWait(std::function<void()> onNoLink) : onNoLink_(std::move(onNoLink))
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onNoLink_)
            onNoLink_();
    });
}

void LinkWait::arm()
{
    if (!timer_.isActive())
        timer_.start(FrontendConnection::commandTimeout);
}

void LinkWait::stop()
{
    timer_.stop();
}

bool LinkWait::worthLogging(int connectionState)
{
    if (connectionState >= FrontendConnectionInterface::ConnectionEncrypted || connectionState < 0) {
        loggedSinceUp_ = 0;
        return true;
    }
    const quint32 bit = 1u << quint32(connectionState);
    if (loggedSinceUp_ & bit)
        return false;
    loggedSinceUp_ |= bit;
    return true;
}
