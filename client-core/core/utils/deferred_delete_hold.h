#pragma once

#include <QEvent>
#include <QObject>

// For a QObject whose work runs its own thread's events while it waits (a blocking call into
// another thread does): a deferred deletion posted from another thread would be delivered in the
// middle of that work and free the object under its feet. The object's event() offers every event
// to hold(); a deletion that comes while the object is busy is kept, and release() posts it again
// once the work is done, so the object goes when its thread's loop next runs.
//
// The object's thread only.
class DeferredDeleteHold
{
public:
    // True when the event is a deletion kept for later.
    bool hold(const QEvent *event, bool busy)
    {
        if (!busy || event->type() != QEvent::DeferredDelete)
            return false;
        held_ = true;
        return true;
    }

    // Call once the work is done.
    void release(QObject *object)
    {
        if (!held_)
            return;
        held_ = false;
        object->deleteLater();
    }

private:
    bool held_ = false;
};
