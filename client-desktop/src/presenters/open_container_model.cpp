/*
 * Passes an unlock attempt to the container service and keeps the error text that results. Each
 * attempt clears the old text first, and the answer comes back through a delegate bound to this
 * object. The text is stored in one setter, which signals only a real change.
 */
#include "presenters/open_container_model.h"

#include "interfaces/i_container_service.h"
#include "registry/client_root.h"

OpenContainerModel::OpenContainerModel(QObject *parent) : QObject(parent)
{ }

QString OpenContainerModel::errorText(CoreApi::OpenContainerResult result)
{
    switch (result) {
    case CoreApi::Ok:
        return QString();
    case CoreApi::OpeningInProgress:
        return tr("Container opening is already in progress");
    case CoreApi::AlreadyOpened:
        return tr("The container is already opened");
    case CoreApi::WrongPass:
        return tr("Invalid container password");
    case CoreApi::UnknownError:
        return tr("Unknown container error");
    // A value not named above keeps its number in the text: a result of 42 would read "Unknown
    // container error (42)".
    default:
        return tr("Unknown container error (%1)").arg(int(result));
    }
}

void OpenContainerModel::openContainer(const QString &password)
{
    // Must come before the request: a second identical refusal then changes the text from empty
    // again and is signalled, where setErrorMessage would otherwise see equal texts and stay
    // silent.
    clearErrorMessage();
    IContainerService *service = ClientRoot::containerService();
    if (service == nullptr)
        return;
    service->openContainer(password,
                           IContainerService::OpenResultDelegate(this, [this](CoreApi::OpenContainerResult result) {
                               handleOpenContainerResult(result);
                           }));
}

void OpenContainerModel::setErrorMessage(const QString &errorMessage)
{
    if (errorMessage_ == errorMessage)
        return;
    errorMessage_ = errorMessage;
    emit errorMessageChanged(errorMessage_);
}

void OpenContainerModel::handleOpenContainerResult(CoreApi::OpenContainerResult result)
{
    // Ok leaves the text cleared by the request.
    if (result != CoreApi::Ok)
        setErrorMessage(errorText(result));
}

#include "moc_open_container_model.cpp"
