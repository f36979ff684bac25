#pragma once

// The check that a GUI-side class runs on the GUI thread: presenters, list models, repositories and
// services are not guarded, so a call from a core thread is a race that a test may never show.
// Such a method begins with GUI_THREAD_ONLY(); when the check is built in and the caller is on
// another thread, it writes one failed-check line naming the method. It never stops the call:
// like every debug check, the code after it decides. Built in debug builds only (and where a
// translation unit asks for it by defining ZORBEL_GUI_AFFINITY_CHECK to 1 first).

#include "core/utils/dcheck.h"

#include <QCoreApplication>
#include <QThread>

#ifndef ZORBEL_GUI_AFFINITY_CHECK
#ifdef NDEBUG
#define ZORBEL_GUI_AFFINITY_CHECK 0
#else
#define ZORBEL_GUI_AFFINITY_CHECK 1
#endif
#endif

namespace zorbel::desktop {

// Any thread. True on the application object's thread, and while there is no application object
// (nothing runs on another thread then that could race).
inline bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

} // namespace zorbel::desktop

#if ZORBEL_GUI_AFFINITY_CHECK
#define GUI_THREAD_ONLY() DCHECK(::zorbel::desktop::onGuiThread()) << Q_FUNC_INFO << " is for the GUI thread only"
#else
#define GUI_THREAD_ONLY() ((void)0)
#endif
