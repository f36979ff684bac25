#include "application/application.h"

#include "application/chooser_name_reset.h"
#include "application/completion_list_guard.h"
#include "identity/app_info.h"

#include "core/utils/thread_sanitizer.h"

#include <QFileOpenEvent>
#include <QUrl>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    new CompletionListGuard(this);
    new ChooserNameReset(this);
}

QString Application::getOpenText()
{
    return tr("Open %1").arg(AppInfo::targetName());
}

QString Application::getQuitText()
{
    return tr("Quit %1").arg(AppInfo::targetName());
}

void Application::setIconCounter(int count)
{
    iconCounter_ = count > 0 ? count : 0;
}

bool Application::event(QEvent *event)
{
    // The core's threads post their calls to the application object through Qt's queue, which the
    // thread sanitizer does not see through; each such event was released where it was posted.
    zorbel::tsanAcquire(event);
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (url.isValid()) {
            emit openUrlRequested(url.toString());
            event->accept();
        }
    }
    return QApplication::event(event);
}

#include "moc_application.cpp"
