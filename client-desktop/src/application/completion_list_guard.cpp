#include "application/completion_list_guard.h"

#include "core/utils/thread_sanitizer.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// A completer's list: a popup window whose focus stays with the field it completes.
QWidget *completedField(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget == nullptr || widget->windowType() != Qt::Popup)
        return nullptr;
    return widget->focusProxy();
}

} // namespace

CompletionListGuard::CompletionListGuard(QObject *application) : QObject(application)
{
    application->installEventFilter(this);
}

bool CompletionListGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Watching the application, the guard sees every event before its receiver does, the calls
    // the core's threads post included: those are released where they were posted, through Qt's
    // queue that the thread sanitizer does not see through.
    zorbel::tsanAcquire(event);
    if (event->type() == QEvent::Show) {
        QWidget *field = completedField(watched);
        if (field != nullptr && !field->window()->isVisible()) {
            // Not from inside its own show: the list is closed once that is done.
            auto *list = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, list, [list] {
                if (list->isVisible())
                    list->hide();
            });
        }
    } else if (event->type() == QEvent::Hide) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget != nullptr && widget->isWindow() && widget->windowType() != Qt::Popup)
            closeListsOf(widget);
    }
    return QObject::eventFilter(watched, event);
}

void CompletionListGuard::closeListsOf(const QWidget *window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *candidate : windows) {
        QWidget *field = completedField(candidate);
        if (field != nullptr && field->window() == window && candidate->isVisible())
            candidate->hide();
    }
}

#include "moc_completion_list_guard.cpp"
