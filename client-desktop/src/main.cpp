#include "core/utils/corethread.h"

#include <QCoreApplication>

// Until the desktop shell stands, the application brings up the core runtime and takes it down.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorbel-desktop"));

    CoreThreadPool pool;
    const bool started = pool.thread(CoreThreadPool::CoreExecutionThread) != nullptr;
    pool.dismissThreads();
    return started ? 0 : 1;
}
