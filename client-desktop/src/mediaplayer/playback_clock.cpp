#include "mediaplayer/playback_clock.h"

#include <QDateTime>

qint64 SystemPlaybackClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<PlaybackTimer> SystemPlaybackClock::createTimer()
{
    return std::make_unique<SystemPlaybackTimer>();
}

SystemPlaybackTimer::SystemPlaybackTimer()
{
    timer_.setSingleShot(true);
    // Frames are due within a millisecond: a coarse timer would present them up to 5% late.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PlaybackTimer::timeout);
}

#include "moc_playback_clock.cpp"
