#include "application/chooser_name_reset.h"

#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

ChooserNameReset::ChooserNameReset(QObject *application) : QObject(application)
{
    application->installEventFilter(this);
}

bool ChooserNameReset::eventFilter(QObject *watched, QEvent *event)
{
    // The object before the event: the calls the core's threads post to the program's objects are
    // read by those objects as they take them, never here.
    auto *dialog = qobject_cast<QFileDialog *>(watched);
    if (dialog != nullptr && event->type() == QEvent::Show && dialog->acceptMode() == QFileDialog::AcceptOpen
        && dialog->fileMode() != QFileDialog::Directory) {
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->clear();
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_chooser_name_reset.cpp"
