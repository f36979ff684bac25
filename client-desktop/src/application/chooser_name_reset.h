#pragma once

#include <QObject>

// Empties the name field of a file chooser as it shows. The widget file dialog is made once and
// shown again for each choice; its name field kept the path typed for the last one, so the next
// choice opened on that path and a name typed after a click was appended to it. A dialog that
// opens files never offers a name of its own here, so an open dialog always starts empty; a save
// dialog keeps the name it was given. GUI thread.
class ChooserNameReset : public QObject
{
    Q_OBJECT

public:
    // Installs itself on the application, which owns it.
    explicit ChooserNameReset(QObject *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
