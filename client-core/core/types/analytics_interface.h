#pragma once

#include <QByteArray>

#include <functional>

namespace CoreApi {

// The statistics-sending side of the message-service client, for code that only sends events.
class AnalyticsInterface
{
public:
    virtual ~AnalyticsInterface() = default;

    // The event is one encoded statistics record. done runs once the service accepted it; an event
    // that was dropped or refused never calls it.
    virtual void sendEvent(const QByteArray &event, std::function<void()> done) = 0;
};

} // namespace CoreApi
