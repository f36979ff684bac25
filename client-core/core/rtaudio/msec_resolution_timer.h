#pragma once

#include <QtGlobal>

#include <sys/time.h>

// The millisecond clock of the jitter buffer: the wall clock as seconds × 1000 + microseconds /
// 1000 in unsigned 32-bit arithmetic. It wraps every 49 days; only differences are used, and
// those are taken modulo 2^32 as well. Behind an interface so tests can script arrivals.
// Any thread.
class MsecClock
{
public:
    virtual ~MsecClock() = default;
    virtual quint32 now() const = 0;
};

class MsecResolutionTimer final : public MsecClock
{
public:
    quint32 now() const override
    {
        timeval tv {};
        gettimeofday(&tv, nullptr);
        return quint32(quint64(tv.tv_sec)) * 1000u + quint32(tv.tv_usec) / 1000u;
    }
};
