#pragma once

#include "core/cryptocontainer/container_results.h"

#include <QObject>
#include <QString>

// The object behind the unlock screen: sends the typed password to the container service and
// turns a refusal into an error text, which the screen shows with a highlighted field. An open
// container is the shell's to move on from; a result that comes after the model is gone is dropped.
// The password is kept by nobody here. GUI thread.
class OpenContainerModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    // Whether the error is the refusal of the password itself, which the screen words as the
    // other password dialogs do.
    Q_PROPERTY(bool passwordRefused READ passwordRefused NOTIFY errorMessageChanged)

public:
    explicit OpenContainerModel(QObject *parent = nullptr);

    QString errorMessage() const { return errorMessage_; }
    bool passwordRefused() const { return !errorMessage_.isEmpty() && errorMessage_ == errorText(CoreApi::WrongPass); }

    // The text a refused open shows; empty for Ok. Names a value the core is not known to give.
    static QString errorText(CoreApi::OpenContainerResult result);

public slots:
    void openContainer(const QString &password);
    void setErrorMessage(const QString &errorMessage);
    void clearErrorMessage() { setErrorMessage(QString()); }

signals:
    void errorMessageChanged(const QString &errorMessage);

private:
    void handleOpenContainerResult(CoreApi::OpenContainerResult result);

    QString errorMessage_;
};
