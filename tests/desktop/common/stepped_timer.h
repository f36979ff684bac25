#pragma once

#include "models/providers/delay_timer.h"

#include <QList>

// A provider's or presenter's delay, stepped by the test: it records how it was started and fires
// on request. Test thread.
class SteppedTimer : public IDelayTimer
{
public:
    void start(int milliseconds) override
    {
        active_ = true;
        intervals.append(milliseconds);
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void fire()
    {
        active_ = false;
        emit timeout();
    }

    QList<int> intervals;

private:
    bool active_ = false;
};
