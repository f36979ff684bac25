#pragma once

// Hand-overs the thread sanitizer cannot see by itself. Qt's own libraries are not instrumented, so
// the order that their locks, semaphores and posted-event queue give is lost to it: what one thread
// wrote before posting an event, the thread that delivers the event reads as a race. Where our code
// hands data over through such a path, the giving side calls tsanRelease on an address that stands
// for the hand-over (the posted event, the shared state of a call) once it has written everything,
// and the taking side calls tsanAcquire on the same address before it reads. Outside a thread
// sanitizer build both compile to nothing. Any thread.

#if defined(__SANITIZE_THREAD__)
#define ZORBEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZORBEL_THREAD_SANITIZER 1
#endif
#endif

#include <QEvent>
#include <QObject>

#ifdef ZORBEL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace zorbel {

// Everything the calling thread did so far happens before whatever a later tsanAcquire of the same
// address is followed by.
inline void tsanRelease(const void *address)
{
#ifdef ZORBEL_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(address));
#else
    (void)address;
#endif
}

inline void tsanAcquire(const void *address)
{
#ifdef ZORBEL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(address));
#else
    (void)address;
#endif
}

// An object made on one thread, moved to another and then called there through Qt's queue, which
// the thread sanitizer does not see through. Called first in such an object's event(): the move
// releases what the object's making wrote (Qt sends ThreadChange on the old thread, from
// moveToThread), and each event handled on the new thread acquires it.
inline void seeMovedObjectHandOver(const QObject *object, const QEvent *event)
{
    if (event->type() == QEvent::ThreadChange)
        tsanRelease(object);
    else
        tsanAcquire(object);
}

} // namespace zorbel
