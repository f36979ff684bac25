#include "application/chooser_name_reset.h"

#include "core/utils/thread_sanitizer.h"

#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

ChooserNameReset::ChooserNameReset(QObject *application) : QObject(application)
{
    application->installEventFilter(this);
}

bool ChooserNameReset::eventFilter(QObject *watched, QEvent *event)
{
    // Watching the application, the reset sees every event before its receiver does, the calls the
    // core's threads post included: those are released where they were posted, through Qt's queue
    // that the thread sanitizer does not see through (as CompletionListGuard takes them).
    zorbel::tsanAcquire(event);
    if (event->type() != QEvent::Show)
        return QObject::eventFilter(watched, event);
    auto *dialog = qobject_cast<QFileDialog *>(watched);
    if (dialog != nullptr && dialog->acceptMode() == QFileDialog::AcceptOpen
        && dialog->fileMode() != QFileDialog::Directory) {
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->clear();
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_chooser_name_reset.cpp"
