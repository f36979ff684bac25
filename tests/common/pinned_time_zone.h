#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Sets the process's time zone (the TZ variable) for its life and puts the previous one back when
// it goes, so that local times in a test do not depend on the machine. Test thread, one at a time.
class PinnedTimeZone
{
public:
    explicit PinnedTimeZone(const QByteArray &zone) : saved_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~PinnedTimeZone()
    {
        if (saved_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved_);
        tzset();
    }

    PinnedTimeZone(const PinnedTimeZone &) = delete;
    PinnedTimeZone &operator=(const PinnedTimeZone &) = delete;

private:
    const QByteArray saved_;
};
