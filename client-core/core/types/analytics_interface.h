#pragma once

namespace CoreApi {

// The analytics-sending side of the message-service client. Components that may one day send
// analytics events are handed one now; nothing sends events yet, so it has no operations.
class AnalyticsInterface
{
public:
    virtual ~AnalyticsInterface() = default;
};

} // namespace CoreApi
