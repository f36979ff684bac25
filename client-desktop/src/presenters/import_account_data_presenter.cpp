#include "presenters/import_account_data_presenter.h"

#include "interfaces/i_import_account_data_service.h"
#include "registry/registry.h"

#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcImportAccountDataPresenter, "app.importAccountDataPresenter")

constexpr qint64 kFullPercent = 100;

} // namespace

ImportAccountDataPresenter::ImportAccountDataPresenter(QObject *parent) : QObject(parent)
{
    service_ = Registry::object<IImportAccountDataService>();
    if (!service_) {
        qCCritical(lcImportAccountDataPresenter)
            << "ImportAccountDataPresenter cannot get ImportAccountDataService from registry!";
        return;
    }
    connect(service_, &IImportAccountDataService::callbackStateChanged, this,
            &ImportAccountDataPresenter::onImportDataStateChanged);
    connect(service_, &IImportAccountDataService::callbackCurrentContactsCountChanged, this,
            &ImportAccountDataPresenter::onCurrentContactsCountChanged);
    connect(service_, &IImportAccountDataService::callbackCurrentMessagesCountChanged, this,
            &ImportAccountDataPresenter::onCurrentMessagesCountChanged);
}

ImportAccountDataPresenter::~ImportAccountDataPresenter()
{
    if (!service_ || Registry::object<IImportAccountDataService>() != service_)
        return;
    // A screen that goes while the import still runs (or waits for its start) leaves the service
    // to the next one; the phase ends only with the import.
    const bool finished
        = state_ == ImportFinished || service_->getCurrentState() == CoreApi::ImportAccountDataState::ImportFinished;
    if (finished)
        Registry::unregisterObject<IImportAccountDataService>();
}

Int64 ImportAccountDataPresenter::totalContactsCount() const
{
    return service_ ? service_->getTotalContactsCount() : 0;
}

Int64 ImportAccountDataPresenter::totalMessagesCount() const
{
    return service_ ? service_->getTotalMessagesCount() : 0;
}

Int64 ImportAccountDataPresenter::currentContactsCount()
{
    if (service_ && !contactsAsked_) {
        contactsAsked_ = true;
        service_->requestCurrentContactsCount(
            Delegate<qint64>(this, [this](qint64 count) { onCurrentContactsCountChanged(count); }));
    }
    return currentContacts_;
}

Int64 ImportAccountDataPresenter::currentMessagesCount()
{
    if (service_ && !messagesAsked_) {
        messagesAsked_ = true;
        service_->requestCurrentMessagesCount(
            Delegate<qint64>(this, [this](qint64 count) { onCurrentMessagesCountChanged(count); }));
    }
    return currentMessages_;
}

bool ImportAccountDataPresenter::canImport() const
{
    if (!service_) {
        qCWarning(lcImportAccountDataPresenter) << "cannot import, no importService!";
        return false;
    }
    return service_->getCurrentState() == CoreApi::ImportAccountDataState::NotStarted;
}

void ImportAccountDataPresenter::start()
{
    if (service_ && canImport()) {
        service_->requestStart();
        return;
    }
    // Nothing to run: the screen moves on.
    setState(ImportFinished);
}

void ImportAccountDataPresenter::abort()
{
    if (service_)
        service_->requestAbort();
}

void ImportAccountDataPresenter::retry()
{
    if (service_)
        service_->requestRetry();
}

void ImportAccountDataPresenter::setCurrentProgress(int progress)
{
    if (progress == currentProgress_)
        return;
    currentProgress_ = progress;
    emit currentProgressChanged(currentProgress_);
}

void ImportAccountDataPresenter::setState(ImportAccountDataPresenterState state)
{
    if (state == state_)
        return;
    state_ = state;
    // A new phase asks the counts afresh at their next read.
    contactsAsked_ = false;
    messagesAsked_ = false;
    emit stateChanged();
}

void ImportAccountDataPresenter::onImportDataStateChanged(CoreApi::ImportAccountDataState coreState)
{
    using Core = CoreApi::ImportAccountDataState;
    switch (coreState) {
    case Core::ConnectingToServer:
        setState(ConnectingToServer);
        return;
    case Core::ImportingContacts:
        setState(ImportingContacts);
        setCurrentProgress(0);
        return;
    case Core::ImportingMessages:
        setState(ImportingMessages);
        setCurrentProgress(0);
        return;
    case Core::ImportFinished:
        setState(ImportFinished);
        return;
    case Core::ErrorState:
        setState(ErrorState);
        return;
    case Core::NotStarted:
        setState(Unknown);
        return;
    }
    qCWarning(lcImportAccountDataPresenter) << Q_FUNC_INFO << "unknown state" << int(coreState);
}

bool ImportAccountDataPresenter::takeCount(qint64 count, qint64 &stored)
{
    const qint64 percent = std::clamp<qint64>(count, 0, kFullPercent);
    if (percent == stored)
        return false;
    stored = percent;
    return true;
}

void ImportAccountDataPresenter::onCurrentContactsCountChanged(qlonglong count)
{
    if (!takeCount(count, currentContacts_))
        return;
    emit currentContactsCountChanged(currentContacts_);
    setCurrentProgress(int(currentContacts_));
    setState(ImportingContacts);
}

void ImportAccountDataPresenter::onCurrentMessagesCountChanged(qlonglong count)
{
    if (!takeCount(count, currentMessages_))
        return;
    emit currentMessagesCountChanged(currentMessages_);
    setCurrentProgress(int(currentMessages_));
    setState(ImportingMessages);
}

#include "moc_import_account_data_presenter.cpp"
