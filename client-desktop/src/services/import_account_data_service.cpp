/*
 * Passes import requests on to one importer, which is set in the constructor and not replaced
 * afterwards. The state and the totals are read directly in the caller's thread, while the running
 * counts and the start, retry and abort requests are posted through two helpers that take a
 * pointer to the importer's method. Progress comes back as the importer's signals, connected
 * straight to the interface's.
 */
#include "services/import_account_data_service.h"

#include "base/core_post.h"

#include <QMetaType>

ImportAccountDataService::ImportAccountDataService(std::shared_ptr<CoreApi::ApiGeneratedInterface> api, QObject *parent)
    : IImportAccountDataService(parent), importer_(api ? api->getImportAccountDataManager() : nullptr)
{
    // post and postCount read this name for each request they send, so it is set before any can be
    // made.
    setObjectName(QStringLiteral("ImportAccountDataService"));
    // By the name the signals spell it with, so that they cross threads queued.
    static const int registered
        = qRegisterMetaType<CoreApi::ImportAccountDataState>("::CoreApi::ImportAccountDataState");
    // The static runs the registration once per process, however many services are made; its value
    // is not needed.
    Q_UNUSED(registered)
    if (!importer_)
        return;
    // With the default connection type, a signal emitted on another thread is queued to this
    // object's thread, and one from the same thread arrives at once.
    connect(importer_.get(), &Importer::callbackStateChanged, this, &IImportAccountDataService::callbackStateChanged);
    connect(importer_.get(), &Importer::callbackCurrentContactsCountChanged, this,
            &IImportAccountDataService::callbackCurrentContactsCountChanged);
    connect(importer_.get(), &Importer::callbackCurrentMessagesCountChanged, this,
            &IImportAccountDataService::callbackCurrentMessagesCountChanged);
}

CoreApi::ImportAccountDataState ImportAccountDataService::getCurrentState()
{
    return importer_ ? importer_->getCurrentState() : CoreApi::ImportAccountDataState::ErrorState;
}

qint64 ImportAccountDataService::getTotalContactsCount()
{
    return importer_ ? importer_->getTotalContactsCount() : 0;
}

qint64 ImportAccountDataService::getTotalMessagesCount()
{
    return importer_ ? importer_->getTotalMessagesCount() : 0;
}

void ImportAccountDataService::requestCurrentContactsCount(Delegate<qint64> delegate)
{
    postCount(&Importer::getCurrentContactsCount, std::move(delegate));
}

void ImportAccountDataService::requestCurrentMessagesCount(Delegate<qint64> delegate)
{
    postCount(&Importer::getCurrentMessagesCount, std::move(delegate));
}

void ImportAccountDataService::requestStart()
{
    post(&Importer::start);
}

void ImportAccountDataService::requestRetry()
{
    post(&Importer::retry);
}

void ImportAccountDataService::requestAbort()
{
    post(&Importer::abort);
}

void ImportAccountDataService::post(void (Importer::*request)())
{
    // Only the method pointer is captured; the importer comes as an argument when the request
    // runs.
    CorePost::toArea(
        importer_, [request](Importer &importer) { (importer.*request)(); }, objectName().toStdString());
}

void ImportAccountDataService::postCount(qint64 (Importer::*count)(), Delegate<qint64> delegate)
{
    // A progress bar waiting for its value would wait for ever.
    CorePost::toArea(
        importer_, [count](Importer &importer, const auto &counted) { counted((importer.*count)()); },
        OnceAnswer(delegate, qint64(0)), objectName().toStdString());
}

#include "moc_import_account_data_service.cpp"
