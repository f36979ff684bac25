#pragma once

#include <QObject>

class QWidget;

// Keeps a text field's completion list from outliving the field's window. The file dialogs'
// name field completes paths from a folder listing that arrives later, so its list can open, or
// stay open, after the dialog was accepted: painted over the chat and, as an open popup, taking
// the next click anywhere for its own closing. The guard watches the application's events and
// closes such a list when its field's window hides or is hidden when the list shows. GUI thread.
class CompletionListGuard : public QObject
{
    Q_OBJECT

public:
    // Installs itself on the application, which owns it.
    explicit CompletionListGuard(QObject *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The completion lists open for a field of that window.
    static void closeListsOf(const QWidget *window);
};
