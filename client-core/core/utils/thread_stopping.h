#pragma once

class QThread;

namespace zorbel {

// Threads that are being stopped for good, their pool dismissing them: a synchronous call towards
// one of them, or from one of them, is given up instead of waited for, since the thread may leave
// its event loop with the call still queued. Any thread.
void markThreadStopping(QThread *thread);
// When the thread starts again or its object goes.
void clearThreadStopping(QThread *thread);
bool isThreadStopping(QThread *thread);

} // namespace zorbel
