#pragma once

#include <QDateTime>

#include <memory>

namespace zorbel {

// The time the account side compares its deadlines with (tickets, codes, certificates). Behind an
// interface so tests can move time instead of waiting for it.
// Any thread.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime currentDateTimeUtc() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime currentDateTimeUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

inline std::shared_ptr<Clock> systemClock()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace zorbel
