#pragma once

#include <QApplication>
#include <QString>

// The application object: turns URLs that the desktop hands over into signals and supplies the
// texts of the tray menu's entries. A click on a launcher while the application runs starts a
// second copy, which asks this one to raise its window, so there is no reopen handler here. It
// closes the completion lists that closed dialogs leave open (CompletionListGuard) and starts
// each file choice with an empty name field (ChooserNameReset). GUI thread.
class Application : public QApplication
{
    Q_OBJECT

public:
    // argc must outlive the object (QApplication keeps a reference to it).
    Application(int &argc, char **argv);

    // "Open <name>" and "Quit <name>", translated in the context Application.
    static QString getOpenText();
    static QString getQuitText();

    // The unread count the tray shows; the platform has no badge of its own to set.
    void setIconCounter(int count);
    int iconCounter() const { return iconCounter_; }

signals:
    void activationRequested();
    void openUrlRequested(QString url);

protected:
    bool event(QEvent *event) override;

private:
    int iconCounter_ = 0;
};
